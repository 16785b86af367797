# Selects the middleware the component and app are built against and
# provides it as the target `rtm_runtime`.
#
#   RTM_RUNTIME=auto     an installed OpenRTM-aist 1.1 when one is found,
#                        else the runtime bundled in runtime/ (default)
#   RTM_RUNTIME=system   an installed OpenRTM-aist 1.1, or fail
#   RTM_RUNTIME=bundled  the bundled runtime
set(RTM_RUNTIME "auto" CACHE STRING "Middleware to build against: auto, system or bundled")
set_property(CACHE RTM_RUNTIME PROPERTY STRINGS auto system bundled)

# OpenRTM-aist's CMake package gives its settings as compiler flag strings
# ("-I/x -I/y", "-L/x", "-lRTC -lcoil ..."); turn them into plain lists.
function(_rtm_strip_flags out prefix)
  separate_arguments(items UNIX_COMMAND "${ARGN}")
  set(result)
  foreach(item IN LISTS items)
    string(REGEX REPLACE "^${prefix}" "" item "${item}")
    if(item)
      list(APPEND result "${item}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(_rtm_find_system found)
  find_package(OpenRTM QUIET)
  if(OpenRTM_FOUND OR OPENRTM_FOUND)
    _rtm_strip_flags(incs "-I" "${OPENRTM_INCLUDE_DIRS}")
    # The libraries stay linker flags (-lRTC, -pthread, full paths): a bare
    # name could be taken for a CMake target of the same name.
    separate_arguments(libs UNIX_COMMAND "${OPENRTM_LIBRARIES}")
    _rtm_strip_flags(dirs "-L" "${OPENRTM_LIBRARY_DIRS}")
    add_library(rtm_runtime INTERFACE)
    target_include_directories(rtm_runtime INTERFACE ${incs})
    target_link_directories(rtm_runtime INTERFACE ${dirs})
    target_link_libraries(rtm_runtime INTERFACE ${libs})
    if(OPENRTM_CFLAGS)
      separate_arguments(cflags UNIX_COMMAND "${OPENRTM_CFLAGS}")
      target_compile_options(rtm_runtime INTERFACE ${cflags})
    endif()
    set(${found} TRUE PARENT_SCOPE)
    return()
  endif()
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(OPENRTM_PC QUIET IMPORTED_TARGET GLOBAL openrtm-aist)
    if(OPENRTM_PC_FOUND)
      add_library(rtm_runtime INTERFACE)
      target_link_libraries(rtm_runtime INTERFACE PkgConfig::OPENRTM_PC)
      set(${found} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()
  set(${found} FALSE PARENT_SCOPE)
endfunction()

set(RTM_RUNTIME_IS_BUNDLED FALSE)
if(RTM_RUNTIME STREQUAL "system" OR RTM_RUNTIME STREQUAL "auto")
  _rtm_find_system(rtm_system_found)
  if(rtm_system_found)
    message(STATUS "Middleware: installed OpenRTM-aist")
  elseif(RTM_RUNTIME STREQUAL "system")
    message(FATAL_ERROR "RTM_RUNTIME=system, but no OpenRTM-aist 1.1 was found "
                        "(neither its CMake package OpenRTM nor pkg-config openrtm-aist)")
  else()
    set(RTM_RUNTIME_IS_BUNDLED TRUE)
  endif()
elseif(RTM_RUNTIME STREQUAL "bundled")
  set(RTM_RUNTIME_IS_BUNDLED TRUE)
else()
  message(FATAL_ERROR "RTM_RUNTIME must be auto, system or bundled, not '${RTM_RUNTIME}'")
endif()

if(RTM_RUNTIME_IS_BUNDLED)
  message(STATUS "Middleware: bundled runtime")
  add_subdirectory(${PROJECT_SOURCE_DIR}/runtime ${PROJECT_BINARY_DIR}/runtime)
endif()
