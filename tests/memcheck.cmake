# valgrind memcheck over enwconv: the samples and the fuzz seed corpus.  Any
# memory error or leak fails the test.
#   cmake -DVALGRIND=... -DENWCONV=... -DFILTER=... -DSEEDS=... -DWRITE_SEEDS=... -DSAMPLES=... -P memcheck.cmake
file(REMOVE_RECURSE ${SEEDS})
file(MAKE_DIRECTORY ${SEEDS}/doc ${SEEDS}/input)
execute_process(COMMAND ${WRITE_SEEDS} ${SEEDS}/doc ${SEEDS}/input RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "write_seeds failed")
endif()
file(GLOB documents ${SAMPLES}/*.enw ${SEEDS}/doc/*.enw)
list(LENGTH documents count)
if(count LESS 10)
  message(FATAL_ERROR "too few documents: ${documents}")
endif()

# Every document in the trace format, which shows every output call; the
# samples also as text, as HTML and with a paragraph range (positions taken
# and returned to).  A document the filter refuses ends enwconv with 1.
set(runs "")
foreach(doc IN LISTS documents)
  list(APPEND runs "trace|${doc}")
endforeach()
file(GLOB samples ${SAMPLES}/*.enw)
foreach(doc IN LISTS samples)
  list(APPEND runs "text|${doc}" "html|${doc}" "text --paragraphs 2-3|${doc}")
endforeach()

set(i 0)
set(converted 0)
foreach(run IN LISTS runs)
  string(REPLACE "|" ";" parts "${run}")
  list(GET parts 0 format)
  list(GET parts 1 doc)
  separate_arguments(args UNIX_COMMAND "--to ${format} --force")
  set(log ${SEEDS}/memcheck-${i}.log)
  execute_process(
    COMMAND ${VALGRIND} --tool=memcheck --error-exitcode=99 --leak-check=full
            --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible
            --log-file=${log} ${ENWCONV} --filter ${FILTER} ${args} ${doc}
    OUTPUT_FILE ${SEEDS}/out-${i} ERROR_VARIABLE err RESULT_VARIABLE rc)
  file(READ ${log} report)
  if(rc EQUAL 99 OR NOT report MATCHES "ERROR SUMMARY: 0 errors from 0 contexts")
    message(FATAL_ERROR "memcheck found errors with --to ${format} on ${doc}:\n${report}")
  endif()
  if(rc EQUAL 0 OR rc EQUAL 3) # 3: converted, with a warning of damage
    math(EXPR converted "${converted} + 1")
  elseif(NOT rc EQUAL 1)
    message(FATAL_ERROR "enwconv --to ${format} ${doc} ended with ${rc}: ${err}")
  endif()
  math(EXPR i "${i} + 1")
endforeach()
math(EXPR least "${i} * 3 / 4")
if(converted LESS least)
  message(FATAL_ERROR "only ${converted} of ${i} conversions succeeded")
endif()
message(STATUS "memcheck: ${i} runs over ${count} documents, ${converted} converted, no error and no leak")
