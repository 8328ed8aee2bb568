# Installation into the standard folders of a Linux desktop, and the Debian
# package built from it with `cpack -G DEB`.
include(GNUInstallDirs)

install(TARGETS Project2 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/project2.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/project2-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME project2.png)
endforeach()

set(CPACK_PACKAGE_NAME "project2")
set(CPACK_PACKAGE_VENDOR "Project2 developers")
set(CPACK_PACKAGE_CONTACT "Project2 developers <project2@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Send form fields as an HTML-form POST and see the reply")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A small desktop tool that sends a Name/Value grid as an
application/x-www-form-urlencoded POST over HTTP/1.0, follows redirects,
keeps cookies, answers Basic challenges and shows the reply as text or as a
GIF, JPEG or PNG picture.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "project2")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION "web")
# dpkg-shlibdeps reads the runtime libraries off the built binary (Qt 6
# widgets, libjpeg, libpng, zlib, the C++ runtime), so the list stays exact.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "hicolor-icon-theme")
include(CPack)
