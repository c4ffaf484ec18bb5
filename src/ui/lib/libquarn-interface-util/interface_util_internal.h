// Functions shared between the library's source files; none of them is exported.
#ifndef QUARN_INTERFACE_UTIL_INTERNAL_H
#define QUARN_INTERFACE_UTIL_INTERNAL_H

#include "interface_util.h"

#define QUARN_INTERNAL __attribute__((visibility("hidden")))

// The outcome of one platform variable query: 'value' counts only when 'status' is 0.
struct pvidb_result {
    int32_t status;
    int32_t value;
};

extern "C" {

// Reads the platform variable 'key' as a 4-byte integer through the hook
// "ui_hook_pvidb_get_value" of the hook set "pvidb".
QUARN_INTERNAL pvidb_result pvidb_get_int(const char *key);

// Reads the platform's aggregated Ethernet device limit, "global.max_ae_devs", into
// product_max_ae_dev_supported when the query succeeds, and marks the query made either way.
// Returns 0.
QUARN_INTERNAL int product_pf_attrib_init(void);

// Applies the one tag operation 'tag_map' to 'tags_in' and writes the result to 'tags_out',
// which must be another record. Returns 0, or -1 for a null argument, more than two tags or
// an operation that cannot apply ('tags_out' then holds a partial result).
QUARN_INTERNAL int vlan_tag_apply_op(const vlan_tags *tags_in, const vlan_tag_map *tag_map,
                                     vlan_tags *tags_out);
}

#endif
