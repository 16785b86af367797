# Selects the middleware the component and app are built against and
# provides it as the target `rtm_runtime`.
#
#   RTM_RUNTIME=auto     an installed OpenRTM-aist 1.1.x or 2.0.x when one is
#                        found, else the runtime bundled in runtime/ (default)
#   RTM_RUNTIME=system   an installed OpenRTM-aist 1.1.x or 2.0.x, or fail
#   RTM_RUNTIME=bundled  the bundled runtime
set(RTM_RUNTIME "auto" CACHE STRING "Middleware to build against: auto, system or bundled")
set_property(CACHE RTM_RUNTIME PROPERTY STRINGS auto system bundled)

# An installed OpenRTM-aist describes itself in one of two forms, both sorted
# here into the interface target rtm_runtime:
#   1.1.x  OpenRTMConfig.cmake and openrtm-aist.pc: lists of prefixed flags
#          ("-I<p>/include", "-L<p>/lib", "-lRTC", "-export-dynamic");
#   2.0.x  OpenRTMConfig.cmake with bare folders (OPENRTM_INCLUDE_DIRS,
#          OPENRTM_LIBRARY_DIRS) and bare library names (OPENRTM_LIBRARIES
#          "RTC2;omniORB4;..."), and openrtm2.pc, whose Libs line names a
#          folder that does not exist (<p>/bin/lib), libraries without their
#          "2" (rtmCamera for rtmCamera2) and carries CMake list text
#          ("dl\;rt\;Threads::Threads").
#
# Compile flags: -I folders (or bare paths) become SYSTEM include folders (the
# middleware's headers are not clean at this project's warnings); the flags
# the project sets per target itself (standard, warnings, -w, -fPIC,
# optimisation and debug levels) are dropped, so that the package's
# -std=gnu++11, -O2 or -w cannot override them; the rest (-D..., -pthread)
# stay.
function(_rtm_add_compile_flags target)
  foreach(flag IN LISTS ARGN)
    if(flag MATCHES "^-I(.+)$")
      target_include_directories(${target} SYSTEM INTERFACE "${CMAKE_MATCH_1}")
    elseif(NOT flag MATCHES "^-")
      target_include_directories(${target} SYSTEM INTERFACE "${flag}")
    elseif(flag MATCHES "^-W[lpa],")
      target_compile_options(${target} INTERFACE "${flag}")
    elseif(NOT flag MATCHES "^(-std=|-W|-w$|-O|-g|-f(PIC|pic|PIE|pie)$)")
      target_compile_options(${target} INTERFACE "${flag}")
    endif()
  endforeach()
endfunction()

# Finds the library name in dirs first, then where the system keeps its own,
# trying name<suffix> (the 2.0 file names) after name. Sets out to its full
# path, or to -l<name> when it is nowhere.
function(_rtm_find_library out name dirs suffix)
  set(names "${name}")
  if(suffix AND NOT name MATCHES "${suffix}$")
    list(APPEND names "${name}${suffix}")
  endif()
  unset(lib)
  if(dirs)
    find_library(lib NAMES ${names} NAMES_PER_DIR PATHS ${dirs} NO_DEFAULT_PATH NO_CACHE)
  endif()
  if(NOT lib)
    find_library(lib NAMES ${names} NAMES_PER_DIR NO_CACHE)
  endif()
  if(lib)
    set(${out} "${lib}" PARENT_SCOPE)
  else()
    set(${out} "-l${name}" PARENT_SCOPE)
  endif()
endfunction()

