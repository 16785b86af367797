# Builds the project in installed/ against stand-in installs of OpenRTM-aist
# under a prefix, in the two forms real ones take: 1.1.2's and 2.0.2's (see
# install_1_1 and install_2_0 below). Each is found once through its CMake
# package (CMAKE_PREFIX_PATH, RTM_RUNTIME=system) and once through pkg-config
# (PKG_CONFIG_PATH, RTM_RUNTIME=auto). The headers and the library behind
# them are the bundled runtime's. An install of another version must be
# refused.
#
# Each build must configure with the installed middleware without a CMake
# warning, build without a single compiler warning, and its executable must
# run.
#
# With -DWHOLE=<the project's source folder>, the project itself is built
# against the 2.0.2 form through its CMake package instead (RTM_RUNTIME=
# system, no demo, no benchmarks): the scenario player and the rig, without a
# warning, and every golden scenario must replay on it (-DCTEST=<ctest>).
#
#   -DWORK=<dir> -DPROJECT=<installed/> -DCMAKE_DIR=<cmake/> -DAPP_DIR=<app/>
#   -DRUNTIME_INCLUDE=<runtime/include> -DRUNTIME_GENERATED=<folders of generated headers, |-separated>
#   -DRUNTIME_LIBRARY=<librtm_runtime.so> -DNOISY_HEADER=<a header that warns>
#   -DCXX=<compiler> -DGENERATOR=<generator> -DSANITIZE=<QUORVEX_SANITIZE>

file(REMOVE_RECURSE "${WORK}")

# What both forms install alike: the generated data type headers in
# <p>/include, as OpenRTM-aist installs its own beside its folders, and the
# header that warns.
function(install_generated_headers p)
  string(REPLACE "|" ";" generated_dirs "${RUNTIME_GENERATED}")
  set(generated)
  foreach(dir IN LISTS generated_dirs)
    file(GLOB headers "${dir}/*.hh")
    list(APPEND generated ${headers})
  endforeach()
  foreach(header IN LISTS generated NOISY_HEADER)
    get_filename_component(name "${header}" NAME)
    file(CREATE_LINK "${header}" "${p}/include/${name}" SYMBOLIC)
  endforeach()
endfunction()

# Links the library names given to the runtime (whose soname they keep).
function(install_libraries p)
  get_filename_component(soname "${RUNTIME_LIBRARY}" NAME)
  foreach(name IN ITEMS ${ARGN} ${soname})
    file(CREATE_LINK "${RUNTIME_LIBRARY}" "${p}/lib/${name}" SYMBOLIC)
  endforeach()
endfunction()

