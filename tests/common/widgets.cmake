# Tests of the Delete-key table view, the first exposure and the unsaved-changes guard.
tarnwick_add_test(common_widgets_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeletableTableViewTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FirstExposureTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UnsavedChangesGuardTest.cpp
  LIBS tarnwick_common_widgets)
