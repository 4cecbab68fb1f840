# Helpers shared by the module and test CMake files.

# vintrell_module(NAME DIR <folder> [RECURSE] [ALWAYS_STATIC] [EXCLUDE <regexes...>]
#                 [FILES <files...>] [EXCEPT <files...>] DEPS <targets...>)
# One library per top-level folder. Sources are the .cpp files of the folder and of its detail/
# folder (every subfolder with RECURSE), so adding a file needs no CMake edit. A folder that holds
# two libraries names the files of one with FILES (paths from DIR; no folder is read then) and
# gives the same list as EXCEPT to the other, which takes the rest of the folder.
# The libraries are static, so the program ships as one file. The test build sets
# VINTRELL_SHARED_MODULES: there every module below the UI is a shared library, linked once
# instead of into each of some two hundred sanitizer-built test programs (tens of gigabytes
# otherwise). ALWAYS_STATIC keeps a module static there too: the QML modules, whose static
# plugin a program imports, and everything above them, so that no static module is ever linked
# both into a shared one and into the program beside it.
function(vintrell_module name)
  cmake_parse_arguments(M "RECURSE;ALWAYS_STATIC" "DIR" "DEPS;EXCLUDE;FILES;EXCEPT" ${ARGN})
  if(M_FILES)
    list(TRANSFORM M_FILES PREPEND ${M_DIR}/ OUTPUT_VARIABLE srcs)
  elseif(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.h)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.h ${M_DIR}/detail/*.cpp ${M_DIR}/detail/*.h)
  endif()
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(M_EXCEPT)
    list(TRANSFORM M_EXCEPT PREPEND ${M_DIR}/)
    list(REMOVE_ITEM srcs ${M_EXCEPT})
  endif()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    if(VINTRELL_SHARED_MODULES AND NOT M_ALWAYS_STATIC)
      add_library(${name} SHARED ${srcs})
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    # A module with no sources yet is a header-only interface target.
    add_library(${name} INTERFACE ${srcs})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One executable and one CTest test per file of the calling folder that matches `pattern`,
# linked with `framework` besides the module's libraries. Every program starts OpenSSL without its
# exit handler (vintrell_test_exit), except with WITHOUT_OPENSSL: the tests of a module that links
# QtCore alone load no OpenSSL, and stay without it.
function(vintrell_test_files pattern framework)
  cmake_parse_arguments(T "WITHOUT_OPENSSL" "LABEL;TIMEOUT" "LIBS;SUPPORT" ${ARGN})
  set(exit_start vintrell_test_exit)
  if(T_WITHOUT_OPENSSL)
    set(exit_start)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(exe ${T_LABEL}_${base})
    add_executable(${exe} ${src} ${T_SUPPORT})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${framework} ${exit_start})
    target_compile_definitions(${exe} PRIVATE DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                              BIN_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  endforeach()
endfunction()

# vintrell_gtests(LABEL <module> LIBS <targets...> [SUPPORT <sources...>] [TIMEOUT <s>]
#                 [WITHOUT_OPENSSL])
# Every *_test.cpp in the calling folder becomes one GoogleTest executable and one CTest test,
# labelled with the module's name so that `ctest -L <module>` runs just that module.
function(vintrell_gtests)
  vintrell_test_files("*_test.cpp" "GTest::gtest;GTest::gmock;GTest::gtest_main" ${ARGN})
endfunction()

# vintrell_qtests(...): the same for Qt Test files named *_qtest.cpp.
function(vintrell_qtests)
  vintrell_test_files("*_qtest.cpp" Qt6::Test ${ARGN})
endfunction()

# vintrell_leak_suppressions(FILE <list> TESTS <tests...>)
# LeakSanitizer reads one suppression file. Tests that need more than the common list
# (scripts/lsan.supp, which scripts/test.sh gives every test) get the common list followed by
# FILE's lines, written into the build folder; FILE holds only what those tests add.
function(vintrell_leak_suppressions)
  cmake_parse_arguments(L "" "FILE" "TESTS" ${ARGN})
  set(common ${CMAKE_SOURCE_DIR}/scripts/lsan.supp)
  get_filename_component(name ${L_FILE} NAME)
  set(combined ${CMAKE_BINARY_DIR}/lsan/${name})
  file(READ ${common} common_lines)
  file(READ ${L_FILE} own_lines)
  file(WRITE ${combined} "${common_lines}${own_lines}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${common} ${L_FILE})
  foreach(test IN LISTS L_TESTS)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES ENVIRONMENT
        "LSAN_OPTIONS=suppressions=${combined}:print_suppressions=0")
    endif()
  endforeach()
endfunction()

# Fuzz targets built with clang++ and libFuzzer: vintrell_fuzz_target().
include(${CMAKE_CURRENT_LIST_DIR}/VintrellFuzz.cmake)

# VINTRELL_CORE_VALUE_SOURCES, the .cpp files of core's value types (errors, text helpers,
# decimals, GUIDs, dates and times, records, cancellation and the queued resume), is set by
# core/CMakeLists.txt from the file list of vintrell_corevalues, so that fuzzers that compile a
# module's few sources on their own take the same files as that library.

# vintrell_fuzzer(<name> LABEL <module> SOURCES <sources...> [HEADERS <headers...>]
#                 [LIBS <imported targets...>] SEEDS <folder> [CORPUS <folder>] [RUNS <inputs>])
# The short form of vintrell_fuzz_target: the LIBS give both their include folders and their
# libraries. HEADERS are accepted for callers that list them; every header of the modules is a
# rebuild dependency already. A source given twice (one of VINTRELL_CORE_VALUE_SOURCES also named
# on its own) is compiled once.
function(vintrell_fuzzer name)
  cmake_parse_arguments(F "" "LABEL;SEEDS;CORPUS;RUNS" "SOURCES;HEADERS;LIBS" ${ARGN})
  list(REMOVE_DUPLICATES F_SOURCES)
  set(optional)
  foreach(option CORPUS RUNS)
    if(F_${option})
      list(APPEND optional ${option} ${F_${option}})
    endif()
  endforeach()
  vintrell_fuzz_target(NAME ${name} LABEL ${F_LABEL} SEEDS ${F_SEEDS} SOURCES ${F_SOURCES}
                       INCLUDE_TARGETS ${F_LIBS} LINK_TARGETS ${F_LIBS} ${optional})
endfunction()
