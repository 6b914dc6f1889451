# Tests of the privileged runner, the sheets its results show, the programs' runs against
# the helper's policy, and the root helper.
tarnwick_add_test(runner_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PrivilegedRunnerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ProgramRunsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RootFilesTest.cpp
  LIBS tarnwick_common_runner tarnwick_common_widgets tarnwick_admin_helper_core
    accountkeeper_core daemonkeeper_core)

tarnwick_add_test(admin_helper_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperProtocolTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/AdminHelperTest.cpp
  LIBS tarnwick_admin_helper_core)

# The built helper, started for real (as root; skipped otherwise).
tarnwick_add_test(helper_backend_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperBackendTest.cpp
  LIBS tarnwick_common_runner tarnwick_helper_protocol)
target_compile_definitions(helper_backend_tests PRIVATE
  TARNWICK_TEST_HELPER_PATH="$<TARGET_FILE:tarnwick-admin-helper>")
add_dependencies(helper_backend_tests tarnwick-admin-helper)

# The real helper and tools on the fixed paths, as root in the sandbox.
tarnwick_add_sandbox_test(helper_sandbox_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelperSandboxTest.cpp
  LIBS tarnwick_common_runner)
target_compile_definitions(helper_sandbox_tests PRIVATE
  TARNWICK_TEST_HELPER_PATH="$<TARGET_FILE:tarnwick-admin-helper>")
add_dependencies(helper_sandbox_tests tarnwick-admin-helper)
