# accountkeeper-bench: Accountkeeper's reload and save text building on two given files
# (accountkeeper-bench.sh generates them and measures awk beside it).
add_executable(accountkeeper-bench ${CMAKE_CURRENT_LIST_DIR}/accountkeeper-bench.cpp)
target_link_libraries(accountkeeper-bench PRIVATE accountkeeper_core project_warnings
  project_options)

# accountkeeper-window-bench: the window's first load, an add and a save on two given files,
# with the runner double serving them.
if(TARGET accountkeeper_widgets)
  add_executable(accountkeeper-window-bench ${CMAKE_CURRENT_LIST_DIR}/accountkeeper-window-bench.cpp)
  target_include_directories(accountkeeper-window-bench PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(accountkeeper-window-bench PRIVATE accountkeeper_widgets project_warnings
    project_options)
  # It compiles no layout: the window's widgets come through the library's generated classes.
  set_property(TARGET accountkeeper-window-bench PROPERTY AUTOUIC OFF)
endif()
