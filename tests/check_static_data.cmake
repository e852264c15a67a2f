# Fails when an object of the filter defines writable data (.data or .bss
# symbols): the filter keeps every state in the host's records, so that
# documents can be read at once on several threads.  Symbols that the
# sanitizers add to their builds are not the filter's.
#   cmake -DOBJECTS="a.o|b.o" -P check_static_data.cmake
string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
foreach(object IN LISTS objects)
  # objdump reads the object's own symbol table, also in objects that carry
  # link-time optimisation data beside their code.
  execute_process(COMMAND objdump -t ${object}
    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${out}")
  foreach(line IN LISTS lines)
    # address, flags, section, size, name: data objects in a writable section
    if(line MATCHES "^[0-9a-f]+ ......O (\\.t?(data|bss)[^ \t]*)[ \t]+[0-9a-f]+[ \t]+(.+)$")
      set(symbol "${CMAKE_MATCH_3}")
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
