# cmake -DKEL=<kel executable> -DREADELF=<readelf> -P KelLinksNoMediaFramework.cmake
# Fails when the executable itself needs a library of the media framework: those belong to the
# media engine's module, loaded the first time something is played, never at start.
execute_process(COMMAND ${READELF} --dynamic ${KEL} OUTPUT_VARIABLE dynamic
    COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${dynamic}")
set(faults)
foreach(library IN LISTS needed)
    if(library MATCHES "Multimedia|gstreamer|gobject|swscale|avutil|avcodec|avformat")
        list(APPEND faults ${library})
    endif()
endforeach()
if(faults)
    message(FATAL_ERROR "kel needs the media framework at start: ${faults}")
endif()
list(LENGTH needed count)
message(STATUS "kel needs ${count} libraries, none of the media framework")