# OpenRTM-aist 1.1.2's form: <p>/include/{coil-1.1,openrtm-1.1}, libRTC and
# libcoil, lists of prefixed flags (-w among them, as some builds carry it),
# no version file, and openrtm-aist.pc.
function(install_1_1 p)
  file(MAKE_DIRECTORY "${p}/include/coil-1.1" "${p}/include/openrtm-1.1" "${p}/lib/pkgconfig"
       "${p}/lib/openrtm-1.1/cmake")
  file(CREATE_LINK "${RUNTIME_INCLUDE}/coil" "${p}/include/coil-1.1/coil" SYMBOLIC)
  file(CREATE_LINK "${RUNTIME_INCLUDE}/rtm" "${p}/include/openrtm-1.1/rtm" SYMBOLIC)
  install_generated_headers("${p}")
  install_libraries("${p}" libRTC.so libcoil.so)
  file(WRITE "${p}/lib/openrtm-1.1/cmake/OpenRTMConfig.cmake" "\
set(OPENRTM_VERSION 1.1.2)
set(OPENRTM_CFLAGS -Wall;-fPIC;-w;-std=gnu++11;-O2)
set(OPENRTM_INCLUDE_DIRS -I${p}/include;-I${p}/include/coil-1.1;-I${p}/include/openrtm-1.1;-I${p}/include/openrtm-1.1/rtm/idl)
set(OPENRTM_LDFLAGS -luuid;-ldl;-export-dynamic)
set(OPENRTM_LIBRARY_DIRS -L${p}/lib)
set(OPENRTM_LIBRARIES -lomniORB4;-lomnithread;-lomniDynamic4;-lRTC;-lcoil)
set(OPENRTM_IDLC /usr/bin/omniidl)
set(OPENRTM_IDLFLAGS -bcxx;-Wba;-nf;-Wbuse_quotes)
set(OPENRTM_INCLUDE_DIR ${p}/include/openrtm-1.1)
set(COIL_INCLUDE_DIR ${p}/include/coil-1.1)
")
  file(WRITE "${p}/lib/pkgconfig/openrtm-aist.pc" "\
prefix=${p}
Name: openrtm-aist
Description: OpenRTM-aist
Version: 1.1.2
Cflags: -Wall -fPIC -std=gnu++11 -O2 -I${p}/include -I${p}/include/coil-1.1 -I${p}/include/openrtm-1.1 -I${p}/include/openrtm-1.1/rtm/idl
Libs: -L/usr/lib/x86_64-linux-gnu -luuid -ldl -export-dynamic -L${p}/lib -lomniORB4 -lomnithread -lomniDynamic4 -lRTC -lcoil
")
endfunction()

# OpenRTM-aist 2.0.2's form: <p>/include/{coil-2.0,openrtm-2.0}, whose
# rtm/config_rtc.h says 2.0.2 (so that the sources take their 2.0 branch
# against the runtime's headers), libRTC2, librtmCamera2 and
# librtmManipulator2; bare folders and bare names in OpenRTMConfig.cmake,
# a version file that accepts any version up to 2.0.2, and openrtm2.pc with
# the Libs line 2.0.2 writes (a folder under bin/, names without their 2,
# CMake list text).
function(install_2_0 p)
  set(rtm "${p}/include/openrtm-2.0/rtm")
  file(MAKE_DIRECTORY "${p}/include/coil-2.0" "${rtm}/ext" "${p}/lib/pkgconfig"
       "${p}/lib/openrtm-2.0/cmake")
  file(CREATE_LINK "${RUNTIME_INCLUDE}/coil" "${p}/include/coil-2.0/coil" SYMBOLIC)
  file(GLOB entries "${RUNTIME_INCLUDE}/rtm/*")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    if(NOT name STREQUAL "config_rtc.h")
      file(CREATE_LINK "${entry}" "${rtm}/${name}" SYMBOLIC)
    endif()
  endforeach()
  file(READ "${RUNTIME_INCLUDE}/rtm/config_rtc.h" config)
  string(REGEX REPLACE "RTM_MAJOR_VERSION 1" "RTM_MAJOR_VERSION 2" config "${config}")
  string(REGEX REPLACE "RTM_MINOR_VERSION 1" "RTM_MINOR_VERSION 0" config "${config}")
  string(REPLACE "\"1.1.2\"" "\"2.0.2\"" config "${config}")
  string(REPLACE "\"112\"" "\"202\"" config "${config}")
  file(WRITE "${rtm}/config_rtc.h" "${config}")
  install_generated_headers("${p}")
  install_libraries("${p}" libRTC2.so librtmCamera2.so librtmManipulator2.so)
  file(GLOB omniorb /usr/lib/*/libomniORB4.so /usr/lib/libomniORB4.so)
  list(GET omniorb 0 omniorb)
  get_filename_component(omni_dir "${omniorb}" DIRECTORY)
  file(WRITE "${p}/lib/openrtm-2.0/cmake/OpenRTMConfig.cmake" "\
set(OPENRTM_VERSION 2.0.2)
set(OPENRTM_VERSION_MAJOR 2)
set(OPENRTM_VERSION_MINOR 0)
set(OPENRTM_VERSION_PATCH 2)
set(OPENRTM_SHORT_VERSION 202)
set(OPENRTM_DIR ${p})
set(OPENRTM_CFLAGS -Wall;-fPIC;-O2)
set(OPENRTM_INCLUDE_DIRS ${p}/include;${p}/include/coil-2.0;${p}/include/openrtm-2.0;${rtm}/idl;${rtm}/ext)
set(OPENRTM_LDFLAGS -luuid;-lrt;-ldl;-export-dynamic;-L${omni_dir};-lomniORB4;-lomnithread)
set(OPENRTM_LIBRARY_DIRS ${p}/lib;${omni_dir})
set(OPENRTM_LIBRARIES pthread;RTC2;omniDynamic4;omniORB4;omnithread;rtmCamera2;rtmManipulator2)
set(OPENRTM_LIB_DIR ${p}/lib)
set(OPENRTM_INCLUDE_DIR ${p}/include/openrtm-2.0)
set(COIL_INCLUDE_DIR ${p}/include/coil-2.0)
set(OPENRTM_IDLC omniidl)
set(OPENRTM_IDLFLAGS -bcxx;-Wba;-nf;-Wbuse_quotes;-Wbshortcut;-I${rtm}/idl)
")
  file(WRITE "${p}/lib/openrtm-2.0/cmake/OpenRTMConfigVersion.cmake" "\
set(PACKAGE_VERSION 2.0.2)
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION STREQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
")
  file(WRITE "${p}/lib/pkgconfig/openrtm2.pc" "\
prefix=${p}
exec_prefix=\${prefix}/bin
libdir=\${exec_prefix}/lib
includedir=\${prefix}/include
Name: openrtm2
Description: OpenRTM-aist
Version: 2.0.2
Cflags: -I\${includedir} -I\${includedir}/openrtm-2.0 -I\${includedir}/coil-2.0 -I\${includedir}/openrtm-2.0/rtm/idl
Libs: dl\\;rt\\;Threads::Threads -L\${libdir} -lpthread dl rt Threads::Threads -lomniDynamic4 -lomniORB4 -lomnithread -lRTC2 -lrtmCamera -lrtmManipulator
")
endfunction()

# Configures the project in installed/ with ARGN: it must take the installed
# middleware of that version through that origin, without a CMake warning
# (developer warnings as errors too) and without -w in any compile line;
# build it without a warning; and its executable must start a manager,
# create a component and end the manager as ManagerEnd.h does.
# The builds here check discovery, flags, warnings and the scenario
# replays, not speed: compiled without optimisation, in a third of the time.
set(kUnoptimised "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -DNDEBUG")

function(check_build name version origin)
  set(build "${WORK}/${name}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT}" -B "${build}" -G "${GENERATOR}" -Werror=dev
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
            ${kUnoptimised} -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DQUORVEX_APP_DIR=${APP_DIR}
            -DQUORVEX_CMAKE_DIR=${CMAKE_DIR} -DQUORVEX_WERROR=ON -DQUORVEX_SANITIZE=${SANITIZE}
            ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: configuration failed:\n${out}${err}")
  endif()
  string(REPLACE "." "\\." version_pattern "${version}")
  if(NOT out MATCHES "Middleware: installed OpenRTM-aist ${version_pattern} \\(${origin}")
    message(FATAL_ERROR "${name}: the installed middleware was not taken:\n${out}")
  endif()
  if(err MATCHES "[Ww]arning")
    message(FATAL_ERROR "${name}: configuration warned:\n${err}")
  endif()
  file(READ "${build}/compile_commands.json" commands)
  if(commands MATCHES " -w ")
    message(FATAL_ERROR "${name}: the package's -w reached a compile line:\n${commands}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${build}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "[Ww]arning")
    message(FATAL_ERROR "${name}: the build failed or warned:\n${out}${err}")
  endif()
  execute_process(
    COMMAND "${build}/installed_component" -f /dev/null -o corba.endpoints:127.0.0.1:
            -o naming.enable:NO -o logger.enable:NO
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the executable did not run (${rc}):\n${out}${err}")
  endif()
endfunction()

# An install of another version is refused, in one line naming it.
function(check_refusal)
  set(p "${WORK}/prefix-3.0")
  file(WRITE "${p}/lib/openrtm-3.0/cmake/OpenRTMConfig.cmake" "\
set(OPENRTM_VERSION 3.0.0)
set(OPENRTM_INCLUDE_DIRS ${p}/include)
set(OPENRTM_LIBRARIES RTC3)
")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT}" -B "${WORK}/refused" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX} -DQUORVEX_CMAKE_DIR=${CMAKE_DIR}
            -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(line "RTM_RUNTIME=system: OpenRTM-aist 3\\.0\\.0 \\(CMake package in ${p}/lib/openrtm-3\\.0/cmake\\) is neither 1\\.1\\.x nor 2\\.0\\.x")
  string(REGEX REPLACE "[ \t\n]+" " " flat "${err}")
  if(rc EQUAL 0 OR NOT flat MATCHES "${line}")
    message(FATAL_ERROR "OpenRTM-aist 3.0.0 was not refused in one line:\n${out}${err}")
  endif()
endfunction()

# The project itself on the 2.0.2 form through its CMake package: its
# sources take their 2.0 branch there, and the rig its way of an installed
# middleware.
function(check_scenarios p)
  set(build "${WORK}/whole")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${WHOLE}" -B "${build}" -G "${GENERATOR}" -Werror=dev
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo ${kUnoptimised}
            -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p}
            -DQUORVEX_BUILD_DEMO=OFF -DQUORVEX_BUILD_BENCH=OFF
            -DQUORVEX_WERROR=ON -DQUORVEX_SANITIZE=${SANITIZE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Middleware: installed OpenRTM-aist 2\\.0\\.2"
     OR err MATCHES "[Ww]arning")
    message(FATAL_ERROR "the project did not configure cleanly on the installed middleware:\n${out}${err}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${build}" --target rtc_3DQuorvexControlScenario
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 600)
  if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "[Ww]arning")
    message(FATAL_ERROR "the scenario player failed or warned:\n${out}${err}")
  endif()
  execute_process(
    COMMAND "${CTEST}" --test-dir "${build}" -L scenario --output-on-failure
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "100% tests passed, 0 tests failed out of [1-9]")
    message(FATAL_ERROR "the golden scenarios did not replay on the installed middleware:\n${out}${err}")
  endif()
endfunction()

set(p11 "${WORK}/prefix-1.1")
set(p20 "${WORK}/prefix-2.0")
install_2_0("${p20}")
if(DEFINED WHOLE)
  check_scenarios("${p20}")
  return()
endif()
install_1_1("${p11}")

# The package is looked for first; with it disabled, pkg-config searches
# PKG_CONFIG_PATH before the machine's own folders, so that a real install
# cannot stand in for ours either way.
check_build(package-1.1 1.1.2 "CMake package" -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p11})
check_build(package-2.0 2.0.2 "CMake package" -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p20})
check_refusal()
foreach(form IN ITEMS "1.1;1.1.2;openrtm-aist" "2.0;2.0.2;openrtm2")
  list(GET form 0 short)
  list(GET form 1 version)
  list(GET form 2 module)
  set(ENV{PKG_CONFIG_PATH} "${WORK}/prefix-${short}/lib/pkgconfig")
  check_build(pkg-config-${short} ${version} "pkg-config ${module}"
              -DRTM_RUNTIME=auto -DCMAKE_DISABLE_FIND_PACKAGE_OpenRTM=ON)
endforeach()
