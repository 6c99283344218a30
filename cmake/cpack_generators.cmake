# Read by CPack once per generator: the .tar.gz holds the two programs in its
# top directory, the .deb puts them into /opt/welkmore and adds the manual
# pages.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGING_INSTALL_PREFIX /opt/welkmore)
  set(CPACK_COMPONENTS_ALL programs manual)
  # One package made of both components.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
else()
  set(CPACK_COMPONENTS_ALL programs)
endif()
