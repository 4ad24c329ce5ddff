# Reading accounts through tarvelin-batch --from-directory against the fixture's directory,
# each case compared with what the stock clients (ldapsearch, kinit) see.
foreach(case users group script refusals kerberos tls)
    add_test(NAME directory_read_${case}
        COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/read_tests.sh ${case}
                ${TARVELIN_DIRECTORY_STATE} $<TARGET_FILE:tarvelin-batch>)
    # The apply tests add users of their own: a read compared with a later ldapsearch must not
    # meet one of them half done.
    set_tests_properties(directory_read_${case} PROPERTIES FIXTURES_REQUIRED directory
        TIMEOUT 600 LABELS directory RESOURCE_LOCK directory_content COST 500)
endforeach()
