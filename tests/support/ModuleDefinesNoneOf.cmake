# cmake -DMODULE=<shared module> -DNM=<nm> -DFORBIDDEN=<regex> -DEXPECTED=<regex>
#     -P ModuleDefinesNoneOf.cmake
# Fails when the module's symbol table names a symbol matching FORBIDDEN: code the module links
# statically, with whatever state it keeps. EXPECTED must match one of its symbols, so that a
# module whose table is gone (stripped) cannot pass unread.
execute_process(COMMAND ${NM} --demangle ${MODULE} OUTPUT_VARIABLE symbols
    COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "[^\n]*(${FORBIDDEN})[^\n]*" faults "${symbols}")
if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "${MODULE} holds code it must leave to the application:\n${text}")
endif()
if(NOT symbols MATCHES "${EXPECTED}")
    message(FATAL_ERROR "${MODULE} has no symbol matching ${EXPECTED}: is it stripped?")
endif()
message(STATUS "${MODULE} holds none of ${FORBIDDEN}")
