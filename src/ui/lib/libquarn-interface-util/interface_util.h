/*
 * libquarn-interface-util: the interface kind catalogue of the router's user interface and
 * the interface utilities around it.
 *
 * Plain C (C99) interface; every record below is laid out for the exported ABI. Nothing here
 * throws. The calls without the quarn_ prefix leave errno as they found it, whatever they
 * return; the quarn_ calls set errno when they fail, as each comment says, and leave it alone
 * when they succeed.
 *
 * Threads: every call below may run on any number of threads at once, with the results one
 * thread would get: the catalogue lookups and accessors (the first call initialises the
 * catalogue once; a thread that calls meanwhile waits for the fitted catalogue), the kind
 * sets, the limit functions and interface_is_dcp_ae, desc_getkey, the interface name parser
 * and order, the names of codes, VLAN maps, bridge-domain names, the version records; and
 * desc_if, quarn_desc_lookup, desc_list, desc_getifdesc, desc_getifname and the tree's lookups
 * and walks on a tree that no thread is loading or cleaning, the quarn_desc_tree_* lookups and
 * walks on a tree until it is released. The caller serialises desc_load,
 * desc_ifmdata_load, quarn_desc_load_fd, quarn_desc_load_lines and desc_clean of one tree
 * against every other call on that tree; different trees are independent. Each thread has
 * its own exact-lookup cache. interface_mask_table is written word by word with atomic stores.
 *
 * Link with -lquarn-interface-util -lquarn-patricia -lquarn-log-trace (pkg-config
 * quarn-interface-util gives them): records embed the tree's node header, and log_trace.h
 * routes the library's messages.
 */
#ifndef QUARN_INTERFACE_UTIL_H
#define QUARN_INTERFACE_UTIL_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <quarn/common.h>
#include <quarn/interface_util_version.h>
#include <quarn/patricia.h>

QUARN_BEGIN_DECLS

/* ---------------------------------------------------------------------------------------- */
/* Interface kind catalogue                                                                 */
/* ---------------------------------------------------------------------------------------- */

/*
 * One kind of interface: a row of the catalogue. The library hands out pointers to its own
 * rows, which callers read in place. With 32-bit pointers the row is 60 bytes and its layout
 * is fixed; with 64-bit pointers the three pointers widen and the row is 72 bytes.
 */
typedef struct interface_info {
    const char *name;       /* short name, the leading part of an interface name */
    const char *long_name;  /* descriptive name, or NULL */
    uint32_t max_picslots;  /* PIC slots, or devices for kinds numbered as devices */
    uint16_t max_portslots; /* ports per PIC */
    uint16_t max_mtu;       /* largest MTU in bytes */
    uint32_t flags;         /* IFINFO_FLAG_* bits */
    uint32_t type_code;     /* type number; variants of one kind share it */
    uint16_t level_info[6];
    uint32_t level;
    uint32_t reserved1;
    uint32_t reserved2;
    uint64_t class_bits; /* IFINFO_CLASS_* bits */
    /* the next row whose name begins with the same byte; set by initialisation */
    struct interface_info *next_by_initial;
} interface_info;

/* The bits that occur in 'flags', as the catalogue writes them. The library reads none of
 * them itself; they are for the programs that read the rows. */
#define IFINFO_FLAG_BIT0 0x00000001u
#define IFINFO_FLAG_BIT1 0x00000002u
#define IFINFO_FLAG_BIT2 0x00000004u
#define IFINFO_FLAG_BIT3 0x00000008u
#define IFINFO_FLAG_BIT6 0x00000040u
#define IFINFO_FLAG_BIT10 0x00000400u
#define IFINFO_FLAG_BIT11 0x00000800u
#define IFINFO_FLAG_BIT12 0x00001000u
#define IFINFO_FLAG_BIT13 0x00002000u
#define IFINFO_FLAG_BIT14 0x00004000u
#define IFINFO_FLAG_BIT16 0x00010000u
#define IFINFO_FLAG_BIT17 0x00020000u
#define IFINFO_FLAG_BIT20 0x00100000u
#define IFINFO_FLAG_BIT21 0x00200000u
#define IFINFO_FLAG_BIT22 0x00400000u
#define IFINFO_FLAG_BIT23 0x00800000u

/* The bits that occur in 'class_bits', for the class words of
 * interface_info_mask_from_class(); no kind carries a bit above 28. */
#define IFINFO_CLASS_BIT0 (UINT64_C(1) << 0)
#define IFINFO_CLASS_BIT1 (UINT64_C(1) << 1)
#define IFINFO_CLASS_BIT2 (UINT64_C(1) << 2)
#define IFINFO_CLASS_BIT3 (UINT64_C(1) << 3)
#define IFINFO_CLASS_BIT4 (UINT64_C(1) << 4)
#define IFINFO_CLASS_BIT5 (UINT64_C(1) << 5)
#define IFINFO_CLASS_BIT6 (UINT64_C(1) << 6)
#define IFINFO_CLASS_BIT7 (UINT64_C(1) << 7)
#define IFINFO_CLASS_BIT8 (UINT64_C(1) << 8)
#define IFINFO_CLASS_BIT9 (UINT64_C(1) << 9)
#define IFINFO_CLASS_BIT10 (UINT64_C(1) << 10)
#define IFINFO_CLASS_BIT11 (UINT64_C(1) << 11)
#define IFINFO_CLASS_BIT12 (UINT64_C(1) << 12)
#define IFINFO_CLASS_BIT13 (UINT64_C(1) << 13)
#define IFINFO_CLASS_BIT14 (UINT64_C(1) << 14)
#define IFINFO_CLASS_BIT15 (UINT64_C(1) << 15)
#define IFINFO_CLASS_BIT16 (UINT64_C(1) << 16)
#define IFINFO_CLASS_BIT17 (UINT64_C(1) << 17)
#define IFINFO_CLASS_BIT18 (UINT64_C(1) << 18)
#define IFINFO_CLASS_BIT19 (UINT64_C(1) << 19)
#define IFINFO_CLASS_BIT20 (UINT64_C(1) << 20)
#define IFINFO_CLASS_BIT21 (UINT64_C(1) << 21)
#define IFINFO_CLASS_BIT22 (UINT64_C(1) << 22)
#define IFINFO_CLASS_BIT23 (UINT64_C(1) << 23)
#define IFINFO_CLASS_BIT24 (UINT64_C(1) << 24)
#define IFINFO_CLASS_BIT25 (UINT64_C(1) << 25)
#define IFINFO_CLASS_BIT26 (UINT64_C(1) << 26)
#define IFINFO_CLASS_BIT27 (UINT64_C(1) << 27)
#define IFINFO_CLASS_BIT28 (UINT64_C(1) << 28)

