# Helpers shared by the module and test CMake files.

# vintrell_module(NAME DIR <folder> [RECURSE] DEPS <targets...>)
# One static library per top-level folder. Sources are the .cpp files of the folder and of its
# detail/ folder (every subfolder with RECURSE), so adding a file needs no CMake edit.
function(vintrell_module name)
  cmake_parse_arguments(M "RECURSE" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.h)
  else()
    file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.h ${M_DIR}/detail/*.cpp ${M_DIR}/detail/*.h)
  endif()
  foreach(ex IN LISTS M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(cpps)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    # A module with no sources yet is a header-only interface target.
    add_library(${name} INTERFACE ${srcs})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One executable and one CTest test per file of the calling folder that matches `pattern`,
# linked with `framework` besides the module's libraries.
function(vintrell_test_files pattern framework)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "LIBS;SUPPORT" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(src IN LISTS tests)
    get_filename_component(base ${src} NAME_WE)
    set(exe ${T_LABEL}_${base})
    add_executable(${exe} ${src} ${T_SUPPORT})
    target_link_libraries(${exe} PRIVATE ${T_LIBS} ${framework})
    target_compile_definitions(${exe} PRIVATE DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
                                              BIN_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${exe} COMMAND ${exe})
    set_tests_properties(${exe} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  endforeach()
endfunction()

# vintrell_gtests(LABEL <module> LIBS <targets...> [SUPPORT <sources...>] [TIMEOUT <s>])
# Every *_test.cpp in the calling folder becomes one GoogleTest executable and one CTest test,
# labelled with the module's name so that `ctest -L <module>` runs just that module.
function(vintrell_gtests)
  vintrell_test_files("*_test.cpp" "GTest::gtest;GTest::gmock;GTest::gtest_main" ${ARGN})
endfunction()

# vintrell_qtests(...): the same for Qt Test files named *_qtest.cpp.
function(vintrell_qtests)
  vintrell_test_files("*_qtest.cpp" Qt6::Test ${ARGN})
endfunction()

# The core sources that the value types need (errors, text comparison, decimals, dates and
# times), for fuzzers that compile a module's few sources on their own.
set(VINTRELL_CORE_VALUE_SOURCES
  ${CMAKE_SOURCE_DIR}/core/error.cpp
  ${CMAKE_SOURCE_DIR}/core/textutil.cpp
  ${CMAKE_SOURCE_DIR}/core/decimal.cpp
  ${CMAKE_SOURCE_DIR}/core/date.cpp
  ${CMAKE_SOURCE_DIR}/core/datetime.cpp
  ${CMAKE_SOURCE_DIR}/core/datetimeoffset.cpp
  ${CMAKE_SOURCE_DIR}/core/timeofday.cpp
  ${CMAKE_SOURCE_DIR}/core/timespan.cpp
  ${CMAKE_SOURCE_DIR}/core/detail/datetimetext.cpp)

# vintrell_fuzzer(<name> LABEL <module> SOURCES <sources...> [HEADERS <headers...>]
#                 [LIBS <imported targets...>] SEEDS <folder>)
# A short libFuzzer run registered as the CTest test <name>. libFuzzer comes with clang only, while
# the project builds with g++, so the fuzzer (<name>er in the build folder) is compiled by custom
# commands with clang++ from the listed sources, one object each so they build in parallel, and
# linked with the LIBS' files; all of it only when a trial build shows that clang's libFuzzer works
# here. HEADERS are rebuild dependencies. New inputs go to a corpus folder in the build tree; the
# seeds in the source tree are read only.
function(vintrell_fuzzer name)
  cmake_parse_arguments(F "" "LABEL;SEEDS" "SOURCES;HEADERS;LIBS" ${ARGN})
  find_program(VINTRELL_CLANGXX NAMES clang++)
  if(VINTRELL_CLANGXX AND NOT DEFINED VINTRELL_LIBFUZZER_WORKS)
    set(probe ${CMAKE_BINARY_DIR}/libfuzzer-probe.cpp)
    file(WRITE ${probe}
      "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
    execute_process(
      COMMAND ${VINTRELL_CLANGXX} -fsanitize=fuzzer ${probe} -o ${CMAKE_BINARY_DIR}/libfuzzer-probe
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(VINTRELL_LIBFUZZER_WORKS ON CACHE INTERNAL "clang++ can build libFuzzer targets")
    else()
      set(VINTRELL_LIBFUZZER_WORKS OFF CACHE INTERNAL "clang++ can build libFuzzer targets")
    endif()
  endif()
  if(NOT VINTRELL_CLANGXX OR NOT VINTRELL_LIBFUZZER_WORKS)
    return()
  endif()

  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${name}er)
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${name}-objects)
  file(MAKE_DIRECTORY ${objdir})
  set(includes)
  set(libraries)
  foreach(lib IN LISTS F_LIBS)
    list(APPEND includes "$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>")
    list(APPEND libraries "$<TARGET_LINKER_FILE:${lib}>")
  endforeach()
  # Once each, and never the compiler's own system folder (it would hide the C++ library's
  # wrappers of the C headers).
  set(includes "$<FILTER:$<REMOVE_DUPLICATES:${includes}>,EXCLUDE,^/usr/include/?$>")
  set(objects)
  foreach(source IN LISTS F_SOURCES)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object ${relative})
    set(object ${objdir}/${object}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${VINTRELL_CLANGXX} -std=c++20 -O1 -g -fPIC
              -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
              -I${CMAKE_SOURCE_DIR} "$<$<BOOL:${includes}>:-isystem$<JOIN:${includes},;-isystem>>"
              -c ${source} -o ${object}
      DEPENDS ${source} ${F_HEADERS}
      COMMENT "Compiling ${relative} for ${name} with clang++"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${VINTRELL_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${libraries} -o ${exe}
    DEPENDS ${objects}
    COMMENT "Linking ${name} with clang++"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${exe})

  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
    COMMAND ${exe} -max_total_time=15 -max_len=4096 -timeout=10 -print_final_stats=1 ${corpus} ${F_SEEDS})
  set_tests_properties(${name} PROPERTIES LABELS ${F_LABEL} TIMEOUT 120)
endfunction()
