# Installs the filter for hosts: the headers, the shared library with its
# soname and version, a CMake package (find_package(enwfilter) gives the
# imported target enwfilter::enwfilter), a pkg-config file, enwconv with its
# manual page, and the licence and the list of changes in the
# documentation directory (share/doc/enwfilter).  Licence: MIT.
include(CMakePackageConfigHelpers)

set(ENW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/enwfilter)

install(TARGETS enwfilter EXPORT enwfilterTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT enwfilterTargets
  NAMESPACE enwfilter::
  DESTINATION ${ENW_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/enwfilterConfig.cmake.in
  ${PROJECT_BINARY_DIR}/enwfilterConfig.cmake
  INSTALL_DESTINATION ${ENW_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/enwfilterConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/enwfilterConfig.cmake ${PROJECT_BINARY_DIR}/enwfilterConfigVersion.cmake
  DESTINATION ${ENW_CMAKE_DIR})

# The pkg-config file finds its prefix from its own place, so it holds for
# whatever prefix `cmake --install --prefix` is given.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ENW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ENW_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ENW_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH ENW_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
  string(REGEX REPLACE "/$" "" ENW_PC_UP "${ENW_PC_UP}")
  set(ENW_PC_PREFIX "\${pcfiledir}/${ENW_PC_UP}")
  set(ENW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ENW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/enwfilter.pc.in ${PROJECT_BINARY_DIR}/enwfilter.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/enwfilter.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET enwconv)
  install(TARGETS enwconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/enwconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
