# Runs one fuzzer deterministically over its seeds: cmake -DFUZZER= -DSCRATCH= -DCORPUS= -DRUNS=
# -DMAX_LEN= -DARTIFACTS= -P run_smoke.cmake. Fails when the fuzzer reports a crash, leak or sanitizer error.
file(REMOVE_RECURSE "${SCRATCH}")
file(MAKE_DIRECTORY "${SCRATCH}" "${ARTIFACTS}")
execute_process(
  COMMAND "${FUZZER}" -seed=1 -runs=${RUNS} -max_len=${MAX_LEN} -timeout=10 -rss_limit_mb=2048
          -print_final_stats=1 "-artifact_prefix=${ARTIFACTS}/" "${SCRATCH}" "${CORPUS}"
  RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed (${_rc}); the input that broke it is in ${ARTIFACTS}/")
endif()
