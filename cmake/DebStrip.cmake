# Run by CPack on the staged files before it makes the Debian packages
# (CPACK_PRE_BUILD_SCRIPTS). CPack strips the binaries with plain strip, which keeps the
# sections .comment (the compiler's version) and .note; Debian's packages leave both out, as
# dh_strip does. CPACK_QUARN_STRIP names the strip program of the build.

file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(file IN LISTS staged)
    if(IS_SYMLINK ${file})
        continue()
    endif()
    file(READ ${file} magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
        execute_process(COMMAND ${CPACK_QUARN_STRIP} --remove-section=.comment
                                --remove-section=.note ${file}
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
