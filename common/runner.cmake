# The privileged runner, the root helper and the askpass program.
