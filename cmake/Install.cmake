# SPDX-License-Identifier: MIT
# Installs the timer service, the message box interface, the class library
# core and TMMTimer as the package ScrollViewTimer, in two install components
# as Debian splits a library: ScrollViewTimer_Runtime, the shared objects a
# program needs to run (none in a static build), and
# ScrollViewTimer_Development, what building against it needs (headers, the
# .so links or the static archives, the CMake package and pkg-config files):
#
#   find_package(ScrollViewTimer 1.1 REQUIRED)
#   target_link_libraries(app PRIVATE ScrollViewTimer::mmtimer)   # or ::timesvc alone
#
# or through pkg-config: scrollview-timesvc, scrollview-mmtimer. Every path
# comes from GNUInstallDirs; the package files find the rest relative to
# themselves, so an installed tree can be moved (a Debian package installs it
# under /usr).
include(CMakePackageConfigHelpers)

# SCROLLVIEW_PACKAGE_TARGETS comes from ScrollViewLibrary.cmake.
set(SCROLLVIEW_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ScrollViewTimer)

install(TARGETS ${SCROLLVIEW_PACKAGE_TARGETS}
  EXPORT ScrollViewTimerTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ScrollViewTimer_Development
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ScrollViewTimer_Runtime
    NAMELINK_COMPONENT ScrollViewTimer_Development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ScrollViewTimer_Runtime)
install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/services/timer/include/
    ${PROJECT_SOURCE_DIR}/services/msgbox/include/
    ${PROJECT_SOURCE_DIR}/classlib/core/include/
    ${PROJECT_SOURCE_DIR}/components/include/
    ${PROJECT_BINARY_DIR}/include/
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT ScrollViewTimer_Development)
install(EXPORT ScrollViewTimerTargets
  NAMESPACE ScrollViewTimer::
  DESTINATION ${SCROLLVIEW_PACKAGE_DIR} COMPONENT ScrollViewTimer_Development)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ScrollViewTimerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ScrollViewTimerConfig.cmake
  INSTALL_DESTINATION ${SCROLLVIEW_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ScrollViewTimerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/ScrollViewTimerConfig.cmake
    ${PROJECT_BINARY_DIR}/ScrollViewTimerConfigVersion.cmake
  DESTINATION ${SCROLLVIEW_PACKAGE_DIR} COMPONENT ScrollViewTimer_Development)

# pkg-config files. The prefix is found from the file's own folder when the
# install paths are relative, so they move with the tree too; under /usr (the
# Debian packages) it is /usr itself, as pkg-config leaves the system's
# folders out of the flags only when they are spelt as such.
set(SCROLLVIEW_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
function(scrollview_pc_path var dir)
  if(IS_ABSOLUTE "${dir}")
    set(${var} "${dir}" PARENT_SCOPE)
  else()
    set(${var} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()
if(IS_ABSOLUTE "${SCROLLVIEW_PC_DIR}" OR CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(SCROLLVIEW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH up "/root/${SCROLLVIEW_PC_DIR}" "/root")
  set(SCROLLVIEW_PC_PREFIX "\${pcfiledir}/${up}")
endif()
scrollview_pc_path(SCROLLVIEW_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
scrollview_pc_path(SCROLLVIEW_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
# Static archives need the C++ runtime in the link, which a C program's
# compiler does not add by itself.
get_target_property(type scrollview_timesvc TYPE)
if(type STREQUAL "STATIC_LIBRARY")
  set(SCROLLVIEW_PC_RUNTIME " -lstdc++")
else()
  set(SCROLLVIEW_PC_RUNTIME "")
endif()
foreach(pc scrollview-timesvc scrollview-mmtimer)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/${pc}.pc.in ${PROJECT_BINARY_DIR}/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${pc}.pc DESTINATION ${SCROLLVIEW_PC_DIR} COMPONENT ScrollViewTimer_Development)
endforeach()
