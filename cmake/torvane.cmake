# Shared build settings and the helpers every module, test and benchmark folder uses.
find_package(PkgConfig REQUIRED)

add_library(torvane_common INTERFACE)
target_include_directories(torvane_common INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(torvane_common INTERFACE
  -Wall -Wextra
  # Messages are cut to their buffers on purpose; snprintf makes that safe.
  $<$<CXX_COMPILER_ID:GNU>:-Wno-format-truncation>
  # Locations in fatal reports and traces name files relative to the source tree.
  -fmacro-prefix-map=${CMAKE_SOURCE_DIR}/=
  # The game's "-fpuexceptions" traps the floating-point exceptions its own arithmetic raises:
  # clang otherwise computes a division ahead of the test that guards it (1/x for x = 0 taken
  # and then thrown away), which GCC's default (-ftrapping-math) never does.
  $<$<CXX_COMPILER_ID:Clang>:-ffp-exception-behavior=maytrap>)
# The linker: lld where it is installed, else the compiler's own. Linking the ~100 test programs was
# a quarter of a sanitizer build with the default linker, and lld links the same program in less
# than half its time. (Debian 12's mold links sanitizer programs whose read-only-after-relocation
# segment the loader refuses, so it is not tried.) TORVANE_LINKER names another, or "default".
set(TORVANE_LINKER "auto" CACHE STRING "Linker: auto (lld if present, else default), lld, bfd, gold or default")
if(TORVANE_LINKER STREQUAL "auto")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld TORVANE_HAS_LLD)
  if(TORVANE_HAS_LLD)
    target_link_options(torvane_common INTERFACE -fuse-ld=lld)
    message(STATUS "Linking with lld")
  endif()
elseif(NOT TORVANE_LINKER STREQUAL "default")
  target_link_options(torvane_common INTERFACE -fuse-ld=${TORVANE_LINKER})
endif()
if(TORVANE_WERROR)
  target_compile_options(torvane_common INTERFACE -Werror)
