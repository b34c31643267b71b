# SPDX-License-Identifier: MIT
# Run by CTest in script mode. Builds and runs the consumer projects, each a
# separate CMake project outside this tree, against the library as a user
# gets it. MODE:
#   installed     `cmake --install` of this build's two library components into a scratch prefix
#   library_only  this tree configured on its own with no Qt 6 and no GoogleTest: the
#                 library alone, built and installed as the README says
#   deb           the three Debian packages, built in a build folder of their own
#                 (PACKAGE_BUILD_DIR), checked by lintian, appstreamcli and
#                 desktop-file-validate, installed with dpkg into a scratch root;
#                 the program is run from there too (run_installed_program.py)
#   tree          this source tree, through add_subdirectory and FetchContent
# None of the consumers may need Qt: Qt is out of reach while they configure,
# and no consumer program may load a Qt library.
cmake_minimum_required(VERSION 3.24)

include(${CMAKE_CURRENT_LIST_DIR}/RunStep.cmake)

# Runs a consumer program: it must count ticks and load no Qt library. With
# LIBS_FROM set, the timer's shared libraries it loads must come from there.
function(check_program what exe)
  run_step("run ${what}" ${exe})
  if(NOT STEP_OUTPUT MATCHES "ticks: [1-9][0-9]*")
    message(FATAL_ERROR "${what} printed: ${STEP_OUTPUT}")
  endif()
  run_step("ldd ${what}" ldd ${exe})
  if(STEP_OUTPUT MATCHES "libQt")
    message(FATAL_ERROR "${what} loads Qt:\n${STEP_OUTPUT}")
  endif()
  if(LIBS_FROM)
    string(REGEX MATCHALL "libscrollview_[a-z]+\\.so\\.[0-9]+ => [^ ]+" ours "${STEP_OUTPUT}")
    if(NOT ours)
      message(FATAL_ERROR "${what} loads none of the timer's shared libraries:\n${STEP_OUTPUT}")
    endif()
    foreach(lib IN LISTS ours)
      if(NOT lib MATCHES "=> ${LIBS_FROM}/")
        message(FATAL_ERROR "${what}: ${lib}, not from ${LIBS_FROM}")
      endif()
    endforeach()
  endif()
  message(STATUS "${what}: ok")
endfunction()

function(build_consumer name)
  set(build ${WORK_DIR}/${name})
  run_step("configure ${name}" ${CMAKE_COMMAND} -S ${CONSUMERS}/${name} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_BUILD_TYPE=Release
    --no-warn-unused-cli
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DEXAMPLES_DIR=${SOURCE_DIR}/examples ${ARGN})
  run_step("build ${name}" ${CMAKE_COMMAND} --build ${build} -j 2)
  check_program(${name} ${build}/consumer)
  # A consumer's own shared library exports its own names, none of the
  # timer's that it links (from a static archive, or undefined from ours).
  file(GLOB libraries ${build}/lib*.so)
  foreach(library IN LISTS libraries)
    run_step("exports of ${name}" nm -D --defined-only ${library})
    if(STEP_OUTPUT MATCHES " (time[A-Z]|_ZNK?10scrollview|_ZT[ISV]N10scrollview)")
      message(FATAL_ERROR "${library} exports names of the timer:\n${STEP_OUTPUT}")
    endif()
  endforeach()
endfunction()

