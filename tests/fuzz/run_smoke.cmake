# Runs one fuzzer over its seeds with a fixed seed and run count:
#   cmake -DFUZZER= -DSCRATCH= -DARTIFACTS= -DCORPUS= -DRUNS= -DMAX_LEN= -P run_smoke.cmake
# Fails when the fuzzer reports a crash, a leak, a sanitizer error or a broken property.
#
# A fixed seed alone does not repeat a run here: compare tracing and input reduction both feed
# on values that change with where the heap and libraries land. Without them, and with address
# randomization off where the system lets us, a run takes the same inputs every time, so a
# failure seen once can be seen again.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}" "${ARTIFACTS}")

set(_fixed_layout)
execute_process(COMMAND setarch x86_64 -R true RESULT_VARIABLE _setarch OUTPUT_QUIET ERROR_QUIET)
if(_setarch EQUAL 0)
  set(_fixed_layout setarch x86_64 -R)
endif()

# Name the symbolizer outright so that a failure's stack shows functions and lines: the sanitizer's
# own search of PATH can stop at a tool it cannot use.
if(NOT DEFINED ENV{ASAN_SYMBOLIZER_PATH})
  find_program(_symbolizer NAMES llvm-symbolizer-16 llvm-symbolizer llvm-symbolizer-14)
  if(_symbolizer)
    set(ENV{ASAN_SYMBOLIZER_PATH} "${_symbolizer}")
  endif()
endif()

# New inputs go to the scratch folder (the first one named), so the checked-in seeds are only read.
execute_process(
  COMMAND ${_fixed_layout} "${FUZZER}" -seed=1 -runs=${RUNS} -max_len=${MAX_LEN} -use_cmp=0
          -reduce_inputs=0 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          "-artifact_prefix=${ARTIFACTS}/" "${SCRATCH}" "${CORPUS}"
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${_rc}); the input that broke it is in ${ARTIFACTS}/")
endif()
