# gcc_parsers.cmake: the tree-sitter runtime and the parsers compiled by GCC
# for a build whose own compilers are another toolchain.
#
# The wheels' C++ is compiled by zig c++, which links its own libc++ and
# targets an old glibc, but its Clang reads documents ~15% slower than GCC
# does with its profile; the C parts are where reading spends its time, and
# they call nothing from libc that glibc 2.17 lacks. So with
# -DQUARN_PARSERS_CC=<gcc> -DQUARN_PARSERS_CXX=<g++> a nested build of this
# project in <build>/gcc-parsers compiles them with that GCC, trains their
# profile as the optimised build does (quarn_optimise_targets()), and makes
# for each grammar one relocatable object: the runtime and that grammar's
# parser and scanner, optimised together at link time by `gcc -r`. This build
# links those objects in place of the static libraries; its final link
# resolves their libc calls against the glibc the toolchain targets, and
# fails there if one is missing.
#
# A cross-compiling build passes its target and emulator on
# (quarn_cross_compiling_args()), so that the training runs emulated.

set(QUARN_PARSERS_CC "" CACHE FILEPATH "GCC that compiles the runtime and the parsers in a nested build")
set(QUARN_PARSERS_CXX "" CACHE FILEPATH "The g++ of QUARN_PARSERS_CC (for the profile's trainer)")
set(QUARN_GRAMMARS toml nix)

# In the nested build: the target quarn_parser_objects writes
# quarn_<grammar>_parser.o for each grammar into the build tree.
function(quarn_add_parser_objects)
  set(objects "")
  foreach(grammar IN LISTS QUARN_GRAMMARS)
    set(object "${CMAKE_BINARY_DIR}/quarn_${grammar}_parser.o")
    # -nostdlib: only our code goes in; libc comes at the final link.
    add_custom_command(OUTPUT "${object}"
      COMMAND "${CMAKE_C_COMPILER}" -O3 -fPIC -flto=auto -r -nostdlib -flinker-output=nolto-rel
              -o "${object}" -Wl,--whole-archive
              $<TARGET_FILE:quarn_${grammar}_grammar> $<TARGET_FILE:tree_sitter_runtime>
              -Wl,--no-whole-archive
      DEPENDS quarn_${grammar}_grammar tree_sitter_runtime
      COMMENT "Linking the runtime and the ${grammar} parser into one object"
      VERBATIM)
    list(APPEND objects "${object}")
  endforeach()
  add_custom_target(quarn_parser_objects ALL DEPENDS ${objects})
endfunction()

# In the outer build: quarn_<grammar>_grammar becomes an interface target that
# links the nested build's object and carries the runtime's headers.
function(quarn_import_parser_objects)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" build_root)
  set(parsers_dir "${build_root}/gcc-parsers")
  if(NOT QUARN_PARSERS_CXX)
    message(FATAL_ERROR "QUARN_PARSERS_CC needs QUARN_PARSERS_CXX, its g++")
  endif()
  if(NOT Python_EXECUTABLE)
    find_package(Python 3.10 REQUIRED COMPONENTS Interpreter)
  endif()
  quarn_cross_compiling_args(cross_args)
  set(objects "")
  foreach(grammar IN LISTS QUARN_GRAMMARS)
    list(APPEND objects "${parsers_dir}/quarn_${grammar}_parser.o")
  endforeach()

  include(ExternalProject)
  ExternalProject_Add(quarn_gcc_parsers
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
    BINARY_DIR "${parsers_dir}"
    PREFIX "${parsers_dir}/steps"
    CMAKE_CACHE_ARGS
      "-DQUARN_PARSERS_STAGE:INTERNAL=ON"
      "-DQUARN_BUILD_MODULES:BOOL=OFF"
      "-DQUARN_BUILD_TESTS:BOOL=OFF"
      "-DQUARN_BUILD_BENCH:BOOL=OFF"
      "-DQUARN_PGO:BOOL=${QUARN_PGO}"
      "-DPython_EXECUTABLE:FILEPATH=${Python_EXECUTABLE}"
      "-DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}"
      "-DCMAKE_MAKE_PROGRAM:FILEPATH=${CMAKE_MAKE_PROGRAM}"
      "-DCMAKE_C_COMPILER:FILEPATH=${QUARN_PARSERS_CC}"
      "-DCMAKE_CXX_COMPILER:FILEPATH=${QUARN_PARSERS_CXX}"
      ${cross_args}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${parsers_dir}" --target quarn_parser_objects
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${objects})

  foreach(grammar IN LISTS QUARN_GRAMMARS)
    add_library(quarn_${grammar}_grammar INTERFACE)
    target_include_directories(quarn_${grammar}_grammar INTERFACE "${QUARN_TREE_SITTER_DIR}/include")
    target_link_libraries(quarn_${grammar}_grammar INTERFACE "${parsers_dir}/quarn_${grammar}_parser.o")
    add_dependencies(quarn_${grammar}_grammar quarn_gcc_parsers)
  endforeach()
endfunction()
