# Run by `cmake --install`: writes rtm-config, rtm-skelwrapper,
# openrtm-aist.pc and the CMake package for the prefix installed into, from
# the templates beside this file. Given: RTM_PREFIX, RTM_VERSION, RTM_CXX,
# RTM_IDLC, RTM_LIBRARY, RTM_STAGING (a folder to write them in first),
# ORB_CFLAGS_I, ORB_CFLAGS_OTHER, ORB_LIBS_L.
set(templates "${CMAKE_CURRENT_LIST_DIR}")
# file(INSTALL) puts DESTDIR in front itself.
set(root "${RTM_PREFIX}")

function(write_file template destination)
  get_filename_component(name "${destination}" NAME)
  set(out "${RTM_STAGING}/${name}")
  configure_file("${templates}/${template}" "${out}" @ONLY)
  get_filename_component(dir "${root}/${destination}" DIRECTORY)
  file(INSTALL "${out}" DESTINATION "${dir}" ${ARGN})
endfunction()

set(exec OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
write_file(rtm-config.in bin/rtm-config FILE_PERMISSIONS ${exec})
write_file(rtm-skelwrapper.in bin/rtm-skelwrapper FILE_PERMISSIONS ${exec})
write_file(openrtm-aist.pc.in lib/pkgconfig/openrtm-aist.pc)
write_file(OpenRTMConfig.cmake.in lib/openrtm-1.1/cmake/OpenRTMConfig.cmake)
write_file(OpenRTMConfigVersion.cmake.in lib/openrtm-1.1/cmake/OpenRTMConfigVersion.cmake)
