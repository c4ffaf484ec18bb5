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

/*
 * The limits below depend on the product's model code, which each call reads afresh from the
 * product-information service (0 when it has no record). None of them fails.
 */

/* PIC slots per FPC of "xe" and "et": 8, 4, or on some products the platform's value. */
QUARN_EXTERN int32_t product_max_picslots(void);

/* Ports per PIC of "ge", "xe" and the other plain Ethernet kinds: 128 or 64. */
QUARN_EXTERN int32_t product_max_portslots(void);

/* Ports per PIC of "et": 130, 128 or 64. */
QUARN_EXTERN int32_t product_max_et_portslots(void);

/* Ports per PIC of "xle": 24 or 16. */
QUARN_EXTERN int32_t product_max_xle_portslots(void);

/* Ports per PIC of "fte": 24 or 16. */
QUARN_EXTERN int32_t product_max_fte_portslots(void);

/* Ports per PIC of the tunnel kinds "gr" and "lt": 104 or 48. */
QUARN_EXTERN int32_t product_max_tunnel_portslots(void);

/* Number of management Ethernet ("em") devices: 256 or 8. */
QUARN_EXTERN int32_t product_max_em_devs(void);

/*
 * Number of aggregated Ethernet ("ae") devices. 'alt_limits' selects the alternative limits of
 * some products; only its low byte counts, so 256 reads as false. The catalogue's "ae" row
 * holds the value for 'alt_limits' false.
 */
QUARN_EXTERN int32_t product_max_ae_devs(int alt_limits);

/*
 * The aggregated Ethernet device limit of the products whose limit the platform sets: 128
 * until the platform's value has been read. The query is made once, at the first
 * product_max_ae_devs() call on such a product, and then 'product_pf_attrib_init_done' is
 * set to 1; any other value in it makes the next such call query again.
 */
QUARN_EXTERN extern int32_t product_max_ae_dev_supported;
QUARN_EXTERN extern uint8_t product_pf_attrib_init_done;

/* ---------------------------------------------------------------------------------------- */
/* Reserved aggregated-Ethernet range                                                       */
/* ---------------------------------------------------------------------------------------- */

/*
 * Whether 'name' is an aggregated Ethernet name, "ae" and a device number, whose number lies
 * in the reserved range 4092 to 4107; 'name' may be null. Characters after the number are
 * ignored, and only the first seven characters after "ae" are read.
 * 1: the name is in the reserved range on this product
 * 0: it is not, or this product has no reserved range
 */
QUARN_EXTERN int32_t interface_is_dcp_ae(const char *name);

/* The first device number of the reserved aggregated-Ethernet range: always 4092. */
QUARN_EXTERN int32_t interface_info_get_max_ae_namespace(void);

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
