# Runs journalviewer-bench on a small generated log and checks the shape of each line, and
# that the log is cut back to its size after the append.
set(log ${WORKDIR}/journalviewer-bench-check.log)
execute_process(COMMAND ${LOGGEN} 5000 7 OUTPUT_FILE ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "log generator failed: ${rc}")
endif()
file(SIZE ${log} size_before)
execute_process(COMMAND ${BENCH} --append 1000 ${log} smtp "nowhere-at-all" "error smtp"
  "login failed"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "journalviewer-bench failed: ${rc}")
endif()
file(SIZE ${log} size_after)
if(NOT size_before EQUAL size_after)
  message(FATAL_ERROR "the log was not cut back: ${size_before} then ${size_after}")
endif()
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(figure "[0-9]+\\.[0-9]+")
set(counts "errors [0-9]+ warnings [0-9]+")
set(expected
  "^entries [1-9][0-9]*$"
  "^skipped [1-9][0-9]*$"
  "^load_seconds ${figure}$"
  "^filter_seconds ${figure} shown [1-9][0-9]* ${counts}$"
  "^narrow_seconds ${figure} shown [1-9][0-9]* ${counts}$"
  "^filter_seconds ${figure} shown 0 errors 0 warnings 0$"
  "^narrow_seconds ${figure} shown 0 errors 0 warnings 0$"
  "^filter_seconds ${figure} shown [1-9][0-9]* errors [1-9][0-9]* warnings 0$"
  "^narrow_seconds ${figure} shown [1-9][0-9]* errors [1-9][0-9]* warnings 0$"
  "^filter_seconds ${figure} shown [1-9][0-9]* ${counts}$"
  "^narrow_seconds ${figure} shown [1-9][0-9]* ${counts}$"
  "^append_lines 1000 shown 200 append_seconds ${figure}$"
  "^peak_rss_bytes [1-9][0-9]*$"
  "^peak_private_bytes [1-9][0-9]*$")
list(LENGTH lines got)
list(LENGTH expected want)
if(NOT got EQUAL want)
  message(FATAL_ERROR "expected ${want} lines, got ${got}:\n${out}")
endif()
math(EXPR last "${want} - 1")
foreach(i RANGE 0 ${last})
  list(GET lines ${i} line)
  list(GET expected ${i} pattern)
  if(NOT line MATCHES "${pattern}")
    message(FATAL_ERROR "line ${i} '${line}' does not match ${pattern}")
  endif()
endforeach()