# The plain compiler command a Makefile user would write.
function(build_with_pkg_config prefix)
  file(GLOB pc_dirs ${prefix}/lib*/pkgconfig ${prefix}/lib*/*/pkgconfig)
  string(REPLACE ";" ":" pc_path "${pc_dirs}")
  set(ENV{PKG_CONFIG_PATH} "${pc_path}")
  # module, program, compiler command: the C program is compiled and linked
  # by the C compiler.
  foreach(entry
      "scrollview-timesvc|${SOURCE_DIR}/examples/service_ticker.cpp|${CXX_COMPILER}"
      "scrollview-mmtimer|${SOURCE_DIR}/examples/mmtimer_console.cpp|${CXX_COMPILER}"
      "scrollview-timesvc|${CONSUMERS}/c_api/main.c|${C_COMPILER};-std=c99")
    string(REPLACE "|" ";" entry "${entry}")
    list(POP_FRONT entry module source)
    get_filename_component(name ${source} NAME_WE)
    run_step("pkg-config ${module}" pkg-config --cflags --libs ${module})
    string(STRIP "${STEP_OUTPUT}" flags)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    set(exe ${WORK_DIR}/pkg-config-${name})
    run_step("compile ${name} with pkg-config" ${entry} ${source} ${flags} -o ${exe})
    check_program("pkg-config ${name}" ${exe})
  endforeach()
endfunction()

# The installed package must stand on its own, with no path into the sources.
function(check_relocatable prefix)
  file(GLOB_RECURSE package_files ${prefix}/*.cmake ${prefix}/*.pc)
  if(NOT package_files)
    message(FATAL_ERROR "no package files under ${prefix}")
  endif()
  foreach(file IN LISTS package_files)
    file(READ ${file} text)
    foreach(dir ${SOURCE_DIR} ${BUILD_DIR})
      string(FIND "${text}" "${dir}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${file} refers to ${dir}")
      endif()
    endforeach()
  endforeach()
endfunction()

function(consumers_of_package prefix)
  check_relocatable(${prefix})
  foreach(name service_no_qt mmtimer_console shared_lib c_program)
    build_consumer(${name} -DCMAKE_PREFIX_PATH=${prefix})
  endforeach()
  build_with_pkg_config(${prefix})
endfunction()

# A project that adds this tree installs the library with its own files
# (SCROLLVIEW_INSTALL) but keeps its CPack settings: the tree's packages
# must not become the consumer's.
function(check_no_cpack_of_ours name)
  set(config ${WORK_DIR}/${name}/CPackConfig.cmake)
  if(EXISTS ${config})
    file(READ ${config} text)
    if(text MATCHES "scrollview")
      message(FATAL_ERROR "the consumer's ${config} is the scrollview tree's")
    endif()
  endif()
endfunction()

# --- The Debian packages -----------------------------------------------------

# Runs a command with the umask 0002 of a shared build machine, so a file
# or folder whose mode comes from the umask shows up as 0664 or 0775.
function(run_group_writable what)
  run_step("${what}" sh -c "umask 0002 && exec \"$@\"" sh ${ARGN})
  set(STEP_OUTPUT "${STEP_OUTPUT}" PARENT_SCOPE)
  set(STEP_ERROR "${STEP_ERROR}" PARENT_SCOPE)
endfunction()

# Configures, builds and packs the package build (kept between runs, so a
# run after a change rebuilds only what changed), with the compiler and
# linker flags a Debian package build takes from dpkg-buildflags. Sets
# DEBS to the three packages.
function(build_packages)
  set(ENV{DEB_BUILD_MAINT_OPTIONS} hardening=+all)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    run_step("dpkg-buildflags ${kind}" dpkg-buildflags --get ${kind})
    string(STRIP "${STEP_OUTPUT}" ${kind})
  endforeach()
  run_group_writable("configure the package build" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${PACKAGE_BUILD_DIR}
    -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    -DBUILD_SHARED_LIBS=ON -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release
    -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF -DSCROLLVIEW_BUILD_EXAMPLES=OFF
    "-DCMAKE_CXX_FLAGS=${CPPFLAGS} ${CXXFLAGS}"
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LDFLAGS}")
  run_group_writable("build the package build" ${CMAKE_COMMAND} --build ${PACKAGE_BUILD_DIR} -j 2)
  run_group_writable("cpack" ${CPACK_COMMAND} -G DEB --config ${PACKAGE_BUILD_DIR}/CPackConfig.cmake
    -B ${WORK_DIR}/debs)
  # cpack runs this tree's scripts (packaging/CPack*.cmake): none may warn.
  if(STEP_ERROR MATCHES "CMake Warning")
    message(FATAL_ERROR "cpack:\n${STEP_ERROR}")
  endif()
  file(GLOB debs ${WORK_DIR}/debs/*.deb)
  list(TRANSFORM debs REPLACE ".*/([^_/]+)_[^/]*$" "\\1" OUTPUT_VARIABLE names)
  if(NOT names STREQUAL "libscrollview-dev;libscrollview-timesvc1;scrollview")
    message(FATAL_ERROR "expected the packages libscrollview-dev, libscrollview-timesvc1 and scrollview, found: ${debs}")
  endif()
  set(DEBS ${debs} PARENT_SCOPE)
endfunction()

# Runs lintian once over the three packages; any error or warning fails the
# test. The overrides each package carries (each with its reason) are shown
# and counted apart (lintian's own --fail-on would count them as findings
# once they are shown).
function(run_lintian)
  execute_process(COMMAND lintian --no-cfg --show-overrides ${DEBS}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCHALL "(^|\n)E: " errors "${out}")
  string(REGEX MATCHALL "(^|\n)W: " warnings "${out}")
  string(REGEX MATCHALL "(^|\n)O: " overridden "${out}")
  list(LENGTH errors error_count)
  list(LENGTH warnings warning_count)
  list(LENGTH overridden overridden_count)
  message(STATUS "lintian: ${error_count} errors, ${warning_count} warnings, ${overridden_count} overridden")
  if(NOT rc EQUAL 0 OR error_count OR warning_count)
    message(FATAL_ERROR "lintian (${rc}):\n${out}\n${err}")
  endif()
endfunction()

function(deb_field var deb field)
  run_step("${field} of ${deb}" dpkg-deb -f ${deb} ${field})
  string(STRIP "${STEP_OUTPUT}" value)
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

function(expect_match what text regex)
  if(NOT text MATCHES "${regex}")
    message(FATAL_ERROR "${what}: expected ${regex}, got: ${text}")
  endif()
endfunction()

# What lintian does not judge: the relations between the three packages,
# the runtime's shared objects, and versions that must agree.
function(check_package_relations root)
  list(GET DEBS 0 dev)
  list(GET DEBS 1 runtime)
  list(GET DEBS 2 program)
  deb_field(version ${runtime} Version)
  string(REPLACE "." "\\." v "${version}")
  deb_field(depends ${dev} Depends)
  expect_match("libscrollview-dev's Depends" "${depends}" "(^|, )libscrollview-timesvc1 \\(= ${v}\\)(,|$)")
  deb_field(depends ${program} Depends)
  expect_match("scrollview's Depends" "${depends}" "(^|, )libscrollview-timesvc1 \\(>= ${v}\\)(,|$)")
  deb_field(recommends ${program} Recommends)
  expect_match("scrollview's Recommends" "${recommends}" "(^|, )qt6-wayland(,|$)")

  # The runtime holds exactly the four shared objects, each under its SONAME
  # in the multiarch folder, and its shlibs file names each one; nothing else
  # installs a shared object of ours (graphics and ui are in the program).
  run_step("multiarch" dpkg-architecture -qDEB_HOST_MULTIARCH)
  string(STRIP "${STEP_OUTPUT}" multiarch)
  file(GLOB_RECURSE objects LIST_DIRECTORIES false RELATIVE ${root} ${root}/*.so.*)
  list(SORT objects)
  set(expected "")
  foreach(lib core mmtimer msgbox timesvc)
    list(APPEND expected usr/lib/${multiarch}/libscrollview_${lib}.so.1)
  endforeach()
  list(FILTER objects EXCLUDE REGEX "\\.so\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  if(NOT objects STREQUAL expected)
    message(FATAL_ERROR "installed shared objects: ${objects}\nexpected: ${expected}")
  endif()
  file(READ ${root}/var/lib/dpkg/info/libscrollview-timesvc1.shlibs shlibs)
  foreach(object IN LISTS objects)
    run_step("readelf ${object}" readelf -d ${root}/${object})
    get_filename_component(name ${object} NAME)
    expect_match("SONAME of /${object}" "${STEP_OUTPUT}" "\\(SONAME\\)[^\n]*\\[${name}\\]")
    string(REGEX REPLACE "\\.so\\.([0-9]+)$" " \\1" entry "${name}")
    expect_match("the runtime's shlibs" "${shlibs}" "(^|\n)${entry} libscrollview-timesvc1 \\(>= ${v}\\)\n")
  endforeach()

  # Each package's Debian changelog is of the package's version; the
  # metainfo's newest release is the program's upstream version.
  foreach(deb IN LISTS DEBS)
    deb_field(package ${deb} Package)
    set(changelog ${WORK_DIR}/changelog-${package})
    run_step("gunzip" gzip -dc ${root}/usr/share/doc/${package}/changelog.Debian.gz)
    file(WRITE ${changelog} "${STEP_OUTPUT}")
    run_step("dpkg-parsechangelog" dpkg-parsechangelog -l ${changelog} -S Version)
    string(STRIP "${STEP_OUTPUT}" logged)
    if(NOT logged STREQUAL version)
      message(FATAL_ERROR "${package} ${version}: its changelog's newest entry is ${logged}")
    endif()
  endforeach()
  string(REGEX REPLACE "-[^-]*$" "" upstream "${version}")
  file(GLOB metainfo ${root}/usr/share/metainfo/*.metainfo.xml)
  file(READ ${metainfo} text)
  expect_match("${metainfo}'s newest release" "${text}" "<releases>[ \n]*<release version=\"${upstream}\"")
endfunction()

# Installs the packages into a scratch root with dpkg, which keeps a
# database of its own there. Only the system's packages (libc, Qt, ...) are
# missing from that database; dependencies among ours must be met.
function(install_packages root)
  file(MAKE_DIRECTORY ${root}/var/lib/dpkg/info ${root}/var/lib/dpkg/updates)
  file(TOUCH ${root}/var/lib/dpkg/status ${root}/var/lib/dpkg/available)
  run_step("dpkg -i" dpkg --root=${root} --force-not-root --force-depends --log=/dev/null -i ${DEBS})
  if(STEP_ERROR MATCHES "depends on libscrollview")
    message(FATAL_ERROR "a dependency among the packages is not met:\n${STEP_ERROR}")
  endif()
  run_step("dpkg-query" dpkg-query --admindir=${root}/var/lib/dpkg -W "-f=\${Package} \${Status}\n")
  foreach(package libscrollview-dev libscrollview-timesvc1 scrollview)
    expect_match("dpkg's status" "${STEP_OUTPUT}" "(^|\n)${package} install ok installed\n")
  endforeach()
endfunction()

function(check_program_files root)
  file(GLOB entries ${root}/usr/share/applications/*.desktop)
  list(LENGTH entries count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one desktop entry, found: ${entries}")
  endif()
  run_step("desktop-file-validate" desktop-file-validate ${entries})
  if(STEP_OUTPUT OR STEP_ERROR)
    message(FATAL_ERROR "desktop-file-validate:\n${STEP_OUTPUT}${STEP_ERROR}")
  endif()
  # The metainfo on its own, then with the tree: its launchable must name
  # the desktop entry that is installed.
  file(GLOB metainfo ${root}/usr/share/metainfo/*.metainfo.xml)
  run_step("appstreamcli validate" appstreamcli validate --no-net --strict ${metainfo})
  run_step("appstreamcli validate-tree" appstreamcli validate-tree --no-net --strict ${root})
  foreach(file usr/bin/scrollview usr/share/scrollview/BG.bmp usr/share/man/man1/scrollview.1.gz
               usr/share/icons/hicolor/scalable/apps/scrollview.svg)
    if(NOT EXISTS ${root}/${file})
      message(FATAL_ERROR "the package does not install /${file}")
    endif()
  endforeach()
  file(READ ${entries} entry)
  expect_match("the desktop entry" "${entry}" "\nPath=/usr/share/scrollview\n")
  if(NOT PYTHON)
    message(FATAL_ERROR "python3 runs the installed program; scripts/deps.sh installs it")
  endif()
  set(ENV{PYTHONDONTWRITEBYTECODE} 1)
  file(RELATIVE_PATH entry_path ${root} ${entries})
  run_step("the installed program" ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/run_installed_program.py
    --root ${root} --entry ${entry_path} --libdir ${LIBS_FROM})
  message(STATUS "the installed program:\n${STEP_OUTPUT}")
endfunction()

set(CONSUMERS ${SOURCE_DIR}/tests/package/consumers)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

if(MODE STREQUAL "installed")
  set(prefix ${WORK_DIR}/prefix)
  foreach(component ScrollViewTimer_Runtime ScrollViewTimer_Development)
    run_step("install ${component}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component ${component})
  endforeach()
  # The library's files and nothing else: the Debian packages' own files
  # (copyright, changelog, lintian overrides) stay out of a user's prefix.
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(FILTER installed EXCLUDE REGEX "^(include/scrollview/|lib[^/]*/)")
  if(installed)
    message(FATAL_ERROR "the library's components install more than the library: ${installed}")
  endif()
  consumers_of_package(${prefix})
elseif(MODE STREQUAL "library_only")
  # With no Qt 6 (and no GoogleTest) a plain configure still succeeds, with
  # the library alone, and says so.
  set(no_qt -DCMAKE_DISABLE_FIND_PACKAGE_Qt6=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)
  run_step("configure without Qt" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/no-qt -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${no_qt})
  string(REGEX MATCHALL "[^\n]*Qt 6 not found[^\n]*" said "${STEP_OUTPUT}")
  list(LENGTH said count)
  if(NOT count EQUAL 1 OR NOT said MATCHES "library alone")
    message(FATAL_ERROR "the configure without Qt does not say in one line that it builds the library alone:\n${STEP_OUTPUT}")
  endif()
  # The README's library-only build and install, again out of Qt's reach.
  set(build ${WORK_DIR}/build)
  set(prefix ${WORK_DIR}/prefix)
  run_step("configure the library alone" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DSCROLLVIEW_BUILD_PROGRAM=OFF ${no_qt})
  run_step("build the library alone" ${CMAKE_COMMAND} --build ${build} -j 2)
  run_step("install the library alone" ${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
  if(EXISTS ${prefix}/bin/scrollview)
    message(FATAL_ERROR "the library-only install has the program")
  endif()
  consumers_of_package(${prefix})
elseif(MODE STREQUAL "deb")
  build_packages()
  run_lintian()
  set(root ${WORK_DIR}/root)
  install_packages(${root})
  check_package_relations(${root})
  run_step("multiarch" dpkg-architecture -qDEB_HOST_MULTIARCH)
  string(STRIP "${STEP_OUTPUT}" multiarch)
  # Neither the program nor a consumer compiled with pkg-config's flags has
  # a run path to the scratch root; the loader is pointed there.
  set(LIBS_FROM ${root}/usr/lib/${multiarch})
  set(ENV{LD_LIBRARY_PATH} ${LIBS_FROM})
  check_program_files(${root})
  # Installed under /usr, the modules add no -I or -L of the system's own
  # folders, which would come before a user's; the consumers then find the
  # scratch root as pkg-config finds a sysroot.
  set(ENV{PKG_CONFIG_PATH} ${LIBS_FROM}/pkgconfig)
  run_step("pkg-config of the system's install" pkg-config --cflags --libs scrollview-mmtimer)
  if(STEP_OUTPUT MATCHES "-[IL]")
    message(FATAL_ERROR "pkg-config names the system's folders: ${STEP_OUTPUT}")
  endif()
  set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
  consumers_of_package(${root}/usr)
elseif(MODE STREQUAL "tree")
  foreach(name service_no_qt mmtimer_console shared_lib subdirectory)
    build_consumer(${name} -DSCROLLVIEW_SOURCE_DIR=${SOURCE_DIR} -DSCROLLVIEW_INSTALL=ON)
    check_no_cpack_of_ours(${name})
  endforeach()
  # A C-only project that adds the tree is told in one line to enable C++.
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMERS}/c_program -B ${WORK_DIR}/c_program -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DSCROLLVIEW_SOURCE_DIR=${SOURCE_DIR}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0 OR NOT err MATCHES "must enable C\\+\\+ too")
    message(FATAL_ERROR "a C-only project adding the tree (status ${rc}):\n${out}${err}")
  endif()
  message(STATUS "c_program added as a subdirectory: refused with the reason")
else()
  message(FATAL_ERROR "unknown MODE ${MODE}")
endif()
