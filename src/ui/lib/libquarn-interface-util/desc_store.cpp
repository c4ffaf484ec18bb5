// Description trees for C callers: visiting the records of a tree or of one place of it in key
// order, and a store that reloads its file into a new tree while readers hold snapshots of
// the one before.

#include "interface_util_internal.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string_view>

namespace
{

constexpr std::size_t key_bytes = sizeof(desc_entry::ifkey);
constexpr std::size_t key_chars = key_bytes - 1;

// Where a place stands in the key of a positional name: a name of the place is made by
// writing "x-" before it and filling in the fields it leaves out.
constexpr std::string_view place_kind = "x-";
constexpr std::string_view place_fill[] = {"/0/0", "/0", ""};
// The largest FPC, PIC and port of a place: the FPC's key byte (number + 32) must not wrap to
// zero, and the port, offset by 16, must keep to its three digits.
constexpr unsigned long place_limits[] = {223, 65535, 983};
constexpr std::size_t place_depth = std::size(place_limits);
// The longest place whose name stays within the characters that a sort key reads.
constexpr std::size_t place_chars = key_chars - place_kind.size() - place_fill[0].size();

desc_entry *entry_of(patricia_node *node)
{
    return reinterpret_cast<desc_entry *>(node);
}

patricia_node *node_of(const desc_entry *entry)
{
    return const_cast<patricia_node *>(&entry->node);
}

// Whether 'field' is a decimal number, digits only, of at most 'limit'.
bool is_place_number(std::string_view field, unsigned long limit)
{
    if (field.empty())
        return false;
    unsigned long value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > limit)
            return false;
    }
    return true;
}

// How many fields the place "F", "F/P" or "F/P/N" has: 1 to 3, or 0 when it is malformed.
std::size_t place_fields(std::string_view place)
{
    if (place.size() > place_chars)
        return 0;
    std::size_t depth = 0;
    for (std::size_t start = 0;; start = place.find('/', start) + 1) {
        if (depth == place_depth)
            return 0;
        if (!is_place_number(place.substr(start, place.find('/', start) - start),
                             place_limits[depth++]))
            return 0;
        if (place.find('/', start) == std::string_view::npos)
            return depth;
    }
}

// The records of a place: a run of the tree's key order, those whose key begins with
// 'prefix' (all of them when 'length' is 0) and, within a place, whose name is positional.
class place_range
{
  public:
    // Reads 'place' (null or "" for the whole tree); false when it is malformed.
    bool parse(const char *place)
    {
        if (place == nullptr || *place == '\0')
            return true;
        const std::string_view text(place);
        const std::size_t depth = place_fields(text);
        if (depth == 0)
            return false;
        char name[key_bytes] = {};
        const std::string_view fill = place_fill[depth - 1];
        place_kind.copy(name, place_kind.size());
        text.copy(name + place_kind.size(), text.size());
        fill.copy(name + place_kind.size() + text.size(), fill.size());
        char *key = prefix_;
        desc_getkey(name, &key);
        const std::string_view made(prefix_);
        // The FPC byte and its '/'; then the PIC as written and its '/'; then the port.
        switch (depth) {
        case 1:
            length_ = 2;
            break;
        case 2:
            length_ = made.rfind('/') + 1;
            break;
        default:
            length_ = made.find('.');
            break;
        }
        std::memset(prefix_ + length_, 0, key_bytes - length_);
        return true;
    }

    // The first record of the range at or behind 'node' (null: the tree's lowest), or null.
    const desc_entry *from(patricia_root *root, patricia_node *node) const
    {
        for (; node != nullptr; node = patricia_find_next(root, node)) {
            const desc_entry *entry = entry_of(node);
            if (std::memcmp(entry->ifkey, prefix_, length_) != 0)
                return nullptr;
            if (length_ == 0 || is_positional(entry->ifname))
                return entry;
        }
        return nullptr;
    }

    const desc_entry *first(patricia_root *root) const
    {
        return from(root, length_ == 0 ? patricia_find_next(root, nullptr)
                                       : patricia_find_geq(root, prefix_));
    }

    const desc_entry *next(patricia_root *root, const desc_entry *entry) const
    {
        return entry == nullptr ? first(root)
                                : from(root, patricia_find_next(root, node_of(entry)));
    }

  private:
    // Whether 'name' is numbered by place, kind-FPC/...: only such names have an FPC byte,
    // which the key of a device name may begin with by chance.
    static bool is_positional(const char *name)
    {
        const char *dash = std::strchr(name, '-');
        return dash != nullptr && std::strchr(dash, '/') != nullptr;
    }

    char prefix_[key_bytes] = {};
    std::size_t length_ = 0;
};

} // namespace

extern "C" int quarn_desc_walk(patricia_root *root, const char *place, quarn_desc_visit_fn fn,
                               void *arg)
{
    place_range range;
    if (fn == nullptr || !range.parse(place)) {
        errno = EINVAL;
        return -1;
    }
    if (root == nullptr)
        return 0;
    for (const desc_entry *entry = range.first(root); entry != nullptr;
         entry = range.next(root, entry)) {
        if (const int stop = fn(entry, arg); stop != 0)
            return stop;
    }
    return 0;
}

extern "C" const desc_entry *quarn_desc_first(patricia_root *root, const char *place)
{
    return quarn_desc_next(root, place, nullptr);
}

extern "C" const desc_entry *quarn_desc_next(patricia_root *root, const char *place,
                                             const desc_entry *entry)
{
    place_range range;
    if (!range.parse(place)) {
        errno = EINVAL;
        return nullptr;
    }
    return root == nullptr ? nullptr : range.next(root, entry);
}
