# SPDX-License-Identifier: MIT
# The program for a desktop: the executable, its picture in its own data
# folder, a desktop entry that starts it there (it reads BG.bmp from its
# current folder) and an icon. All in the install component Program. The
# libraries it links that are not installed with the timer library
# (graphics, ui, ...) are static, linked into the executable.
install(TARGETS scrollview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Program)
install(FILES ${SCROLLVIEW_BG_BMP} DESTINATION ${CMAKE_INSTALL_DATADIR}/scrollview COMPONENT Program)
install(FILES scrollview.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Program)

# The entry names the data folder as the prefix is at install time, which a
# package build (installing under /usr) sets differently from configuring.
set(SCROLLVIEW_DESKTOP_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/scrollview.desktop.in)
install(CODE "
  set(data_dir \"${CMAKE_INSTALL_DATADIR}\")
  if(NOT IS_ABSOLUTE \"\${data_dir}\")
    set(data_dir \"\${CMAKE_INSTALL_PREFIX}/\${data_dir}\")
  endif()
  set(SCROLLVIEW_DATA_DIR \"\${data_dir}/scrollview\")
  configure_file(\"${SCROLLVIEW_DESKTOP_TEMPLATE}\"
                 \"\$ENV{DESTDIR}\${data_dir}/applications/scrollview.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${data_dir}/applications/scrollview.desktop\")
" COMPONENT Program)
