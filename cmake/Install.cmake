# Installation and Debian packages.
#
# `cmake --install` puts the interface library and the platform layers it needs (with their
# soname links), the public headers under include/quarn/, a pkg-config file and a CMake
# package with the imported target quarn::interface-util; the tool adds itself from its own
# folder. CPack turns each install component into a Debian package:
#   runtime  libquarn-interface-util1     the shared libraries
#   dev      libquarn-interface-util-dev  headers, link names, pkg-config and CMake files
#   tool     quarn-ifutil                 the command-line tool and its man page
#   python   python3-quarn-interface-util the Python module over the runtime library

include(CMakePackageConfigHelpers)

set(QUARN_INSTALL_HEADERDIR ${CMAKE_INSTALL_INCLUDEDIR}/quarn)
set(QUARN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/quarn-interface-util)
set(QUARN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

get_property(layers GLOBAL PROPERTY QUARN_LAYERS)
set(installed_libraries quarn-interface-util ${layers})
set_target_properties(quarn-interface-util PROPERTIES EXPORT_NAME interface-util)

install(TARGETS ${installed_libraries} quarn-common EXPORT quarn-interface-util-targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev)

# The headers a user includes, as <quarn/NAME.h> (QUARN_INSTALLED_HEADERS).
get_property(tree_headers GLOBAL PROPERTY QUARN_HEADERS)
foreach(name IN LISTS QUARN_INSTALLED_HEADERS)
    set(found ${tree_headers})
    list(FILTER found INCLUDE REGEX "/${name}$")
    if(NOT found)
        message(FATAL_ERROR "no library of the tree declares the installed header ${name}")
    endif()
    install(FILES ${found} DESTINATION ${QUARN_INSTALL_HEADERDIR} COMPONENT dev)
endforeach()
# The name <quarn/common.h> had up to 1.1, for the programs that include it by that name.
install(FILES ${PROJECT_SOURCE_DIR}/src/lib/libquarn-common/compat/quarn_common.h
        DESTINATION ${QUARN_INSTALL_HEADERDIR} COMPONENT dev)

# pkg-config, in two forms chosen when the tree is installed. Under /usr, where the packages
# put it, the file names its prefix, so that pkg-config prints plain -l flags (it leaves out
# the system's own directories); under any other prefix its paths are relative to the file
# itself, so that the tree answers for wherever it lies.
set(QUARN_SYSTEM_PREFIX /usr)
set(pkgconfig_forms ${PROJECT_BINARY_DIR}/pkgconfig)
list(TRANSFORM QUARN_PUBLIC_LAYERS PREPEND "-l" OUTPUT_VARIABLE public_layer_flags)
list(JOIN public_layer_flags " " pkgconfig_public_libs)
set(pkgconfig_prefix ${QUARN_SYSTEM_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn-interface-util.pc.in
               ${pkgconfig_forms}/system/quarn-interface-util.pc @ONLY)
file(RELATIVE_PATH pkgconfig_to_prefix /prefix/${QUARN_INSTALL_PKGCONFIGDIR} /prefix)
string(REGEX REPLACE "/$" "" pkgconfig_to_prefix "${pkgconfig_to_prefix}")
set(pkgconfig_prefix "\${pcfiledir}/${pkgconfig_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/quarn-interface-util.pc.in
               ${pkgconfig_forms}/relocatable/quarn-interface-util.pc @ONLY)
string(CONFIGURE [[
    if(CMAKE_INSTALL_PREFIX MATCHES "^@QUARN_SYSTEM_PREFIX@/?$")
        set(form system)
    else()
        set(form relocatable)
    endif()
    file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/@QUARN_INSTALL_PKGCONFIGDIR@" TYPE FILE
         FILES "@pkgconfig_forms@/${form}/quarn-interface-util.pc")
]] install_pkgconfig @ONLY)
install(CODE "${install_pkgconfig}" COMPONENT dev)

install(EXPORT quarn-interface-util-targets NAMESPACE quarn::
        DESTINATION ${QUARN_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quarn-interface-utilConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/quarn-interface-utilConfig.cmake
                              INSTALL_DESTINATION ${QUARN_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quarn-interface-utilConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quarn-interface-utilConfig.cmake
              ${PROJECT_BINARY_DIR}/quarn-interface-utilConfigVersion.cmake
        DESTINATION ${QUARN_INSTALL_CMAKEDIR} COMPONENT dev)

# Debian packages, one per component, for the /usr prefix (the package preset), where the
# libraries go to the multiarch directory (GNUInstallDirs). The version is native (no Debian
# revision): the packaging is part of the source tree, so a new package is a new release of
# the project, and each package carries the project's changelog as changelog.gz.
set(QUARN_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
file(STRINGS ${QUARN_PACKAGING_DIR}/changelog latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog: the latest entry, '${latest_entry}', is not "
                        "for ${PROJECT_NAME} ${PROJECT_VERSION}")
endif()
quarn_gzip(quarn-changelog ${QUARN_PACKAGING_DIR}/changelog ${PROJECT_BINARY_DIR}/changelog.gz)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "Quarn")
set(CPACK_PACKAGE_CONTACT "Quarn UI developers <ui-dev@quarn.invalid>")
configure_file(${QUARN_PACKAGING_DIR}/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
# CPack's own default, which it leaves out of the packages' descriptions: each package's
# description begins with its own synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# CPack installs each component with the packages' prefix into its staging folder (DESTDIR),
# so that the install steps see the prefix the package has.
set(CPACK_PACKAGING_INSTALL_PREFIX ${QUARN_SYSTEM_PREFIX})
set(CPACK_SET_DESTDIR ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND CMAKE_SYSTEM_PROCESSOR MATCHES "x86|i.86|amd64|AMD64")
    # The -m32 build on a 64-bit host makes packages for i386, not for the host.
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_QUARN_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebStrip.cmake)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps finds the project's own libraries in the build tree; the packages' own
# dependencies on one another come from the components.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# quarn_debian_package(<component> NAME <package> SECTION <section>
#                      DESCRIPTION <synopsis> <line>...)
# makes the install component <component> the Debian package <package>, with the copyright
# file and the changelog in /usr/share/doc/<package>/. The description is a synopsis and the
# lines of the extended description, each line at most 79 characters and without ';' (CMake's
# list separator).
function(quarn_debian_package component)
    cmake_parse_arguments(ARG "" "NAME;SECTION" "DESCRIPTION" ${ARGN})
    list(LENGTH ARG_DESCRIPTION count)
    if(count LESS 2)
        message(FATAL_ERROR "${ARG_NAME}: a description is a synopsis and at least one line")
    endif()
    foreach(line IN LISTS ARG_DESCRIPTION)
        string(LENGTH "${line}" length)
        if(length GREATER 79)
            message(FATAL_ERROR "${ARG_NAME}: description line longer than 79: ${line}")
        endif()
    endforeach()
    list(JOIN ARG_DESCRIPTION "\n" description)
    string(TOUPPER ${component} key)
    set(CPACK_DEBIAN_${key}_PACKAGE_NAME ${ARG_NAME} PARENT_SCOPE)
    set(CPACK_DEBIAN_${key}_PACKAGE_SECTION ${ARG_SECTION} PARENT_SCOPE)
    set(CPACK_COMPONENT_${key}_DESCRIPTION "${description}" PARENT_SCOPE)
    set(CPACK_COMPONENTS_ALL ${CPACK_COMPONENTS_ALL} ${component} PARENT_SCOPE)
    install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${ARG_NAME} COMPONENT ${component})
endfunction()

quarn_debian_package(runtime NAME libquarn-interface-util1 SECTION libs DESCRIPTION
    "interface kind catalogue and utilities of the router UI"
    "The shared library libquarn-interface-util.so.1 (the catalogue of interface"
    "kinds, the per-model interface limits, the interface sort key and description"
    "store, VLAN tag maps and bridge-domain names) and the platform layers it needs.")
quarn_debian_package(dev NAME libquarn-interface-util-dev SECTION libdevel DESCRIPTION
    "development files of libquarn-interface-util"
    "The C headers included as <quarn/...>, the link names, a pkg-config file and a"
    "CMake package with the imported target quarn::interface-util.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
if(QUARN_BUILD_TOOL)
    quarn_debian_package(tool NAME quarn-ifutil SECTION admin DESCRIPTION
        "ask libquarn-interface-util questions from a shell"
        "quarn-ifutil prints interface kinds, per-model limits, sort keys,"
        "descriptions, VLAN tag maps and bridge-domain names as the library answers.")
    set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
endif()

# The runtime package's control files: shlibs (from CPack), a symbols file made from each
# library's export list, and the ldconfig trigger, which stands in for the postinst and postrm
# that CPack writes for every package of shared libraries (cmake/DebLdconfigTrigger.cmake
# takes those out). A name added after 1.0.0 is listed with the release that added it, from
# packaging/symbols-since; every other has been there since 1.0.0.
set(QUARN_SYMBOLS_SINCE 1.0.0)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/symbols-since since_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/symbols-since)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(runtime_control ${PROJECT_BINARY_DIR}/debian/runtime)
set(symbols "")
foreach(library IN LISTS installed_libraries)
    get_target_property(exports ${library} QUARN_EXPORTS)
    file(STRINGS ${exports} names)
    string(APPEND symbols "$<TARGET_SONAME_FILE_NAME:${library}> "
           "${CPACK_DEBIAN_RUNTIME_PACKAGE_NAME} #MINVER#\n"
           "* Build-Depends-Package: ${CPACK_DEBIAN_DEV_PACKAGE_NAME}\n")
    foreach(name IN LISTS names)
        set(since ${QUARN_SYMBOLS_SINCE})
        foreach(line IN LISTS since_lines)
            if(line MATCHES "^${name} ([0-9.]+)$")
                set(since ${CMAKE_MATCH_1})
            endif()
        endforeach()
        string(APPEND symbols " ${name}@Base ${since}\n")
    endforeach()
endforeach()
file(GENERATE OUTPUT ${runtime_control}/symbols CONTENT "${symbols}")
file(CONFIGURE OUTPUT ${runtime_control}/triggers CONTENT "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
    ${runtime_control}/symbols ${runtime_control}/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebLdconfigTrigger.cmake)

# The Python module: pure Python over the runtime library, so one package for every
# architecture. Its maintainer scripts byte-compile it as Debian's own Python packages do.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/quarn_interface_util
        DESTINATION lib/python3/dist-packages COMPONENT python
        PATTERN __pycache__ EXCLUDE)
# Its dist-info, so that importlib.metadata.version("quarn-interface-util") answers as for pip's.
set(python_dist_info
    ${PROJECT_BINARY_DIR}/python/quarn_interface_util-${PROJECT_VERSION}.dist-info)
file(WRITE ${python_dist_info}/METADATA
     "Metadata-Version: 2.1\nName: quarn-interface-util\nVersion: ${PROJECT_VERSION}\n")
install(DIRECTORY ${python_dist_info} DESTINATION lib/python3/dist-packages COMPONENT python)
quarn_debian_package(python NAME python3-quarn-interface-util SECTION python DESCRIPTION
    "Python module over libquarn-interface-util"
    "quarn_interface_util tells the kinds of interface names, sorts them in"
    "hardware order, checks them against the product's limits and reads"
    "description files, with the answers of the installed C library.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3:any")
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/cmake/debian-python/postinst
    ${PROJECT_SOURCE_DIR}/cmake/debian-python/prerm)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)

include(CPack)
