# tarvelin-batch --apply against the fixture's domain controller (apply_test.sh): one test per
# case, each with users of its own. The kill case stops and restarts the server, so it runs
# alone: no other test meets the server while it is down.
set(TARVELIN_APPLY_CASES sets must_change kill_resume wrong_bind missing_dn complexity
    no_right disk_full resume_edited resume_swapped resume_must_change resume_finished concurrent)
foreach(case IN LISTS TARVELIN_APPLY_CASES)
    add_test(NAME directory_apply_${case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/apply_test.sh ${case} ${TARVELIN_DIRECTORY_STATE}
                $<TARGET_FILE:tarvelin-batch>)
    set_tests_properties(directory_apply_${case} PROPERTIES FIXTURES_REQUIRED directory
        LABELS directory TIMEOUT 300 RESOURCE_LOCK directory_content COST 500)
endforeach()
set_tests_properties(directory_apply_kill_resume PROPERTIES RUN_SERIAL TRUE)
