# Build settings every project target shares, attached per target instead of globally.
add_library(quillo_build_flags INTERFACE)
target_compile_options(quillo_build_flags INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${QUILLO_WERROR}>:-Werror>)

# Hardening as Debian's build flags give it, for every object and program: stack protector,
# checked string and memory calls where optimisation makes them possible, position-independent
# executables, and a relocation table that is read-only once the program has started.
add_compile_options(-fstack-protector-strong
  $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>)
add_link_options(-Wl,-z,relro,-z,now)
include(CheckPIESupported)
check_pie_supported()

# Some pkg-config files (libetpan's) hand over Debian's -no-pie link flags; they would turn every
# program linked with them into a fixed-address executable.
function(quillo_drop_no_pie_flags target)
  get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "no-pie")
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${options}")
  endif()
endfunction()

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
