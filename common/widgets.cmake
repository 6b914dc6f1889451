# The Delete-key table view, the table model over a controller's rows, the editors' first
# exposure and unsaved-changes guard, the sheets that show a privileged run's result, and the
# window while a run holds it.
add_library(tarnwick_common_widgets STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DeletableTableView.cpp ${CMAKE_CURRENT_LIST_DIR}/DeletableTableView.h
  ${CMAKE_CURRENT_LIST_DIR}/FirstExposure.cpp ${CMAKE_CURRENT_LIST_DIR}/FirstExposure.h
  ${CMAKE_CURRENT_LIST_DIR}/SourceTableModel.cpp ${CMAKE_CURRENT_LIST_DIR}/SourceTableModel.h
  ${CMAKE_CURRENT_LIST_DIR}/UnsavedChangesGuard.cpp ${CMAKE_CURRENT_LIST_DIR}/UnsavedChangesGuard.h
  ${CMAKE_CURRENT_LIST_DIR}/RunFailureSheet.cpp ${CMAKE_CURRENT_LIST_DIR}/RunFailureSheet.h
  ${CMAKE_CURRENT_LIST_DIR}/BusyWindow.cpp ${CMAKE_CURRENT_LIST_DIR}/BusyWindow.h)
target_include_directories(tarnwick_common_widgets PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tarnwick_common_widgets PUBLIC Qt6::Widgets tarnwick_platform
  tarnwick_common_runner PRIVATE project_warnings project_options)
