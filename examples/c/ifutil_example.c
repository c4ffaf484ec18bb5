/*
 * A small C program on libquarn-interface-util: which build of the library it runs with, the
 * kind and limits of an interface name, the sort keys that put names in hardware order and,
 * given a description file (such as examples/router.desc), its descriptions in that order.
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
    char key[DESC_KEY_SIZE] = {0};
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

/* Loads the descriptions of the file at 'path' into a tree of its own and prints them in
 * interface order. Returns 0, or 1 when the file cannot be read. */
static int list_descriptions(const char *path)
{
    patricia_root *root = patricia_root_init(NULL, false, DESC_KEY_SIZE, 0);
    int status = 1;

    if (root == NULL) {
        fprintf(stderr, "no memory for a description tree\n");
        return 1;
    }
    if (desc_load(path, &root) == 0) {
        printf("descriptions of %s:\n", path);
        desc_list(root);
        status = 0;
    } else {
        fprintf(stderr, "cannot read %s\n", path);
    }
    desc_clean(root);
    patricia_root_delete(root);
    return status;
}

int main(int argc, char **argv)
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
    return argc > 1 ? list_descriptions(argv[1]) : 0;
}
