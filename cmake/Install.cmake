# What `cmake --install` puts under its prefix (CMAKE_INSTALL_PREFIX, or
# --prefix):
#
#   bin/                         rtc_3DQuorvexControlComp, rtctl; with the bundled
#                                runtime also rtm-config and rtm-skelwrapper
#   lib/                         the shared libraries the programs and modules use
#   share/openrtm-1.1/rtc/       the demo modules (rtm-config --rtm-rtcdir)
#   share/rtc_3DQuorvexControl/idl/  the component's service interface
#
# and with the bundled runtime, laid out as OpenRTM-aist 1.1 installs itself
# so that 1.1 component code and Makefiles find everything where they look:
#
#   lib/librtm_runtime.so, libRTC.so, libcoil.so  (the last two name the first)
#   include/openrtm-1.1/rtm/     the API headers (#include <rtm/...>)
#   include/openrtm-1.1/rtm/idl/ the data type and interface IDL files and
#                                the headers generated from them
#   include/coil-1.1/coil/       coil's headers (#include <coil/...>)
#   lib/pkgconfig/openrtm-aist.pc, lib/openrtm-1.1/cmake/OpenRTMConfig.cmake
#
# Installed programs and libraries find theirs through run paths relative to
# themselves, so the prefix can be any folder. The .pc file and the CMake
# package say rtm_runtime=bundled (OPENRTM_RUNTIME): cmake/RtmRuntime.cmake
# never takes such an install for OpenRTM-aist.
set(install_rpath_lib "$ORIGIN")
set(install_rpath_bin "$ORIGIN/../lib")
set(install_rpath_module "$ORIGIN/../../../lib")

function(_quorvex_install target destination rpath)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES
      INSTALL_RPATH "${rpath}"
      INSTALL_RPATH_USE_LINK_PATH ON)
    install(TARGETS ${target} RUNTIME DESTINATION ${destination} LIBRARY DESTINATION ${destination})
  endif()
endfunction()

_quorvex_install(rtc_3DQuorvexControlComp bin "${install_rpath_bin}")
_quorvex_install(rtctl bin "${install_rpath_bin}")
_quorvex_install(creation3d_idl lib "${install_rpath_lib}")
_quorvex_install(demo_core lib "${install_rpath_lib}")
foreach(module IN ITEMS TriCameraSource CommandConsole Creation3DProvider)
  _quorvex_install(${module} share/openrtm-1.1/rtc "${install_rpath_module}")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/idl/Creation3DResultStatus.idl
  DESTINATION share/rtc_3DQuorvexControl/idl)

if(NOT RTM_RUNTIME_IS_BUNDLED)
  return()
endif()

_quorvex_install(rtm_runtime lib "${install_rpath_lib}")
install(CODE "
  foreach(name IN ITEMS libRTC.so libcoil.so)
    file(CREATE_LINK librtm_runtime.so \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/\${name}\" SYMBOLIC)
  endforeach()")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/rtm DESTINATION include/openrtm-1.1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/include/coil DESTINATION include/coil-1.1)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/runtime/idl/ DESTINATION include/openrtm-1.1/rtm/idl
  FILES_MATCHING PATTERN "*.idl")
install(DIRECTORY ${PROJECT_BINARY_DIR}/runtime/idl/ DESTINATION include/openrtm-1.1/rtm/idl
  FILES_MATCHING PATTERN "*.hh")

# rtm-config, rtm-skelwrapper, openrtm-aist.pc and the CMake package, written
# for the prefix given to `cmake --install`.
pkg_get_variable(_orb_cflags omniORB4 cflags)
pkg_get_variable(_orb_libdir omniORB4 libdir)
set(_orb_cflags_i)
set(_orb_cflags_other)
separate_arguments(_orb_cflags UNIX_COMMAND "${_orb_cflags}")
foreach(flag IN LISTS _orb_cflags)
  if(flag MATCHES "^-I")
    list(APPEND _orb_cflags_i "${flag}")
  else()
    list(APPEND _orb_cflags_other "${flag}")
  endif()
endforeach()
list(JOIN _orb_cflags_i " " _orb_cflags_i)
list(JOIN _orb_cflags_other " " _orb_cflags_other)
set(_orb_libs_l "")
if(_orb_libdir AND NOT _orb_libdir MATCHES "^/usr/lib(/[^/]*-linux-gnu)?$")
  set(_orb_libs_l "-L${_orb_libdir}")
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(_rtm_cxx g++)
else()
  set(_rtm_cxx "${CMAKE_CXX_COMPILER}")
endif()
install(CODE "
  set(RTM_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  set(RTM_VERSION 1.1.2)
  set(RTM_CXX \"${_rtm_cxx}\")
  set(RTM_IDLC \"${OMNIIDL_EXECUTABLE}\")
  set(RTM_LIBRARY librtm_runtime.so)
  set(RTM_STAGING \"${PROJECT_BINARY_DIR}/user-tools\")
  set(ORB_CFLAGS_I \"${_orb_cflags_i}\")
  set(ORB_CFLAGS_OTHER \"${_orb_cflags_other}\")
  set(ORB_LIBS_L \"${_orb_libs_l}\")
  include(\"${PROJECT_SOURCE_DIR}/tools/install/ConfigureUserTools.cmake\")")
