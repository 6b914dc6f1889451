# accountkeeper-bench: Accountkeeper's reload and save text building on two given files
# (accountkeeper-bench.sh generates them and measures awk beside it).
add_executable(accountkeeper-bench ${CMAKE_CURRENT_LIST_DIR}/accountkeeper-bench.cpp)
target_link_libraries(accountkeeper-bench PRIVATE accountkeeper_core project_warnings
  project_options)
