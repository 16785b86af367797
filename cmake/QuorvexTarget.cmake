# The project's build settings, given target by target (never globally, so
# that a stand-in project including these files gets only what it asks for):
#
#   quorvex_target(<target> [COMPONENT | GENERATED])
#
# sets the C++ standard, the warning set and the sanitizer flags of one
# target. COMPONENT: the standard of component/, app/ and the demo modules
# (QUORVEX_COMPONENT_STD, 14 by default), which must build against the headers
# of OpenRTM-aist 1.1.2; they do not compile as C++17. Otherwise C++17.
# GENERATED: code written by a generator (omniidl stubs), built without
# warnings, as it is not ours to keep warning-free.
#
#   quorvex_check_targets()
#
# fails the configuration when a target of the project was not given its
# settings, so that a new target cannot slip through with none.

set(QUORVEX_COMPONENT_STD 14 CACHE STRING "C++ standard of component/, app/ and the demo modules")
option(QUORVEX_WERROR "Treat warnings as errors (tools/test.sh, and so CI, turns this on)" OFF)
set(QUORVEX_SANITIZE OFF CACHE STRING
    "Sanitizer build: OFF, address (AddressSanitizer + UndefinedBehaviorSanitizer; ON means address) or thread (ThreadSanitizer)")
set_property(CACHE QUORVEX_SANITIZE PROPERTY STRINGS OFF address ON thread)

set(QUORVEX_STD 17)
set(QUORVEX_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wpedantic -Wold-style-cast)

# The compile and link flags of one sanitizer kind: a kind is a row here.
function(_quorvex_sanitizer_flags kind compile_out link_out)
  if(kind STREQUAL "address" OR kind STREQUAL "ON")
    # GCC's -Wmaybe-uninitialized gives false alarms inside libstdc++
    # (std::regex, std::function) once the sanitizers instrument the code, and
    # -Warray-bounds inside omniidl's servant constructors once they are
    # inlined into a test; the normal build keeps both warnings.
    set(compile -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                -Wno-maybe-uninitialized -Wno-array-bounds)
    set(link -fsanitize=address,undefined)
  elseif(kind STREQUAL "thread")
    # omniORB is not instrumented, so its own accesses are not seen. GCC's
    # -Wtsan notes that std::atomic_thread_fence is not instrumented either.
    set(compile -fsanitize=thread -fno-omit-frame-pointer -Wno-maybe-uninitialized -Wno-tsan)
    set(link -fsanitize=thread)
  else()
    message(FATAL_ERROR "QUORVEX_SANITIZE must be OFF, address or thread, not '${kind}'")
  endif()
  set(${compile_out} "${compile}" PARENT_SCOPE)
  set(${link_out} "${link}" PARENT_SCOPE)
endfunction()

# Sanitizer flags of one target, from QUORVEX_SANITIZE.
function(quorvex_sanitize target)
  if(NOT QUORVEX_SANITIZE)
    return()
  endif()
  _quorvex_sanitizer_flags("${QUORVEX_SANITIZE}" compile link)
  target_compile_options(${target} PRIVATE ${compile})
  get_target_property(type ${target} TYPE)
  if(NOT type STREQUAL "STATIC_LIBRARY" AND NOT type STREQUAL "OBJECT_LIBRARY")
    target_link_options(${target} PRIVATE ${link})
  endif()
endfunction()

function(quorvex_target target)
  cmake_parse_arguments(ARG "COMPONENT;GENERATED" "" "" ${ARGN})
  if(ARG_COMPONENT)
    set(std ${QUORVEX_COMPONENT_STD})
  else()
    set(std ${QUORVEX_STD})
  endif()
  set_target_properties(${target} PROPERTIES
    CXX_STANDARD ${std}
    CXX_STANDARD_REQUIRED ON
    CXX_EXTENSIONS OFF
    QUORVEX_CONFIGURED ON)
  if(ARG_GENERATED)
    target_compile_options(${target} PRIVATE -w)
  else()
    target_compile_options(${target} PRIVATE ${QUORVEX_WARNINGS} $<$<BOOL:${QUORVEX_WERROR}>:-Werror>)
  endif()
  quorvex_sanitize(${target})
endfunction()

function(_quorvex_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _quorvex_collect_targets(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

function(quorvex_check_targets)
  _quorvex_collect_targets(${PROJECT_SOURCE_DIR} targets)
  set(missing)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(configured ${target} QUORVEX_CONFIGURED)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       AND NOT configured)
      list(APPEND missing ${target})
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Give each of these targets the project's settings with "
                        "quorvex_target(<target>) (cmake/QuorvexTarget.cmake): ${missing}")
  endif()
endfunction()
