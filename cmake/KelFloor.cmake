# The floors of the application: each source folder is a static library that links only floors
# below it, and whose files include only headers of its own folder and of the floors it links.
# The build holds both: linking a floor not yet defined (so not below) stops the configuration,
# and an include reaching outside the floor's reach stops the build, naming the file and the
# include (cmake/CheckFloorIncludes.cmake).

set(KEL_FLOOR_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckFloorIncludes.cmake)
# Every floor's folder, one a line, written once all are known: a folder below another floor's
# (platform/media/backend below platform/media) is a floor of its own, not part of that one.
set(KEL_FLOOR_LIST ${CMAKE_BINARY_DIR}/kel-floors.txt)

function(kel_write_floor_list)
    get_property(folders GLOBAL PROPERTY KEL_FLOOR_FOLDERS)
    list(JOIN folders "\n" text)
    file(CONFIGURE OUTPUT ${KEL_FLOOR_LIST} CONTENT "${text}\n" @ONLY)
endfunction()
# Every floor is a folder under src/, whose listfile includes this one: at its end all are known.
cmake_language(DEFER CALL kel_write_floor_list)

# kel_floor(<target> SOURCES <files...> [PUBLIC <libraries...>] [PRIVATE <libraries...>])
# Called from the floor's folder under src/, below every floor it links.
function(kel_floor target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;PUBLIC;PRIVATE")
    file(RELATIVE_PATH folder ${KEL_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
    set_property(GLOBAL APPEND PROPERTY KEL_FLOOR_FOLDERS ${folder})

    # What the floor's own files may include: its folder and what every floor it links shows.
    # What it shows those above it: its folder and what its PUBLIC floors show.
    set(reach ${folder})
    set(shown ${folder})
    foreach(scope IN ITEMS PUBLIC PRIVATE)
        foreach(library IN LISTS arg_${scope})
            if(NOT library MATCHES "^kel_")
                continue()
            endif()
            if(NOT TARGET ${library})
                message(FATAL_ERROR "${target} (src/${folder}) links ${library}, which is not a "
                    "floor below it")
            endif()
            get_target_property(below ${library} KEL_FLOOR_SHOWN)
            list(APPEND reach ${below})
            if(scope STREQUAL "PUBLIC")
                list(APPEND shown ${below})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES reach)
    list(REMOVE_DUPLICATES shown)

    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.floor-checked)
    list(JOIN reach "|" reach_text)
    list(JOIN arg_SOURCES "|" sources_text)
    list(TRANSFORM arg_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} -DFLOOR=${target} -DFOLDER=${folder} "-DREACH=${reach_text}"
            "-DSOURCES=${sources_text}" -DFLOOR_LIST=${KEL_FLOOR_LIST} -DSTAMP=${stamp}
            -P ${KEL_FLOOR_CHECK}
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
        DEPENDS ${source_paths} ${KEL_FLOOR_CHECK} ${KEL_FLOOR_LIST}
        COMMENT "Checking that ${target} includes no floor above it"
        VERBATIM)

    # A target of its own, which waits for nothing: the check runs before anything of the floor
    # or below it is compiled.
    add_custom_target(${target}_includes DEPENDS ${stamp})

    add_library(${target} STATIC ${arg_SOURCES})
    add_dependencies(${target} ${target}_includes)
    target_include_directories(${target} PUBLIC ${KEL_SOURCE_ROOT})
    target_link_libraries(${target} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
    set_target_properties(${target} PROPERTIES KEL_FLOOR_SHOWN "${shown}")
endfunction()
