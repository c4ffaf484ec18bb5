/*
 * libquarn-patricia: an ordered PATRICIA tree of caller-allocated records with fixed-length
 * keys.
 *
 * Each record embeds a patricia_node; its key, of the root's fixed length, lies at the
 * root's offset behind that header. Keys compare byte by byte as unsigned values. Adding,
 * finding and deleting allocate nothing.
 */
#ifndef QUARN_PATRICIA_H
#define QUARN_PATRICIA_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QUARN_PATRICIA_EXPORT __attribute__((visibility("default")))

/* The tree's header inside each record; the tree owns its content while the record is in. */
typedef struct patricia_node {
    struct patricia_node *child[2];
    uint32_t bit; /* the key bit this node tests */
    uint32_t reserved;
} patricia_node;

/* A tree: its key geometry and its records. */
typedef struct patricia_root patricia_root;

QUARN_PATRICIA_EXPORT patricia_root *patricia_root_init(patricia_root *root, bool key_is_ptr,
                                                        uint16_t key_bytes, uint8_t key_offset);
QUARN_PATRICIA_EXPORT bool patricia_add(patricia_root *root, patricia_node *node);
QUARN_PATRICIA_EXPORT patricia_node *patricia_lookup(patricia_root *root, const void *key);
QUARN_PATRICIA_EXPORT patricia_node *patricia_find_next(patricia_root *root, patricia_node *node);
QUARN_PATRICIA_EXPORT bool patricia_delete(patricia_root *root, patricia_node *node);
QUARN_PATRICIA_EXPORT void patricia_root_delete(patricia_root *root);

#ifdef __cplusplus
}
#endif

#endif
