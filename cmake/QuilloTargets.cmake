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

# A GoogleTest executable registered with CTest; widget tests run without a display.
function(quillo_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE quillo_build_flags GTest::gtest GTest::gtest_main ${ARG_LIBS})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