/*
 * The catalogue initialises itself on the first call of interface_info_byname(),
 * interface_info_by_pfx_match() or interface_info_data(), and so of every function that uses
 * them: it links the rows by first character and fits the limits of some kinds to the product.
 * A key is a text and its length; length 0 means the whole NUL-terminated text, and a
 * non-zero length never exceeds it.
 */

/*
 * Returns the first row whose name, or failing that whose long name, is exactly the key
 * 'key' of 'length' characters (case matters); NULL when none is or 'key' is NULL.
 */
QUARN_EXTERN interface_info *interface_info_byname(const char *key, uint32_t length);

/*
 * Returns the row of the kind of the interface name 'name' of 'length' characters, or NULL.
 * The kind prefix is the text before the first '-' of the NUL-terminated text, wherever it
 * lies, or else the letters that begin the first 'length' characters; names shorter than two
 * characters have no kind.
 */
QUARN_EXTERN interface_info *interface_info_by_pfx_match(const char *name, uint32_t length);

/* Returns the first row of the catalogue; the rows end with one whose name is NULL. */
QUARN_EXTERN interface_info *interface_info_data(void);

/* Returns the kind index of 'row', a row of the catalogue: 0 for the first row. 'row' must
 * be a row of the catalogue; anything else gives a meaningless number. */
QUARN_EXTERN int32_t interface_info_index(const interface_info *row);

/* Returns the product's number of aggregated Ethernet devices ("ae"); no failure. */
QUARN_EXTERN int32_t interface_info_get_max_ae_devices(void);

/* Returns the product's number of "ps" devices; no failure. */
QUARN_EXTERN int32_t interface_info_get_max_ps_devices(void);

/*
 * Returns the built-in PIC slots of the kind at 'index', as they stood before the catalogue
 * was fitted to the product; does not initialise the catalogue.
 * 0: before the catalogue has been initialised, or for an index outside the catalogue.
 */
QUARN_EXTERN int32_t get_virtual_fpc_picslots(int32_t index);

/*
 * Writes 'row', a row of the catalogue, as one line of text to 'out' as snprintf does (at
 * most 'out_size' - 1 bytes and a NUL; 'out' may be null when 'out_size' is 0): its kind
 * index, name, long name ("-" for none), PIC slots or devices with the built-in count where
 * the product's differs ("4 (built-in 8)"), ports per PIC, MTU and class bits ("2,3,5", "-"
 * for none), in columns:
 *     " 74  xe        X-gigether                           4 (built-in 8)          128   9192  2,3"
 * Returns the length of the whole line, the NUL not counted, or -1 with errno EINVAL for a
 * null 'row'.
 */
QUARN_EXTERN int quarn_interface_info_row_text(const interface_info *row, char *out,
                                               size_t out_size);

/* ---------------------------------------------------------------------------------------- */
/* Interface kind sets                                                                      */
/* ---------------------------------------------------------------------------------------- */

/* A set of interface kinds: kind i is bit i % 64 of words[i / 64]. */
typedef struct intf_mask {
    uint64_t words[3];
} intf_mask;

/* Entry i is empty or the set of kind i alone, once a class query has selected kind i. */
QUARN_EXTERN extern intf_mask interface_mask_table[166];

/* Clears 'set' and returns it. */
QUARN_EXTERN intf_mask *intf_init(intf_mask *set);

/* Copies the set 'src' into 'dst'. */
QUARN_EXTERN void intf_set(intf_mask *dst, const intf_mask *src);

/*
 * Makes 'dst' the intersection of 'first' and the further sets that follow it, a list ended
 * by NULL; 'dst' may be one of the sources. Returns 'dst', or NULL when 'dst' is NULL.
 */
QUARN_EXTERN intf_mask *intf_and(intf_mask *dst, const intf_mask *first, ...) QUARN_SENTINEL;

/* As intf_and(), for the union. */
QUARN_EXTERN intf_mask *intf_or(intf_mask *dst, const intf_mask *first, ...) QUARN_SENTINEL;

/*
 * Adds to 'set' every kind whose class bits share a bit with 'class_word'; does nothing when
 * 'set' is NULL.
 */
QUARN_EXTERN void interface_info_mask_from_class(intf_mask *set, uint64_t class_word);

/* ---------------------------------------------------------------------------------------- */
/* Per-model interface limits                                                               */
/* ---------------------------------------------------------------------------------------- */

/*
 * The limits below depend on the product's model code, which each call asks afresh of the
 * product-information service (0 when it has no record); the service reads its file once per
 * process, at the first call that needs it. None of them fails: a missing or malformed
 * product file reads as model 0, and a failed platform query as the built-in value.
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
/* The product and its files                                                                */
/* ---------------------------------------------------------------------------------------- */

