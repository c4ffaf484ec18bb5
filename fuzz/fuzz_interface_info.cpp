// The catalogue's lookups on arbitrary bytes. The first byte picks a length from 0 (the whole
// text) to the text's end; the rest, up to its first NUL, is the key and the interface name.
// The exact lookup must give the row of the plain scan, and a kind found by prefix must be
// the text's beginning.

#include "catalogue_scan.h"
#include <quarn/interface_util.h>

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    const char *key = text.c_str();
    const auto length = static_cast<uint32_t>(data[0] % (std::strlen(key) + 1));

    if (interface_info_byname(key, length) != scan_exact(interface_info_data(), key, length))
        __builtin_trap();
    const interface_info *kind = interface_info_by_pfx_match(key, length);
    if (kind && std::strncmp(kind->name, key, std::strlen(kind->name)) != 0)
        __builtin_trap();
    return 0;
}
