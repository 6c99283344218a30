# Installing and packaging.
#
# `cmake --install BUILD --prefix DIR` puts the two programs, and nothing
# else, flat into DIR: the module's directory, where the programs keep their
# data files beside them. The packages carry the same two programs in one
# directory a sysop points LORD at: the top directory of the .tar.gz, and
# /opt/welkmore in the .deb, which also brings the manual pages.

install(TARGETS welkmo WelCfg RUNTIME DESTINATION . COMPONENT programs)
# Manual pages go only into the .deb: the module directory holds programs
# and data files alone.
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/welkmo.6 DESTINATION /usr/share/man/man6
        COMPONENT manual EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/WelCfg.8 DESTINATION /usr/share/man/man8
        COMPONENT manual EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME welkmore)
set(CPACK_PACKAGE_VENDOR "Welkmore")
set(CPACK_PACKAGE_CONTACT "Welkmore maintainers <welkmore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An in-game module for LORD, the BBS door game: a second town beside\n LORD's village with houses, safes, additions, a bank, a church, a dark\n area and a Law Center. welkmo is the module LORD runs for a caller;\n WelCfg installs it into LORD's directory and edits its data.\n The programs live in /opt/welkmore, where they keep their data files.")
# Each generator picks its components and its directory there.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)
include(CPack)
