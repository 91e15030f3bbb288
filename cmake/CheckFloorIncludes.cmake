# cmake -DFLOOR=<target> -DFOLDER=<folder under src> -DREACH=<folder>|... -DSOURCES=<file>|...
#       -DSTAMP=<file> -P CheckFloorIncludes.cmake, run from the floor's folder.
# Fails, naming each file and include, when a file of the floor includes a header of src/ that
# lies outside the folders the floor may reach (its own and those of the floors it links). An
# include without a folder is one beside the file, in the floor itself.
string(REPLACE "|" ";" reach "${REACH}")
string(REPLACE "|" ";" sources "${SOURCES}")
list(JOIN reach ", " reach_text)

set(faults)
foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        get_filename_component(header_folder ${header} DIRECTORY)
        set(within FALSE)
        foreach(folder IN LISTS reach)
            if(header_folder STREQUAL folder OR header_folder MATCHES "^${folder}/")
                set(within TRUE)
                break()
            endif()
        endforeach()
        if(NOT within)
            set(fault "src/${FOLDER}/${source}: #include \"${header}\":")
            string(APPEND fault " ${FLOOR} may include only ${reach_text}")
            list(APPEND faults "${fault}")
        endif()
    endforeach()
endforeach()

# One unwrapped line per fault, so that an editor or a grep finds it.
if(faults)
    foreach(fault IN LISTS faults)
        message(NOTICE "${fault}")
    endforeach()
    message(FATAL_ERROR "${FLOOR}: an include reaches outside its floor")
endif()
file(TOUCH ${STAMP})
