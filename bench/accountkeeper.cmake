# accountkeeper-bench.
