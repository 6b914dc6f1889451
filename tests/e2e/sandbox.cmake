# tarnwick_add_sandbox_test(NAME SOURCES ... LIBS ...): a GoogleTest binary that ctest runs
# as root inside tools/sandbox, in a fresh scratch folder, so the fixed system paths
# (/usr/local/etc/tarnwick, /usr/local/bin/tarnwickctl, /Library/StartupItems,
# /var/log/tarnwick.log, /tmp) are the scratch folder's and the host is never touched.
function(tarnwick_add_sandbox_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tarnwick_test_main ${ARG_LIBS} project_warnings
    project_options)
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tools/sandbox -- $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8" LABELS sandbox TIMEOUT 300)
endfunction()