/*
 * The product that the limits above answer for, as the product-information service reads it:
 * its model code, -1 when there is no record (the limits then read model 0), and its three
 * predicates, each 0 or 1.
 */
typedef struct quarn_product {
    int32_t model;
    uint8_t is_virtual;
    uint8_t is_simulation;
    uint8_t is_switching_sub_model;
} quarn_product;

/*
 * Fills '*product' with the product, reading its file first if no call has yet.
 * Returns 0, or -1 with errno EINVAL for a null 'product'.
 */
QUARN_EXTERN int quarn_product_get(quarn_product *product);

/*
 * Writes the product-information file of '*product' (a model line and a line for each
 * predicate) to 'out' as snprintf does: at most 'out_size' - 1 bytes and a NUL ('out' may be
 * null when 'out_size' is 0). Returns the length of the whole text, the NUL not counted, or
 * -1 with errno EINVAL for a null 'product', a model outside 0 to 65535 or a predicate that
 * is neither 0 nor 1.
 */
QUARN_EXTERN int quarn_product_file_text(const quarn_product *product, char *out, size_t out_size);

/*
 * Checks the 'length' bytes of 'text' as a product-information file, which 'origin' names in
 * messages: as the service reads it, and with a model line (without one the service would
 * answer for model 0 as if there were no file). Returns 0, or -1 with errno EINVAL, the
 * first complaint logged at QUARN_LOG_ERR naming 'origin' (and the line, for a bad line).
 */
QUARN_EXTERN int quarn_product_file_check(const char *text, size_t length, const char *origin);

/*
 * Checks the 'length' bytes of 'text' as a platform variables file, which 'origin' names in
 * messages: every line "name = value" with a whole number from 0 to 2147483647, as the
 * limits can take one. Returns 0, or -1 with errno EINVAL, the first bad line logged at
 * QUARN_LOG_ERR naming 'origin' and the line.
 */
QUARN_EXTERN int quarn_pvidb_file_check(const char *text, size_t length, const char *origin);

/* ---------------------------------------------------------------------------------------- */
/* Reserved aggregated-Ethernet range                                                       */
/* ---------------------------------------------------------------------------------------- */

/* How many device numbers the reserved aggregated-Ethernet range holds, from its first. */
#define QUARN_RESERVED_AE_COUNT 16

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

/* The number of device numbers in the reserved range, QUARN_RESERVED_AE_COUNT, for callers
 * that do not read this header. Returns 16. */
QUARN_EXTERN int32_t quarn_reserved_ae_count(void);

/* ---------------------------------------------------------------------------------------- */
/* Interface sort key and description store                                                 */
/* ---------------------------------------------------------------------------------------- */

/* The bytes of a sort key buffer, and of the key of a description tree. */
#define DESC_KEY_SIZE 60
/* The characters of an interface name that count for its key and that a record keeps, and the
 * most characters of a key: one less than DESC_KEY_SIZE, for the terminating zero byte. */
#define DESC_NAME_MAX (DESC_KEY_SIZE - 1)
/* The largest numbers whose numeric order the sort key keeps. A name with a larger FPC, port,
 * channel, unit or device number still has a key but sorts out of numeric order; an FPC above
 * DESC_KEY_FPC_MAX shares its key byte with a lower one. */
#define DESC_KEY_FPC_MAX 223
#define DESC_KEY_PORT_MAX 983
#define DESC_KEY_CHANNEL_MAX 871
#define DESC_KEY_UNIT_MAX 83614
#define DESC_KEY_DEVICE_MAX 999

/* The largest FPC whose key sorts among the positional names, before every device name; and
 * the largest PIC, written as one digit, whose key keeps numeric order (PICs compare as text). */
#define DESC_KEY_ORDERED_FPC_MAX 64
#define DESC_KEY_PIC_MAX 9

/*
 * Writes the sort key of the interface name 'name' (only its first DESC_NAME_MAX characters
 * count) into the DESC_KEY_SIZE-byte buffer that '*key' points at: at most DESC_NAME_MAX
 * characters and a terminating zero byte; the bytes behind the terminator are left as they
 * were. Zero-filled to DESC_KEY_SIZE bytes and compared byte by byte, keys order positional
 * names (ge-1/2/3.5) by FPC, PIC, port, channels, unit and then kind, and device names (ae12,
 * lo0.0) by kind, device number and unit. 'name' must not be null; a null '*key' is logged and
 * nothing is written.
 */
QUARN_EXTERN void desc_getkey(const char *name, char **key);

/*
 * One line of a description or metadata file. 'ifkey' (the tree's key, right behind the node
 * header) holds the sort key of the name, zero-filled; 'ifname' the name as written, cut to
 * DESC_NAME_MAX characters; 'ifdesc' the record's own copy of the text, or null when that copy
 * could not be made.
 */
typedef struct desc_entry {
    patricia_node node;
    char ifkey[DESC_KEY_SIZE];
    char ifname[DESC_NAME_MAX + 1];
    char *ifdesc;
} desc_entry;

/*
 * The tree that the loaders below fill holds its keys in the records themselves,
 * DESC_KEY_SIZE bytes right behind the node header. Make it with
 *     patricia_root *root = patricia_root_init(NULL, false, DESC_KEY_SIZE, 0);
 * and pass '&root'. Given the address of a null root pointer, a loader logs that at level 0
 * (emergency) and then makes such a tree itself.
 */

/*
 * Adds a record for each line "description <name> <text>" of the file at 'path' to the tree
 * '*attrib_root', which the call (re)initialises and stores back; other lines and refused lines
 * are skipped, the refusals logged.
 * Returns:
 *   0: the file was read to its end
 *  -1: the file could not be opened (no message) or read (logged), or the tree could not be
 *      initialised (logged; '*attrib_root' is then null); errno is left as it was
 */
