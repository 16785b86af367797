# Builds the project in installed/ against a stand-in OpenRTM-aist 1.1.2
# installed under a prefix, once found through its CMake package
# (CMAKE_PREFIX_PATH, RTM_RUNTIME=system) and once through pkg-config
# (PKG_CONFIG_PATH, RTM_RUNTIME=auto). The package's files are written in the
# form OpenRTM-aist 1.1.2 installs them: lists of prefixed flags in
# OpenRTMConfig.cmake, "-export-dynamic" among the linker flags, -Wall, -fPIC,
# -std=gnu++11 and -O2 among the compiler flags. The headers and the library
# behind them are the bundled runtime's.
#
# Each build must configure with the installed middleware, build without a
# single warning, and its executable must run.
#
# With -DWHOLE=<the project's source folder>, the project itself is built
# against the same stand-in through its CMake package instead (RTM_RUNTIME=
# system, no demo, no benchmarks): the scenario player and the rig, without a
# warning, and every golden scenario must replay on it (-DCTEST=<ctest>).
#
#   -DWORK=<dir> -DPROJECT=<installed/> -DCMAKE_DIR=<cmake/>
#   -DRUNTIME_INCLUDE=<runtime/include> -DRUNTIME_GENERATED=<folders of generated headers, |-separated>
#   -DRUNTIME_LIBRARY=<librtm_runtime.so> -DNOISY_HEADER=<a header that warns>
#   -DCXX=<compiler> -DGENERATOR=<generator> -DSANITIZE=<QUORVEX_SANITIZE>

set(p "${WORK}/prefix")
file(REMOVE_RECURSE "${WORK}")

# The installed tree: <p>/include/{coil-1.1,openrtm-1.1}, the generated data
# type headers as OpenRTM-aist installs its own beside them, and libRTC/libcoil
# standing for the runtime (whose soname it keeps).
file(MAKE_DIRECTORY "${p}/include/coil-1.1" "${p}/include/openrtm-1.1" "${p}/lib/pkgconfig"
     "${p}/lib/openrtm-1.1/cmake")
file(CREATE_LINK "${RUNTIME_INCLUDE}/coil" "${p}/include/coil-1.1/coil" SYMBOLIC)
file(CREATE_LINK "${RUNTIME_INCLUDE}/rtm" "${p}/include/openrtm-1.1/rtm" SYMBOLIC)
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
get_filename_component(soname "${RUNTIME_LIBRARY}" NAME)
foreach(name IN ITEMS libRTC.so libcoil.so ${soname})
  file(CREATE_LINK "${RUNTIME_LIBRARY}" "${p}/lib/${name}" SYMBOLIC)
endforeach()

file(WRITE "${p}/lib/openrtm-1.1/cmake/OpenRTMConfig.cmake" "\
set(OPENRTM_VERSION 1.1.2)
set(OPENRTM_CFLAGS -Wall;-fPIC;-std=gnu++11;-O2)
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

function(check_build name expected_origin)
  set(build "${WORK}/${name}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${PROJECT}" -B "${build}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DQUORVEX_CMAKE_DIR=${CMAKE_DIR} -DQUORVEX_WERROR=ON -DQUORVEX_SANITIZE=${SANITIZE}
            ${ARGN}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: configuration failed:\n${out}${err}")
  endif()
  if(NOT out MATCHES "Middleware: installed OpenRTM-aist 1\\.1\\.2 \\(${expected_origin}")
    message(FATAL_ERROR "${name}: the installed middleware was not taken:\n${out}")
  endif()
  if(err MATCHES "[Ww]arning")
    message(FATAL_ERROR "${name}: configuration warned:\n${err}")
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" --build "${build}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 300)
  if(NOT rc EQUAL 0 OR "${out}${err}" MATCHES "[Ww]arning")
    message(FATAL_ERROR "${name}: the build failed or warned:\n${out}${err}")
  endif()
  execute_process(
    COMMAND "${build}/installed_component"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${name}: the executable did not run (${rc}):\n${out}${err}")
  endif()
endfunction()

function(check_scenarios)
  set(build "${WORK}/whole")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${WHOLE}" -B "${build}" -G "${GENERATOR}"
            -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
            -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p}
            -DQUORVEX_BUILD_DEMO=OFF -DQUORVEX_BUILD_BENCH=OFF
            -DQUORVEX_WERROR=ON -DQUORVEX_SANITIZE=${SANITIZE}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Middleware: installed OpenRTM-aist 1\\.1\\.2"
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

if(DEFINED WHOLE)
  check_scenarios()
  return()
endif()

# The package is looked for first; with it disabled, pkg-config searches
# PKG_CONFIG_PATH before the machine's own folders, so that a real install
# cannot stand in for ours either way.
check_build(package "CMake package" -DRTM_RUNTIME=system -DCMAKE_PREFIX_PATH=${p})
set(ENV{PKG_CONFIG_PATH} "${p}/lib/pkgconfig")
check_build(pkg-config "pkg-config" -DRTM_RUNTIME=auto -DCMAKE_DISABLE_FIND_PACKAGE_OpenRTM=ON)
