# Build settings every project target shares, attached per target instead of globally.
add_library(quillo_build_flags INTERFACE)
target_compile_options(quillo_build_flags INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${QUILLO_WERROR}>:-Werror>)

if(QUILLO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds the folders that already hold a CMakeLists.txt, in the given order.
function(quillo_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# The zone the tests run in; a test that depends on the zone sets its own. Configure with another
# (-DQUILLO_TEST_TZ=Pacific/Honolulu) to show that nothing else does.
set(QUILLO_TEST_TZ "Europe/Berlin" CACHE STRING "TZ of the test processes")

# A GoogleTest executable registered with CTest; its tests run without a display, in a fixed
# locale and zone. The environment is set once the tests are discovered: the discovery passes its
# PROPERTIES on as a flat list, which splits an ENVIRONMENT of several variables apart.
function(quillo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quillo_build_flags GTest::gtest GTest::gtest_main ${ARG_LIBS})
  target_compile_definitions(${name} PRIVATE QUILLO_TEST_TZ="${QUILLO_TEST_TZ}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
  set(environment "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  set(tests "${name}_TESTS")
  file(CONFIGURE OUTPUT "${environment}" @ONLY CONTENT [==[
if(DEFINED @tests@)
  set_tests_properties(${@tests@} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;TZ=@QUILLO_TEST_TZ@")
endif()
]==])
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment}")
endfunction()