QUARN_EXTERN int desc_load(const char *path, patricia_root **attrib_root);

/* As desc_load, for the lines "metadata <name> <text>". */
QUARN_EXTERN int desc_ifmdata_load(const char *path, patricia_root **attrib_root);

/*
 * Returns the text stored in 'root' for the interface name 'name' (not null), valid until
 * desc_clean; null for a null 'root', an unknown name or a record without text.
 */
QUARN_EXTERN const char *desc_if(const char *name, patricia_root *root);

/* Prints each record of 'root' in key order as "<name> -- <text>" lines on standard output;
 * nothing for a null 'root'. A failed write is not reported. */
QUARN_EXTERN void desc_list(patricia_root *root);

/* Takes every record out of 'root' and frees it with its text; 'root' stays, empty. A record
 * the tree will not give up is logged at level 3 and ends the call, the rest left in place.
 * A null 'root' is ignored. */
QUARN_EXTERN void desc_clean(patricia_root *root);

/* Returns the text of 'entry', null when it has none or 'entry' is null. */
QUARN_EXTERN const char *desc_getifdesc(const desc_entry *entry);

/* Returns the interface name of 'entry', null for a null 'entry'. */
QUARN_EXTERN const char *desc_getifname(const desc_entry *entry);

/* ---------------------------------------------------------------------------------------- */
/* Interface names: parsed fields and hardware order                                         */
/* ---------------------------------------------------------------------------------------- */

/*
 * The grammar of interface names, in three forms:
 *   positional  KIND-F/P/N, then any ":C" channels, an optional ".U" unit and an optional
 *               "-rx" or "-tx"; KIND is an ASCII letter followed by letters or digits
 *               (ge-1/2/3, xe-0/0/0:1.100, et-0/0/0-rx)
 *   device      lower-case letters, an optional device number, an optional ".U" unit
 *               (ae12, lo0.0, irb, irb.100)
 *   other       every other text, the empty one too
 * Every number is one or more decimal digits, of any length.
 */
enum quarn_ifname_form {
    QUARN_IFNAME_POSITIONAL = 1,
    QUARN_IFNAME_DEVICE = 2,
    QUARN_IFNAME_OTHER = 3
};

/* The receive or transmit suffix of a positional name. */
enum quarn_ifname_suffix { QUARN_IFNAME_NO_SUFFIX = 0, QUARN_IFNAME_RX = 1, QUARN_IFNAME_TX = 2 };

/* The most channels a name of DESC_NAME_MAX characters holds: "a-0/0/0" and ":0" each. */
#define QUARN_IFNAME_CHANNEL_MAX 26

/* Bits of 'too_large': the fields whose value does not fit 32 bits (the value is then
 * UINT32_MAX), and for QUARN_IFNAME_CHANNELS also more channels than the struct holds. */
#define QUARN_IFNAME_FPC 0x01u
#define QUARN_IFNAME_PIC 0x02u
#define QUARN_IFNAME_PORT 0x04u
#define QUARN_IFNAME_CHANNELS 0x08u
#define QUARN_IFNAME_UNIT 0x10u
#define QUARN_IFNAME_DEVICE_NUMBER 0x20u

/*
 * Bits of 'key_order': why the sort key (desc_getkey) orders this name otherwise than
 * quarn_ifname_compare does. 0: the key keeps this name in hardware order.
 */
#define QUARN_KEY_ORDER_PIC_10 0x0001u           /* PIC 10 or more: PICs compare as text */
#define QUARN_KEY_ORDER_PIC_LEADING_ZERO 0x0002u /* a PIC written with a leading zero */
#define QUARN_KEY_ORDER_FPC_65 0x0004u           /* FPC 65 to 223: sorts among devices */
#define QUARN_KEY_ORDER_FPC_224 0x0008u          /* FPC 224 or more: shares a lower one's byte */
#define QUARN_KEY_ORDER_PORT_984 0x0010u         /* port 984 or more */
#define QUARN_KEY_ORDER_CHANNEL_872 0x0020u      /* a channel 872 or more */
#define QUARN_KEY_ORDER_UNIT_83615 0x0040u       /* unit 83615 or more */
#define QUARN_KEY_ORDER_DEVICE_1000 0x0080u      /* device number 1000 or more */
#define QUARN_KEY_ORDER_UNIT_AS_DEVICE_1000                                                        \
    0x0100u                                /* a device name's unit 1000 or more, read              \
                                              as its device number (irb.1000) */
#define QUARN_KEY_ORDER_NAME_CUT 0x0200u   /* a name longer than DESC_NAME_MAX */
#define QUARN_KEY_ORDER_TOO_LARGE 0x0400u  /* a number beyond 32 bits */
#define QUARN_KEY_ORDER_OTHER_FORM 0x0800u /* neither positional nor device form */
#define QUARN_KEY_ORDER_KEY_CUT 0x1000u    /* a key longer than DESC_NAME_MAX, cut */

/*
 * An interface name parsed. The caller sets 'size' to sizeof(quarn_ifname) before the call;
 * later versions of the library fill only what a caller's size holds. Fields that the name's
 * form does not have are 0.
 */
