# Installs the multimedia timer component with what it links (timer service,
# class library core, message box) as the CMake package ScrollViewTimer:
#
#   find_package(ScrollViewTimer REQUIRED)
#   target_link_libraries(app PRIVATE ScrollViewTimer::mmtimer)
#
# Headers go to include/scrollview, the static libraries to lib, the package
# files to lib/cmake/ScrollViewTimer. Everything is in the install component
# ScrollViewTimer, so it can be installed on its own.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(SCROLLVIEW_TIMER_TARGETS mmtimer timesvc classlib_core msgbox)
set(SCROLLVIEW_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/scrollview)
set(SCROLLVIEW_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ScrollViewTimer)

# An exported target may not name source directories in its interface. Wrap
# any plain include directory in BUILD_INTERFACE and make sure each target
# points at the installed headers.
foreach(target IN LISTS SCROLLVIEW_TIMER_TARGETS)
  get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  if(NOT dirs)
    set(dirs "")
  endif()
  set(wrapped "")
  set(has_install_dir FALSE)
  foreach(dir IN LISTS dirs)
    if(dir MATCHES "^\\$<INSTALL_INTERFACE:")
      set(has_install_dir TRUE)
      list(APPEND wrapped "${dir}")
    elseif(dir MATCHES "^\\$<")
      list(APPEND wrapped "${dir}")
    else()
      list(APPEND wrapped "$<BUILD_INTERFACE:${dir}>")
    endif()
  endforeach()
  if(NOT has_install_dir)
    list(APPEND wrapped "$<INSTALL_INTERFACE:${SCROLLVIEW_INCLUDE_DIR}>")
  endif()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${wrapped}")
endforeach()

install(TARGETS ${SCROLLVIEW_TIMER_TARGETS}
  EXPORT ScrollViewTimerTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ScrollViewTimer
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ScrollViewTimer)

# The public headers: what TMMTimerUnit.h includes, the rest of the class
# library core (components, class registry, form descriptions) and the box.
file(GLOB SCROLLVIEW_CORE_HEADERS ${PROJECT_SOURCE_DIR}/classlib/core/*.h)
install(FILES
    ${PROJECT_SOURCE_DIR}/components/TMMTimerUnit.h
    ${PROJECT_SOURCE_DIR}/services/timer/TimeService.h
    ${PROJECT_SOURCE_DIR}/services/msgbox/MessageBox.h
    ${SCROLLVIEW_CORE_HEADERS}
  DESTINATION ${SCROLLVIEW_INCLUDE_DIR} COMPONENT ScrollViewTimer)

install(EXPORT ScrollViewTimerTargets
  NAMESPACE ScrollViewTimer::
  DESTINATION ${SCROLLVIEW_PACKAGE_DIR} COMPONENT ScrollViewTimer)

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ScrollViewTimerConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ScrollViewTimerConfig.cmake
  INSTALL_DESTINATION ${SCROLLVIEW_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/ScrollViewTimerConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${PROJECT_BINARY_DIR}/ScrollViewTimerConfig.cmake
    ${PROJECT_BINARY_DIR}/ScrollViewTimerConfigVersion.cmake
  DESTINATION ${SCROLLVIEW_PACKAGE_DIR} COMPONENT ScrollViewTimer)
