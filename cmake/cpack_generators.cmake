# Read by CPack once per generator: the .tar.gz holds the two programs in its
# top directory with the guide and the README in doc/, the .deb puts them
# into /opt/welkmore and adds the manual pages and the documentation in
# /usr/share.
# Each package is made of its components in one file.
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/welkmore)
  set(CPACK_COMPONENTS_ALL programs manual doc)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
else()
  set(CPACK_COMPONENTS_ALL programs archive_doc)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
