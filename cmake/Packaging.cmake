# Installation into the standard folders of a Linux desktop, and the Debian
# package built from it with `cpack -G DEB`, kept to what lintian asks of a
# package: a real maintainer address, a machine-readable copyright file, a
# changelog, a manual page, and AppStream metadata for software centres.
include(GNUInstallDirs)

set(PROJECT2_PACKAGE_NAME "project2")
set(PROJECT2_APPSTREAM_ID "org.example.project2")
# example.org is reserved for documentation (RFC 2606): the address is well
# formed and is nobody else's, which lintian's bogus-mail-host check wants.
set(PROJECT2_MAINTAINER "Project2 developers <project2@example.org>")
set(PROJECT2_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
set(PROJECT2_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/${PROJECT2_PACKAGE_NAME}")

# The version lives in project(); the changelog's top entry and the metainfo's
# newest release must say the same, or the package would contradict itself.
file(STRINGS "${PROJECT2_PACKAGING_DIR}/changelog" _top_entry LIMIT_COUNT 1)
if(NOT _top_entry MATCHES "^${PROJECT2_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog begins with \"${_top_entry}\", "
                      "but the project's version is ${PROJECT_VERSION}: add an entry for it")
endif()
file(READ "${PROJECT2_PACKAGING_DIR}/${PROJECT2_APPSTREAM_ID}.metainfo.xml" _metainfo)
if(NOT _metainfo MATCHES "<release version=\"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "packaging/${PROJECT2_APPSTREAM_ID}.metainfo.xml has no release "
                      "${PROJECT_VERSION}: add it to <releases>")
endif()

# Debian's build flags for what is shipped: full RELRO with immediate binding,
# and glibc's checked string and memory functions. Fortification needs the
# optimiser and would only blur what the sanitizers report, so the sanitizer,
# fuzz and Debug builds go without it.
function(project2_fortify_targets directory)
  get_property(_targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_compile_definitions(${_target} PRIVATE
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
    endif()
  endforeach()
  get_property(_subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(_subdirectory IN LISTS _subdirectories)
    project2_fortify_targets("${_subdirectory}")
  endforeach()
endfunction()
if(NOT PROJECT2_SANITIZE AND NOT PROJECT2_BUILD_FUZZERS)
  project2_fortify_targets("${PROJECT_SOURCE_DIR}/src")
endif()
target_link_options(Project2 PRIVATE LINKER:-z,relro,-z,now)

# gzip -n keeps the file's name and time out of the header, so the package's
# bytes do not change with the build's clock.
set(_packaging_out "${CMAKE_CURRENT_BINARY_DIR}/packaging")
add_custom_command(
  OUTPUT "${_packaging_out}/changelog.gz" "${_packaging_out}/Project2.1.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_packaging_out}"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT2_PACKAGING_DIR}/changelog" "${_packaging_out}/changelog"
  COMMAND ${CMAKE_COMMAND} -E copy "${PROJECT_SOURCE_DIR}/docs/Project2.1" "${_packaging_out}/Project2.1"
  COMMAND gzip -9nf "${_packaging_out}/changelog" "${_packaging_out}/Project2.1"
  DEPENDS "${PROJECT2_PACKAGING_DIR}/changelog" "${PROJECT_SOURCE_DIR}/docs/Project2.1"
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(project2_package_docs ALL
  DEPENDS "${_packaging_out}/changelog.gz" "${_packaging_out}/Project2.1.gz")

install(TARGETS Project2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (cpack's, or `cmake --install --strip`) also drops the
# compiler's .comment notes, as Debian's own packages do.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:Project2>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES "${PROJECT2_PACKAGING_DIR}/project2.desktop"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES "${PROJECT2_PACKAGING_DIR}/icons/project2-${size}.png"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME project2.png)
endforeach()
install(FILES "${PROJECT2_PACKAGING_DIR}/${PROJECT2_APPSTREAM_ID}.metainfo.xml"
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES "${_packaging_out}/Project2.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${PROJECT2_PACKAGING_DIR}/copyright" "${_packaging_out}/changelog.gz"
        DESTINATION ${PROJECT2_DOC_DIR})

set(CPACK_PACKAGE_NAME "${PROJECT2_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "Project2 developers")
set(CPACK_PACKAGE_CONTACT "${PROJECT2_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send form fields as an HTML-form POST and see the reply")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small desktop tool that sends a Name/Value grid as an
application/x-www-form-urlencoded POST over HTTP/1.0, follows redirects,
keeps cookies, answers Basic challenges and shows the reply as text or as a
GIF, JPEG or PNG picture.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "${PROJECT2_PACKAGE_NAME}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
# dpkg-shlibdeps reads the runtime libraries off the built binary (Qt 6
# widgets, libjpeg, libpng, zlib, the C++ runtime), so the list stays exact.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
# The refusal of a name with "=" is worded in Japanese; without a CJK font a
# desktop shows it as empty boxes.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-wqy-microhei")
include(CPack)
