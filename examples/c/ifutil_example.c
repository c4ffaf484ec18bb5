/*
 * A small C program on libquarn-interface-util: which build of the library it runs with, the
 * kind and limits of an interface name, and the sort keys that put names in hardware order.
 * Built against an installed tree, through pkg-config:
 *
 *     cc ifutil_example.c $(pkg-config --cflags --libs quarn-interface-util)
 *
 * or through CMake with find_package(quarn-interface-util) (CMakeLists.txt beside it).
 */
#include <quarn/interface_util.h>

#include <stdio.h>
#include <string.h>

/* Prints the sort key of 'name', its FPC byte and other unprintable bytes in hex. */
static void print_sort_key(const char *name)
{
    char key[60] = {0};
    char *key_buf = key;
    size_t i;

    desc_getkey(name, &key_buf);
    printf("sort key of %-10s ", name);
    for (i = 0; key[i] != '\0'; ++i) {
        unsigned char byte = (unsigned char)key[i];
        if (byte < 0x21 || byte > 0x7e)
            printf("\\x%02X", byte);
        else
            putchar(byte);
    }
    putchar('\n');
}

int main(void)
{
    const sw_version_rec *build = &quarn_4586ea4f_libquarn_interface_util_sw_version;
    const char *banner_end = strchr(build->banner, '\n');
    const char *names[] = {"ge-0/0/10", "ge-0/0/9", "xe-0/0/0:1.100", "ae12"};
    const interface_info *row;
    size_t i;

    printf("%.*s\n", (int)(banner_end ? banner_end - build->banner : 0), build->banner);

    row = interface_info_by_pfx_match("xe-0/1/2", 0);
    if (row == NULL) {
        fprintf(stderr, "no kind for xe-0/1/2\n");
        return 1;
    }
    printf("xe-0/1/2 is kind %d \"%s\" (%s): %u PIC slots, %u ports per PIC\n",
           (int)interface_info_index(row), row->name, row->long_name ? row->long_name : "-",
           (unsigned)row->max_picslots, (unsigned)row->max_portslots);
    printf("ae4095 is %sin the reserved range\n", interface_is_dcp_ae("ae4095") ? "" : "not ");

    for (i = 0; i < sizeof names / sizeof names[0]; ++i)
        print_sort_key(names[i]);
    return 0;
}
