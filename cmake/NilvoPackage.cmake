# nilvo_package(NAME <dir>
#               [LINKS <packages or libraries>...]
#               [TEST_LINKS <extra libraries for the tests>...]
#               [TEST_ENV <VAR=value>...])
#
# Declares one package: a static library named after its top-level directory,
# built from every `src/**/*.cpp`. Headers sit beside their sources and are
# included by their path from the repository top ("nilvo/src/value/value.hpp"),
# so the top is the one include root. Each `tests/**/*_test.cpp` becomes its own
# GoogleTest executable, registered with ctest and run from its directory.
function(nilvo_package)
  cmake_parse_arguments(PKG "" "NAME" "LINKS;TEST_LINKS;TEST_ENV" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/${PKG_NAME}")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/src/*.cpp")
  add_library(${PKG_NAME} STATIC ${sources})
  target_include_directories(${PKG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(PKG_LINKS)
    target_link_libraries(${PKG_NAME} PUBLIC ${PKG_LINKS})
  endif()
  if(NILVO_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/tests/*_test.cpp")
    foreach(test IN LISTS tests)
      get_filename_component(stem "${test}" NAME_WE)
      get_filename_component(test_dir "${test}" DIRECTORY)
      set(exe "${PKG_NAME}-${stem}")
      add_executable(${exe} "${test}")
      target_link_libraries(${exe} PRIVATE ${PKG_NAME} ${PKG_TEST_LINKS} GTest::gtest GTest::gtest_main)
      add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${test_dir}")
      if(PKG_TEST_ENV)
        set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${PKG_TEST_ENV}")
      endif()
    endforeach()
  endif()
endfunction()
