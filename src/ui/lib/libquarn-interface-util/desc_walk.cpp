// Walks of description trees for C callers: the records of a tree, or of one place of it,
// in key order, by callback and by cursor.

#include "ifname.h"
#include "interface_util_internal.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace
{

// The largest FPC, PIC and port of a place: those whose keys keep numeric order, the PIC within
// its 16 bits.
constexpr uint64_t place_limits[] = {DESC_KEY_FPC_MAX, 65535, DESC_KEY_PORT_MAX};
constexpr std::size_t place_depth = std::size(place_limits);
// The longest place: a place whose name, with the shortest kind and fields ("k-F/0/0"),
// passes the characters that a sort key reads is held by no name.
constexpr std::size_t place_chars = DESC_NAME_MAX - std::string_view("k-/0/0").size();

const desc_entry *entry_of(const patricia_node *node)
{
    return reinterpret_cast<const desc_entry *>(node);
}

patricia_node *node_of(const desc_entry *entry)
{
    return const_cast<patricia_node *>(&entry->node);
}

// Whether 'field' is a decimal number, digits only, of at most 'limit'; its value in 'value'.
bool is_place_number(std::string_view field, uint64_t limit, uint64_t &value)
{
    return !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos &&
           digits_value(field, limit, value);
}

// A place, "F", "F/P" or "F/P/N": how many fields it has (0 for the whole tree), their values,
// and the PIC as written.
struct place {
    std::size_t depth = 0;
    uint64_t numbers[place_depth] = {};
    std::string_view pic;

    // Reads 'text'; false when it is malformed.
    bool parse(std::string_view text)
    {
        if (text.size() > place_chars)
            return false;
        for (std::size_t start = 0;; ++depth) {
            const std::size_t slash = text.find('/', start);
            const std::string_view field = text.substr(start, slash - start);
            if (depth == place_depth ||
                !is_place_number(field, place_limits[depth], numbers[depth]))
                return false;
            if (depth == 1)
                pic = field;
            if (slash == std::string_view::npos) {
                ++depth;
                return true;
            }
            start = slash + 1;
        }
    }

    // Whether the interface name 'name' is a positional name of this place.
    bool holds(std::string_view name) const
    {
        const name_fields f = parse_name_fields(name);
        uint64_t fpc = 0, port = 0;
        return f.form == QUARN_IFNAME_POSITIONAL && digits_value(f.fpc, place_limits[0], fpc) &&
               fpc == numbers[0] && (depth < 2 || f.pic == pic) &&
               (depth < 3 || (digits_value(f.port, place_limits[2], port) && port == numbers[2]));
    }
};

// The records of a place: a run of the tree's key order, those whose key begins with the
// place's key prefix (all of them for the whole tree) and whose name is a positional name
// of the place.
class place_range
{
  public:
    // Reads 'text' (null or "" for the whole tree); false when it is malformed.
    bool parse(const char *text)
    {
        if (text == nullptr || *text == '\0')
            return true;
        if (!place_.parse(text))
            return false;
        length_ = write_place_prefix(static_cast<uint32_t>(place_.numbers[0]), place_.pic,
                                     place_.depth == place_depth,
                                     static_cast<uint32_t>(place_.numbers[2]), prefix_);
        return true;
    }

    // The first record of the range at or behind 'entry', or null.
    const desc_entry *from(const desc_order &order, const desc_entry *entry) const
    {
        for (; entry != nullptr; entry = order.after(entry)) {
            if (std::memcmp(entry->ifkey, prefix_, length_) != 0)
                return nullptr;
            if (place_.depth == 0 || place_.holds(entry->ifname))
                return entry;
        }
        return nullptr;
    }

    const desc_entry *first(const desc_order &order) const
    {
        return from(order, length_ == 0 ? order.lowest() : order.at_or_above(prefix_));
    }

    const desc_entry *next(const desc_order &order, const desc_entry *entry) const
    {
        return entry == nullptr ? first(order) : from(order, order.after(entry));
    }

  private:
    place place_;
    char prefix_[DESC_KEY_SIZE] = {};
    std::size_t length_ = 0;
};

// The records of a tree in key order, through the tree.
class tree_order final : public desc_order
{
  public:
    explicit tree_order(patricia_root *root) : root_(root) {}
    const desc_entry *lowest() const override
    {
        return entry_of(patricia_find_next(root_, nullptr));
    }
    const desc_entry *at_or_above(const char *key) const override
    {
        return entry_of(patricia_find_geq(root_, key));
    }
    const desc_entry *after(const desc_entry *entry) const override
    {
        return entry_of(patricia_find_next(root_, node_of(entry)));
    }

  private:
    patricia_root *root_;
};

} // namespace

int desc_walk_order(const desc_order *order, const char *place, quarn_desc_visit_fn fn, void *arg)
{
    place_range range;
    if (fn == nullptr || !range.parse(place)) {
        errno = EINVAL;
        return -1;
    }
    if (order == nullptr)
        return 0;
    for (const desc_entry *entry = range.first(*order); entry != nullptr;
         entry = range.next(*order, entry)) {
        if (const int stop = fn(entry, arg); stop != 0)
            return stop;
    }
    return 0;
}

const desc_entry *desc_next_in_order(const desc_order *order, const char *place,
                                     const desc_entry *entry)
{
    place_range range;
    if (!range.parse(place)) {
        errno = EINVAL;
        return nullptr;
    }
    return order == nullptr ? nullptr : range.next(*order, entry);
}

extern "C" int quarn_desc_walk(patricia_root *root, const char *place, quarn_desc_visit_fn fn,
                               void *arg)
{
    const tree_order order(root);
    return desc_walk_order(root != nullptr ? &order : nullptr, place, fn, arg);
}

extern "C" const desc_entry *quarn_desc_first(patricia_root *root, const char *place)
{
    return quarn_desc_next(root, place, nullptr);
}

extern "C" const desc_entry *quarn_desc_next(patricia_root *root, const char *place,
                                             const desc_entry *entry)
{
    const tree_order order(root);
    return desc_next_in_order(root != nullptr ? &order : nullptr, place, entry);
}