# Link flags: DIRS are library folders (bare, or -L items); among FLAGS, -L
# items are folders too, -l items and bare names are libraries, found in
# those folders and linked by full path where found (so the build tree's
# executables and modules find them at run time through their rpath) and as
# -l flags otherwise; a library is never named bare, which CMake could take
# for a target. A bare folder is a folder, wherever it is listed; the text
# Threads::Threads (or pthread) is the system's thread library.
# "-export-dynamic", which the compiler driver can read as "-e xport-dynamic"
# (an entry point), is meant for the linker: -rdynamic. SUFFIX: see
# _rtm_find_library.
function(_rtm_add_link_flags target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUFFIX" "DIRS;FLAGS")
  set(dirs)
  foreach(item IN LISTS arg_DIRS)
    string(REGEX REPLACE "^-L" "" dir "${item}")
    list(APPEND dirs "${dir}")
  endforeach()
  foreach(flag IN LISTS arg_FLAGS)
    if(flag MATCHES "^-L(.+)$")
      list(APPEND dirs "${CMAKE_MATCH_1}")
    elseif(flag MATCHES "^/" AND IS_DIRECTORY "${flag}")
      list(APPEND dirs "${flag}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  target_link_directories(${target} INTERFACE ${dirs})
  set(libs)
  foreach(flag IN LISTS arg_FLAGS)
    if(flag MATCHES "^-L" OR (flag MATCHES "^/" AND IS_DIRECTORY "${flag}"))
      continue()
    elseif(flag MATCHES "^(-l)?(pthread|Threads::Threads)$")
      find_package(Threads REQUIRED)
      list(APPEND libs Threads::Threads)
    elseif(flag MATCHES "^-l." OR NOT flag MATCHES "^[-/]")
      string(REGEX REPLACE "^-l" "" name "${flag}")
      _rtm_find_library(lib "${name}" "${dirs}" "${arg_SUFFIX}")
      list(APPEND libs "${lib}")
    elseif(flag STREQUAL "-export-dynamic" OR flag STREQUAL "--export-dynamic")
      target_link_options(${target} INTERFACE -rdynamic)
    elseif(flag MATCHES "^-")
      target_link_options(${target} INTERFACE "${flag}")
    else()
      list(APPEND libs "${flag}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES libs)
  target_link_libraries(${target} INTERFACE ${libs})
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

# The versions this project builds on: 1.1.x and 2.0.x.
function(_rtm_supported version out)
  if(version MATCHES "^(1\\.1|2\\.0)(\\.[0-9]+)*$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Looks for OpenRTM-aist's CMake package, then its pkg-config file
# (openrtm-aist for 1.1, openrtm2 for 2.0). Sets found to TRUE when one of a
# supported version was taken (rtm_runtime made), else FALSE; refused to the
# line that names an install of another version.
function(_rtm_find_system found refused)
  set(${found} FALSE PARENT_SCOPE)
  set(${refused} "" PARENT_SCOPE)
  # Without a version: 2.0's version file accepts a request for 1.1, and
  # 1.1 installs none, so that a request for either refuses it.
  find_package(OpenRTM QUIET)
  set(suffix "")
  if(OpenRTM_FOUND OR OPENRTM_FOUND)
    _rtm_flag_items(cflags ${OPENRTM_CFLAGS} ${OPENRTM_INCLUDE_DIRS})
    _rtm_flag_items(dirs ${OPENRTM_LIBRARY_DIRS})
    _rtm_flag_items(ldflags ${OPENRTM_LDFLAGS} ${OPENRTM_LIBRARIES})
    set(version "${OPENRTM_VERSION}")
    set(origin "CMake package in ${OpenRTM_DIR}")
    set(runtime "${OPENRTM_RUNTIME}")
  else()
    find_package(PkgConfig QUIET)
    if(NOT PkgConfig_FOUND)
      return()
    endif()
    foreach(candidate IN ITEMS openrtm-aist openrtm2)
      pkg_check_modules(OPENRTM_PC QUIET ${candidate})
      if(OPENRTM_PC_FOUND)
        set(module ${candidate})
        break()
      endif()
    endforeach()
    if(NOT OPENRTM_PC_FOUND)
      return()
    endif()
    set(cflags ${OPENRTM_PC_CFLAGS})
    set(version "${OPENRTM_PC_VERSION}")
    set(origin "pkg-config ${module}")
    pkg_get_variable(runtime ${module} rtm_runtime)
    if(module STREQUAL "openrtm2")
      # Its Libs line is wrong upstream: the libraries are in <prefix>/lib,
      # named with a 2.
      pkg_get_variable(prefix openrtm2 prefix)
      set(dirs "${prefix}/lib")
      set(ldflags)
      foreach(flag IN LISTS OPENRTM_PC_LDFLAGS)
        if(NOT flag MATCHES "^-L")
          list(APPEND ldflags "${flag}")
        endif()
      endforeach()
      set(suffix 2)
    else()
      set(dirs)
      set(ldflags ${OPENRTM_PC_LDFLAGS})
    endif()
  endif()
  # An install of this project's own bundled runtime (cmake --install) says
  # so, and is never taken for OpenRTM-aist: the runtime is built from here.
  if(runtime STREQUAL "bundled")
    set(${refused} "${origin} is an install of this project's bundled runtime, not OpenRTM-aist"
        PARENT_SCOPE)
    return()
  endif()
  _rtm_supported("${version}" supported)
  if(NOT supported)
    if(version STREQUAL "")
      set(version "of no stated version")
    endif()
    set(${refused} "OpenRTM-aist ${version} (${origin}) is neither 1.1.x nor 2.0.x" PARENT_SCOPE)
    return()
  endif()
  add_library(rtm_runtime INTERFACE)
  _rtm_add_compile_flags(rtm_runtime ${cflags})
  _rtm_add_link_flags(rtm_runtime DIRS ${dirs} FLAGS ${ldflags} SUFFIX "${suffix}")
  message(STATUS "Middleware: installed OpenRTM-aist ${version} (${origin})")
  set(${found} TRUE PARENT_SCOPE)
endfunction()

set(RTM_RUNTIME_IS_BUNDLED FALSE)
if(RTM_RUNTIME STREQUAL "system" OR RTM_RUNTIME STREQUAL "auto")
  _rtm_find_system(rtm_system_found rtm_system_refused)
  if(NOT rtm_system_found)
    if(RTM_RUNTIME STREQUAL "system")
      if(rtm_system_refused)
        message(FATAL_ERROR "RTM_RUNTIME=system: ${rtm_system_refused}")
      endif()
      message(FATAL_ERROR "RTM_RUNTIME=system, but no OpenRTM-aist 1.1.x or 2.0.x was found "
                          "(neither its CMake package OpenRTM nor pkg-config openrtm-aist "
                          "or openrtm2)")
    endif()
    if(rtm_system_refused)
      message(STATUS "Middleware: ${rtm_system_refused}; not taken")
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
