# Build helpers shared by the libraries, the tests, the benchmarks and the fuzz targets.

# quarn_add_layer(<name> SOURCES <src>...) builds the platform layer lib<name>.so.1 from the
# folder it is called in, with the folder itself as its public include directory; the
# folder's headers are installed with it.
function(quarn_add_layer name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} SHARED ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        OUTPUT_NAME ${name} PREFIX "lib" VERSION 1.0.0 SOVERSION 1)
    target_include_directories(${name} PUBLIC
        $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/quarn>)
    if(ARG_LIBS)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    endif()
    add_library(quarn::${name} ALIAS ${name})
    # Installed with the interface library, headers included (cmake/Install.cmake).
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
