# Keeps the test command within its time on a small machine, where each
# preset builds the whole tree once.
#
# Precompiled headers: parsing Qt's and GoogleTest's headers is most of the
# work of compiling one of our files (a test file of 10 s spends 4 of them in
# headers, a widget file half of its time), and every file of a target parses
# the same ones again. So each target of five files or more that uses Qt or
# GoogleTest compiles those headers once. Two things follow:
# - every file of such a target sees them, so a file that forgets an include
#   of its own still builds (configure with
#   -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to check);
# - GCC before 13 does not keep a header's "#pragma GCC diagnostic" in the
#   precompiled file, so the three warnings that libstdc++ silences around
#   its own string copies (char_traits.h) come back as false alarms in
#   optimised code. They are turned off in the precompiling targets only;
#   the libraries without Qt keep them, and ASan checks such accesses as
#   they run.
#
# Test programs: the files of a test program (its tables and checks, dense
# with GoogleTest's macros) are the slowest files to optimise, and run for
# moments; what they test comes from the libraries. With
# PROJECT2_UNOPTIMISED_TESTS (set by the plain and ThreadSanitizer presets)
# they compile without optimisation, which takes a quarter off each (40 %
# under ThreadSanitizer); the libraries, the test servers and the picture
# encoders keep the build's optimisation.
#
# Linking: lld links the large test programs with their debug information
# faster than the default linker.

# The Qt headers that most of the window, the widgets and their tests use.
set(PROJECT2_QT_PRECOMPILED
  <QAccessible> <QApplication> <QEvent> <QImage> <QLineEdit> <QPainter>
  <QPushButton> <QString> <QTabWidget> <QTimer> <QWidget>)
set(PROJECT2_STD_PRECOMPILED
  <algorithm> <chrono> <cstdint> <functional> <memory> <optional> <string>
  <string_view> <vector>)

# _project2_linked_libraries(target out): every library the target links,
# following our own targets' public links as far as they go.
function(_project2_linked_libraries target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    # Imported targets such as Qt's are seen only where they were found, so
    # outside that folder they are known by name alone: recorded, not followed.
    if(NOT TARGET ${current})
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND current STREQUAL target)
      get_target_property(links ${current} LINK_LIBRARIES)
    else()
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    endif()
    if(links)
      foreach(link ${links})
        # $<LINK_ONLY:x> is how a static library records a private link.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(APPEND pending ${link})
      endforeach()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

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

# _project2_precompiled_headers(target out): the headers worth compiling once
# for the target, from what it links; empty for a target without Qt or
# GoogleTest.
function(_project2_precompiled_headers target out)
  _project2_linked_libraries(${target} linked)
  set(headers "")
  if("Qt6::Widgets" IN_LIST linked)
    list(APPEND headers ${PROJECT2_QT_PRECOMPILED})
  endif()
  if("Qt6::Test" IN_LIST linked)
    list(APPEND headers <QTest>)
  endif()
  if("GTest::gtest" IN_LIST linked OR "GTest::gtest_main" IN_LIST linked
     OR "GTest::GTest" IN_LIST linked OR "GTest::Main" IN_LIST linked)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(headers)
    list(PREPEND headers ${PROJECT2_STD_PRECOMPILED})
  endif()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

# project2_precompile_headers(): called once, after every target is made.
# Targets of one folder that precompile the same headers share one
# precompiled file (REUSE_FROM): they are built with the same definitions,
# Qt's test folder macros among them, which a precompiled file must match
# (GCC's -Winvalid-pch, an error here, says so where they do not). The file
# is made by the first target of five files or more, since making one costs
# as much as parsing the headers in three or four files (6 to 17 s).
function(project2_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  _project2_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(users "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    _project2_precompiled_headers(${target} headers)
    if(NOT headers)
      continue()
    endif()
    get_target_property(folder ${target} SOURCE_DIR)
    string(MD5 key "${folder};${headers}")
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources source_count)
    if(NOT DEFINED _project2_pch_${key} AND source_count GREATER_EQUAL 5)
      set(_project2_pch_${key} ${target})
      target_precompile_headers(${target} PRIVATE ${headers})
    else()
      list(APPEND users ${target})
    endif()
    set(_project2_key_${target} ${key})
  endforeach()
  foreach(target ${users})
    set(key ${_project2_key_${target}})
    if(DEFINED _project2_pch_${key})
      target_precompile_headers(${target} REUSE_FROM ${_project2_pch_${key}})
    endif()
  endforeach()
  # GCC before 13 loses libstdc++'s own silencing of three warnings in a
  # precompiled file (see the top of this file).
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    foreach(target ${targets})
      get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
      get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
      if(precompiled OR reused)
        target_compile_options(${target} PRIVATE
          -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
      endif()
    endforeach()
  endif()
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

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PROJECT2_HAVE_LLD)
if(PROJECT2_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
