/*
 * A small C program on libquarn-interface-util: prints which build of the library it runs
 * with. Built against an installed tree, through pkg-config:
 *
 *     cc ifutil_example.c $(pkg-config --cflags --libs quarn-interface-util)
 *
 * or through CMake with find_package(quarn-interface-util) (CMakeLists.txt beside it).
 */
#include <interface_util.h>

#include <stdio.h>
#include <string.h>

int main(void)
{
    const sw_version_rec *build = &quarn_4586ea4f_libquarn_interface_util_sw_version;
    const char *banner_end = strchr(build->banner, '\n');
    int banner_length = banner_end ? (int)(banner_end - build->banner) : (int)strlen(build->banner);

    printf("%.*s\n", banner_length, build->banner);
    return 0;
}