endif()
if(TORVANE_SANITIZE)
  target_compile_options(torvane_common INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(torvane_common INTERFACE -fsanitize=address,undefined)
endif()
if(TORVANE_TSAN)
  target_compile_options(torvane_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(torvane_common INTERFACE -fsanitize=thread)
endif()
if(TORVANE_FUZZ)
  # Every sanitizer report ends the run, so that libFuzzer keeps the input that caused it.
  target_compile_options(torvane_common INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  target_link_options(torvane_common INTERFACE -fsanitize=address,undefined)
endif()

# torvane_module(NAME [SOURCES file...] [DEPS lib...] [PRIVATE_DEPS lib...]): a static library of
# every .cpp and .c in the calling folder, or of the listed files when a folder holds more than one
# library. A folder that lists its sources must list every source file in it once, so that a file
# added later is never left out of every library without a word.
function(torvane_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(M_SOURCES)
    set(srcs ${M_SOURCES})
    get_property(listed DIRECTORY PROPERTY TORVANE_LISTED_SOURCES)
    if(NOT listed)
      cmake_language(DEFER CALL torvane_check_listed_sources)
    endif()
    set_property(DIRECTORY APPEND PROPERTY TORVANE_LISTED_SOURCES ${M_SOURCES})
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  add_library(${name} STATIC ${srcs})
  target_link_libraries(${name} PUBLIC torvane_common ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS})
endfunction()

# Run at the end of a folder whose libraries list their sources: each source file belongs to
# exactly one of them.
function(torvane_check_listed_sources)
  get_property(listed DIRECTORY PROPERTY TORVANE_LISTED_SOURCES)
  file(GLOB present CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(file ${present})
    list(FIND listed ${file} at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} belongs to none of the folder's libraries")
    endif()
  endforeach()
  set(seen "")
  foreach(file ${listed})
    list(FIND seen ${file} at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is listed in two libraries")
    endif()
    list(APPEND seen ${file})
  endforeach()
endfunction()

# The suppressions of tests/lsan.supp, as a C string for the test main.
file(READ ${CMAKE_SOURCE_DIR}/tests/lsan.supp TORVANE_LSAN_SUPP)
string(REGEX REPLACE "#[^\n]*\n" "" TORVANE_LSAN_SUPP "${TORVANE_LSAN_SUPP}")
string(REPLACE "\n" "\\n" TORVANE_LSAN_SUPP "${TORVANE_LSAN_SUPP}")
# Written only when it changed, so that configuring again rebuilds no test program.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-support/lsan_supp.inc CONTENT "\"${TORVANE_LSAN_SUPP}\"\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
# The same for tests/tsan.supp, which the programs the tests start also read.
file(READ ${CMAKE_SOURCE_DIR}/tests/tsan.supp TORVANE_TSAN_SUPP)
string(REGEX REPLACE "#[^\n]*\n" "" TORVANE_TSAN_SUPP "${TORVANE_TSAN_SUPP}")
string(REPLACE "\n" "\\n" TORVANE_TSAN_SUPP "${TORVANE_TSAN_SUPP}")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/test-support/tsan_supp.inc CONTENT "\"${TORVANE_TSAN_SUPP}\"\n" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/tsan.supp)

# The optimised build runs every test against the optimised libraries and programs, and the
# sanitizer builds may optimise theirs a little (scripts/test); the test files themselves (and the
# fuzz targets' replay programs) are always compiled without optimising: optimising GoogleTest's
# expansions was most of a build's time, and it makes no test check anything more.
function(torvane_unoptimised_test_code target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# torvane_test(NAME [DISPLAY] [THREADS] [EACH] [SAMPLES] [GAME] [COST seconds] SOURCES file... LIBS
# lib...): a GoogleTest program registered with CTest, run headless with its per-user folders below
# the build folder. DISPLAY marks tests that open windows or GL contexts.
# SAMPLES marks a program that reads the sample set (tests/support/sample_set.h): it is built after
# the sample builder and knows it (TORVANE_SAMPLEDATA_TOOL) and the sources (TORVANE_SOURCE_DIR).
# GAME marks a program that starts the game itself (tests/support/game_run.h): it is built after
# the game and knows it (TORVANE_BIN) and the sources.
# THREADS marks a program whose code runs threads of our own (stream workers, the network thread):
# its tests carry the label "threads", and the target torvane_thread_tests builds every such
# program, so that ThreadSanitizer runs can build and run only those (scripts/test).
# A program is one CTest entry (`ctest -R test_qvio`; `--gtest_filter` picks single tests when it is
# run by hand): starting a sanitizer program costs as much as most of its tests. EACH registers every
# test of the program as an entry of its own, for programs whose tests run long or drive the real
# game, so that they spread over the cores and can be picked by name (`ctest -R CarGrab`).
# COST is about how many seconds the entry takes under the sanitizers, so that a fresh build, which
# has no timings of its own yet, starts the long entries first.
function(torvane_test name)
  cmake_parse_arguments(T "DISPLAY;THREADS;EACH;SAMPLES;GAME" "COST;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # TIMEOUT: seconds an entry may run (600 for each test of an EACH program, 900 for a program).
  # The test main is compiled once for each kind of test, not once per program.
  set(main torvane_test_main)
  if(T_DISPLAY)
    set(main torvane_test_main_display)
  endif()
  if(NOT TARGET ${main})
    add_library(${main} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
    target_include_directories(${main} PRIVATE ${CMAKE_BINARY_DIR}/test-support)
    target_compile_definitions(${main} PRIVATE TORVANE_TEST_HOME="${CMAKE_BINARY_DIR}/test-home")
    if(T_DISPLAY)
      target_compile_definitions(${main} PRIVATE TORVANE_TEST_DISPLAY=1)
    endif()
    target_link_libraries(${main} PRIVATE torvane_common GTest::gtest)
    torvane_unoptimised_test_code(${main})
  endif()
  add_executable(${name} ${T_SOURCES})
  if(TORVANE_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    # Each test file's helpers sit in an anonymous namespace; GCC warns when a type of one batch
    # member names another's, which is harmless inside one program.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
  target_compile_definitions(${name} PRIVATE TORVANE_TEST_HOME="${CMAKE_BINARY_DIR}/test-home")
  torvane_unoptimised_test_code(${name})
  target_link_libraries(${name} PRIVATE ${main} torvane_common ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_SAMPLES OR T_GAME)
    target_compile_definitions(${name} PRIVATE TORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
  if(T_SAMPLES)
    add_dependencies(${name} torvane-sampledata)
    target_compile_definitions(${name} PRIVATE TORVANE_SAMPLEDATA_TOOL="$<TARGET_FILE:torvane-sampledata>")
  endif()
  if(T_GAME)
    add_dependencies(${name} torvane)
    target_compile_definitions(${name} PRIVATE TORVANE_BIN="$<TARGET_FILE:torvane>")
  endif()
  # Tests that make the sample set share one made by this build's builder (tools/sampledata).
  set(props ENVIRONMENT "TORVANE_SAMPLE_CACHE=${CMAKE_BINARY_DIR}/sample-cache")
  if(T_COST)
    list(APPEND props COST ${T_COST})
  endif()
  if(T_THREADS)
    list(APPEND props LABELS threads)
    if(NOT TARGET torvane_thread_tests)
      add_custom_target(torvane_thread_tests)
    endif()
    add_dependencies(torvane_thread_tests ${name})
  endif()
  if(T_EACH)
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 600)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${T_TIMEOUT} ${props})
  else()
    if(NOT T_TIMEOUT)
      set(T_TIMEOUT 900)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ${props})
  endif()
endfunction()

# torvane_bench(NAME [COST seconds] SOURCES file... LIBS lib...): a Google Benchmark program, run
# by hand for its figures. CTest's NAME.once runs every benchmark of it once for a moment, so that a
# benchmark its program's data or set-up no longer lets run fails the build's tests; the figures
# of so short a run mean nothing. It runs headless with its per-user folders below the build folder.
# COST: about how many seconds the entry takes, for programs whose set-up is long.
function(torvane_bench name)
  cmake_parse_arguments(B "" "COST" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE torvane_common ${B_LIBS} benchmark::benchmark)
  set(home ${CMAKE_BINARY_DIR}/bench-home/${name})
  file(MAKE_DIRECTORY ${home}/run)
  file(CHMOD ${home}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  add_test(NAME ${name}.once COMMAND ${name} --benchmark_min_time=0.01)
  set(props TIMEOUT 600 ENVIRONMENT "TORVANE_SAMPLE_CACHE=${CMAKE_BINARY_DIR}/sample-cache;SDL_VIDEODRIVER=offscreen;ALSOFT_DRIVERS=null;\
XDG_RUNTIME_DIR=${home}/run;XDG_STATE_HOME=${home}/state;XDG_DATA_HOME=${home}/share;XDG_CONFIG_HOME=${home}/config")
  if(B_COST)
    list(APPEND props COST ${B_COST})
  endif()
  set_tests_properties(${name}.once PROPERTIES ${props})
endfunction()

# torvane_fuzz(NAME SOURCES file... LIBS lib...): a libFuzzer target. The fuzz preset links it with
# libFuzzer for scripts/fuzz; every other build links it with a replay main instead and registers
# NAME.replay with CTest, which runs every file of the folder's seeds/, corpus/ and crashes/ through
# it, so that an input that once failed keeps being checked by every build.
function(torvane_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE torvane_common ${F_LIBS})
  if(TORVANE_FUZZ)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # scripts/fuzz builds only these and what they link, not the programs and tools.
    if(NOT TARGET torvane_fuzz_targets)
      add_custom_target(torvane_fuzz_targets)
    endif()
    add_dependencies(torvane_fuzz_targets ${name})
    return()
  endif()
  if(NOT TARGET torvane_fuzz_replay)
    add_library(torvane_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/tests/support/fuzz_replay.cpp)
    target_include_directories(torvane_fuzz_replay PRIVATE ${CMAKE_BINARY_DIR}/test-support)
    target_compile_definitions(torvane_fuzz_replay PRIVATE TORVANE_TEST_HOME="${CMAKE_BINARY_DIR}/test-home")
    target_link_libraries(torvane_fuzz_replay PRIVATE torvane_common)
  endif()
  target_link_libraries(${name} PRIVATE torvane_fuzz_replay)
  torvane_unoptimised_test_code(${name})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name}.replay COMMAND ${name} ${dir}/seeds ${dir}/corpus ${dir}/crashes)
  set_tests_properties(${name}.replay PROPERTIES TIMEOUT 300)
endfunction()
