// Interface names inside the library: their grammar, their hardware order and their sort key,
// for the loader and the place walks, which read names as the exported calls do.
#ifndef QUARN_INTERFACE_UTIL_IFNAME_H
#define QUARN_INTERFACE_UTIL_IFNAME_H

#include "interface_util_internal.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The fields of a name as it writes them: views into the name, numbers as their digits.
struct name_fields {
    quarn_ifname_form form = QUARN_IFNAME_OTHER;
    std::string_view kind;           // KIND, or a device name's letters
    std::string_view fpc, pic, port; // positional
    std::string_view channels;       // positional: ":C:C...", empty for none
    std::string_view unit;           // empty for none
    std::string_view device;         // device form: empty for none
    quarn_ifname_suffix suffix = QUARN_IFNAME_NO_SUFFIX;
};

// 'name' (the whole text) in the grammar of quarn_ifname_parse.
QUARN_INTERNAL name_fields parse_name_fields(std::string_view name);

// The number written by 'digits' (one or more), when it fits 'limit'.
QUARN_INTERNAL bool digits_value(std::string_view digits, uint64_t limit, uint64_t &value);

// Hardware order of two names, as quarn_ifname_compare: < 0, 0 or > 0.
QUARN_INTERNAL int compare_names(std::string_view a, std::string_view b);

// Writes the sort key of 'name' into 'key' (DESC_KEY_SIZE bytes), as desc_getkey does, and
// returns the length the key had before it was cut to DESC_NAME_MAX characters.
QUARN_INTERNAL std::size_t write_sort_key(const char *name, char *key);

// Writes the start of the keys of the positional names of a place into 'prefix'
// (DESC_KEY_SIZE bytes, zero-filled behind it) and returns its length: the FPC's key byte and
// its '/'; with 'pic', the PIC as written and its '/'; with 'port' too, the port's field.
// 'fpc' is at most DESC_KEY_FPC_MAX and 'port' at most DESC_KEY_PORT_MAX.
QUARN_INTERNAL std::size_t write_place_prefix(uint32_t fpc, std::string_view pic, bool has_port,
                                              uint32_t port, char *prefix);

#endif
