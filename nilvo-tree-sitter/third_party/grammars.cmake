# The parsing runtime and the four grammars as one static C library,
# `nilvo-tree-sitter-grammars`, from the source distributions that fetch.sh
# downloads (scripts/deps.sh runs it; configure runs it when an archive is
# missing). Each archive is checked against its pin and unpacked into the
# build tree. The ABI-14 grammars compile against the grammar headers of the
# 0.24.0 runtime, the ABI-15 Rust grammar against those of 0.25.2, whose
# runtime loads both.
enable_language(C)

set(ts_here "${CMAKE_CURRENT_LIST_DIR}")
set(NILVO_TREE_SITTER_SOURCES "${PROJECT_SOURCE_DIR}/build/sources/tree-sitter" CACHE PATH
    "Where the source distributions of the parsing runtime and the grammars are downloaded")
set(ts_unpacked "${CMAKE_BINARY_DIR}/third_party/tree-sitter")

# Reads the pins of a requirements file into <prefix>_pins as name==version=sha256.
function(ts_read_pins list out)
  file(STRINGS "${list}" lines REGEX "^[a-z]")
  set(pins)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([a-z-]+)==([0-9.]+) --hash=sha256:([0-9a-f]+)$")
      message(FATAL_ERROR "${list}: a pin reads name==version --hash=sha256:digest: ${line}")
    endif()
    list(APPEND pins "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${CMAKE_MATCH_3}")
  endforeach()
  set(${out} "${pins}" PARENT_SCOPE)
endfunction()

ts_read_pins("${ts_here}/sources.txt" ts_pins)
ts_read_pins("${ts_here}/headers.txt" ts_header_pins)
list(APPEND ts_pins ${ts_header_pins})

