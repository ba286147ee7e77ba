# The C source of the tree-sitter runtime, pinned and verified.
#
# The runtime is compiled into each module from
# third_party/tree-sitter-<version>/ (src/ and include/). A checkout has no copy
# at first; configuring fetches one through a package client the machine
# already has:
#   1. cargo, when it is on PATH: the crate `tree-sitter` <version>;
#   2. pip: the sdist of the Python binding `tree-sitter` whose
#      tree_sitter/core/lib is the same runtime (WebAssembly support aside).
# Each download must match its pinned SHA-256 before it is unpacked, and the
# unpacked files must match one pinned digest whatever their source. That
# digest is checked again on every configure, so a copy that came with quarn's
# sdist (which carries it, to build offline) or one edited by hand is never
# compiled unnoticed.

set(QUARN_TREE_SITTER_VERSION 0.25.10)
set(QUARN_TREE_SITTER_DIR "${CMAKE_CURRENT_SOURCE_DIR}/third_party/tree-sitter-${QUARN_TREE_SITTER_VERSION}")

# SHA-256 of the `sha256sum` listing of every file under src/ and include/,
# paths sorted bytewise, which is what this prints in the runtime's folder:
#   find src include -type f | LC_ALL=C sort | xargs sha256sum | sha256sum
set(_quarn_ts_tree_sha256 ad006cebb078dc311661227bc26f3981190a10a1d0cfd6720b21653be94f3509)
# Per source: the archive's SHA-256 and where the runtime sits inside it.
set(_quarn_ts_cargo_sha256 78f873475d258561b06f1c595d93308a7ed124d9977cb26b148c2084a4a3cc87)
set(_quarn_ts_cargo_lib "tree-sitter-${QUARN_TREE_SITTER_VERSION}")
# The binding's release 0.25.2 vendors runtime 0.25.10 (all but src/wasm/,
# which only a build with the WebAssembly feature reads; the crate's copy of it
# is left out so that both sources give the same tree).
set(_quarn_ts_pip_version 0.25.2)
set(_quarn_ts_pip_sha256 fe43c158555da46723b28b52e058ad444195afd1db3ca7720c59a254544e9c20)
set(_quarn_ts_pip_lib "*/tree_sitter/core/lib")

function(_quarn_ts_tree_digest dir out)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/src/*" "${dir}/include/*")
  list(SORT files)
  set(listing "")
  foreach(file IN LISTS files)
    file(SHA256 "${dir}/${file}" sum)
    string(APPEND listing "${sum}  ${file}\n")
  endforeach()
  string(SHA256 digest "${listing}")
  set(${out} "${digest}" PARENT_SCOPE)
endfunction()

# Sets <error> to a message when <file> does not have the SHA-256 <expected>.
function(_quarn_ts_check_archive file expected error)
  file(SHA256 "${file}" actual)
  if(actual STREQUAL expected)
    set(${error} "" PARENT_SCOPE)
  else()
    get_filename_component(name "${file}" NAME)
    set(${error} "checksum of ${name}: expected ${expected}, got ${actual}" PARENT_SCOPE)
  endif()
endfunction()

# The last non-empty line of a tool's output: its error, without the noise.
function(_quarn_ts_last_line text out)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "^.*\n" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Each _quarn_ts_download_with_<source> function downloads the runtime's
# archive into <work> and sets <archive> to its path, or <error> to what failed.

function(_quarn_ts_download_with_cargo work archive error)
  find_program(QUARN_CARGO cargo)
  if(NOT QUARN_CARGO)
    set(${error} "cargo is not on PATH" PARENT_SCOPE)
    return()
  endif()
  # cargo has no "download one crate" command; fetching the dependencies of a
  # throwaway manifest puts the crate archive into cargo's cache.
  file(MAKE_DIRECTORY "${work}/cargo/src")
  file(TOUCH "${work}/cargo/src/lib.rs")
  file(WRITE "${work}/cargo/Cargo.toml"
    "[package]\nname = \"quarn-tree-sitter-runtime\"\nversion = \"0.0.0\"\nedition = \"2021\"\n\n"
    "[dependencies]\ntree-sitter = \"=${QUARN_TREE_SITTER_VERSION}\"\n")
  execute_process(
    COMMAND "${QUARN_CARGO}" fetch --quiet --manifest-path "${work}/cargo/Cargo.toml"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    _quarn_ts_last_line("${output}" line)
    set(${error} "`cargo fetch` failed: ${line}" PARENT_SCOPE)
    return()
  endif()
  if(DEFINED ENV{CARGO_HOME})
    set(cargo_home "$ENV{CARGO_HOME}")
  else()
    set(cargo_home "$ENV{HOME}/.cargo")
  endif()
  set(name "tree-sitter-${QUARN_TREE_SITTER_VERSION}.crate")
  file(GLOB crates "${cargo_home}/registry/cache/*/${name}")
  if(NOT crates)
    set(${error} "`cargo fetch` succeeded but ${name} is not in ${cargo_home}/registry/cache" PARENT_SCOPE)
    return()
  endif()
  list(GET crates 0 crate)
  set(${archive} "${crate}" PARENT_SCOPE)
endfunction()

