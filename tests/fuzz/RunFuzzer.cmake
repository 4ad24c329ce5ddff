# Runs one fuzzer for SECONDS from a fresh work corpus plus the read-only seeds; new inputs go to
# WORK only, so the checked-in corpus never changes under CI.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
execute_process(
    COMMAND "${FUZZER}" -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
            -max_len=65536 -print_final_stats=1
            "-artifact_prefix=${WORK}/artifacts/" "${WORK}/corpus" "${SEEDS}"
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzzer ${FUZZER} failed (${rc}); see ${WORK}/artifacts")
endif()
