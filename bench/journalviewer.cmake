# journalviewer-bench and the log generator.
add_executable(journalviewer-loggen ${CMAKE_CURRENT_LIST_DIR}/journalviewer-loggen.cpp)
target_link_libraries(journalviewer-loggen PRIVATE project_warnings project_options)

add_executable(journalviewer-bench ${CMAKE_CURRENT_LIST_DIR}/journalviewer-bench.cpp)
target_link_libraries(journalviewer-bench PRIVATE journalviewer_core project_warnings
  project_options)

if(TARNWICK_BUILD_TESTS)
  # The benchmark's output has the shape the measuring scripts read (timings are not checked).
  add_test(NAME journalviewer_bench_output
    COMMAND ${CMAKE_COMMAND} -DLOGGEN=$<TARGET_FILE:journalviewer-loggen>
      -DBENCH=$<TARGET_FILE:journalviewer-bench> -DWORKDIR=${CMAKE_CURRENT_BINARY_DIR}
      -P ${CMAKE_CURRENT_LIST_DIR}/journalviewer-bench-check.cmake)
endif()
