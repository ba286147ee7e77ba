# optimised_build.cmake: the flags of the build that ships, and its
# profile-guided second stage.
#
# Included near the top of CMakeLists.txt, before any target exists, so the
# defaults below reach every target; quarn_optimise_targets() is called at
# the end, once the targets it works on exist.
#
# - Link-time optimisation across the runtime, the generated parsers, the
#   scanner and the module code, so the parse loop can inline the runtime's
#   small functions and the readers can inline the node accessors.
# - -fno-semantic-interposition and hidden visibility, and a linker version
#   script that leaves only PyInit_<module> global: no call inside a module
#   goes through the PLT, and the optimiser may inline any function.
# - Profile-guided optimisation (QUARN_PGO, GCC only) of the C parts, where
#   reading spends most of its time: a nested build of this project in
#   <build>/pgo-training compiles them instrumented into quarn_pgo_trainer
#   (quarn/pgo/train.cpp), runs it over the documents that bench/documents.py
#   generates (with the Python interpreter CMake found), and this build then
#   compiles them with that profile. The profile lives in the build tree and
#   follows the compiler in use; a rebuild retrains only when the C parts, the
#   trainer or the documents changed.
#
# Debug builds get no link-time optimisation, visibility defaults or profile.
# -DQUARN_PGO=OFF drops the profile and keeps the rest;
# -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=OFF drops link-time optimisation.

include(CheckCCompilerFlag)
include(CheckIPOSupported)

option(QUARN_PGO "Compile the runtime and parsers with a profile from a training run" ON)
# The outer build configures its nested training build with
# QUARN_PGO_STAGE=instrument, QUARN_PGO_PROFILE_DIR, QUARN_PGO_STAMP and the
# outer build's Python_EXECUTABLE.

set(quarn_debug_build OFF)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(quarn_debug_build ON)
endif()

if(NOT DEFINED CMAKE_INTERPROCEDURAL_OPTIMIZATION AND NOT quarn_debug_build)
  # Checked once per build tree, so that a rebuild configures quickly.
  if(NOT DEFINED CACHE{QUARN_HAS_IPO})
    check_ipo_supported(RESULT has_ipo OUTPUT ipo_output LANGUAGES C CXX)
    set(QUARN_HAS_IPO "${has_ipo}" CACHE INTERNAL "The compilers can optimise at link time")
    if(NOT has_ipo)
      message(STATUS "Link-time optimisation is not available: ${ipo_output}")
    endif()
  endif()
  set(CMAKE_INTERPROCEDURAL_OPTIMIZATION "${QUARN_HAS_IPO}")
endif()
# Whole-module rather than CMake's default ThinLTO for Clang: dumps 1.11-1.23x
# with Clang 22 (zig c++), loads the same.
foreach(lang IN ITEMS C CXX)
  if(CMAKE_${lang}_COMPILER_ID STREQUAL "Clang")
    set(CMAKE_${lang}_COMPILE_OPTIONS_IPO -flto)
  endif()
endforeach()

if(NOT quarn_debug_build)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
  check_c_compiler_flag(-fno-semantic-interposition QUARN_HAS_NO_SEMANTIC_INTERPOSITION)
  if(QUARN_HAS_NO_SEMANTIC_INTERPOSITION)
    add_compile_options(-fno-semantic-interposition)
  endif()
  # GCC stops inlining once a unit has grown by 40%; a module is one unit at
  # link time, so code added to its reader took inlining from its writer
  # (dumps 5% slower with no change of its own, and 8% again at 80% once the
  # TOML reader bounded its scans of broken text). 100% keeps both inlined.
  # Clang takes the option with a warning only and has no such limit.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:--param=inline-unit-growth=100>)
    add_link_options(--param=inline-unit-growth=100)
  endif()
endif()

