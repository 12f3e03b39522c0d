# Compiler settings shared by every target, and small helpers for the tree.

add_compile_options(-Wall -Wextra)
# g++ 12 reports false -Wrestrict overlaps inside libstdc++'s string
# concatenation at -O2 and above (GCC bug 105329); it would fail optimised
# builds with -Werror on plain `"F" + std::to_string(i)`.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
if(KELVANE_WERROR)
  add_compile_options(-Werror)
endif()

# lld links the many test programs several times faster than GNU ld and
# takes the same inputs; scripts/setup installs it.
find_program(KELVANE_LLD NAMES ld.lld)
if(KELVANE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(KELVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  # -O1 as the sanitizers' authors advise: the tests run several times faster
  # than at -O0 and reports still name each frame; line tables are all a
  # report needs, at half the objects' size.
  add_compile_options(-O1 -gline-tables-only)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KELVANE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KELVANE_FUZZ needs clang (libFuzzer)")
endif()
if(KELVANE_FUZZ)
  # Links a runtime that serves the coverage counters of the code under test
  # (below) into every program, fuzzer or not.
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

# Adds the listed subdirectories that exist, so a module is wired in by
# creating its folder.
function(kelvane_add_subdirectories)
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# kelvane_add_code_under_test(DIRS...): adds the folders of the code the
# tests and fuzzers exercise. In the fuzz build their objects carry libFuzzer's
# coverage counters, so a fuzzer can tell a new path through the code it
# calls from an old one.
function(kelvane_add_code_under_test)
  if(KELVANE_FUZZ)
    get_directory_property(options COMPILE_OPTIONS)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  kelvane_add_subdirectories(${ARGN})
  if(KELVANE_FUZZ)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
endfunction()

# kelvane_fuzz_target(NAME SOURCES ... LIBS ... [SECONDS n]): a libFuzzer
# program, run by CTest for a bounded time. Valid inputs in the folder
# NAME_seeds next to the sources start it off; they are read, never written.
function(kelvane_fuzz_target name)
  cmake_parse_arguments(F "" "SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT KELVANE_FUZZ)
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 15)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}_seeds/*)
  if(NOT seeds)
    message(FATAL_ERROR "${name}: no seed inputs in ${name}_seeds/")
  endif()
  list(JOIN seeds "," seedList)
  add_test(NAME ${name}
           COMMAND ${name} -seed_inputs=${seedList} -max_total_time=${F_SECONDS} -rss_limit_mb=2048
                   -print_final_stats=1)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# Links the X client library into `target` where it is installed, and tells
# its code so (KELVANE_HAS_XCB): a few views speak to an X desktop directly.
function(kelvane_link_xcb target)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(XCB IMPORTED_TARGET xcb)
  if(XCB_FOUND)
    target_link_libraries(${target} PRIVATE PkgConfig::XCB)
    target_compile_definitions(${target} PRIVATE KELVANE_HAS_XCB=1)
  endif()
endfunction()