# The archive of a pin (pip writes a name with "-" or "_"), or empty.
function(ts_archive name version out)
  string(REPLACE "-" "_" underscored "${name}")
  set(${out} "" PARENT_SCOPE)
  foreach(candidate "${name}-${version}" "${underscored}-${version}")
    if(EXISTS "${NILVO_TREE_SITTER_SOURCES}/${candidate}.tar.gz")
      set(${out} "${NILVO_TREE_SITTER_SOURCES}/${candidate}.tar.gz" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(ts_missing FALSE)
foreach(pin IN LISTS ts_pins)
  string(REPLACE "|" ";" parts "${pin}")
  list(GET parts 0 name)
  list(GET parts 1 version)
  ts_archive(${name} ${version} archive)
  if(NOT archive)
    set(ts_missing TRUE)
  endif()
endforeach()
if(ts_missing)
  message(STATUS "Downloading the parsing runtime and grammar sources into ${NILVO_TREE_SITTER_SOURCES}")
  find_program(ts_bash bash REQUIRED)
  execute_process(COMMAND "${ts_bash}" "${ts_here}/fetch.sh" "${NILVO_TREE_SITTER_SOURCES}" RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "could not download the tree-sitter sources; run scripts/deps.sh")
  endif()
endif()

# name-version -> unpacked folder, checked once per digest.
foreach(pin IN LISTS ts_pins)
  string(REPLACE "|" ";" parts "${pin}")
  list(GET parts 0 name)
  list(GET parts 1 version)
  list(GET parts 2 digest)
  ts_archive(${name} ${version} archive)
  if(NOT archive)
    message(FATAL_ERROR "${name} ${version}: no source archive in ${NILVO_TREE_SITTER_SOURCES}")
  endif()
  set(folder "${ts_unpacked}/${name}-${version}")
  set(stamp "${folder}.sha256")
  set(done "")
  if(EXISTS "${stamp}")
    file(READ "${stamp}" done)
  endif()
  if(NOT done STREQUAL digest)
    file(SHA256 "${archive}" actual)
    if(NOT actual STREQUAL digest)
      message(FATAL_ERROR "${archive}: SHA-256 ${actual}, pinned ${digest}")
    endif()
    file(REMOVE_RECURSE "${folder}")
    file(ARCHIVE_EXTRACT INPUT "${archive}" DESTINATION "${folder}")
    file(WRITE "${stamp}" "${digest}")
  endif()
  file(GLOB top LIST_DIRECTORIES true "${folder}/*")
  string(MAKE_C_IDENTIFIER "${name}_${version}" key)
  set(ts_dir_${key} "${top}")
endforeach()

set(ts_runtime "${ts_dir_tree_sitter_0_25_2}/tree_sitter/core/lib")
set(ts_headers_14 "${ts_dir_tree_sitter_0_24_0}/tree_sitter/core/lib/src")

# The grammar headers at the path the grammars include them by.
foreach(abi 14 15)
  set(into "${ts_unpacked}/grammar-headers-${abi}/tree_sitter")
  if(abi EQUAL 14)
    set(from "${ts_headers_14}")
  else()
    set(from "${ts_runtime}/src")
  endif()
  file(COPY "${from}/parser.h" "${from}/array.h" "${from}/alloc.h" "${from}/ts_assert.h" DESTINATION "${into}")
endforeach()

add_library(nilvo-tree-sitter-grammars STATIC "${ts_runtime}/src/lib.c")
target_include_directories(nilvo-tree-sitter-grammars PRIVATE "${ts_runtime}/src")
target_include_directories(nilvo-tree-sitter-grammars SYSTEM PUBLIC "${ts_runtime}/include")
target_compile_definitions(nilvo-tree-sitter-grammars PRIVATE _POSIX_C_SOURCE=200112L _DEFAULT_SOURCE)
target_compile_definitions(nilvo-tree-sitter-grammars PUBLIC TREE_SITTER_HIDE_SYMBOLS TREE_SITTER_HIDDEN_SYMBOLS)

# One object library per grammar, so that each finds its own grammar headers.
set(ts_grammars "c|0.23.4|14|parser.c" "python|0.23.6|14|parser.c,scanner.c"
    "javascript|0.23.1|14|parser.c,scanner.c" "rust|0.23.3|15|parser.c,scanner.c")
foreach(row IN LISTS ts_grammars)
  string(REPLACE "|" ";" parts "${row}")
  list(GET parts 0 language)
  list(GET parts 1 version)
  list(GET parts 2 abi)
  list(GET parts 3 files)
  string(REPLACE "," ";" files "${files}")
  string(MAKE_C_IDENTIFIER "tree-sitter-${language}_${version}" key)
  set(dir "${ts_dir_${key}}/src")
  set(sources)
  foreach(file IN LISTS files)
    list(APPEND sources "${dir}/${file}")
  endforeach()
  add_library(nilvo-tree-sitter-${language} OBJECT ${sources})
  target_include_directories(nilvo-tree-sitter-${language} PRIVATE "${ts_unpacked}/grammar-headers-${abi}" "${dir}")
  target_compile_definitions(nilvo-tree-sitter-${language} PRIVATE TREE_SITTER_HIDE_SYMBOLS TREE_SITTER_HIDDEN_SYMBOLS)
  target_sources(nilvo-tree-sitter-grammars PRIVATE $<TARGET_OBJECTS:nilvo-tree-sitter-${language}>)
  list(APPEND ts_targets nilvo-tree-sitter-${language})
endforeach()
list(APPEND ts_targets nilvo-tree-sitter-grammars)

# Third-party C: its own flags (no sanitizers, no warnings, optimised even in a
# debug tree, so the tests parse at speed), each file its own unit (the grammars
# share static names), hidden symbols, and the compiler cache.
foreach(target IN LISTS ts_targets)
  set_target_properties(${target} PROPERTIES
    C_STANDARD 11 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF
    COMPILE_OPTIONS "-O2;-w;-g0" UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden)
  if(NILVO_CCACHE)
    set_target_properties(${target} PROPERTIES C_COMPILER_LAUNCHER "${NILVO_CCACHE}")
  endif()
endforeach()
