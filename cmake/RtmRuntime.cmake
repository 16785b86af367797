# Selects the middleware the component and app are built against and
# provides it as the target `rtm_runtime`.
#
#   RTM_RUNTIME=auto     an installed OpenRTM-aist 1.1 when one is found,
#                        else the runtime bundled in runtime/ (default)
#   RTM_RUNTIME=system   an installed OpenRTM-aist 1.1, or fail
#   RTM_RUNTIME=bundled  the bundled runtime
set(RTM_RUNTIME "auto" CACHE STRING "Middleware to build against: auto, system or bundled")
set_property(CACHE RTM_RUNTIME PROPERTY STRINGS auto system bundled)

# OpenRTM-aist 1.1's CMake package (OpenRTMConfig.cmake) sets lists of
# compiler and linker flags, each item with its prefix ("-I<p>/include",
# "-L<p>/lib", "-lRTC", "-export-dynamic"); its pkg-config file gives the same
# flags. Both are sorted here into the interface target rtm_runtime.
#
# Compile flags: -I folders (or bare paths) become SYSTEM include folders (the
# middleware's headers are not clean at this project's warnings); the flags
# the project sets per target itself (standard, warnings, -fPIC, optimisation
# and debug levels) are dropped, so that the package's -std=gnu++11 or -O2
# cannot override them; the rest (-D..., -pthread) stay.
function(_rtm_add_compile_flags target)
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^-I(.+)$")
      target_include_directories(${target} SYSTEM INTERFACE "${CMAKE_MATCH_1}")
    elseif(NOT flag MATCHES "^-")
      target_include_directories(${target} SYSTEM INTERFACE "${flag}")
    elseif(flag MATCHES "^-W[lpa],")
      target_compile_options(${target} INTERFACE "${flag}")
    elseif(NOT flag MATCHES "^(-std=|-W|-O|-g|-f(PIC|pic|PIE|pie)$)")
      target_compile_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# Link flags: -L folders are searched for the -l libraries (or bare library
# names), which are linked by full path where found (so the build tree's
# executables and modules find them at run time through their rpath) and as
# -l flags otherwise; a library is never named bare, which CMake could take
# for a target. "-export-dynamic", which the compiler driver can read as
# "-e xport-dynamic" (an entry point), is meant for the linker: -rdynamic.
function(_rtm_add_link_flags target)
  set(dirs)
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^-L(.+)$")
      list(APPEND dirs "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  target_link_directories(${target} INTERFACE ${dirs})
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^-L")
      continue()
    elseif(flag MATCHES "^-l." OR NOT flag MATCHES "^[-/]")
      string(REGEX REPLACE "^-l" "" name "${flag}")
      unset(lib)
      find_library(lib NAMES "${name}" HINTS ${dirs} NO_CACHE)
      if(lib)
        target_link_libraries(${target} INTERFACE "${lib}")
      else()
        target_link_libraries(${target} INTERFACE "-l${name}")
      endif()
    elseif(flag STREQUAL "-export-dynamic" OR flag STREQUAL "--export-dynamic")
      target_link_options(${target} INTERFACE -rdynamic)
    elseif(flag MATCHES "^-")
      target_link_options(${target} INTERFACE "${flag}")
    else()
      target_link_libraries(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# The package's lists, item by item; an item holding several flags ("-Ia -Ib",
# as a string) is split at its blanks.
function(_rtm_flag_items out)
  set(items)
  foreach(item IN LISTS ARGN)
    if(item MATCHES "[ \t]-")
      separate_arguments(parts UNIX_COMMAND "${item}")
      list(APPEND items ${parts})
    elseif(NOT item STREQUAL "")
      list(APPEND items "${item}")
    endif()
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(_rtm_find_system found)
  find_package(OpenRTM QUIET)
  if(OpenRTM_FOUND OR OPENRTM_FOUND)
    _rtm_flag_items(cflags ${OPENRTM_CFLAGS} ${OPENRTM_INCLUDE_DIRS})
    _rtm_flag_items(ldflags ${OPENRTM_LDFLAGS} ${OPENRTM_LIBRARY_DIRS} ${OPENRTM_LIBRARIES})
    set(version "${OPENRTM_VERSION}")
    set(origin "CMake package in ${OpenRTM_DIR}")
  else()
    find_package(PkgConfig QUIET)
    if(PkgConfig_FOUND)
      pkg_check_modules(OPENRTM_PC QUIET openrtm-aist)
    endif()
    if(NOT OPENRTM_PC_FOUND)
      set(${found} FALSE PARENT_SCOPE)
      return()
    endif()
    set(cflags ${OPENRTM_PC_CFLAGS})
    set(ldflags ${OPENRTM_PC_LDFLAGS})
    set(version "${OPENRTM_PC_VERSION}")
    set(origin "pkg-config openrtm-aist")
  endif()
  add_library(rtm_runtime INTERFACE)
  _rtm_add_compile_flags(rtm_runtime ${cflags})
  _rtm_add_link_flags(rtm_runtime ${ldflags})
  message(STATUS "Middleware: installed OpenRTM-aist ${version} (${origin})")
  set(${found} TRUE PARENT_SCOPE)
endfunction()

set(RTM_RUNTIME_IS_BUNDLED FALSE)
if(RTM_RUNTIME STREQUAL "system" OR RTM_RUNTIME STREQUAL "auto")
  _rtm_find_system(rtm_system_found)
  if(NOT rtm_system_found)
    if(RTM_RUNTIME STREQUAL "system")
      message(FATAL_ERROR "RTM_RUNTIME=system, but no OpenRTM-aist 1.1 was found "
                          "(neither its CMake package OpenRTM nor pkg-config openrtm-aist)")
    endif()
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
