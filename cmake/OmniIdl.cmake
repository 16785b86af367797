# omniidl_generate(<target> IDL <file.idl> [SHARED] [OUTPUT_DIR <dir>]
#                  [INCLUDES <dir>...] [DEPENDS <file>...])
#
# Compiles one IDL file with omniORB's C++ back end (TypeCode and Any support)
# into OUTPUT_DIR (default ${CMAKE_CURRENT_BINARY_DIR}/idl) and builds the
# stubs into the library <target>: static, or shared with SHARED, for stubs
# that an executable and the modules it loads both use, so that each type
# code and skeleton exists once in a process and a module needs nothing from
# the executable. The generated header is <name>.hh; consumers get the output
# directory on their include path (as a system folder) and the omniORB
# libraries linked.
find_program(OMNIIDL_EXECUTABLE omniidl REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET omniORB4 omniDynamic4)

function(omniidl_generate target)
  cmake_parse_arguments(ARG "SHARED" "IDL;OUTPUT_DIR" "INCLUDES;DEPENDS" ${ARGN})
  get_filename_component(idl "${ARG_IDL}" ABSOLUTE)
  get_filename_component(name "${idl}" NAME_WE)
  if(ARG_OUTPUT_DIR)
    set(out "${ARG_OUTPUT_DIR}")
  else()
    set(out "${CMAKE_CURRENT_BINARY_DIR}/idl")
  endif()
  file(MAKE_DIRECTORY "${out}")
  set(inc_flags)
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND inc_flags "-I${dir}")
  endforeach()
  add_custom_command(
    OUTPUT "${out}/${name}.hh" "${out}/${name}SK.cc" "${out}/${name}DynSK.cc"
    COMMAND "${OMNIIDL_EXECUTABLE}" -bcxx -Wba -C "${out}" ${inc_flags} "${idl}"
    DEPENDS "${idl}" ${ARG_DEPENDS}
    COMMENT "omniidl ${name}.idl"
    VERBATIM)
  if(ARG_SHARED)
    add_library(${target} SHARED "${out}/${name}SK.cc" "${out}/${name}DynSK.cc")
  else()
    add_library(${target} STATIC "${out}/${name}SK.cc" "${out}/${name}DynSK.cc")
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  # SYSTEM: the generated headers are not ours to keep warning-free either.
  target_include_directories(${target} SYSTEM PUBLIC "${out}")
  target_link_libraries(${target} PUBLIC PkgConfig::OMNIORB)
  quorvex_target(${target} GENERATED)
endfunction()
