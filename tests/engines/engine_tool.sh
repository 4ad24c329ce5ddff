# Sourced by the engine tests' shell scripts. A missing engine or tool skips the test with its
# reason (exit 77, ctest's SKIP_RETURN_CODE of these tests) on a developer's machine and fails
# it in CI, where everything the tests need is installed by scripts/setup.sh.
missing_tool() {
    if [[ -n "${CI:-}" ]]; then
        echo "FAIL: $1 (required in CI; scripts/setup.sh installs it)" >&2
        exit 1
    fi
    echo "SKIP: $1 (scripts/setup.sh installs it)" >&2
    exit 77
}