# A command line that runs pip, or "" when none works. The interpreter running
# the build comes first, then the one it was made from (an isolated build
# environment may have no pip of its own), then pip on PATH.
function(_quarn_ts_find_pip out)
  set(candidates "")
  set(pythons "")
  if(Python_EXECUTABLE)
    list(APPEND pythons "${Python_EXECUTABLE}")
    execute_process(
      COMMAND "${Python_EXECUTABLE}" -c "import sys; print(sys._base_executable)"
      RESULT_VARIABLE result OUTPUT_VARIABLE base OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(result EQUAL 0 AND base)
      list(APPEND pythons "${base}")
    endif()
  endif()
  find_program(QUARN_PYTHON3 NAMES python3 python)
  if(QUARN_PYTHON3)
    list(APPEND pythons "${QUARN_PYTHON3}")
  endif()
  foreach(python IN LISTS pythons)
    list(APPEND candidates "${python}|-m|pip")
  endforeach()
  find_program(QUARN_PIP NAMES pip3 pip)
  if(QUARN_PIP)
    list(APPEND candidates "${QUARN_PIP}")
  endif()
  foreach(candidate IN LISTS candidates)
    string(REPLACE "|" ";" command "${candidate}")
    # A build environment's PYTHONPATH hides the interpreter's own packages.
    execute_process(
      COMMAND "${CMAKE_COMMAND}" -E env --unset=PYTHONPATH ${command} --version
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)
    if(result EQUAL 0)
      set(${out} "${command}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(_quarn_ts_download_with_pip work archive error)
  _quarn_ts_find_pip(pip)
  if(NOT pip)
    set(${error} "no working pip found (tried the build's Python, python3 and pip on PATH)" PARENT_SCOPE)
    return()
  endif()
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=PYTHONPATH ${pip} download
            --no-deps --no-binary :all: --disable-pip-version-check --quiet
            --dest "${work}/pip" "tree-sitter==${_quarn_ts_pip_version}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # The file's name spells the project as the index stored it.
  file(GLOB sdist "${work}/pip/*.tar.gz")
  list(LENGTH sdist count)
  if(NOT result EQUAL 0 OR NOT count EQUAL 1)
    _quarn_ts_last_line("${output}" line)
    set(${error} "`pip download` failed: ${line}" PARENT_SCOPE)
    return()
  endif()
  set(${archive} "${sdist}" PARENT_SCOPE)
endfunction()

function(quarn_tree_sitter_runtime)
  set(dest "${QUARN_TREE_SITTER_DIR}")
  # Configures of two builds may meet here (scripts/setup and scripts/test).
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/third_party")
  file(LOCK "${CMAKE_CURRENT_SOURCE_DIR}/third_party/.lock" GUARD FUNCTION)

  if(EXISTS "${dest}")
    _quarn_ts_tree_digest("${dest}" digest)
    if(digest STREQUAL _quarn_ts_tree_sha256)
      return()
    endif()
    message(WARNING "The tree-sitter runtime in ${dest} does not match its pinned digest "
                    "(got ${digest}); fetching it again.")
    file(REMOVE_RECURSE "${dest}")
  endif()

  set(work "${CMAKE_CURRENT_BINARY_DIR}/tree-sitter-fetch")
  set(partial "${dest}.partial")
  set(failures "")
  foreach(source IN ITEMS cargo pip)
    file(REMOVE_RECURSE "${work}" "${partial}")
    message(STATUS "Fetching the tree-sitter runtime ${QUARN_TREE_SITTER_VERSION} with ${source}")
    set(error "")
    cmake_language(CALL "_quarn_ts_download_with_${source}" "${work}" archive error)
    if(NOT error)
      _quarn_ts_check_archive("${archive}" "${_quarn_ts_${source}_sha256}" error)
    endif()
    if(NOT error)
      file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${work}/unpacked")
      file(GLOB lib "${work}/unpacked/${_quarn_ts_${source}_lib}")
      file(MAKE_DIRECTORY "${partial}")
      file(COPY "${lib}/src" "${lib}/include" DESTINATION "${partial}" PATTERN "wasm" EXCLUDE)
      _quarn_ts_tree_digest("${partial}" digest)
      if(digest STREQUAL _quarn_ts_tree_sha256)
        file(RENAME "${partial}" "${dest}")
        file(REMOVE_RECURSE "${work}")
        message(STATUS "Fetching the tree-sitter runtime ${QUARN_TREE_SITTER_VERSION} with ${source} - verified")
        return()
      endif()
      set(error "unpacked files: digest ${digest}, expected ${_quarn_ts_tree_sha256}")
    endif()
    message(STATUS "Fetching the tree-sitter runtime ${QUARN_TREE_SITTER_VERSION} with ${source} - ${error}")
    string(APPEND failures "\n  ${source}: ${error}")
  endforeach()
  file(REMOVE_RECURSE "${work}" "${partial}")
  message(FATAL_ERROR
    "Could not obtain the C source of the tree-sitter runtime ${QUARN_TREE_SITTER_VERSION}, "
    "which quarn compiles into its modules. Tried:${failures}\n"
    "Make cargo or pip able to reach their package index and build again; "
    "quarn's sdist carries the runtime and builds without network access.")
endfunction()
