# SPDX-License-Identifier: MIT
# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE). The Debian
# packages need a build configured for them: shared libraries (a static
# build would leave the runtime package empty) installed under /usr, where
# GNUInstallDirs puts them in the multiarch folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  if(NOT CPACK_SCROLLVIEW_SHARED_LIBS OR NOT CPACK_SCROLLVIEW_INSTALL_PREFIX STREQUAL "/usr")
    message(FATAL_ERROR "The Debian packages need a build folder of their own, configured with "
      "-DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release "
      "(this one has BUILD_SHARED_LIBS=${CPACK_SCROLLVIEW_SHARED_LIBS}, "
      "CMAKE_INSTALL_PREFIX=${CPACK_SCROLLVIEW_INSTALL_PREFIX})")
  endif()
endif()
