# Tests of the privileged runner and the root helper.
