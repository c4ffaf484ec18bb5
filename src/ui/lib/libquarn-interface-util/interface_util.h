/*
 * libquarn-interface-util: the interface kind catalogue of the router's user interface and
 * the interface utilities around it.
 *
 * Plain C (C99) interface; every record below is laid out for the exported ABI. Nothing here
 * sets errno or throws. The catalogue and the limit functions keep process-wide state without
 * locks: callers serialise their calls into them.
 */
#ifndef QUARN_INTERFACE_UTIL_H
#define QUARN_INTERFACE_UTIL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define QUARN_BEGIN_DECLS extern "C" {
#define QUARN_END_DECLS }
#else
#define QUARN_BEGIN_DECLS
#define QUARN_END_DECLS
#endif

/* Marks the library's exported functions and data; everything else is hidden. */
#define QUARN_EXTERN __attribute__((visibility("default")))

QUARN_BEGIN_DECLS

/* ---------------------------------------------------------------------------------------- */
/* Interface kind catalogue                                                                 */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* Interface kind sets                                                                      */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* Per-model interface limits                                                               */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* Reserved aggregated-Ethernet range                                                       */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* Interface sort key and description store                                                 */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* VLAN tag maps                                                                            */
/* ---------------------------------------------------------------------------------------- */

/* The tag value of a position that holds no tag. Values above it are dummy VLAN IDs. */
#define VLAN_ID_NONE 4095

/* Up to two VLAN tags, 20 bytes. 'outer_tag', 'inner_tag' and 'tag_count' are big-endian;
 * with one tag, 'outer_tag' holds it. The opaque bytes belong to the caller and are carried
 * through unchanged. */
typedef struct vlan_tags {
    uint16_t outer_tag;
    uint16_t inner_tag;
    uint8_t opaque_mid[10];
    uint16_t tag_count; /* 0, 1 or 2 */
    uint8_t opaque_end[4];
} vlan_tags;

/* The codes of 'op' in a vlan_tag_map; every other code is invalid. */
enum vlan_tag_op {
    VLAN_TAG_OP_NONE = 0,
    VLAN_TAG_OP_PUSH = 1,
    VLAN_TAG_OP_SWAP = 2,
    VLAN_TAG_OP_POP = 3
};

/* Bit of 'map_flags': 'new_tag' holds the tag to push or swap in. No other bit is read. */
#define VLAN_TAG_MAP_TAG_VALID 0x02

/* One tag operation, 6 bytes. 'new_tag' is big-endian and copied into a tag as it is. */
typedef struct vlan_tag_map {
    uint8_t op; /* enum vlan_tag_op */
    uint8_t map_flags;
    uint8_t unused[2];
    uint16_t new_tag;
} vlan_tag_map;

/*
 * Applies the pair of maps 'first_map', 'second_map' to 'tags_in' and writes the outcome to
 * 'tags_out', which may be 'tags_in' itself. The code of 'first_map' decides the order: none
 * copies the record; push applies 'second_map' first; swap applies 'first_map' and then only a
 * second swap, onto the inner tag; pop applies 'first_map' first.
 * Returns:
 *   0: on success
 *  -1: a null argument, more than two tags, or an operation that cannot apply;
 *      'tags_out' is then left as it was
 */
QUARN_EXTERN int vlan_tag_apply_map(const vlan_tags *tags_in, const vlan_tag_map *first_map,
                                    const vlan_tag_map *second_map, vlan_tags *tags_out);

/*
 * Turns the dummy VLAN IDs (above VLAN_ID_NONE) of 'tags', which must not be null, into
 * absent tags in place, inner tag first, lowering 'tag_count' for each but never below 0.
 * Tags are not moved. Returns 0.
 */
QUARN_EXTERN int vlan_tag_remove_dummy_vlan_id(vlan_tags *tags);

/* ---------------------------------------------------------------------------------------- */
/* Bridge-domain names                                                                      */
/* ---------------------------------------------------------------------------------------- */

/* The longest base name that make_bd_name accepts, and the buffer sizes of both functions. */
#define BD_BASE_NAME_MAX 123
#define BD_NAME_BUF_SIZE 130
#define BD_NAME_OUT_SIZE 128

/*
 * Composes the bridge-domain name "<base>+<vlan>" into 'name_buf' (BD_NAME_BUF_SIZE bytes).
 * 'base_name' may be null (no base name); 'vlan_id' 0, 4095, 8191 and 12287 mean no VLAN, in
 * which case the base name alone is written.
 * Returns:
 *   0: on success
 *  22: (EINVAL) 'base_name' is longer than BD_BASE_NAME_MAX bytes ('name_buf' untouched), or
 *      there is neither a base name nor a VLAN ('name_buf' emptied)
 */
QUARN_EXTERN int make_bd_name(const char *base_name, uint16_t vlan_id, char *name_buf);

/*
 * Splits the bridge-domain name 'full_name' at its first "+": the text before it, cut to 127
 * bytes, goes to 'name_out' (BD_NAME_OUT_SIZE bytes), the number after it, read as atoi reads
 * it and kept to its low 16 bits, to 'vlan_out' (0 when there is no "+"). 'full_name' is not
 * changed. No argument may be null. Returns 0.
 */
QUARN_EXTERN int bd_get_name(const char *full_name, char *name_out, uint16_t *vlan_out);

/* ---------------------------------------------------------------------------------------- */
/* Version records                                                                          */
/* ---------------------------------------------------------------------------------------- */

/*
 * Which build of the library this is: 1860 bytes, every text zero-terminated and zero-filled
 * to its size but 'magic', which is the five bytes "@KVLR" without terminator.
 */
typedef struct sw_version_rec {
    char magic[5];
    uint8_t major;
    uint8_t minor;
    uint8_t reserved[3];
    char release_id[128]; /* "YYYYMMDD.hhmmss_<user>.r<revision>" */
    char build_kind[32];  /* "Development Image" */
    char build_user[16];
    char build_date[32];    /* "YYYY-MM-DD hh:mm:ss UTC" */
    char what_release[260]; /* "@(#)<lib_name> release <release_id> built by <user> on <date>" */
    char banner[512];       /* four lines: release, builder, two lines of copyright */
    char what_path[516];    /* "@(#)<fully qualified host>:<build_path>" */
    char build_host[32];    /* host name without its domain */
    char build_path[256];   /* the library's object directory */
    char lib_name[66];      /* "LIBQUARN-INTERFACE-UTIL" */
} sw_version_rec;

/* The build's version record, filled in when the library was built. */
QUARN_EXTERN extern sw_version_rec quarn_4586ea4f_libquarn_interface_util_sw_version;

/* A version record of zero bytes throughout. */
QUARN_EXTERN extern sw_version_rec sw_version;

QUARN_END_DECLS

#endif
