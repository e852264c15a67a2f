# Fails when an object of the filter defines writable data (.data or .bss
# symbols): the filter keeps every state in the host's records, so that
# documents can be read at once on several threads.  Symbols that the
# sanitizers add to their builds are not the filter's.
#   cmake -DOBJECTS="a.o|b.o" -P check_static_data.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
foreach(object IN LISTS objects)
  execute_process(COMMAND nm --defined-only --format=posix ${object}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "nm failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+) [dDbB] ")
      set(symbol "${CMAKE_MATCH_1}")
      if(NOT symbol MATCHES "^(__odr_asan|__asan|__ubsan|__tsan|__sancov)")
        get_filename_component(name ${object} NAME)
        list(APPEND found "${symbol} (${name})")
      endif()
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "the filter has writable static data: ${found}")
endif()
