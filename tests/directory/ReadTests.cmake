# Reading accounts through tarvelin-batch --from-directory against the fixture's directory,
# each case compared with what the stock clients (ldapsearch, kinit) see.
foreach(case users group script refusals kerberos)
    add_test(NAME directory_read_${case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/read_tests.sh ${case}
                ${TARVELIN_DIRECTORY_STATE} $<TARGET_FILE:tarvelin-batch>)
    set_tests_properties(directory_read_${case} PROPERTIES FIXTURES_REQUIRED directory
        TIMEOUT 600 LABELS directory)
endforeach()
