# cmake -DKEL=<kel executable> -DREADELF=<readelf> -DLIBRARIES=<regex> -DWHAT=<their name>
#     -P KelNeedsNoneOf.cmake
# Fails when the executable itself needs a library whose name matches LIBRARIES: what kel needs is
# loaded at every start, before main.
execute_process(COMMAND ${READELF} --dynamic ${KEL} OUTPUT_VARIABLE dynamic
    COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
set(faults)
foreach(library IN LISTS needed)
    if(library MATCHES "${LIBRARIES}")
        list(APPEND faults ${library})
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "kel needs ${WHAT} at start: ${faults}")
endif()
list(LENGTH needed count)
message(STATUS "kel needs ${count} libraries, none of ${WHAT}")
