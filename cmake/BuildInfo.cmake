# quarn_write_build_info(<header>) writes the values of the build's version record: time of
# the build in UTC (SOURCE_DATE_EPOCH, when set, fixes it for reproducible builds), user,
# host, object directory and the source revision as the commit count (0 outside git).

function(quarn_c_string out value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

function(quarn_write_build_info header object_dir)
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
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
                        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                        OUTPUT_VARIABLE count OUTPUT_STRIP_TRAILING_WHITESPACE
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed AND count MATCHES "^[0-9]+$")
            set(revision ${count})
        endif()
    endif()

    foreach(name user fqdn host object_dir)
        quarn_c_string(${name}_c "${${name}}")
    endforeach()
    file(CONFIGURE OUTPUT ${header} CONTENT
"// Made by the build (cmake/BuildInfo.cmake); do not edit.
#define QUARN_BUILD_DATE_DIGITS \"${date_digits}\"
#define QUARN_BUILD_TIME_DIGITS \"${time_digits}\"
#define QUARN_BUILD_DATE \"${date_text}\"
#define QUARN_BUILD_USER ${user_c}
#define QUARN_BUILD_FQDN ${fqdn_c}
#define QUARN_BUILD_HOST ${host_c}
#define QUARN_BUILD_PATH ${object_dir_c}
#define QUARN_BUILD_REVISION \"${revision}\"
")
endfunction()
