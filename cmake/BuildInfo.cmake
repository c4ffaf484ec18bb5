# quarn_write_build_info(<header>) writes the values of the build's version record: time of
# the build in UTC (SOURCE_DATE_EPOCH, when set, fixes it for reproducible builds), user,
# host, object directory, the source revision as the commit count (0 outside git) and the
# copyright notice (QUARN_COPYRIGHT_HOLDER and _TERMS).
#
# The record is written again only when what names the build changes: the commit, the
# project's version or SOURCE_DATE_EPOCH. A configure run that changes none of them leaves the
# header alone, so nothing is compiled or linked again; the build time is then that of the
# first configure of the commit. A new commit makes the next build configure again.

function(quarn_c_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

# quarn_git(<out> <arg>...) sets <out> to the output of git <arg>... in the source tree, or to
# the empty string outside git.
function(quarn_git out)
    set(output "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE output OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(failed)
            set(output "")
        endif()
    endif()
    set(${out} "${output}" PARENT_SCOPE)
endfunction()

# Configure runs again when HEAD moves: the files git changes at a commit or a checkout.
function(quarn_watch_head)
    quarn_git(branch symbolic-ref -q HEAD)
    foreach(name IN ITEMS HEAD ${branch})
        quarn_git(path rev-parse --path-format=absolute --git-path ${name})
        if(path AND EXISTS "${path}")
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        endif()
    endforeach()
endfunction()

function(quarn_write_build_info header object_dir)
    quarn_watch_head()
    quarn_git(commit rev-parse HEAD)
    set(identity "// Build of commit '${commit}', version ${PROJECT_VERSION}, "
                    "SOURCE_DATE_EPOCH '$ENV{SOURCE_DATE_EPOCH}'.")
    string(JOIN "" identity ${identity})
    if(EXISTS ${header})
        file(STRINGS ${header} recorded LIMIT_COUNT 2)
        list(GET recorded -1 recorded)
        if(recorded STREQUAL identity)
            return()
        endif()
    endif()

    string(TIMESTAMP date_digits "%Y%m%d" UTC)
    string(TIMESTAMP time_digits "%H%M%S" UTC)
    string(TIMESTAMP date_text "%Y-%m-%d %H:%M:%S UTC" UTC)

    set(user "$ENV{USER}")
    if(user STREQUAL "")
        execute_process(COMMAND id -un OUTPUT_VARIABLE user OUTPUT_STRIP_TRAILING_WHITESPACE
                        ERROR_QUIET)
    endif()
    if(user STREQUAL "")
        set(user "unknown")
    endif()

    cmake_host_system_information(RESULT fqdn QUERY FQDN)
    cmake_host_system_information(RESULT host QUERY HOSTNAME)
    string(REGEX REPLACE "\\..*$" "" host "${host}")

    set(revision 0)
    quarn_git(count rev-list --count HEAD)
    if(count MATCHES "^[0-9]+$")
        set(revision ${count})
    endif()

    set(copyright "Copyright (c) ${QUARN_COPYRIGHT_HOLDER}.")
    set(terms "${QUARN_COPYRIGHT_TERMS}")
    foreach(name user fqdn host object_dir copyright terms)
        quarn_c_string(${name}_c "${${name}}")
    endforeach()
    file(CONFIGURE OUTPUT ${header} CONTENT
"// Made by the build (cmake/BuildInfo.cmake); do not edit.
${identity}
#define QUARN_BUILD_DATE_DIGITS \"${date_digits}\"
#define QUARN_BUILD_TIME_DIGITS \"${time_digits}\"
#define QUARN_BUILD_DATE \"${date_text}\"
#define QUARN_BUILD_USER ${user_c}
#define QUARN_BUILD_FQDN ${fqdn_c}
#define QUARN_BUILD_HOST ${host_c}
#define QUARN_BUILD_PATH ${object_dir_c}
#define QUARN_BUILD_REVISION \"${revision}\"
#define QUARN_BUILD_COPYRIGHT ${copyright_c} \"\\n\" ${terms_c} \"\\n\"
")
endfunction()
