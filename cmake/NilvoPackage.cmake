# nilvo_package(NAME <dir>
#               SOURCES <files relative to src/>...
#               LINKS <packages or libraries>...
#               TESTS <files relative to tests/>...
#               TEST_LINKS <extra libraries for the tests>...)
#
# Declares one package: a static library named after its top-level directory.
# Headers sit beside their sources and are included by their path from the
# repository top ("nilvo/src/value/value.hpp"), so the top is the one include root.
# Each test file becomes its own GoogleTest executable, registered with ctest.
function(nilvo_package)
  cmake_parse_arguments(PKG "" "NAME" "SOURCES;LINKS;TESTS;TEST_LINKS;TEST_ENV" ${ARGN})
  set(dir "${PROJECT_SOURCE_DIR}/${PKG_NAME}")
  list(TRANSFORM PKG_SOURCES PREPEND "${dir}/src/")
  add_library(${PKG_NAME} STATIC ${PKG_SOURCES})
  target_include_directories(${PKG_NAME} PUBLIC "${PROJECT_SOURCE_DIR}")
  if(PKG_LINKS)
    target_link_libraries(${PKG_NAME} PUBLIC ${PKG_LINKS})
  endif()
  if(NILVO_BUILD_TESTS AND PKG_TESTS)
    foreach(test IN LISTS PKG_TESTS)
      get_filename_component(stem "${test}" NAME_WE)
      set(exe "${PKG_NAME}-${stem}")
      add_executable(${exe} "${dir}/tests/${test}")
      target_link_libraries(${exe} PRIVATE ${PKG_NAME} ${PKG_TEST_LINKS} GTest::gtest GTest::gtest_main)
      add_test(NAME ${exe} COMMAND ${exe} WORKING_DIRECTORY "${dir}/tests")
      if(PKG_TEST_ENV)
        set_tests_properties(${exe} PROPERTIES ENVIRONMENT "${PKG_TEST_ENV}")
      endif()
    endforeach()
  endif()
endfunction()
