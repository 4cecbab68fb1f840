# Runs one fuzz target (cmake -P), in one of three modes:
#
#   check    the CTest test: a fixed seed and a fixed number of runs over the read-only seeds and
#            the checked-in corpus, from an emptied work folder, so an unchanged tree gives the
#            same inputs, and the same result, on every run and every machine.
#   explore  long random exploration by hand: a new seed each time, for VINTRELL_FUZZ_SECONDS
#            (300 unless set in the environment), growing a corpus kept in the build tree.
#   merge    adds to the checked-in corpus the inputs of the build tree's corpus that reach code
#            it does not reach yet (review and commit them like any other change).
#
# Variables: MODE, FUZZER (the program), SEEDS and CORPUS (the checked-in folders), WORK (a folder
# of the build tree for this target), MAX_LEN, and for check SEED and RUNS.
cmake_minimum_required(VERSION 3.20)

foreach(required MODE FUZZER SEEDS CORPUS WORK MAX_LEN)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "VintrellFuzzRun.cmake needs -D${required}=...")
  endif()
endforeach()
get_filename_component(name ${FUZZER} NAME)
set(read_only ${SEEDS})
if(IS_DIRECTORY ${CORPUS})
  list(APPEND read_only ${CORPUS})
endif()

if(MODE STREQUAL "check")
  # New inputs go to an emptied folder first in the list: what earlier runs found never changes
  # what this one does.
  file(REMOVE_RECURSE ${WORK}/check)
  file(MAKE_DIRECTORY ${WORK}/check/new ${WORK}/check/findings)
  # The same seed alone does not give the same inputs: libFuzzer also learns from the values of
  # comparisons, which hold addresses, and by default reads its corpus folder again every second.
  # Without address randomisation (where the system allows it) and without those reloads, every
  # run makes the same inputs in the same order.
  set(fixed_addresses)
  find_program(setarch setarch)
  if(setarch)
    execute_process(COMMAND ${setarch} -R true RESULT_VARIABLE setarch_result OUTPUT_QUIET ERROR_QUIET)
    if(setarch_result EQUAL 0)
      set(fixed_addresses ${setarch} -R)
    endif()
  endif()
  if(NOT fixed_addresses)
    message(STATUS "setarch -R is not available: addresses vary, so the inputs may differ between runs.")
  endif()
  # A generous time per input: a loaded machine must not turn a slow input into a finding.
  execute_process(
    COMMAND ${fixed_addresses} ${FUZZER} -seed=${SEED} -runs=${RUNS} -reload=0 -max_len=${MAX_LEN} -timeout=60
            -print_final_stats=1 -artifact_prefix=${WORK}/check/findings/ ${WORK}/check/new ${read_only}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR
      "${name} failed (${result}) with -seed=${SEED} -runs=${RUNS}. The failing input is in "
      "${WORK}/check/findings; run the fuzzer with that file to replay it. Once mended, add the "
      "file to ${CORPUS} so every later run tries it first.")
  endif()
elseif(MODE STREQUAL "explore")
  set(seconds 300)
  if(DEFINED ENV{VINTRELL_FUZZ_SECONDS})
    set(seconds $ENV{VINTRELL_FUZZ_SECONDS})
  endif()
  file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/findings)
  message(STATUS "Exploring with ${name} for ${seconds} s; new inputs go to ${WORK}/corpus.")
  execute_process(
    COMMAND ${FUZZER} -max_total_time=${seconds} -max_len=${MAX_LEN} -timeout=20 -print_final_stats=1
            -artifact_prefix=${WORK}/findings/ ${WORK}/corpus ${read_only}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} found a failing input (${result}); it is in ${WORK}/findings.")
  endif()
elseif(MODE STREQUAL "merge")
  if(NOT IS_DIRECTORY ${WORK}/corpus)
    message(STATUS "${name}: nothing explored yet (${WORK}/corpus is missing).")
    return()
  endif()
  file(MAKE_DIRECTORY ${CORPUS})
  execute_process(
    COMMAND ${FUZZER} -merge=1 -max_len=${MAX_LEN} -timeout=20 ${CORPUS} ${WORK}/corpus
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${name} failed while merging (${result}).")
  endif()
else()
  message(FATAL_ERROR "Unknown MODE ${MODE}: check, explore or merge.")
endif()
