# cmake -DFLOOR=<target> -DFOLDER=<folder under src> -DREACH=<folder>|... -DSOURCES=<file>|...
#       -DFLOOR_LIST=<file> -DSTAMP=<file> -P CheckFloorIncludes.cmake, run from the floor's folder.
# Fails, naming each file and include, when a file of the floor includes a header of src/ that
# lies outside the folders the floor may reach (its own and those of the floors it links). A
# header belongs to the floor of the deepest floor folder holding it (a floor's folder may hold
# plain subfolders, screens/story, and other floors, platform/media/backend). An include without
# a folder is one beside the file, in the floor itself.
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" reach "${REACH}")
string(REPLACE "|" ";" sources "${SOURCES}")
list(JOIN reach ", " reach_text)
file(STRINGS ${FLOOR_LIST} floors)

# The folder of the floor that holds headers of `folder`, or "" when no floor does.
function(floor_holding folder result)
    set(deepest "")
    foreach(floor IN LISTS floors)
        string(LENGTH "${floor}" length)
        string(LENGTH "${deepest}" deepest_length)
        if((folder STREQUAL floor OR folder MATCHES "^${floor}/") AND length GREATER deepest_length)
            set(deepest ${floor})
        endif()
    endforeach()
    set(${result} "${deepest}" PARENT_SCOPE)
endfunction()

set(faults)
foreach(source IN LISTS sources)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*/[^\"]*\"")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
        get_filename_component(header_folder ${header} DIRECTORY)
        floor_holding(${header_folder} holder)
        if(NOT holder IN_LIST reach)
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
