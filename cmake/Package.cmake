# The Debian package: scripts/package builds what it installs and runs cpack, which writes
# build/varnel-home_<version>_amd64.deb. Installed under /usr; the program finds its data
# relative to itself, so the prefix configured for `cmake --install` does not matter here.
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "varnel-home")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Varnel Home")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare two photographs of your skin and find moles that changed")
set(CPACK_PACKAGE_DESCRIPTION "Varnel Home compares two photographs of the same region of your skin, taken weeks\n\
or months apart. It lines them up, finds the moles in both, pairs them and flags the\n\
moles that grew, shrank, darkened or lightened and those that are new or gone, with a\n\
printable report, a history of every region and a reminder for the next photograph. Everything stays on your computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varnel Home developers <varnel-home@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "amd64")
set(CPACK_DEBIAN_FILE_NAME "varnel-home_${PROJECT_VERSION}_amd64.deb")
# The shared libraries the programs link come from dpkg-shlibdeps (runtime packages only);
# what they load at run time is named here: the WebP and TIFF readers, the SQLite driver of Qt
# SQL that the mole history opens, and Qt's platform plugins that open the window; recommended
# are the crontab command of the reminder, the opener of the manual and the report's font.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins, libqt6sql6-sqlite, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cron, xdg-utils, fonts-dejavu-core")
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX "${CMAKE_BINARY_DIR}")
include(CPack)