# Why the profile-guided stage is off, or empty when it is on.
function(quarn_pgo_off_reason out)
  set(reason "")
  if(NOT QUARN_PGO)
    set(reason "QUARN_PGO is OFF")
  elseif(quarn_debug_build)
    set(reason "Debug build")
  elseif(NOT CMAKE_C_COMPILER_ID STREQUAL "GNU" OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(reason "the compilers are not GCC")
  else()
    # Profile file names relative to the build tree (GCC 11 and later) let
    # the nested build's profile match this build's objects.
    check_c_compiler_flag(-fprofile-prefix-path=/ QUARN_HAS_PROFILE_PREFIX_PATH)
    if(NOT QUARN_HAS_PROFILE_PREFIX_PATH)
      set(reason "the compiler lacks -fprofile-prefix-path")
    endif()
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# The C parts: where reading spends its time, and what the profile covers.
set(QUARN_PROFILED_TARGETS tree_sitter_runtime quarn_toml_grammar quarn_nix_grammar)

# Compiles the C parts instrumented, links the trainer against them, writes
# the training documents and runs the trainer over them; the target
# quarn_pgo_profile leaves the profile in `profile_dir` and touches `stamp`
# whenever it changes.
function(quarn_add_profile_training profile_dir stamp)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" build_root)
  find_package(Python 3.10 REQUIRED COMPONENTS Interpreter)
  set_property(TARGET ${QUARN_PROFILED_TARGETS} APPEND PROPERTY COMPILE_OPTIONS
    -fprofile-generate -fprofile-update=single
    "-fprofile-dir=${profile_dir}" "-fprofile-prefix-path=${build_root}")

  add_executable(quarn_pgo_trainer quarn/pgo/train.cpp)
  target_link_libraries(quarn_pgo_trainer PRIVATE quarn_core quarn_toml_grammar quarn_nix_grammar)
  target_link_options(quarn_pgo_trainer PRIVATE -fprofile-generate)

  # The benchmarks time documents from the same generator, so the profile is
  # trained on the shapes they measure, and on a few that only training uses.
  set(generator "${CMAKE_CURRENT_SOURCE_DIR}/bench/documents.py")
  set(documents_dir "${build_root}/training-documents")
  set(documents_stamp "${build_root}/training-documents.stamp")
  add_custom_command(OUTPUT "${documents_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${documents_dir}"
    COMMAND "${Python_EXECUTABLE}" "${generator}" --training-set "${documents_dir}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${documents_stamp}"
    DEPENDS "${generator}"
    COMMENT "Writing the training documents"
    VERBATIM)

  # Counts add up across runs, so each training starts from no profile.
  add_custom_command(OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${profile_dir}"
    COMMAND quarn_pgo_trainer "${documents_dir}"
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS quarn_pgo_trainer "${documents_stamp}"
    COMMENT "Training the profile of the tree-sitter runtime and the parsers"
    VERBATIM)
  add_custom_target(quarn_pgo_profile DEPENDS "${stamp}")
endfunction()

# The cache arguments that make a nested build cross-compile as this one does;
# the emulator runs what it builds for the target (the profile's trainer).
function(quarn_cross_compiling_args out)
  set(args "")
  if(CMAKE_CROSSCOMPILING)
    foreach(variable IN ITEMS CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR CMAKE_CROSSCOMPILING_EMULATOR)
      if(DEFINED ${variable})
        list(APPEND args "-D${variable}:STRING=${${variable}}")
      endif()
    endforeach()
  endif()
  set(${out} "${args}" PARENT_SCOPE)
endfunction()

# Runs the nested training build before the C parts compile, and compiles
# them with its profile. The nested build is this project configured with
# QUARN_PGO_STAGE=instrument and the same compilers and flags, so its objects
# have the same paths relative to its build tree as ours have to ours, which
# is what -fprofile-prefix-path makes the profile's file names.
function(quarn_use_trained_profile)
  file(REAL_PATH "${CMAKE_BINARY_DIR}" build_root)
  set(training_dir "${build_root}/pgo-training")
  set(profile_dir "${training_dir}/profile")
  set(stamp "${training_dir}/profile.stamp")
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  # The training build writes its documents with this build's interpreter.
  if(NOT Python_EXECUTABLE)
    find_package(Python 3.10 REQUIRED COMPONENTS Interpreter)
  endif()

  quarn_cross_compiling_args(cross_args)

  include(ExternalProject)
  ExternalProject_Add(quarn_pgo_training
    SOURCE_DIR "${CMAKE_CURRENT_SOURCE_DIR}"
    BINARY_DIR "${training_dir}"
    PREFIX "${training_dir}/steps"
    CMAKE_CACHE_ARGS
      "-DQUARN_PGO_STAGE:INTERNAL=instrument"
      "-DQUARN_PGO_PROFILE_DIR:INTERNAL=${profile_dir}"
      "-DQUARN_PGO_STAMP:INTERNAL=${stamp}"
      "-DQUARN_BUILD_MODULES:BOOL=OFF"
      "-DQUARN_BUILD_TESTS:BOOL=OFF"
      "-DQUARN_BUILD_BENCH:BOOL=OFF"
      "-DPython_EXECUTABLE:FILEPATH=${Python_EXECUTABLE}"
      "-DCMAKE_BUILD_TYPE:STRING=${CMAKE_BUILD_TYPE}"
      "-DCMAKE_INTERPROCEDURAL_OPTIMIZATION:BOOL=${CMAKE_INTERPROCEDURAL_OPTIMIZATION}"
      "-DCMAKE_MAKE_PROGRAM:FILEPATH=${CMAKE_MAKE_PROGRAM}"
      "-DCMAKE_C_COMPILER:FILEPATH=${CMAKE_C_COMPILER}"
      "-DCMAKE_CXX_COMPILER:FILEPATH=${CMAKE_CXX_COMPILER}"
      "-DCMAKE_C_FLAGS:STRING=${CMAKE_C_FLAGS}"
      "-DCMAKE_CXX_FLAGS:STRING=${CMAKE_CXX_FLAGS}"
      "-DCMAKE_C_FLAGS_${config}:STRING=${CMAKE_C_FLAGS_${config}}"
      "-DCMAKE_CXX_FLAGS_${config}:STRING=${CMAKE_CXX_FLAGS_${config}}"
      "-DCMAKE_EXE_LINKER_FLAGS:STRING=${CMAKE_EXE_LINKER_FLAGS}"
      ${cross_args}
    BUILD_COMMAND "${CMAKE_COMMAND}" --build "${training_dir}" --target quarn_pgo_profile
    INSTALL_COMMAND ""
    # The nested build decides itself whether anything changed; the stamp
    # moves only when the profile did.
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS "${stamp}")

  set_property(TARGET ${QUARN_PROFILED_TARGETS} APPEND PROPERTY COMPILE_OPTIONS
    -fprofile-use -fprofile-partial-training
    "-fprofile-dir=${profile_dir}" "-fprofile-prefix-path=${build_root}")
  foreach(target IN LISTS QUARN_PROFILED_TARGETS)
    add_dependencies(${target} quarn_pgo_training)
    get_target_property(sources ${target} SOURCES)
    set_property(SOURCE ${sources} APPEND PROPERTY OBJECT_DEPENDS "${stamp}")
  endforeach()
endfunction()

# Modules export PyInit_<module> and nothing else.
function(quarn_export_module_init_only)
  set(version_script "${CMAKE_CURRENT_SOURCE_DIR}/quarn/libs/module.map")
  foreach(module IN ITEMS ${ARGN})
    if(TARGET ${module})
      target_link_options(${module} PRIVATE "LINKER:--version-script=${version_script}")
      set_property(TARGET ${module} APPEND PROPERTY LINK_DEPENDS "${version_script}")
    endif()
  endforeach()
endfunction()

# Plain instead of atomic reference counts in the runtime; see the header for
# why that is safe here.
function(quarn_use_single_thread_refcounts)
  target_compile_options(tree_sitter_runtime PRIVATE
    -include "${CMAKE_CURRENT_SOURCE_DIR}/quarn/runtime/single_thread_refcounts.h")
endfunction()

function(quarn_optimise_targets)
  quarn_export_module_init_only(tomlcodec nixcodec)
  if(QUARN_PARSERS_CC)
    message(STATUS "Profile-guided optimisation: the C parts come from ${QUARN_PARSERS_CC}, "
                   "which trains its own profile")
    return()
  endif()
  quarn_use_single_thread_refcounts()
  if(QUARN_PGO_STAGE STREQUAL "instrument")
    quarn_add_profile_training("${QUARN_PGO_PROFILE_DIR}" "${QUARN_PGO_STAMP}")
    return()
  endif()
  quarn_pgo_off_reason(reason)
  if(reason)
    message(STATUS "Profile-guided optimisation is off: ${reason}")
  else()
    message(STATUS "Profile-guided optimisation is on: the C parts are built twice")
    quarn_use_trained_profile()
  endif()
endfunction()
