# Packaging: a Debian package through CPack (cpack -G DEB in the build
# folder), and the removal of what `cmake --install` put into a prefix.

# --- the Debian package ------------------------------------------------------
# tessellon_VERSION_ARCH.deb, into /usr, its dependencies read from the
# binaries by dpkg-shlibdeps. It needs no maintainer scripts: the files in
# share/mime/packages, share/applications and share/icons/hicolor wake the
# triggers of shared-mime-info, desktop-file-utils and hicolor-icon-theme,
# which bring their caches up to date on install and on removal.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessellon)
set(CPACK_PACKAGE_VENDOR Quenvik)
set(CPACK_PACKAGE_CONTACT "Quenvik <tessellon@quenvik.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract, view and write the icons of Windows files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.quenvik.example/tessellon/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without them the types, the menu entry and the icon are installed but not
# found; with them the triggers above run.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils, hicolor-icon-theme")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Tessellon gathers the icons of .ico files, 16-bit icon libraries (.icl) and
32-bit and 64-bit Windows modules into one working set, shows them, lets you
prune and extend the set and writes icons out again: as a new .icl library,
as .ico, .png or .bmp files, or every icon into a folder.
.
tessellon-cli does the same without the window and draws the thumbnails that
file managers (Thunar through tumbler, GNOME Files) show for these files.")
include(CPack)

# --- removal of an install into a prefix ---------------------------------------
# cmake --build BUILD --target uninstall removes every file the last
# `cmake --install BUILD` listed in its manifest, and refreshes the caches.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what cmake --install put in place"
  VERBATIM)
