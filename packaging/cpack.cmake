# The .deb: `cpack -G DEB` in the build folder (or `cmake --build build --target package`).
# dpkg-shlibdeps reads the programs' shared libraries and writes Depends, so
# whatever the programs link (Qt 6, libsodium, libssl, libzxcvbn) is pulled in by apt.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillock")
set(CPACK_PACKAGE_CONTACT "Quillock maintainers <maintainers@quillock.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt, decrypt and shred files with a password")
set(CPACK_PACKAGE_DESCRIPTION [[
Quillock encrypts and decrypts files with a password and deletes or shreds
them, from an explorer-style window. quillock-cli does the same jobs from the
command line, on the same engine.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUILLOCK_WEB_SITE_ROOT}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The window's menus take their pictures from the desktop's icon theme.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "adwaita-icon-theme")

include(CPack)
