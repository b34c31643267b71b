# SPDX-License-Identifier: MIT
# Run by cpack once every component is installed into its staging folder,
# before any package is made (CPACK_PRE_BUILD_SCRIPTS).
#
# Puts each package's Debian files into its staging folder: the copyright
# file (machine-readable) and the Debian changelog in
# /usr/share/doc/<package>/, and its lintian overrides (each with its
# reason). They belong to the Debian packages only: no install rule has
# them, so `cmake --install`, with or without --component, never puts them
# into a user's prefix. Files 0644 and folders 0755, whatever the umask.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(file_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(dir_mode OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Copies File into the folder Dir under Stage, making the missing folders
# on the way with the mode of a package's folders.
function(stage_file stage dir file)
  set(at ${stage})
  foreach(part IN LISTS dir)
    set(at ${at}/${part})
    if(NOT IS_DIRECTORY ${at})
      file(MAKE_DIRECTORY ${at})
      file(CHMOD ${at} PERMISSIONS ${dir_mode})
    endif()
  endforeach()
  file(COPY ${file} DESTINATION ${at} FILE_PERMISSIONS ${file_mode})
endfunction()

# The prefix's parts, without the empty one before its leading slash (a
# list command on that would warn of CMP0007, which cpack's scripts leave unset).
string(REGEX REPLACE "^/+" "" prefix "${CPACK_PACKAGING_INSTALL_PREFIX}")
string(REPLACE "/" ";" prefix "${prefix}")
string(REPLACE "/" ";" datadir "${CPACK_SCROLLVIEW_DATADIR}")
foreach(component package IN ZIP_LISTS CPACK_SCROLLVIEW_DEB_COMPONENTS CPACK_SCROLLVIEW_DEB_PACKAGES)
  set(stage ${CPACK_TEMPORARY_DIRECTORY}/${component})
  if(NOT IS_DIRECTORY ${stage})
    message(FATAL_ERROR "no staging folder for ${component}: ${stage}")
  endif()
  foreach(file ${CPACK_SCROLLVIEW_COPYRIGHT} ${CPACK_SCROLLVIEW_CHANGELOG})
    stage_file(${stage} "${prefix};${datadir};doc;${package}" ${file})
  endforeach()
  stage_file(${stage} "${prefix};${datadir};lintian;overrides" ${CPACK_SCROLLVIEW_LINTIAN_DIR}/${package})
endforeach()
