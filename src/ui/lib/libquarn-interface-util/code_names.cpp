// The names and plain words of the library's codes: one table, from which the tool's JSON,
// its messages and the Python module take them.

#include "interface_util_internal.h"

#include <array>
#include <cerrno>

namespace
{

// Answers what a code is called by looking it up in a constant table. Both exported functions hand
// their set and code to one linear search and then take one field of the row it finds, so a code's
// name and its words come from the same row. A pair that no row has gives null with errno EINVAL.
// The strings are literals that live as long as the program, so a caller keeps the pointers
// without copying and must not free them.
struct code_name {
    // Part of the lookup key, since the search compares it together with the code: a number needs
    // to be unique only within its own set.
    int set;
    unsigned int code;
    const char *name; // an identifier, for JSON and Python
    const char *text; // plain words, for messages
};

// The array's length is deduced from the rows, so a new code needs just a row of its own. The
// search takes the first match, so a second row with the same set and code would never be reached;
// otherwise the order of rows is free. Names may recur across sets: "name_cut" stands both for a
// key order and for a line, with different words. Bounds in the words, such as 59 characters or
// port 984, are plain text that no constant feeds, so a changed limit must be changed here too.
constexpr std::array code_names = {
    code_name{QUARN_CODES_FORM, QUARN_IFNAME_POSITIONAL, "positional",
              "numbered by place, KIND-FPC/PIC/PORT[:CHANNEL...][.UNIT][-rx|-tx]"},
    code_name{QUARN_CODES_FORM, QUARN_IFNAME_DEVICE, "device",
              "numbered as a device, letters[NUMBER][.UNIT]"},
    code_name{QUARN_CODES_FORM, QUARN_IFNAME_OTHER, "other",
              "neither numbered by place nor as a device"},

    code_name{QUARN_CODES_SUFFIX, QUARN_IFNAME_NO_SUFFIX, "", "no receive or transmit suffix"},
    code_name{QUARN_CODES_SUFFIX, QUARN_IFNAME_RX, "-rx", "the receive side"},
    code_name{QUARN_CODES_SUFFIX, QUARN_IFNAME_TX, "-tx", "the transmit side"},

    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_PIC_10, "pic_10_or_more",
              "PIC 10 or more, which the key compares as text"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_PIC_LEADING_ZERO, "pic_leading_zero",
              "a PIC written with a leading zero, which the key compares as text"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_FPC_65, "fpc_65_or_more",
              "FPC 65 or more, which the key sorts among the device names"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_FPC_224, "fpc_224_or_more",
              "FPC 224 or more, whose key byte a lower FPC has"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_PORT_984, "port_984_or_more",
              "port 984 or more, beyond the key's three digits"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_CHANNEL_872, "channel_872_or_more",
              "a channel 872 or more, beyond the key's three digits"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_UNIT_83615, "unit_83615_or_more",
              "unit 83615 or more, beyond the key's five digits"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_DEVICE_1000, "device_1000_or_more",
              "device number 1000 or more, beyond the key's three digits"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_UNIT_AS_DEVICE_1000,
              "unit_as_device_1000_or_more",
              "unit 1000 or more of a name without device number, which the key reads as a "
              "device number of three digits"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_NAME_CUT, "name_cut",
              "a name over 59 characters, of which the key reads the first 59"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_TOO_LARGE, "number_too_large",
              "a number beyond 32 bits, which the key holds at its bound"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_OTHER_FORM, "other_form",
              "neither numbered by place nor as a device"},
    code_name{QUARN_CODES_KEY_ORDER, QUARN_KEY_ORDER_KEY_CUT, "key_cut",
              "a key over 59 characters, cut, so that names that differ behind it share it"},

    code_name{QUARN_CODES_VERDICT, QUARN_DESC_ACCEPTED, "accepted", "accepted"},
    code_name{QUARN_CODES_VERDICT, QUARN_DESC_NOTED, "noted",
              "made into a record that is likely not what the line meant"},
    code_name{QUARN_CODES_VERDICT, QUARN_DESC_SKIPPED, "skipped", "skipped for a fault"},
    code_name{QUARN_CODES_VERDICT, QUARN_DESC_REFUSED, "refused", "refused"},

    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_DOUBLED_SPACE, "doubled_space",
              "two spaces after the keyword: the name is empty and moves into the text"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_TAB_IN_NAME, "tab_in_name",
              "a tab inside the name: fields are separated by single spaces"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_CARRIAGE_RETURN, "carriage_return",
              "a carriage return, kept at the end of the text"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_NAME_CUT, "name_cut",
              "the name is cut to 59 characters"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_TOO_LONG, "line_too_long",
              "a line over 1024 characters: the rest of it is skipped"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_NUL_BYTE, "nul_byte",
              "a NUL byte, where the line ends"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_LEADING_SPACE, "leading_space",
              "white space before the keyword: the line is skipped"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_TAB_AFTER_KEYWORD, "tab_after_keyword",
              "a tab after the keyword: the line is skipped"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_MISSING_NAME, "missing_name",
              "missing interface name"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_MISSING_TEXT, "missing_text",
              "missing text: no space after the name"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_SAME_KEY, "same_key",
              "the same key as an earlier line"},
    code_name{QUARN_CODES_LINE, QUARN_DESC_LINE_NO_MEMORY, "no_memory", "out of memory"},
};

// Compares the code whole, so a value that combines several codes is not taken apart: a caller
// asks for them one at a time.
const code_name *find_code(int set, unsigned int code)
{
    // The loop variable must stay a reference: the address returned is that of the table's row,
    // where a copy's would dangle after the return.
    for (const code_name &c : code_names)
        if (c.set == set && c.code == code)
            return &c;
    // Reached only when no row matched, so a successful lookup leaves errno as the caller had it.
    errno = EINVAL;
    return nullptr;
}

} // namespace

extern "C" const char *quarn_code_name(int set, unsigned int code)
{
    const code_name *c = find_code(set, code);
    // The null test comes before the field is read, and errno stays as the search set it.
    return c == nullptr ? nullptr : c->name;
}

// Fails for exactly the pairs for which the name lookup fails. For QUARN_CODES_LINE with
// QUARN_DESC_LINE_NAME_CUT, that one gives "name_cut" and this one "the name is cut to 59
// characters".
extern "C" const char *quarn_code_text(int set, unsigned int code)
{
    const code_name *c = find_code(set, code);
    return c == nullptr ? nullptr : c->text;
}
