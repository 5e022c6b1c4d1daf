# Installation and the Debian package. The simulator stays out: it is a
# development tool that would squat the service's port on a user's machine
# and drag the HTTP library in as a dependency.
include(GNUInstallDirs)

install(TARGETS tolvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/assets/tolvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tolvane.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps)
install(FILES ${PROJECT_SOURCE_DIR}/assets/tolvane.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# For panels that draw their icons in one colour.
install(FILES ${PROJECT_SOURCE_DIR}/assets/tolvane-symbolic.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# The software centre's page. Its screenshots must be absolute addresses:
# the ones in docs/, where the project publishes them.
set(TOLVANE_PROJECT_URL "https://tolvane.invalid" CACHE STRING
    "The project's web address; the software centre takes the screenshots from its docs/")
set(TOLVANE_METAINFO ${PROJECT_BINARY_DIR}/org.tolvane.Tolvane.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/assets/tolvane.metainfo.xml.in ${TOLVANE_METAINFO} @ONLY)
install(FILES ${TOLVANE_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "tolvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Tolvane")
set(CPACK_PACKAGE_CONTACT "Tolvane maintainers <maintainers@tolvane.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Always-on-top widget that watches an EV charger")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# CPack puts the summary above this as the first line.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small frameless strip that stays on top of other windows and shows the\n"
    "voltage, current, power and energy of one electric-vehicle charger, read\n"
    "from its charging service every five seconds. It starts and stops\n"
    "charging, with an optional countdown. The charger PIN is kept in the\n"
    "desktop keyring.")
# Library packages come from the binary itself; the keyring daemon is only
# reached over D-Bus, so no linker can see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt SQL loads its SQLite driver as a plugin at run time: no linker sees it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
# The keychain library loads libsecret at run time to reach the keyring.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsecret-1-0, gnome-keyring | kwalletmanager")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "fonts-wine")

include(CPack)
