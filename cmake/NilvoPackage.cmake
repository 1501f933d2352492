# nilvo_package(NAME <dir>
#               [LINKS <packages or libraries>...]
#               [TEST_LINKS <extra libraries for the tests>...]
#               [TEST_ENV <VAR=value>...])
#
# Declares one package: a static library (shared with NILVO_SHARED_PACKAGES) named after its top-level directory,
# built from every `src/**/*.cpp`. Headers sit beside their sources and are
# included by their path from the repository top ("nilvo-base/src/value/value.hpp"),
# so the top is the one include root. All `tests/**/*_test.cpp` of a package
# build into one GoogleTest executable, `<package>-tests`; ctest runs it once
# per test file (`<package>-<file stem>`, from the file's directory), so each
# file keeps its own entry and `ctest -R <package>` picks one package.
function(nilvo_package)
  cmake_parse_arguments(PKG "" "NAME" "LINKS;TEST_LINKS;TEST_ENV" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/${PKG_NAME}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/src/*.cpp")
  # The sanitizer tree links each package once, as a shared library: static
  # copies of the instrumented engine in every test program made that tree
  # several gigabytes. The module always links the static libraries.
  if(NILVO_SHARED_PACKAGES)
    add_library(${PKG_NAME} SHARED ${sources})
  else()
    add_library(${PKG_NAME} STATIC ${sources})
  endif()
  target_include_directories(${PKG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(PKG_LINKS)
    target_link_libraries(${PKG_NAME} PUBLIC ${PKG_LINKS})
  endif()
  if(NILVO_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/tests/*_test.cpp")
    if(tests)
      set(exe "${PKG_NAME}-tests")
      # The shared main is compiled alone: a change to it leaves the tests' batches as cached.
      set_source_files_properties("${PROJECT_SOURCE_DIR}/cmake/test_main.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      add_executable(${exe} ${tests} "${PROJECT_SOURCE_DIR}/cmake/test_main.cpp")
      target_link_libraries(${exe} PRIVATE ${PKG_NAME} ${PKG_TEST_LINKS} GTest::gtest)
      target_compile_definitions(${exe} PRIVATE NILVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
      foreach(test IN LISTS tests)
        get_filename_component(stem "${test}" NAME_WE)
        get_filename_component(test_dir "${test}" DIRECTORY)
        file(RELATIVE_PATH rel "${dir}/tests" "${test}")
        add_test(NAME ${PKG_NAME}-${stem} COMMAND ${exe} --test-file=${rel} WORKING_DIRECTORY "${test_dir}")
        if(PKG_TEST_ENV)
          set_tests_properties(${PKG_NAME}-${stem} PROPERTIES ENVIRONMENT "${PKG_TEST_ENV}")
        endif()
      endforeach()
    endif()
  endif()
endfunction()

# nilvo_system_libraries(<package> GROUP <group> LIBS <libraries>...
#                        SOURCES <the package's files that call them>...
#                        [HELPER_SOURCES <files built into the helper>...])
#
# Links system libraries that only some sources need. With
# NILVO_LAZY_LIBRARIES (the Python module) they are linked into a helper
# library instead, `helpers/libnilvo-<group>.so` installed beside the module, which
# the calls in SOURCES open on first use (nilvo-base/src/loading); the package
# itself gets only their headers, so `import` does not load them. Only those
# files are compiled differently (alone, with NILVO_LAZY_LIBRARIES), so the
# rest of the package stays as cached. A library with a C++ interface is
# called through code of the package built into the helper (HELPER_SOURCES,
# hidden but for what it exports).
function(nilvo_system_libraries package)
  cmake_parse_arguments(SYS "" "GROUP" "LIBS;SOURCES;HELPER_SOURCES" ${ARGN})
  if(NOT NILVO_LAZY_LIBRARIES)
    target_link_libraries(${package} PUBLIC ${SYS_LIBS})
    return()
  endif()
  list(TRANSFORM SYS_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/${package}/")
  set_source_files_properties(${SYS_SOURCES} TARGET_DIRECTORY ${package} PROPERTIES
    COMPILE_DEFINITIONS NILVO_LAZY_LIBRARIES SKIP_UNITY_BUILD_INCLUSION ON)
  foreach(lib IN LISTS SYS_LIBS)
    if(TARGET ${lib})
      target_include_directories(${package} SYSTEM PUBLIC $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    endif()
  endforeach()
  set(helper nilvo-library-${SYS_GROUP})
  if(NOT TARGET ${helper})
    add_library(${helper} SHARED "${PROJECT_SOURCE_DIR}/cmake/library_group.cpp")
    # Beside the module in the build tree too, where it is found.
    set_target_properties(${helper} PROPERTIES OUTPUT_NAME nilvo-${SYS_GROUP}
                          LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/nilvo-python/helpers")
    target_compile_definitions(${helper} PRIVATE NILVO_LIBRARY_GROUP="${SYS_GROUP}")
    target_include_directories(${helper} PRIVATE "${PROJECT_SOURCE_DIR}")
    set_target_properties(${helper} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    # The helper may hold no calls of its own: it is there for what it links.
    # Inline C++ functions of the headers stay unexported too: nothing is found
    # in the helper but its own tables.
    target_link_options(${helper} PRIVATE LINKER:--no-as-needed LINKER:--no-undefined
                        "LINKER:--version-script=${PROJECT_SOURCE_DIR}/cmake/library_group.map")
    set_property(TARGET ${helper} APPEND PROPERTY LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/library_group.map")
    set_property(GLOBAL APPEND PROPERTY NILVO_LIBRARY_GROUPS ${helper})
  endif()
  list(TRANSFORM SYS_HELPER_SOURCES PREPEND "${PROJECT_SOURCE_DIR}/${package}/")
  target_sources(${helper} PRIVATE ${SYS_HELPER_SOURCES})
  target_link_libraries(${helper} PRIVATE ${SYS_LIBS})
endfunction()
