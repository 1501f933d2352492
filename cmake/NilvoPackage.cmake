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
