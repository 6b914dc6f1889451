"""The windows while a privileged run holds them: scenarios added beside gui_window_e2e's."""
SCENARIOS = {}
