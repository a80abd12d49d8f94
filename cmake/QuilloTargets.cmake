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

# Some pkg-config files (libetpan's) hand over Debian's no-PIE link spec; it would turn every
# program linked with them into a fixed-address executable.
function(quillo_drop_no_pie_spec target)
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

# A GoogleTest executable registered with CTest; widget tests run without a display.
function(quillo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quillo_build_flags GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