typedef struct quarn_ifname {
    uint32_t size;        /* set by the caller: sizeof(quarn_ifname) */
    uint32_t form;        /* enum quarn_ifname_form */
    uint32_t kind_offset; /* the kind (KIND, or a device name's letters): 'kind_length' */
    uint32_t kind_length; /*   bytes at 'name' + 'kind_offset'; 0 for the other form */
    uint32_t fpc;         /* positional: FPC, PIC and port */
    uint32_t pic;
    uint32_t port;
    uint32_t channel_count; /* positional: how many channels; the first ones in 'channels' */
    uint32_t channels[QUARN_IFNAME_CHANNEL_MAX];
    uint32_t has_unit; /* 1 when the name has a ".U" unit, in 'unit' */
    uint32_t unit;
    uint32_t has_device; /* device form: 1 when the name has a device number, in 'device' */
    uint32_t device;
    uint32_t suffix;    /* positional: enum quarn_ifname_suffix */
    uint32_t too_large; /* QUARN_IFNAME_FPC, ... bits */
    uint32_t key_order; /* QUARN_KEY_ORDER_* bits; 0 when the key keeps hardware order */
} quarn_ifname;

/*
 * Parses the interface name 'name' (the whole text; a name in none of the forms is of the
 * other form) into '*out', whose 'size' the caller has set.
 * Returns:
 *   0: '*out' holds the name's fields
 *  -1: errno EINVAL for a null 'name' or 'out', or a 'size' below sizeof(quarn_ifname) of
 *      this version; '*out' is untouched
 */
QUARN_EXTERN int quarn_ifname_parse(const char *name, quarn_ifname *out);

/*
 * Compares the interface names 'a' and 'b' in hardware order, a total order: positional
 * names first (by FPC, PIC, port, channels, unit, then kind and suffix), then device names
 * (by letters, device number, unit), then the others (by bytes). Numbers compare by value
 * whatever their length; names equal in every field compare by their bytes. A null name
 * stands before every other.
 * Returns less than 0, 0 or more than 0 as 'a' stands before, is, or stands after 'b'.
 * For names whose key_order is 0 the sign is that of comparing their sort keys, but for
 * names whose keys are equal (ge-0/0/0 and ge-00/0/0).
 */
QUARN_EXTERN int quarn_ifname_compare(const char *a, const char *b);

/* Flags of quarn_ifname_sort. */
#define QUARN_SORT_KEY_ORDER 0x01u /* by sort key (desc_getkey) instead of hardware order */
#define QUARN_SORT_REVERSE 0x02u   /* highest first; equal names still in input order */
#define QUARN_SORT_UNIQUE 0x04u    /* only the first (in input order) of each set of equal names */

/* A piece of a text: 'length' bytes at 'offset' from its start. */
typedef struct quarn_text_span {
    size_t offset;
    size_t length;
} quarn_text_span;

/*
 * Sorts 'count' interface names that lie in 'text' ('size' bytes), each parsed once: name i
 * is the piece 'names[i]' of the text, read up to a zero byte it holds; with a null 'names',
 * the names are the 'count' pieces of the text that its zero bytes separate (a text without
 * one is one name; 'count' 0 reads none). In hardware order (quarn_ifname_compare's) or, with
 * QUARN_SORT_KEY_ORDER, by the bytes of their sort keys; names that compare equal (the same
 * name, or equal keys) keep their input order. A large input is sorted on several threads,
 * as many as the process may run on; the call returns when they are done. It holds about 24
 * bytes a name while it runs (40 with a null 'names').
 * Writes the indices of the names in order into 'order' ('count' of them), only those kept
 * with QUARN_SORT_UNIQUE, and their number into '*kept'.
 * Returns:
 *   0: 'order' and '*kept' hold the order
 *  -1: errno EINVAL for an unknown flag, a null 'text' (but for 'count' 0), 'order' or
 *      'kept', a piece that passes the end of the text, or, with a null 'names', a text
 *      that does not hold 'count' pieces; EOVERFLOW for 'count' beyond INT32_MAX; ENOMEM
 *      when memory runs out. 'order' and '*kept' are then unspecified.
 */
QUARN_EXTERN int quarn_ifname_sort(const char *text, size_t size, const quarn_text_span *names,
                                   size_t count, unsigned flags, uint32_t *order, size_t *kept);

/*
 * As quarn_ifname_sort of the 'count' names that 'text' holds between its zero bytes (a null
 * 'names'), but writes the names themselves in order into 'out', which has room for 'size'
 * bytes: each behind the one before and a zero byte, '*written' bytes in all (the last name
 * without a zero byte behind it); the number of names written into '*kept'. For callers
 * that want the names rather than where they stand: one pass, on the sort's threads. It holds
 * about 44 bytes a name while it runs.
 * Returns:
 *   0: 'out', '*written' and '*kept' hold the names in order
 *  -1: errno as quarn_ifname_sort's (EINVAL too for a null 'out' but for 'count' 0, or a
 *      null 'written'); 'out', '*written' and '*kept' are then unspecified.
 */
QUARN_EXTERN int quarn_ifname_sort_text(const char *text, size_t size, size_t count, unsigned flags,
                                        char *out, size_t *written, size_t *kept);

/* ---------------------------------------------------------------------------------------- */
/* Names of codes                                                                            */
/* ---------------------------------------------------------------------------------------- */

/* The sets of codes that quarn_code_name and quarn_code_text name. */
enum quarn_code_set {
    QUARN_CODES_FORM = 1,      /* enum quarn_ifname_form: "positional", "device", "other" */
    QUARN_CODES_SUFFIX = 2,    /* enum quarn_ifname_suffix: "", "-rx", "-tx" */
    QUARN_CODES_KEY_ORDER = 3, /* one QUARN_KEY_ORDER_* bit: "pic_10_or_more", ... */
    QUARN_CODES_VERDICT = 4,   /* enum quarn_desc_verdict: "accepted", "noted", ... */
    QUARN_CODES_LINE = 5       /* one QUARN_DESC_LINE_* bit: "doubled_space", ... */
};

/*
 * Returns the name of the code 'code' of the set 'set': a short identifier, the one the
 * tool's JSON and the Python module use. Null with errno EINVAL for an unknown set or code
 * (a bit set of more than one bit among them).
 */
