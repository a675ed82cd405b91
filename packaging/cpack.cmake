# The Debian package, built by scripts/package.sh: build/packages/parcelock_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME parcelock)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Parcelock developers")
set(CPACK_PACKAGE_CONTACT "Parcelock developers <utvikling@parcelock.no>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt a data file for one recipient certificate")
set(CPACK_PACKAGE_DESCRIPTION
"Parcelock turns a plain data file into a file that only the holder of one
recipient certificate's private key can open: a DER-encoded PKCS #7
enveloped-data message (DES-EDE3-CBC content, RSA key transport), readable
by any standard CMS reader.

The package holds the window (parcelock, in Norwegian) and the command-line
encryptor (parcelock-encrypt).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://parcelock.no/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so the shared-library scan cannot see them: the window's platform
# plugin and its font.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Only what the install rules put in place, under /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
