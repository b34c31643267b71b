# SPDX-License-Identifier: MIT
# How a consumer gets the timer: this source tree added as a subdirectory when
# SCROLLVIEW_SOURCE_DIR is given, the installed package otherwise.
# EXAMPLES_DIR names the folder of the example programs the consumers build.
if(SCROLLVIEW_SOURCE_DIR)
  add_subdirectory(${SCROLLVIEW_SOURCE_DIR} scrollview EXCLUDE_FROM_ALL)
else()
  find_package(ScrollViewTimer 1.1 REQUIRED)
endif()
