# The Delete-key table view and the unsaved-changes guard.
