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

#include "patricia.h"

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

/*
 * Writes the sort key of the interface name 'name' (only its first 59 characters count) into
 * the 60-byte buffer that '*key' points at: at most 59 characters and a terminating zero byte;
 * the bytes behind the terminator are left as they were. Zero-filled to 60 bytes and compared
 * byte by byte, keys order positional names (ge-1/2/3.5) by FPC, PIC, port, channels, unit and
 * then kind, and device names (ae12, lo0.0) by kind, device number and unit. 'name' must not
 * be null; a null '*key' is logged and nothing is written.
 */
QUARN_EXTERN void desc_getkey(const char *name, char **key);

/*
 * One line of a description or metadata file. 'ifkey' (the tree's key, 60 bytes right behind
 * the node header) holds the sort key of the name, zero-filled; 'ifname' the name as written,
 * cut to 59 characters; 'ifdesc' the record's own copy of the text, or null when that copy
 * could not be made.
 */
typedef struct desc_entry {
    patricia_node node;
    char ifkey[60];
    char ifname[60];
    char *ifdesc;
} desc_entry;

/*
 * Adds a record for each line "description <name> <text>" of the file at 'path' to the tree
 * '*attrib_root', which the call (re)initialises and stores back; other lines and refused lines
 * are skipped, the refusals logged.
 * Returns:
 *   0: the file was read to its end
 *  -1: the file could not be opened or read, or the tree could not be initialised
 */
QUARN_EXTERN int desc_load(const char *path, patricia_root **attrib_root);

/* As desc_load, for the lines "metadata <name> <text>". */
QUARN_EXTERN int desc_ifmdata_load(const char *path, patricia_root **attrib_root);

/*
 * Returns the text stored in 'root' for the interface name 'name' (not null), valid until
 * desc_clean; null for a null 'root', an unknown name or a record without text.
 */
QUARN_EXTERN const char *desc_if(const char *name, patricia_root *root);

/* Prints each record of 'root' in key order as "<name> -- <text>" lines on standard output. */
QUARN_EXTERN void desc_list(patricia_root *root);

/* Takes every record out of 'root' and frees it with its text; 'root' stays, empty. */
QUARN_EXTERN void desc_clean(patricia_root *root);

/* Returns the text of 'entry', null when it has none or 'entry' is null. */
QUARN_EXTERN const char *desc_getifdesc(const desc_entry *entry);

/* Returns the interface name of 'entry', null for a null 'entry'. */
QUARN_EXTERN const char *desc_getifname(const desc_entry *entry);

/* ---------------------------------------------------------------------------------------- */
/* VLAN tag maps                                                                            */
/* ---------------------------------------------------------------------------------------- */

/* ---------------------------------------------------------------------------------------- */
/* Bridge-domain names                                                                      */
/* ---------------------------------------------------------------------------------------- */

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
    char release_id[128];  /* "YYYYMMDD.hhmmss_<user>.r<revision>" */
    char build_kind[32];   /* "Development Image" */
    char build_user[16];
    char build_date[32];   /* "YYYY-MM-DD hh:mm:ss UTC" */
    char what_release[260]; /* "@(#)<lib_name> release <release_id> built by <user> on <date>" */
    char banner[512];      /* four lines: release, builder, two lines of copyright */
    char what_path[516];   /* "@(#)<fully qualified host>:<build_path>" */
    char build_host[32];   /* host name without its domain */
    char build_path[256];  /* the library's object directory */
    char lib_name[66];     /* "LIBQUARN-INTERFACE-UTIL" */
} sw_version_rec;

/* The build's version record, filled in when the library was built. */
QUARN_EXTERN extern sw_version_rec quarn_4586ea4f_libquarn_interface_util_sw_version;

/* A version record of zero bytes throughout. */
QUARN_EXTERN extern sw_version_rec sw_version;

QUARN_END_DECLS

#endif
