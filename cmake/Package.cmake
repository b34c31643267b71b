# SPDX-License-Identifier: MIT
# `cpack -G DEB` makes the Debian packages, one per install component, as
# Debian packages a library:
#
#   scrollview               Program                      the program, its picture,
#                                                         desktop entry, icon, manual page, metainfo
#   libscrollview-timesvc1   ScrollViewTimer_Runtime      the four shared objects
#   libscrollview-dev        ScrollViewTimer_Development  headers, .so links, CMake package, pkg-config
#
# from a build folder of its own, configured for it:
#
#   cmake -S . -B build-deb -G Ninja -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr \
#         -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF
#   cmake --build build-deb && (cd build-deb && cpack -G DEB)
#
# (with the prefix /usr, GNUInstallDirs puts the libraries in the multiarch
# folder, /usr/lib/x86_64-linux-gnu). cpack refuses a build configured
# otherwise (packaging/CPackChecks.cmake). Only a top-level build includes
# this file.
set(SCROLLVIEW_DEB_PROGRAM scrollview)
# Named after one of its shared objects' SONAMEs, libscrollview_timesvc.so.1.
set(SCROLLVIEW_DEB_RUNTIME libscrollview-timesvc1)
set(SCROLLVIEW_DEB_DEV libscrollview-dev)
set(SCROLLVIEW_DEB_RELEASE 1)
set(SCROLLVIEW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# Each package's copyright and Debian changelog and its lintian overrides go
# in by a script of cpack's (packaging/CPackDebianFiles.cmake), not by an
# install rule: they are the Debian packages' own, never a user's install.
set(SCROLLVIEW_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
find_program(SCROLLVIEW_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${SCROLLVIEW_DEB_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  # -9n: the best compression, with no name or time stamp in the file.
  COMMAND ${SCROLLVIEW_GZIP} -9n -c ${SCROLLVIEW_PACKAGING_DIR}/changelog.Debian > ${SCROLLVIEW_DEB_CHANGELOG}
  DEPENDS ${SCROLLVIEW_PACKAGING_DIR}/changelog.Debian
  COMMENT "Compressing the Debian changelog")
add_custom_target(scrollview_deb_changelog ALL DEPENDS ${SCROLLVIEW_DEB_CHANGELOG})
set(SCROLLVIEW_DEB_COMPONENTS ScrollViewTimer_Runtime ScrollViewTimer_Development)
set(SCROLLVIEW_DEB_PACKAGES ${SCROLLVIEW_DEB_RUNTIME} ${SCROLLVIEW_DEB_DEV})
if(SCROLLVIEW_BUILD_PROGRAM)
  list(PREPEND SCROLLVIEW_DEB_COMPONENTS Program)
  list(PREPEND SCROLLVIEW_DEB_PACKAGES ${SCROLLVIEW_DEB_PROGRAM})
endif()
foreach(package IN LISTS SCROLLVIEW_DEB_PACKAGES)
  set(SCROLLVIEW_DEB_PACKAGE ${package})
  configure_file(${SCROLLVIEW_PACKAGING_DIR}/lintian-overrides.in
    ${PROJECT_BINARY_DIR}/packaging/lintian/${package} @ONLY)
endforeach()
set(CPACK_SCROLLVIEW_DEB_COMPONENTS ${SCROLLVIEW_DEB_COMPONENTS})
set(CPACK_SCROLLVIEW_DEB_PACKAGES ${SCROLLVIEW_DEB_PACKAGES})
set(CPACK_SCROLLVIEW_COPYRIGHT ${SCROLLVIEW_PACKAGING_DIR}/copyright)
set(CPACK_SCROLLVIEW_CHANGELOG ${SCROLLVIEW_DEB_CHANGELOG})
set(CPACK_SCROLLVIEW_LINTIAN_DIR ${PROJECT_BINARY_DIR}/packaging/lintian)
set(CPACK_SCROLLVIEW_DATADIR ${CMAKE_INSTALL_DATADIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scrollview)
set(CPACK_PACKAGE_VENDOR "The scrollview developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The scrollview developers <scrollview@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://scrollview.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Each package has a synopsis of its own (the first line of its description
# below); CPack would put a common summary in front of every one.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL ${SCROLLVIEW_DEB_COMPONENTS})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${SCROLLVIEW_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Control files 0644 (scripts 0755) whatever the umask.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_PROJECT_CONFIG_FILE ${SCROLLVIEW_PACKAGING_DIR}/CPackChecks.cmake)
# Each package's Debian files; then the program's dependency on the runtime
# package, which comes from dpkg-shlibdeps like any other program's: the
# second script shows it the runtime package being built.
set(CPACK_PRE_BUILD_SCRIPTS ${SCROLLVIEW_PACKAGING_DIR}/CPackDebianFiles.cmake
  ${SCROLLVIEW_PACKAGING_DIR}/CPackShlibs.cmake)
# What the scripts need to know of this build.
if(BUILD_SHARED_LIBS)
  set(CPACK_SCROLLVIEW_SHARED_LIBS ON)
else()
  set(CPACK_SCROLLVIEW_SHARED_LIBS OFF)
endif()
set(CPACK_SCROLLVIEW_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_SCROLLVIEW_PROGRAM_COMPONENT Program)
set(CPACK_SCROLLVIEW_RUNTIME_COMPONENT ScrollViewTimer_Runtime)

# What the library is, for both of its packages' descriptions.
set(SCROLLVIEW_DEB_LIBRARY_TEXT [[
A timer service that calls back on a thread of its own at a fixed period in
milliseconds, on absolute deadlines; each tick may come late by the
resolution its caller gives, which lets one wake-up serve many timers. With
it comes TMMTimer, a component that raises its OnTimer event from the
service. Plain C++ and POSIX threads, with C++17 headers and no toolkit.
]])

set(CPACK_DEBIAN_SCROLLVIEWTIMER_RUNTIME_PACKAGE_NAME ${SCROLLVIEW_DEB_RUNTIME})
set(CPACK_DEBIAN_SCROLLVIEWTIMER_RUNTIME_PACKAGE_SECTION libs)
# The shlibs file lets dpkg-shlibdeps give a program linked against these
# libraries a dependency on this package, of this version or later.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_SCROLLVIEWTIMER_RUNTIME_DESCRIPTION "periodic millisecond timer service and component - shared libraries
${SCROLLVIEW_DEB_LIBRARY_TEXT}
This package contains the shared libraries: the timer service
(libscrollview_timesvc), the message box interface (libscrollview_msgbox),
the class library core of components and their class registry
(libscrollview_core) and TMMTimer (libscrollview_mmtimer).")
# The loader's cache is brought up to date by libc's ldconfig trigger, not by
# maintainer scripts. CPack writes a postinst and a postrm that call ldconfig
# unless the control files name their own; these two names stand for none:
# CPack adds only the control files that exist (and notes each missing one
# as a warning while it packs).
set(CPACK_DEBIAN_SCROLLVIEWTIMER_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${SCROLLVIEW_PACKAGING_DIR}/triggers
  ${SCROLLVIEW_PACKAGING_DIR}/no-maintainer-scripts/postinst
  ${SCROLLVIEW_PACKAGING_DIR}/no-maintainer-scripts/postrm)

set(CPACK_DEBIAN_SCROLLVIEWTIMER_DEVELOPMENT_PACKAGE_NAME ${SCROLLVIEW_DEB_DEV})
set(CPACK_DEBIAN_SCROLLVIEWTIMER_DEVELOPMENT_PACKAGE_SECTION libdevel)
# Depends on the runtime package of exactly its own version.
set(CPACK_COMPONENT_SCROLLVIEWTIMER_DEVELOPMENT_DEPENDS ScrollViewTimer_Runtime)
set(CPACK_DEBIAN_SCROLLVIEWTIMER_DEVELOPMENT_DESCRIPTION "periodic millisecond timer service and component - development files
${SCROLLVIEW_DEB_LIBRARY_TEXT}
This package contains what building against the libraries needs: the
headers, the links to the shared libraries, the CMake package
ScrollViewTimer and the pkg-config modules scrollview-timesvc and
scrollview-mmtimer.")

if(SCROLLVIEW_BUILD_PROGRAM)
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME ${SCROLLVIEW_DEB_PROGRAM})
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION graphics)
  # Qt's Wayland plugin: without it a Wayland session runs the program
  # through XWayland.
  set(CPACK_DEBIAN_PROGRAM_PACKAGE_RECOMMENDS qt6-wayland)
  set(CPACK_DEBIAN_PROGRAM_DESCRIPTION "picture scroller driven by a message timer or a multimedia timer
scrollview shows a wide picture through a fixed 800 x 356 view in one window
and moves the view one pixel along the picture on each timer tick. A label
under the view gives the picture column at the view's left edge.

The ticks come, at the user's choice, from a message timer on the window's
thread, whose ticks wait and are dropped while that thread is busy, or from
a multimedia timer that calls back on a thread of its own, on absolute
deadlines, and keeps its rate whatever the window does. Both can run at
once.")
endif()

include(CPack)