QUARN_EXTERN const char *quarn_code_name(int set, unsigned int code);

/* As quarn_code_name, the code in plain words ("PIC 10 or more, which the key compares as
 * text"). */
QUARN_EXTERN const char *quarn_code_text(int set, unsigned int code);

/* The kinds of line a description tree is loaded from. */
#define QUARN_DESC_DESCRIPTIONS 1 /* "description <name> <text>", as desc_load */
#define QUARN_DESC_METADATA 2     /* "metadata <name> <text>", as desc_ifmdata_load */

/*
 * As desc_load (or desc_ifmdata_load for QUARN_DESC_METADATA), reading the lines of 'kind'
 * from the open descriptor 'fd' (a file, a pipe, standard input) to its end instead of opening
 * a path; 'name' stands for the path in messages. 'fd' stays open, read to its end.
 * Returns:
 *   0: the input was read to its end
 *  -1: errno EINVAL for an unknown 'kind', a null 'name' or a null 'root'; the error of dup
 *      or of a read (EBADF, EIO, ...); the tree's error (ENOMEM) when it cannot be initialised
 */
QUARN_EXTERN int quarn_desc_load_fd(int fd, const char *name, int kind, patricia_root **root);

/* What a loader made of a line. */
enum quarn_desc_verdict {
    QUARN_DESC_ACCEPTED = 0, /* a record, as the line meant */
    QUARN_DESC_NOTED = 1,    /* a record, but likely not what the line meant */
    QUARN_DESC_SKIPPED = 2,  /* no record: a fault in the line's start */
    QUARN_DESC_REFUSED = 3   /* no record */
};

/* The reasons for a verdict, bits of 'reasons': with their verdict. */
#define QUARN_DESC_LINE_DOUBLED_SPACE                                                              \
    0x0001u                                     /* noted: two spaces after the keyword, so         \
                                                   the name is empty and moves into the text */
#define QUARN_DESC_LINE_TAB_IN_NAME 0x0002u     /* noted: a tab inside the name */
#define QUARN_DESC_LINE_CARRIAGE_RETURN 0x0004u /* noted: a carriage return ends the text */
#define QUARN_DESC_LINE_NAME_CUT 0x0008u        /* noted: a name cut to DESC_NAME_MAX chars */
#define QUARN_DESC_LINE_TOO_LONG                                                                   \
    0x0010u                                       /* noted: over 1024 characters; the text is cut  \
                                                     and the rest of the line skipped (skipped:    \
                                                     such a line of another keyword) */
#define QUARN_DESC_LINE_NUL_BYTE 0x0020u          /* noted: a NUL byte, where the line ends */
#define QUARN_DESC_LINE_LEADING_SPACE 0x0040u     /* skipped: the line begins with white space */
#define QUARN_DESC_LINE_TAB_AFTER_KEYWORD 0x0080u /* skipped: a tab right after the keyword */
#define QUARN_DESC_LINE_MISSING_NAME 0x0100u      /* refused: nothing after the keyword */
#define QUARN_DESC_LINE_MISSING_TEXT 0x0200u      /* refused: no space after the name */
#define QUARN_DESC_LINE_SAME_KEY 0x0400u          /* refused: the key of an earlier line */
#define QUARN_DESC_LINE_NO_MEMORY                                                                  \
    0x0800u /* refused: no record could be allocated;                                              \
               noted: the text could not be copied */

/*
 * A line's verdict, as a loader hands it to its callback. A line has a verdict when, after
 * any leading white space, its first word (up to a space or a tab) is the loader's keyword,
 * or when it is over 1024 characters; other lines have none. The texts are valid during the
 * call only.
 */
typedef struct quarn_desc_line {
    int number;           /* the line's number, from 1, as the loader counts lines */
    int verdict;          /* enum quarn_desc_verdict, the gravest of the reasons' */
    unsigned int reasons; /* QUARN_DESC_LINE_* bits; 0 for an accepted line */
    const char *name;     /* as the record holds it, or as the line has it; null: none */
    const char *text;     /* likewise; null when the line has none */
    int same_key_line;    /* with QUARN_DESC_LINE_SAME_KEY: the line whose record has the key */
    const char *same_key_name; /*   and that record's name; else 0 and null */
} quarn_desc_line;

/* Called for each line's verdict, in line order. */
typedef void (*quarn_desc_line_fn)(const quarn_desc_line *line, void *arg);

/* Flags of quarn_desc_load_lines. */
#define QUARN_DESC_EVERY_LINE 0x1u /* hand over accepted lines too */

/*
 * As quarn_desc_load_fd, and hands 'fn' with 'arg' the verdict of each line that has one
 * other than accepted (of every line with a verdict, with QUARN_DESC_EVERY_LINE in 'flags').
 * The loader's messages are as quarn_desc_load_fd gives them. 'fn' may be null.
 * Returns as quarn_desc_load_fd; also -1 with errno EINVAL for an unknown flag.
 */
QUARN_EXTERN int quarn_desc_load_lines(int fd, const char *name, int kind, unsigned int flags,
                                       quarn_desc_line_fn fn, void *arg, patricia_root **root);

/* Flags of quarn_desc_lookup. */
#define QUARN_DESC_EXACT 0x1u /* only the record whose name is the name asked for */

/*
 * Returns the record of 'root' that has the sort key of 'name' (desc_if's record) or, with
 * QUARN_DESC_EXACT in 'flags', only when its name is 'name' cut to DESC_NAME_MAX characters;
 * valid until desc_clean. Null when there is none (errno untouched) or for a null 'root', and
 * with errno EINVAL for a null 'name' or an unknown flag.
 */
QUARN_EXTERN const desc_entry *quarn_desc_lookup(patricia_root *root, const char *name,
                                                 unsigned int flags);

