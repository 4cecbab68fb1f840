# Fuzz targets. libFuzzer comes with clang only, while the project builds with g++, so a fuzz
# target is compiled by custom commands with clang++ (one object per source, so they build in
# parallel) and run as a CTest test of its module: a fixed seed and a fixed number of runs over
# its seeds and its checked-in corpus, so an unchanged tree passes or fails the same way every
# time. Random exploration runs by hand, never in the tests (cmake/VintrellFuzzRun.cmake): the
# targets fuzz_explore (VINTRELL_FUZZ_SECONDS per fuzzer, 300 by default) and fuzz_merge (adds
# what exploring found to the checked-in corpora).
#
# With VINTRELL_FUZZ on (the default whenever tests are built) a machine without a working
# clang++ and libFuzzer fails at configure time, loudly, instead of silently dropping the fuzz
# runs; scripts/packages.txt lists the packages (clang, libclang-rt-14-dev).
option(VINTRELL_FUZZ "Build and run the fuzz targets (needs clang++ with libFuzzer)" ON)

# Finds clang++ and checks once per build tree, with a trial build, that it links libFuzzer
# targets. Only success is remembered, so installing the packages later needs no cache edit.
function(vintrell_require_libfuzzer)
  if(VINTRELL_LIBFUZZER_WORKS)
    return()
  endif()
  find_program(VINTRELL_CLANGXX NAMES clang++ clang++-14)
  set(why "clang++ was not found")
  if(VINTRELL_CLANGXX)
    set(probe_dir ${CMAKE_BINARY_DIR}/libfuzzer-probe)
    file(MAKE_DIRECTORY ${probe_dir})
    file(WRITE ${probe_dir}/probe.cpp
      "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n")
    execute_process(
      COMMAND ${VINTRELL_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE probe_result OUTPUT_VARIABLE probe_output ERROR_VARIABLE probe_output)
    if(probe_result EQUAL 0)
      set(VINTRELL_LIBFUZZER_WORKS ON CACHE INTERNAL "clang++ can build libFuzzer targets")
      return()
    endif()
    set(why "${VINTRELL_CLANGXX} could not link a libFuzzer target:\n${probe_output}")
  endif()
  message(FATAL_ERROR
    "The fuzz targets need clang++ with libFuzzer, and ${why}\n"
    "Install the Debian packages clang and libclang-rt-14-dev (scripts/setup.sh installs "
    "scripts/packages.txt), or configure with -DVINTRELL_FUZZ=OFF to build without the fuzz runs.")
endfunction()

set(VINTRELL_FUZZ_RUN ${CMAKE_CURRENT_LIST_DIR}/VintrellFuzzRun.cmake)

# vintrell_fuzz_target(NAME <target and test name> LABEL <module> SOURCES <files...>
#                      SEEDS <folder> [CORPUS <folder>] [INCLUDE_TARGETS <targets...>]
#                      [LINK_TARGETS <targets...>] [MAX_LEN <bytes>] [RUNS <inputs>] [SEED <n>]
#                      [COMMENT <what is fuzzed>])
# Builds <NAME>er (a program) from the sources (the first holds LLVMFuzzerTestOneInput) with clang++ under
# AddressSanitizer and UndefinedBehaviorSanitizer, with the include folders of INCLUDE_TARGETS
# and linked with the libraries of LINK_TARGETS (imported targets such as Qt6::Core), and adds a
# test of that name and label that runs RUNS inputs (20000) from SEED (1) over the seeds and the
# corpus (by default the seeds' folder with "-corpus" in place of "-seeds"), both read only.
function(vintrell_fuzz_target)
  cmake_parse_arguments(F "" "NAME;LABEL;SEEDS;CORPUS;MAX_LEN;RUNS;SEED;COMMENT"
                        "SOURCES;INCLUDE_TARGETS;LINK_TARGETS" ${ARGN})
  if(NOT VINTRELL_FUZZ)
    return()
  endif()
  vintrell_require_libfuzzer()
  if(NOT F_MAX_LEN)
    set(F_MAX_LEN 4096)
  endif()
  if(NOT F_RUNS)
    set(F_RUNS 20000)
  endif()
  if(NOT F_SEED)
    set(F_SEED 1)
  endif()
  if(NOT F_CORPUS)
    string(REGEX REPLACE "-seeds$" "-corpus" F_CORPUS ${F_SEEDS})
    if(F_CORPUS STREQUAL F_SEEDS)
      set(F_CORPUS ${F_SEEDS}-corpus)
    endif()
  endif()
  if(NOT F_COMMENT)
    set(F_COMMENT ${F_NAME})
  endif()
  set(exe ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}er)
  set(objdir ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-objects)
  file(MAKE_DIRECTORY ${objdir})
  set(includes)
  set(links)
  foreach(target IN LISTS F_INCLUDE_TARGETS)
    list(APPEND includes "$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  foreach(target IN LISTS F_LINK_TARGETS)
    list(APPEND links "$<TARGET_LINKER_FILE:${target}>")
  endforeach()
  # Once each, and never the compiler's own system folder (it would hide the C++ library's
  # wrappers of the C headers).
  set(includes "$<FILTER:$<REMOVE_DUPLICATES:${includes}>,EXCLUDE,^/usr/include/?$>")
  # Any header of the repository may be included; rebuild when one of the modules' changes.
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/core/*.h ${CMAKE_SOURCE_DIR}/sql/*.h
       ${CMAKE_SOURCE_DIR}/fakedata/*.h ${CMAKE_SOURCE_DIR}/engine/*.h)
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
      DEPENDS ${source} ${headers}
      COMMENT "Compiling ${relative} for the ${F_COMMENT} fuzzer with clang++"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  add_custom_command(OUTPUT ${exe}
    COMMAND ${VINTRELL_CLANGXX} -fsanitize=fuzzer,address,undefined ${objects} ${links} -o ${exe}
    DEPENDS ${objects}
    COMMENT "Linking the ${F_COMMENT} fuzzer with clang++"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${F_NAME} ALL DEPENDS ${exe})

  set(run ${CMAKE_COMMAND} -DFUZZER=${exe} -DSEEDS=${F_SEEDS} -DCORPUS=${F_CORPUS}
          -DWORK=${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}-work -DMAX_LEN=${F_MAX_LEN})
  add_test(NAME ${F_NAME} COMMAND ${run} -DMODE=check -DSEED=${F_SEED} -DRUNS=${F_RUNS} -P ${VINTRELL_FUZZ_RUN})
  # Qt's hashes are seeded per process unless told otherwise: the same inputs then take the same
  # paths.
  set_tests_properties(${F_NAME} PROPERTIES LABELS ${F_LABEL} TIMEOUT 600)
  set_property(TEST ${F_NAME} APPEND PROPERTY ENVIRONMENT QT_HASH_SEED=0)

  # By hand only: one at a time on the terminal, never part of the build of everything.
  add_custom_target(${F_NAME}_explore COMMAND ${run} -DMODE=explore -P ${VINTRELL_FUZZ_RUN}
                    DEPENDS ${F_NAME} USES_TERMINAL VERBATIM)
  add_custom_target(${F_NAME}_merge COMMAND ${run} -DMODE=merge -P ${VINTRELL_FUZZ_RUN}
                    DEPENDS ${F_NAME} USES_TERMINAL VERBATIM)
  foreach(step explore merge)
    if(NOT TARGET fuzz_${step})
      add_custom_target(fuzz_${step})
    endif()
    add_dependencies(fuzz_${step} ${F_NAME}_${step})
  endforeach()
endfunction()
