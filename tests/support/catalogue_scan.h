// The exact lookup done the plain way, as the reference that the tests, the fuzz target and
// the benchmark hold the catalogue's index against: the rows in table order, the name tried
// before the long name, a match being the first 'length' characters of the key exactly.
#ifndef QUARN_TEST_CATALOGUE_SCAN_H
#define QUARN_TEST_CATALOGUE_SCAN_H

#include <quarn/interface_util.h>

#include <cstring>

inline bool names_key(const char *text, const char *key, uint32_t length)
{
    return text && std::strncmp(text, key, length) == 0 && text[length] == '\0';
}

// The first of the rows from 'rows' up to the all-zero row that the key names, or NULL.
inline const interface_info *scan_exact(const interface_info *rows, const char *key,
                                        uint32_t length)
{
    if (length == 0)
        length = static_cast<uint32_t>(std::strlen(key));
    for (const interface_info *row = rows; row->name; ++row)
        if (names_key(row->name, key, length) || names_key(row->long_name, key, length))
            return row;
    return nullptr;
}

#endif