/*
 * Places: which records of a tree a visit or a cursor sees, in key order. A null or empty
 * 'place' is the whole tree; "F", "F/P" and "F/P/N" (decimal FPC 0 to 223, PIC 0 to 65535,
 * port 0 to 983, digits only) are the records whose names are positional names (as
 * quarn_ifname_parse reads them) of that FPC, PIC of it, or port, channels and units
 * included. FPC and port count by value; the PIC counts as written, as the sort key holds it:
 * PIC "01" is not PIC "1". Finding a place costs one descent of the tree, then one step per
 * record in the place's run of keys.
 */

/* Called for each record visited; a non-zero return ends the visit with that value. */
typedef int (*quarn_desc_visit_fn)(const desc_entry *entry, void *arg);

/*
 * Calls 'fn' with 'arg' for each record of 'place' in 'root' in key order. The tree must not
 * change during the visit; a null 'root' has no records.
 * Returns:
 *   0: every record was visited
 *   the non-zero value that 'fn' returned, which ended the visit
 *  -1: errno EINVAL for a malformed 'place' or a null 'fn'; nothing was visited
 */
QUARN_EXTERN int quarn_desc_walk(patricia_root *root, const char *place, quarn_desc_visit_fn fn,
                                 void *arg);

/*
 * The records of quarn_desc_walk as a cursor: the first record of 'place' in 'root', and the
 * record behind 'entry' (a record this cursor gave; null: the first). Null at the end (errno
 * untouched), for a null 'root', and with errno EINVAL for a malformed 'place'.
 */
QUARN_EXTERN const desc_entry *quarn_desc_first(patricia_root *root, const char *place);
QUARN_EXTERN const desc_entry *quarn_desc_next(patricia_root *root, const char *place,
                                               const desc_entry *entry);

/*
 * A description tree that the library makes and owns, loaded once from one input: its
 * records and texts lie packed in large blocks of memory of its own, released together, and
 * an index of it answers lookups by key in about one visit to a record and walks in key
 * order without a descent of the tree. Its root reads as any description tree does, and its
 * records are the tree's layout, but they are not the caller's: neither desc_clean nor a
 * change to the root may touch it (a tree changed behind the index is read through the
 * tree). Readers may share it between threads as they share a root.
 */
typedef struct quarn_desc_tree quarn_desc_tree;

/*
 * Loads the lines of 'kind' from the open descriptor 'fd' into a new tree, with the messages,
 * verdicts, 'flags' and 'fn' of quarn_desc_load_lines; 'fd' stays open, read to its end.
 * Returns the tree, to release with quarn_desc_tree_free; or null with errno as
 * quarn_desc_load_lines fails (EINVAL, the error of a read, ENOMEM), nothing kept.
 */
QUARN_EXTERN quarn_desc_tree *quarn_desc_tree_load(int fd, const char *name, int kind,
                                                   unsigned int flags, quarn_desc_line_fn fn,
                                                   void *arg);

/* Returns the root of 'tree', to read only, valid until the tree is released; null for a null
 * 'tree'. */
QUARN_EXTERN patricia_root *quarn_desc_tree_root(const quarn_desc_tree *tree);

/* As quarn_desc_lookup, quarn_desc_walk, quarn_desc_first and quarn_desc_next on the root of
 * 'tree'; a null 'tree' is a null root. */
QUARN_EXTERN const desc_entry *quarn_desc_tree_lookup(const quarn_desc_tree *tree, const char *name,
                                                      unsigned int flags);
QUARN_EXTERN int quarn_desc_tree_walk(const quarn_desc_tree *tree, const char *place,
                                      quarn_desc_visit_fn fn, void *arg);
QUARN_EXTERN const desc_entry *quarn_desc_tree_first(const quarn_desc_tree *tree,
                                                     const char *place);
QUARN_EXTERN const desc_entry *quarn_desc_tree_next(const quarn_desc_tree *tree, const char *place,
                                                    const desc_entry *entry);

/*
 * Writes the records of 'place' of 'tree' (null: every record; a place as quarn_desc_walk
 * reads it) in key order into 'out', which has room for 'size' bytes: each record's name and
 * its text (empty for a record without one), each followed by a zero byte. For callers that
 * read a whole listing at once, as a script does: one pass over the records. '*needed' gets
 * the bytes of the whole listing, so that a call with 'size' 0 (and a null 'out') asks for it.
 * Returns:
 *   0: the listing, '*needed' bytes, is in 'out'
 *  -1: errno ERANGE when it does not fit in 'size' bytes ('*needed' says how many it takes;
 *      'out' holds part of it); EINVAL for a null 'needed', a null 'out' with a non-zero
 *      'size', or a malformed 'place'. A null 'tree' has no records.
 */
QUARN_EXTERN int quarn_desc_tree_text(const quarn_desc_tree *tree, const char *place, char *out,
                                      size_t size, size_t *needed);

/* Releases 'tree' with its records and texts in one step; a null 'tree' is ignored. */
QUARN_EXTERN void quarn_desc_tree_free(quarn_desc_tree *tree);

/*
 * A description or metadata file kept loaded for readers on other threads. Each reload loads
 * the file into a new tree and publishes it in one step, all or nothing: the tree holds
 * exactly what the file's accepted lines say, or the reload fails and the tree before stays.
 * A reader acquires a snapshot, reads its tree through the snapshot calls below, and releases
 * it. A snapshot's tree, records and texts stay as they were until it is released, however
 * many reloads happen meanwhile; a tree no longer current is freed by the release of its last
 * snapshot. Acquire and release take no lock and contend only for a short while with a reload
 * that publishes. The store reads only a regular file, no more than the size it had when
 * opened, and refuses a file that changed while it was read: replace the file by renaming a
 * new one onto its path. The loader's messages are logged after the store's locks are
 * released, so a log sink may call the store.
 */
