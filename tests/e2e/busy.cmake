# The windows while a privileged run holds them (gui_busy_e2e.py): included by CMakeLists.txt.
