# Build helpers shared by every folder.

find_package(Threads REQUIRED)
include(GNUInstallDirs)

# zeph_subsystem(target dir): a static library made of the module folders under dir.
# A subsystem whose folders hold no sources yet gets an empty placeholder so that
# targets can link it before its first module lands.
function(zeph_subsystem target dir)
  add_library(${target} STATIC ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  # The internal headers are for the kit's own targets; an installed library brings only
  # the public ones.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/src>)
  target_link_libraries(${target} PUBLIC Threads::Threads ${CMAKE_DL_LIBS} m)
  file(GLOB mods LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT mods)
  foreach(mod IN LISTS mods)
    if(EXISTS ${mod}/CMakeLists.txt)
      add_subdirectory(${mod})
    endif()
  endforeach()
endfunction()

# zeph_add_subdirs(dir): adds every sub-folder of dir that has a CMakeLists.txt.
function(zeph_add_subdirs dir)
  file(GLOB_RECURSE lists ${dir}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()

# The ledger where a test run's processes note the shared-memory objects they make
# (tests/support/zeph_ipc_ledger.h); the run's check of leftovers reads it.
set(ZEPH_IPC_LEDGER ${CMAKE_BINARY_DIR}/ipc-ledger)

# zeph_test_parts(name part filter [part filter ...]): test program name runs as one
# CTest entry per part, name_part, with the cases of the part's GoogleTest filter, and
# name_rest with the cases no filter selects. Each entry has a time limit of its own, which
# a long program as a whole would outlast on a loaded machine, and entries run side by side
# unless their properties keep them apart. Called before the program is registered (before
# the folder's zeph_tests_here); zeph_test_entries names the entries.
function(zeph_test_parts name)
  set_property(GLOBAL PROPERTY ZEPH_TEST_PARTS_${name} ${ARGN})
endfunction()

# zeph_test_entries(name var): the CTest entries of test program name, into var: name
# itself, or its parts' entries.
function(zeph_test_entries name var)
  get_property(entries GLOBAL PROPERTY ZEPH_TEST_ENTRIES_${name})
  set(${var} ${entries} PARENT_SCOPE)
endfunction()

# zeph_test(name SOURCES ... LIBS ...): one GoogleTest program registered with CTest.
function(zeph_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE ZEPH_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # Test programs run for seconds but take most of the build: their own code is compiled
  # without optimisation; the code under test keeps the build's flags.
  target_compile_options(${name} PRIVATE -O0)
  get_property(parts GLOBAL PROPERTY ZEPH_TEST_PARTS_${name})
  set(entries)
  set(selected)
  while(parts)
    list(POP_FRONT parts part filter)
    add_test(NAME ${name}_${part} COMMAND ${name} --gtest_filter=${filter})
    list(APPEND entries ${name}_${part})
    list(APPEND selected ${filter})
  endwhile()
  if(entries)
    list(JOIN selected ":" selected)
    add_test(NAME ${name}_rest COMMAND ${name} --gtest_filter=-${selected})
    list(APPEND entries ${name}_rest)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(entries ${name})
  endif()
  set_property(GLOBAL PROPERTY ZEPH_TEST_ENTRIES_${name} ${entries})
  set_tests_properties(${entries} PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;ZEPH_IPC_LEDGER=${ZEPH_IPC_LEDGER}")
endfunction()

# zeph_count_yields(target): a test program whose tests may count their thread's yields
# instead of making them (tests/support/zeph_counted_yields.h).
function(zeph_count_yields target)
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/zeph_counted_yields.cpp)
  target_link_options(${target} PRIVATE -Wl,--wrap=sched_yield)
endfunction()

# zeph_bench(name SOURCES ... LIBS ...): one Google Benchmark program.
function(zeph_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# zeph_module(target): adds every .cpp of the calling folder to a subsystem library.
function(zeph_module target)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  target_sources(${target} PRIVATE ${srcs})
endfunction()

# zeph_tests_here(LIBS ...): one test program per *_test.cpp of the calling folder.
function(zeph_tests_here)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    zeph_test(${name} SOURCES ${t} LIBS ${T_LIBS})
  endforeach()
endfunction()

# zeph_fuzz(name SOURCES ... LIBS ... CORPUS dir): a fuzz target whose entry is
# LLVMFuzzerTestOneInput. Every build registers name_replay with CTest, which feeds
# each file of the corpus to the entry once; with ZEPH_FUZZ (a clang build) name is
# also built as a libFuzzer program.
function(zeph_fuzz name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/zeph_fuzz_replay.cpp)
  target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
  add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  set_tests_properties(${name}_replay PROPERTIES TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(ZEPH_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