typedef struct quarn_desc_store quarn_desc_store;
typedef struct quarn_desc_snapshot quarn_desc_snapshot;

/*
 * Opens a store of the file at 'path' (copied) and loads its lines of 'kind'
 * (QUARN_DESC_DESCRIPTIONS or QUARN_DESC_METADATA) as desc_load does.
 * Returns the store, or null with errno: EINVAL for a null 'path' or an unknown 'kind',
 * the error of opening or reading the file (ENOENT, EACCES, EISDIR, ...), or ENOMEM.
 */
QUARN_EXTERN quarn_desc_store *quarn_desc_store_open(const char *path, int kind);

/*
 * What a reload found: the caller sets 'size' to sizeof(quarn_desc_reload_stats); the counts
 * are of the lines of each verdict (quarn_desc_load_lines), the first of each its number.
 */
typedef struct quarn_desc_reload_stats {
    uint32_t size;
    uint32_t reserved; /* 0 */
    uint64_t records;  /* the records of the tree */
    uint64_t noted, skipped, refused;
    uint64_t first_noted, first_skipped, first_refused; /* 0: no such line */
} quarn_desc_reload_stats;

/* Flags of quarn_desc_store_reload_ex. */
#define QUARN_DESC_RELOAD_FORCE 0x1u /* load the file even when it looks unchanged */

/*
 * Loads the store's file again into a new tree and publishes it, unless the file is the one
 * loaded last (same device, inode, size, modification and change time) and 'flags' has no
 * QUARN_DESC_RELOAD_FORCE. Reloads from several threads take turns; none holds a lock that
 * acquire, release or close need while it reads. 'stats' (may be null) gets the figures of
 * the tree that is current when the call returns 0 or 1.
 * Returns:
 *   0: a new tree was published
 *   1: the file is unchanged; nothing was loaded
 *  -1: errno EINVAL for a null 'store', a closed store, an unknown flag, a 'stats' whose size
 *      is too small, or a path that is neither a regular file nor a directory (EISDIR); EAGAIN
 *      for a file that changed while it was read, three times in a row (a file that changed
 *      once is read again); the error of opening or reading the file (ENOENT, EACCES, ...)
 *      or ENOMEM. The current tree stays.
 */
QUARN_EXTERN int quarn_desc_store_reload_ex(quarn_desc_store *store, unsigned int flags,
                                            quarn_desc_reload_stats *stats);

/* As quarn_desc_store_reload_ex(store, 0, NULL). */
QUARN_EXTERN int quarn_desc_store_reload(quarn_desc_store *store);

/* Returns a snapshot of the store's current tree, to release with quarn_desc_snapshot_release;
 * null with errno EINVAL for a null or closed 'store'. */
QUARN_EXTERN const quarn_desc_snapshot *quarn_desc_store_acquire(quarn_desc_store *store);

/* As quarn_desc_lookup, on the tree of 'snapshot'; null with errno EINVAL for a null one. */
QUARN_EXTERN const desc_entry *quarn_desc_snapshot_lookup(const quarn_desc_snapshot *snapshot,
                                                          const char *name, unsigned int flags);

/* As quarn_desc_walk, on the tree of 'snapshot'; -1 with errno EINVAL for a null one. */
QUARN_EXTERN int quarn_desc_snapshot_walk(const quarn_desc_snapshot *snapshot, const char *place,
                                          quarn_desc_visit_fn fn, void *arg);

/* As quarn_desc_first and quarn_desc_next, on the tree of 'snapshot'; null with errno EINVAL
 * for a null one. */
QUARN_EXTERN const desc_entry *quarn_desc_snapshot_first(const quarn_desc_snapshot *snapshot,
                                                         const char *place);
QUARN_EXTERN const desc_entry *quarn_desc_snapshot_next(const quarn_desc_snapshot *snapshot,
                                                        const char *place, const desc_entry *entry);

/* Returns the tree of 'snapshot', valid until it is released, to read only: other readers
 * share it, and it is freed by the store. Null for a null 'snapshot'. */
QUARN_EXTERN patricia_root *quarn_desc_snapshot_root(const quarn_desc_snapshot *snapshot);

/*
 * Hands 'fn' with 'arg' the verdicts of the lines of the load that made the tree of
 * 'snapshot', those other than accepted, in line order, as quarn_desc_load_lines gave them;
 * the texts are valid during the call.
 * Returns 0, or -1 with errno EINVAL for a null 'snapshot' or 'fn'.
 */
QUARN_EXTERN int quarn_desc_snapshot_lines(const quarn_desc_snapshot *snapshot,
                                           quarn_desc_line_fn fn, void *arg);

/* Gives 'snapshot' back; a tree no longer current is freed with its last snapshot. A release
 * more than the acquires of the snapshot's tree changes nothing and sets errno EINVAL; a null
 * 'snapshot' is ignored. */
QUARN_EXTERN void quarn_desc_snapshot_release(const quarn_desc_snapshot *snapshot);

/* Closes 'store' without waiting for a reload in progress on another thread, which then
 * publishes nothing: no call may use the store afterwards but the release of snapshots still
 * held, whose trees stay until they are released. A null 'store' is ignored. */
QUARN_EXTERN void quarn_desc_store_close(quarn_desc_store *store);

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

/*
 * Returns the version number of the library loaded, major * 10000 + minor * 100 + patch, to
 * compare with QUARN_INTERFACE_UTIL_VERSION_NUMBER, the number of the headers compiled with.
 */
QUARN_EXTERN unsigned long quarn_interface_util_version(void);

QUARN_END_DECLS

#endif
