# The privileged runner, the root helper and the askpass program.

# The helper protocol, plain C++: shared by the runner and the root helper.
add_library(tarnwick_helper_protocol STATIC HelperProtocol.cpp HelperProtocol.h AdminPaths.h)
target_include_directories(tarnwick_helper_protocol PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarnwick_helper_protocol PRIVATE project_warnings project_options)

# The root helper's logic (allowed runs, tool execution), plain C++ + POSIX.
add_library(tarnwick_admin_helper_core STATIC
  admin-helper/RequestPolicy.cpp admin-helper/RequestPolicy.h
  admin-helper/ToolExecutor.cpp admin-helper/ToolExecutor.h
  admin-helper/FileReplacement.cpp admin-helper/FileReplacement.h)
target_include_directories(tarnwick_admin_helper_core PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/admin-helper)
target_link_libraries(tarnwick_admin_helper_core PUBLIC tarnwick_helper_protocol
  PRIVATE project_warnings project_options)

add_executable(tarnwick-admin-helper admin-helper/main.cpp)
target_link_libraries(tarnwick-admin-helper PRIVATE tarnwick_admin_helper_core project_warnings
  project_options)
set_target_properties(tarnwick-admin-helper PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${TARNWICK_LIBEXEC_OUTPUT_DIRECTORY})

add_executable(tarnwick-askpass askpass/main.cpp)
target_include_directories(tarnwick-askpass PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarnwick-askpass PRIVATE Qt6::Widgets project_warnings project_options)
set_target_properties(tarnwick-askpass PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${TARNWICK_LIBEXEC_OUTPUT_DIRECTORY})

# The runner, its results and the root files it reads and replaces: Qt Core only. Its results
# are shown from the widget side (RunFailureSheet, widgets.cmake).
add_library(tarnwick_common_runner STATIC
  PrivilegedRunner.cpp PrivilegedRunner.h
  RunResult.cpp RunResult.h
  RootFiles.cpp RootFiles.h
  HelperBackend.cpp HelperBackend.h)
target_include_directories(tarnwick_common_runner PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tarnwick_common_runner
  PUBLIC Qt6::Core tarnwick_common_text tarnwick_texts
  PRIVATE tarnwick_helper_protocol project_warnings project_options)
# Programs that run tools as root need their helper (and askpass) built beside them.
add_dependencies(tarnwick_common_runner tarnwick-admin-helper tarnwick-askpass)

# Installed by packaging/ (root-owned, with the polkit action naming the helper).
set_target_properties(tarnwick_helper_protocol tarnwick_admin_helper_core tarnwick-admin-helper
  tarnwick_common_runner PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
