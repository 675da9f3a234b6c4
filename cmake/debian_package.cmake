# `cpack -G DEB`: one package with the window, the command line, the
# simulated device, the desktop entry, icons and manual pages. Its
# dependencies come from the libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvupdate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "service tool for a Bluetooth GPS speed-camera detector")
set(CPACK_PACKAGE_DESCRIPTION
    "Puts the detector into its update mode over a serial port, shows its versions and serial\n"
    "number, uploads a camera database and voice prompts, and reads the database back for\n"
    "comparison. A Qt window, a command line (kvupdate-cli) and a simulated device\n"
    "(kvupdate-devicesim) to try it without hardware.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "kvupdate maintainers <kvupdate@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
