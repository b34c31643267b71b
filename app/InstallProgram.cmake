# SPDX-License-Identifier: MIT
# The program for a desktop: the executable, its picture in its own data
# folder, a desktop entry that starts it there (it reads BG.bmp from its
# current folder), an icon, its manual page and its AppStream metainfo. All
# in the install component Program. The libraries it links that are not
# installed with the timer library (graphics, ui, ...) are static, linked
# into the executable.
set(SCROLLVIEW_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
# The program's AppStream id; the desktop entry is named after it, as
# AppStream wants of the entry its metainfo launches.
set(SCROLLVIEW_APP_ID org.example.scrollview)

# A run path only where the libraries are outside the loader's own folders:
# a Debian package installs them into one of those (lintian rejects a run
# path there), an install under ~/.local does not.
if(BUILD_SHARED_LIBS AND CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
  set_target_properties(scrollview PROPERTIES INSTALL_RPATH "")
endif()
install(TARGETS scrollview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Program)
install(FILES ${SCROLLVIEW_BG_BMP} DESTINATION ${CMAKE_INSTALL_DATADIR}/scrollview COMPONENT Program)
install(FILES scrollview.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT Program)
install(FILES ${SCROLLVIEW_PACKAGING_DIR}/${SCROLLVIEW_APP_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT Program)

# The manual page, compressed as Debian installs them (-n: no name or time
# stamp in the file, so two builds give the same bytes).
set(SCROLLVIEW_MAN_DATA_DIR ${CMAKE_INSTALL_FULL_DATADIR}/scrollview)
configure_file(${SCROLLVIEW_PACKAGING_DIR}/scrollview.1.in ${CMAKE_CURRENT_BINARY_DIR}/scrollview.1 @ONLY)
find_program(SCROLLVIEW_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/scrollview.1.gz
  COMMAND ${SCROLLVIEW_GZIP} -9n -c scrollview.1 > scrollview.1.gz
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/scrollview.1
  WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
  COMMENT "Compressing the manual page")
add_custom_target(scrollview_man ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/scrollview.1.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/scrollview.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Program)

# The entry names the data folder as the prefix is at install time, which
# `cmake --install --prefix` may set differently from configuring. It is
# written beside the build's files, then installed as any file is (DESTDIR,
# the manifest, 0644 and 0755 folders whatever the umask).
set(SCROLLVIEW_DESKTOP_TEMPLATE ${CMAKE_CURRENT_SOURCE_DIR}/scrollview.desktop.in)
set(SCROLLVIEW_DESKTOP_STAGED ${CMAKE_CURRENT_BINARY_DIR}/desktop/${SCROLLVIEW_APP_ID}.desktop)
install(CODE "
  set(data_dir \"${CMAKE_INSTALL_DATADIR}\")
  if(NOT IS_ABSOLUTE \"\${data_dir}\")
    set(data_dir \"\${CMAKE_INSTALL_PREFIX}/\${data_dir}\")
  endif()
  set(SCROLLVIEW_DATA_DIR \"\${data_dir}/scrollview\")
  configure_file(\"${SCROLLVIEW_DESKTOP_TEMPLATE}\" \"${SCROLLVIEW_DESKTOP_STAGED}\" @ONLY)
  file(INSTALL \"${SCROLLVIEW_DESKTOP_STAGED}\" DESTINATION \"\${data_dir}/applications\"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       DIR_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
" COMPONENT Program)
