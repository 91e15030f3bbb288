# Debian's build flags as dpkg-buildflags gives them with every hardening feature asked for:
# fortified libc functions, the stack protector, read-only relocations bound at start (relro,
# bindnow); Debian's compiler makes position-independent executables already. They come before
# the build type's own flags, so a Release build keeps its optimisation level.
find_program(KEL_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED) # from dpkg-dev
foreach(variable CPPFLAGS CXXFLAGS LDFLAGS)
    # Run from the source folder: its path is mapped to "." in the debug information.
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
            ${KEL_DPKG_BUILDFLAGS} --get ${variable}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE KEL_DEB_${variable} OUTPUT_STRIP_TRAILING_WHITESPACE
        COMMAND_ERROR_IS_FATAL ANY)
endforeach()
string(APPEND CMAKE_CXX_FLAGS " ${KEL_DEB_CPPFLAGS} ${KEL_DEB_CXXFLAGS}")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${KEL_DEB_LDFLAGS}")
endforeach()
