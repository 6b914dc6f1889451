# Tests of the Delete-key table view, the first exposure, the unsaved-changes guard and the
# window while a run holds it.
tarnwick_add_test(common_widgets_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeletableTableViewTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FirstExposureTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UnsavedChangesGuardTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BusyWindowTest.cpp
  LIBS tarnwick_common_widgets)
