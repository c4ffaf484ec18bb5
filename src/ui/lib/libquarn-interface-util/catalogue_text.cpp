// A catalogue row as one line of text, the line that every listing of kinds prints.

#include "interface_util_internal.h"

#include <cinttypes>
#include <cstdio>

namespace
{

// The class bits of 'word' by number, "2,3,5", or "-" for none, into 'out'.
void write_class_bits(uint64_t word, char (&out)[192])
{
    std::size_t at = 0;
    for (unsigned bit = 0; bit < 64; ++bit)
        if ((word >> bit) & 1u)
            at += static_cast<std::size_t>(
                std::snprintf(out + at, sizeof out - at, at == 0 ? "%u" : ",%u", bit));
    if (at == 0)
        std::snprintf(out, sizeof out, "-");
}

} // namespace

extern "C" int quarn_interface_info_row_text(const interface_info *row, char *out, size_t out_size)
{
    errno_keeper errors;
    if (row == nullptr)
        return errors.fail(EINVAL);
    const int32_t index = interface_info_index(row);
    const auto builtin = static_cast<uint32_t>(get_virtual_fpc_picslots(index));
    char slots[48];
    if (builtin != row->max_picslots)
        std::snprintf(slots, sizeof slots, "%" PRIu32 " (built-in %" PRIu32 ")", row->max_picslots,
                      builtin);
    else
        std::snprintf(slots, sizeof slots, "%" PRIu32, row->max_picslots);
    char bits[192]; // all 64 bits: 10 of one digit, 54 of two and 63 commas
    write_class_bits(row->class_bits, bits);
    return std::snprintf(out, out_size, "%3" PRId32 "  %-8s  %-35s  %-20s  %5u  %5u  %s", index,
                         row->name, row->long_name != nullptr ? row->long_name : "-", slots,
                         unsigned{row->max_portslots}, unsigned{row->max_mtu}, bits);
}
