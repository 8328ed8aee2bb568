# Keeps the test command within its time on a small machine, where each
# preset builds the whole tree once.
#
# Unity builds: parsing Qt's and GoogleTest's headers, and instantiating the
# same templates from them, is most of the work of compiling one of our
# files (a test file of 10 s spends 4 of them in headers), and every file of
# a target did it again. So the files of a target compile eight to a unit.
# That took a third off every build, and half once precompiled headers were
# dropped: with a unit of eight files there is little left for a
# precompiled header to save, and making one cost 6 to 17 s a target. Two
# things follow:
# - the files of one unit share one namespace, so two files of one target
#   cannot both define a helper of the same name, even in an unnamed
#   namespace: the compiler says so, and the helper gets a name of its own;
# - a file that forgets an include of its own may still build (configure
#   with -DCMAKE_UNITY_BUILD=OFF to check).
# A developer who edits one file and rebuilds often can turn it off the same
# way.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Compile the files of a target several to a unit")
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8 CACHE STRING "Files to a unit in a unity build")

# Test programs: the files of a test program (its tables and checks, dense
# with GoogleTest's macros) are the slowest files to optimise, and run for
# moments; what they test comes from the libraries. With
# PROJECT2_UNOPTIMISED_TESTS (set by the plain and ThreadSanitizer presets)
# they compile without optimisation, which takes a quarter off each (40 %
# under ThreadSanitizer); the libraries, the test servers and the picture
# encoders keep the build's optimisation.

# _project2_targets_below(dir out): the targets made in dir and below it.
function(_project2_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    _project2_targets_below(${subdir} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

option(PROJECT2_UNOPTIMISED_TESTS "Compile the test programs' own files with -O0" OFF)

# project2_unoptimised_tests(): called once, after every target is made.
function(project2_unoptimised_tests)
  if(NOT PROJECT2_UNOPTIMISED_TESTS)
    return()
  endif()
  _project2_targets_below(${PROJECT_SOURCE_DIR}/tests targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE -O0)
    endif()
  endforeach()
endfunction()

# Linking: lld links the large test programs with their debug information
# faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PROJECT2_HAVE_LLD)
if(PROJECT2_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
