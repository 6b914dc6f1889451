# Runs journalviewer-bench on a small generated log and checks the shape of each line.
set(log ${WORKDIR}/journalviewer-bench-check.log)
execute_process(COMMAND ${LOGGEN} 5000 7 OUTPUT_FILE ${log} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "log generator failed: ${rc}")
endif()
execute_process(COMMAND ${BENCH} ${log} smtp "nowhere-at-all" "error smtp" "login failed"
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "journalviewer-bench failed: ${rc}")
endif()
string(REGEX REPLACE "\n$" "" out "${out}")
string(REPLACE "\n" ";" lines "${out}")
set(expected
  "^entries [1-9][0-9]*$"
  "^load_seconds [0-9]+\\.[0-9]+$"
  "^filter_seconds [0-9]+\\.[0-9]+ shown [1-9][0-9]*$"
  "^filter_seconds [0-9]+\\.[0-9]+ shown 0$"
  "^filter_seconds [0-9]+\\.[0-9]+ shown [1-9][0-9]*$"
  "^filter_seconds [0-9]+\\.[0-9]+ shown [1-9][0-9]*$"
  "^peak_rss_bytes [1-9][0-9]*$")
list(LENGTH lines got)
list(LENGTH expected want)
if(NOT got EQUAL want)
  message(FATAL_ERROR "expected ${want} lines, got ${got}:\n${out}")
endif()
foreach(i RANGE 0 6)
  list(GET lines ${i} line)
  list(GET expected ${i} pattern)
  if(NOT line MATCHES "${pattern}")
    message(FATAL_ERROR "line ${i} '${line}' does not match ${pattern}")
  endif()
endforeach()
