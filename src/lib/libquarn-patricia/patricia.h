/*
 * libquarn-patricia: an ordered PATRICIA tree of caller-allocated records with fixed-length
 * keys.
 *
 * Each record embeds a patricia_node; its key, of the root's fixed length, lies at the
 * root's offset behind that header. Keys compare byte by byte as unsigned values. Adding,
 * finding and deleting allocate nothing, and each of them visits at most one record per key
 * bit on each pass down the tree, whatever the number of records.
 *
 * Each thread keeps the way down to the record it last added, found or walked to (in 16 KiB
 * of storage of its own): the next step of a walk, the delete of that record and the add of
 * a key near its key start from there, so that a walk of the whole tree, adding records in
 * key order and deleting them lowest first each cost about one visited record per record.
 *
 * The tree takes no locks: a caller that shares a tree between threads keeps writers apart
 * from everyone else; readers may walk one tree side by side.
 */
#ifndef QUARN_PATRICIA_H
#define QUARN_PATRICIA_H

#include <quarn/common.h>

#include <stdbool.h>
#include <stdint.h>

QUARN_BEGIN_DECLS

/*
 * The tree's header inside each record. The tree owns its content while the record is in
 * and clears it when the record is taken out; callers neither read nor write it.
 */
typedef struct patricia_node {
    uintptr_t link[2]; /* the tree's links below this record, tagged */
    uint32_t bit;      /* the key bit this record branches on, counted from the first byte's
                          most significant bit */
} patricia_node;

/* A tree: its key geometry and its records. */
typedef struct patricia_root patricia_root;

/*
 * Makes 'root' ready for records whose keys are 'key_bytes' bytes long (1 to 256) and start
 * 'key_offset' bytes behind each record's patricia_node. With 'key_is_ptr' the bytes at that
 * place hold a pointer to the key instead of the key itself.
 * A null 'root' gets a new, empty root. A root that still holds records keeps them when the
 * geometry is the one it has, so further records add to it.
 * Returns:
 *   the root, ready;
 *   null, with errno ENOMEM, when a new root cannot be allocated;
 *   null, with errno EINVAL, when 'key_bytes' is out of range, or when 'root' holds records
 *   and the geometry differs from theirs (the root and its records stay as they were).
 */
QUARN_EXTERN patricia_root *patricia_root_init(patricia_root *root, bool key_is_ptr,
                                               uint16_t key_bytes, uint8_t key_offset);

/*
 * Adds the record 'node' to 'root'; 'node' must not be in any tree. Its header is overwritten.
 * Returns:
 *   true when it was added;
 *   false, with errno EEXIST, when a record with the same key is in the tree ('node' itself
 *   included); neither record is touched;
 *   false, with errno EINVAL, for a null 'root' or 'node'.
 */
QUARN_EXTERN bool patricia_add(patricia_root *root, patricia_node *node);

/*
 * Returns the record of 'root' whose key equals the key at 'key' (as many bytes as the root's
 * key length), or null when there is none or 'root' or 'key' is null.
 */
QUARN_EXTERN patricia_node *patricia_lookup(patricia_root *root, const void *key);

/*
 * Walks 'root' in key order. Returns, for a null 'node', the record with the lowest key; for
 * a record, the record with the next higher key than that record's; null behind the last
 * record and for a null 'root'. Walking from null until null reaches every record once.
 */
QUARN_EXTERN patricia_node *patricia_find_next(patricia_root *root, patricia_node *node);

/*
 * Returns the record of 'root' with the lowest key that is not below the key at 'key' (as
 * many bytes as the root's key length): the record of that key itself if there is one. Null
 * when every key is below it or 'root' or 'key' is null.
 */
QUARN_EXTERN patricia_node *patricia_find_geq(patricia_root *root, const void *key);

/*
 * Takes the record 'node' out of 'root'; the record is the caller's again, its header
 * cleared, and is not released.
 * Returns:
 *   true when it was taken out;
 *   false, with errno ENOENT, when 'node' is not in the tree (another record with its key may
 *   be), and with errno EINVAL for a null 'root' or 'node'.
 */
QUARN_EXTERN bool patricia_delete(patricia_root *root, patricia_node *node);

/*
 * Empties 'root' in one step, without visiting its records: they are the caller's again, with
 * their headers as the tree left them, for a caller that releases them all at once (from an
 * arena, say) or reads none of them again. A null 'root' is ignored.
 */
QUARN_EXTERN void patricia_root_clear(patricia_root *root);

/*
 * Returns the stamp of the state 'root' is in: a number that every change of any tree (an
 * add, a delete, a clear, an init) replaces with one never given before in the process, so
 * that what a caller derived from a tree is known to still hold while the stamp it read is
 * the tree's. 0 for a null 'root', which no tree has.
 */
QUARN_EXTERN uint64_t patricia_root_stamp(const patricia_root *root);

/*
 * Releases 'root', which must be empty. A root that still holds records is left as it is,
 * with errno EBUSY (releasing it would lose them); a null 'root' is ignored.
 */
QUARN_EXTERN void patricia_root_delete(patricia_root *root);

QUARN_END_DECLS

#endif
