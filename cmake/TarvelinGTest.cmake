# How a GoogleTest program becomes ctest tests.
#
# The normal build lists every case as a test of its own (gtest_discover_tests): that is what a
# developer selects with -R and reruns with --rerun-failed. Under the sanitizers a process start
# costs 0.3 to 0.6 s (the shadow memory, the instrumented start-up of every library), which over
# hundreds of one-case processes made most of the sanitizer run's time. There the program runs
# as a few shards (GoogleTest's own GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX: every case in exactly
# one shard), so ctest -j keeps the cores busy with far fewer starts. A failing case fails its
# shard, and the shard's output names it ("[  FAILED  ] Suite.Case", or the "[ RUN      ]" line
# a crash interrupted).
include(GoogleTest)

set(TARVELIN_SANITIZE_TEST_SHARDS 8 CACHE STRING
    "Shards each GoogleTest program runs as in the sanitizer build")

function(tarvelin_gtest_register target)
    if(NOT TARVELIN_SANITIZE)
        gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)
        return()
    endif()
    set(shards ${TARVELIN_SANITIZE_TEST_SHARDS})
    math(EXPR last "${shards} - 1")
    foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(name "${target}[${number}/${shards}]")
        add_test(NAME ${name} COMMAND ${target} --gtest_color=no)
        set_tests_properties(${name} PROPERTIES
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()
