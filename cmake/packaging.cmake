# Installing and packaging.
#
# `cmake --install BUILD --prefix DIR` puts the two programs, and nothing
# else, flat into DIR: the module's directory, where the programs keep their
# data files beside them. The packages carry the same two programs in one
# directory a sysop points LORD at: the top directory of the .tar.gz, and
# /opt/welkmore in the .deb, which also brings the manual pages. Both carry
# the sysop's guide and the README: in /usr/share/doc/welkmore (the .deb) or
# in doc/ beside the programs (the .tar.gz).

install(TARGETS welkmo WelCfg RUNTIME DESTINATION . COMPONENT programs)
# Manual pages go only into the .deb, compressed as Debian keeps them: the
# module directory holds programs and data files alone.
find_program(WELK_GZIP gzip)
if(WELK_GZIP)
  foreach(page welkmo.6 WelCfg.8)
    string(REGEX REPLACE ".*\\." "" section ${page})
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(packed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${packed}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                       COMMAND ${WELK_GZIP} -9 -n -c ${source} > ${packed}
                       DEPENDS ${source} VERBATIM)
    list(APPEND WELK_MAN_PAGES ${packed})
    install(FILES ${packed} DESTINATION /usr/share/man/man${section} COMPONENT manual EXCLUDE_FROM_ALL)
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${WELK_MAN_PAGES})
endif()

# The guide and the README, for each package its own place; EXCLUDE_FROM_ALL
# keeps them out of the module directory of `cmake --install`.
set(WELK_DOCS ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${WELK_DOCS} DESTINATION /usr/share/doc/welkmore COMPONENT doc EXCLUDE_FROM_ALL)
install(FILES ${WELK_DOCS} DESTINATION doc COMPONENT archive_doc EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME welkmore)
set(CPACK_PACKAGE_VENDOR "Welkmore")
set(CPACK_PACKAGE_CONTACT "Welkmore maintainers <welkmore@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_GENERATOR TGZ DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
find_program(WELK_SHLIBDEPS dpkg-shlibdeps)
if(WELK_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "An in-game module for LORD, the BBS door game: a second town beside\n LORD's village with houses, safes, additions, a bank, a church, a dark\n area and a Law Center. welkmo is the module LORD runs for a caller;\n WelCfg installs it into LORD's directory and edits its data.\n The programs live in /opt/welkmore, where they keep their data files.")
# Each generator picks its components and its directory there.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)
include(CPack)
