# The windows while a privileged run holds them (gui_busy_e2e.py): included by CMakeLists.txt.
# Daemonkeeper's binary in the sandbox on a virtual display: a Start that takes as long as the
# test holds the control tool, and a first activation waiting for its password prompt.
if(TARGET tarnwick-admin-helper AND TARGET Daemonkeeper)
  foreach(run IN ITEMS start authorization)
    add_test(NAME e2e_busy_Daemonkeeper_${run}
      COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui_e2e_test.sh Daemonkeeper ${CMAKE_BINARY_DIR} busy-${run})
    set_tests_properties(e2e_busy_Daemonkeeper_${run} PROPERTIES LABELS "sandbox;gui" TIMEOUT 240)
  endforeach()
endif()
