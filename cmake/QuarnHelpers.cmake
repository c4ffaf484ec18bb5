# Build helpers shared by the libraries, the tests, the benchmarks and the fuzz targets.

# Every header of the tree's libraries is included as <quarn/NAME.h>, in the tree as where it
# is installed: this folder holds a link to each, and cmake/Install.cmake installs those of its
# public list.
set(QUARN_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${QUARN_INCLUDE_DIR}/quarn)

# The headers a user includes: the library's own and the layer headers it needs or that a
# caller uses beside it. Every other header of the tree stays inside it.
set(QUARN_INSTALLED_HEADERS
    interface_util.h interface_util_version.h common.h patricia.h log_trace.h)

# quarn_add_headers(<header>...) links the calling folder's headers into
# ${QUARN_INCLUDE_DIR}/quarn/ and records them in the global property QUARN_HEADERS. One rule
# names them: the header of the folder libquarn-<name> is <quarn/<name>.h>, each '-' of the
# name written '_' (libquarn-log-trace: <quarn/log_trace.h>); a header named otherwise stops
# the configure step.
function(quarn_add_headers)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    string(REGEX REPLACE "^libquarn-" "" stem ${folder})
    string(REPLACE "-" "_" stem ${stem})
    foreach(header IN LISTS ARGN)
        if(NOT header STREQUAL "${stem}.h")
            message(FATAL_ERROR "${folder}: its header is ${stem}.h, not ${header}")
        endif()
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${header})
        file(CREATE_LINK ${source} ${QUARN_INCLUDE_DIR}/quarn/${header} SYMBOLIC)
        set_property(GLOBAL APPEND PROPERTY QUARN_HEADERS ${source})
    endforeach()
endfunction()

# quarn_private_helper(<target>) marks the static archive <target> as a private helper (the
# folder src/lib/private/): built into the layers and the library, linked by nothing above
# them, which quarn_above_the_library() keeps.
function(quarn_private_helper target)
    set_property(GLOBAL APPEND PROPERTY QUARN_PRIVATE_HELPERS ${target})
endfunction()

# quarn_above_the_library(<target>...) stops the configure step when one of the targets, a
# program or archive above the library, links a private helper: what it needs goes through
# the library's own calls.
function(quarn_above_the_library)
    get_property(helpers GLOBAL PROPERTY QUARN_PRIVATE_HELPERS)
    foreach(target IN LISTS ARGN)
        get_target_property(linked ${target} LINK_LIBRARIES)
        foreach(helper IN LISTS helpers)
            if(helper IN_LIST linked)
                message(FATAL_ERROR "${target} links the private helper ${helper}")
            endif()
        endforeach()
    endforeach()
endfunction()

# quarn_export_marked(<target> <header>...) lets the shared library <target> export exactly
# the functions and variables that the headers mark with QUARN_EXTERN: the names go to
# <target>.exports (one a line, for the export test) and into the linker's version script,
# which makes every other symbol local, C++ template instantiations included.
function(quarn_export_marked target)
    set(names "")
    foreach(header IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
        file(READ ${header} text)
        # Each marked declaration runs from its mark to its ';' (read here as '@').
        string(REPLACE ";" "@" text "${text}")
        string(REGEX MATCHALL "QUARN_EXTERN[^@]*@" declarations "${text}")
        foreach(declaration IN LISTS declarations)
            string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)[ \t\n]*[([@]" ignored "${declaration}")
            list(APPEND names ${CMAKE_MATCH_1})
        endforeach()
    endforeach()
    if(NOT names)
        message(FATAL_ERROR "${target}: no declaration marked QUARN_EXTERN in ${ARGN}")
    endif()
    set(exports ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports)
    set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    list(JOIN names "\n" export_lines)
    list(JOIN names ";\n        " script_lines)
    file(CONFIGURE OUTPUT ${exports} CONTENT "${export_lines}\n")
    file(CONFIGURE OUTPUT ${version_script}
         CONTENT "{\n    global:\n        ${script_lines};\n    local:\n        *;\n};\n")
    target_link_options(${target} PRIVATE LINKER:--version-script=${version_script})
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${version_script}
                                               QUARN_EXPORTS ${exports})
    set_property(GLOBAL APPEND PROPERTY QUARN_SHARED_LIBRARIES ${target})
endfunction()

# quarn_add_layer(<name> SOURCES <src>... HEADERS <header>... [LIBS <lib>...]) builds the
# platform layer lib<name>.so.1 from the folder it is called in. Its headers are included as
# <quarn/NAME.h>; it exports what they mark with QUARN_EXTERN and nothing else.
function(quarn_add_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;HEADERS;LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        OUTPUT_NAME ${name} PREFIX "lib" VERSION 1.0.0 SOVERSION 1)
    quarn_add_headers(${ARG_HEADERS})
    list(TRANSFORM ARG_HEADERS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
    quarn_export_marked(${name} ${ARG_HEADERS})
    target_link_libraries(${name} PUBLIC quarn-common)
    if(ARG_LIBS)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endif()
    add_library(quarn::${name} ALIAS ${name})
    # Installed with the interface library (cmake/Install.cmake).
    set_property(GLOBAL APPEND PROPERTY QUARN_LAYERS ${name})
endfunction()

# quarn_add_gtest(<name> SOURCES <src>... [LIBS <lib>...] [ENV <VAR=value>...] [LABELS <l>...])
# builds one GoogleTest program and registers each of its cases with CTest.
function(quarn_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST TEST_LIST ${name}_cases)
    # The discovery flattens list values given as PROPERTIES, so the labels and the environment
    # are set by a script of their own that CTest reads after the list of discovered cases.
    set(properties "LABELS [==[unit;${ARG_LABELS}]==]")
    if(ARG_ENV)
        string(APPEND properties " ENVIRONMENT [==[${ARG_ENV}]==]")
    endif()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
    file(WRITE ${script}
        "if(${name}_cases)\n"
        "    set_tests_properties(\${${name}_cases} PROPERTIES ${properties})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# quarn_gzip(<target> <source> <output>) makes <output>, <source> compressed as Debian wants
# its documentation (gzip -9, no name or time stamp in the header, so the same bytes at every
# build), with the target <target> of the default build.
function(quarn_gzip target source output)
    string(REGEX REPLACE "\\.gz$" "" copy ${output})
    add_custom_command(OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${source} VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
