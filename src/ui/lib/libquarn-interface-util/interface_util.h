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
