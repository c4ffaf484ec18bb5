// An ordered PATRICIA tree over records that carry their own tree header.
//
// Shape. The records' keys are bit strings; bit 0 is the most significant bit of the first
// byte, so that the order of bit strings is the byte by byte unsigned order of the keys. A
// branch tests one bit: keys with a 0 there lie under link[0], keys with a 1 under link[1].
// Branch bits grow strictly on every way down, and all keys under a branch agree on every
// bit before the branch's own.
//
// Links. A link names a record in one of its two roles, told apart by the link's low bit:
//   - a leaf (tag 1): the record's key, at the end of a way down;
//   - a branch (tag 0): the record's header used as the branch node.
// Every record of the tree is a leaf once. With n records there are n - 1 branches, so every
// record but one also serves as a branch, and that record's header is unused. The rule that
// makes deleting work without parent pointers: a record that serves as a branch lies as a
// leaf under that very branch, so the way down to a record's leaf passes its own branch.
//
// Records are aligned at least as a uintptr_t, so the low bit of their address is free.

#include <quarn/patricia.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

struct patricia_root {
    uintptr_t top;      // link to the top branch, or the leaf of the only record; 0 when empty
    uint16_t key_bytes; // 1 to 256
    uint8_t key_offset; // where the key starts behind each record's header
    bool key_is_ptr;    // the bytes there hold a pointer to the key
};

namespace
{

constexpr uint16_t max_key_bytes = 256;
constexpr uintptr_t leaf_tag = 1;
static_assert(alignof(patricia_node) > leaf_tag, "a record's address leaves the tag bit free");

// Links from and to records in their two roles.
uintptr_t leaf_link(patricia_node *node)
{
    return reinterpret_cast<uintptr_t>(node) | leaf_tag;
}
uintptr_t branch_link(patricia_node *node)
{
    return reinterpret_cast<uintptr_t>(node);
}
bool is_leaf(uintptr_t link)
{
    return (link & leaf_tag) != 0;
}
patricia_node *record_of(uintptr_t link)
{
    return reinterpret_cast<patricia_node *>(link & ~leaf_tag);
}

const uint8_t *key_of(const patricia_root *root, const patricia_node *node)
{
    const auto *at = reinterpret_cast<const uint8_t *>(node + 1) + root->key_offset;
    if (!root->key_is_ptr)
        return at;
    const uint8_t *key;
    std::memcpy(&key, at, sizeof key); // the pointer need not be aligned
    return key;
}

// The key's bit 'bit': 0 or 1, the index of the link to follow.
unsigned direction(const uint8_t *key, uint32_t bit)
{
    return (key[bit >> 3] >> (7 - (bit & 7))) & 1;
}

uint32_t key_bits(const patricia_root *root)
{
    return uint32_t{root->key_bytes} * 8;
}

// The first bit in which keys 'a' and 'b' differ, or key_bits() when they are equal.
uint32_t first_difference(const patricia_root *root, const uint8_t *a, const uint8_t *b)
{
    uint32_t i = 0;
    for (; i + 8 <= root->key_bytes; i += 8) { // equal words skipped a word at a time
        uint64_t wa, wb;
        std::memcpy(&wa, a + i, sizeof wa);
        std::memcpy(&wb, b + i, sizeof wb);
        if (wa != wb)
            break;
    }
    for (; i < root->key_bytes; ++i) {
        const auto diff = static_cast<uint8_t>(a[i] ^ b[i]);
        if (diff != 0)
            return i * 8 + static_cast<uint32_t>(std::countl_zero(diff));
    }
    return key_bits(root);
}

// Goes down for 'key' through the branches on bits before 'limit' and returns the link
// reached. Every key under it agrees with 'key' on the bits those branches tested. Keys off
// the way are below 'key' where the way took link[1] and above it where it took link[0];
// 'above' gets the link[1] of the last branch where it took link[0], the subtree of the
// nearest keys above all under the link reached, or 0 when there is none.
uintptr_t descend(const patricia_root *root, const uint8_t *key, uint32_t limit, uintptr_t &above)
{
    uintptr_t link = root->top;
    above = 0;
    while (!is_leaf(link) && record_of(link)->bit < limit) {
        const patricia_node *branch = record_of(link);
        const unsigned dir = direction(key, branch->bit);
        above = dir == 0 ? branch->link[1] : above;
        link = branch->link[dir];
    }
    return link;
}

// The record at the end of the way down for 'key' in a non-empty tree: the only one whose
// key can equal 'key'; 'above' as descend() gives it.
patricia_node *closest(const patricia_root *root, const uint8_t *key, uintptr_t &above)
{
    return record_of(descend(root, key, key_bits(root), above));
}

patricia_node *closest(const patricia_root *root, const uint8_t *key)
{
    uintptr_t above;
    return closest(root, key, above);
}

patricia_node *lowest_under(uintptr_t link)
{
    while (!is_leaf(link))
        link = record_of(link)->link[0];
    return record_of(link);
}

patricia_node *lowest_or_null(uintptr_t link)
{
    return link != 0 ? lowest_under(link) : nullptr;
}

// The record with the lowest key above 'key' (or equal to it, with 'or_equal'); null if none.
patricia_node *first_from(const patricia_root *root, const uint8_t *key, bool or_equal)
{
    if (root->top == 0)
        return nullptr;
    uintptr_t above;
    patricia_node *near = closest(root, key, above);
    const uint32_t diff = first_difference(root, key, key_of(root, near));
    if (diff == key_bits(root))
        return or_equal ? near : lowest_or_null(above);
    // Everything under the link reached by going down to 'diff' agrees with 'near', hence
    // with 'key', on the bits before 'diff', and differs from 'key' at 'diff' as 'near' does.
    const uintptr_t link = descend(root, key, diff, above);
    return direction(key, diff) == 0 ? lowest_under(link) : lowest_or_null(above);
}

} // namespace

extern "C" patricia_root *patricia_root_init(patricia_root *root, bool key_is_ptr,
                                             uint16_t key_bytes, uint8_t key_offset)
{
    if (key_bytes == 0 || key_bytes > max_key_bytes) {
        errno = EINVAL;
        return nullptr;
    }
    if (root == nullptr) {
        root = static_cast<patricia_root *>(std::calloc(1, sizeof *root));
        if (root == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
    } else if (root->top != 0) {
        // The records stay only under the geometry they were added with.
        const bool same = root->key_is_ptr == key_is_ptr && root->key_bytes == key_bytes &&
                          root->key_offset == key_offset;
        if (!same)
            errno = EINVAL;
        return same ? root : nullptr;
    }
    root->key_is_ptr = key_is_ptr;
    root->key_bytes = key_bytes;
    root->key_offset = key_offset;
    return root;
}

extern "C" bool patricia_add(patricia_root *root, patricia_node *node)
{
    if (root == nullptr || node == nullptr) {
        errno = EINVAL;
        return false;
    }
    if (root->top == 0) {
        *node = patricia_node{};
        root->top = leaf_link(node);
        return true;
    }
    const uint8_t *key = key_of(root, node);
    const uint32_t diff = first_difference(root, key, key_of(root, closest(root, key)));
    if (diff == key_bits(root)) {
        errno = EEXIST;
        return false;
    }
    // The new branch goes where the way down for 'key' first meets a leaf or a branch on a
    // later bit than 'diff': everything under that link agrees with 'key' up to 'diff'.
    uintptr_t *place = &root->top;
    while (!is_leaf(*place) && record_of(*place)->bit < diff) {
        patricia_node *branch = record_of(*place);
        place = &branch->link[direction(key, branch->bit)];
    }
    const unsigned dir = direction(key, diff);
    node->bit = diff;
    node->link[dir] = leaf_link(node); // the record's leaf lies under its own branch
    node->link[1 - dir] = *place;
    *place = branch_link(node);
    return true;
}

extern "C" patricia_node *patricia_lookup(patricia_root *root, const void *key)
{
    if (root == nullptr || key == nullptr || root->top == 0)
        return nullptr;
    patricia_node *near = closest(root, static_cast<const uint8_t *>(key));
    return std::memcmp(key, key_of(root, near), root->key_bytes) == 0 ? near : nullptr;
}

extern "C" patricia_node *patricia_find_next(patricia_root *root, patricia_node *node)
{
    if (root == nullptr || root->top == 0)
        return nullptr;
    if (node == nullptr)
        return lowest_under(root->top);
    // For a record of the tree, one way down to its leaf tells the subtree of the next keys.
    const uint8_t *key = key_of(root, node);
    uintptr_t above;
    if (closest(root, key, above) == node)
        return lowest_or_null(above);
    return first_from(root, key, false);
}

extern "C" patricia_node *patricia_find_geq(patricia_root *root, const void *key)
{
    if (root == nullptr || key == nullptr)
        return nullptr;
    return first_from(root, static_cast<const uint8_t *>(key), true);
}

extern "C" bool patricia_delete(patricia_root *root, patricia_node *node)
{
    if (root == nullptr || node == nullptr) {
        errno = EINVAL;
        return false;
    }
    // Go down to the node's leaf, noting the link to its parent branch and the link to the
    // node's own branch, which the way passes if the node serves as one.
    const uint8_t *key = key_of(root, node);
    uintptr_t *place = &root->top;
    uintptr_t *to_parent = nullptr;
    uintptr_t *to_own = nullptr;
    while (*place != 0 && !is_leaf(*place)) { // 0: the tree is empty
        patricia_node *branch = record_of(*place);
        if (branch == node)
            to_own = place;
        to_parent = place;
        place = &branch->link[direction(key, branch->bit)];
    }
    if (*place != leaf_link(node)) {
        errno = ENOENT;
        return false;
    }
    if (to_parent == nullptr) {
        root->top = 0; // it was the only record
    } else {
        // The parent branch goes, its other link takes its place. Unless the parent is the
        // node itself, the parent's record now serves no branch; when the node served one,
        // that record takes it over. It lies under that branch, as the rule asks, because
        // the parent branch did.
        patricia_node *parent = record_of(*to_parent);
        *to_parent = parent->link[1 - direction(key, parent->bit)];
        if (parent != node && to_own != nullptr) {
            *parent = *node;
            *to_own = branch_link(parent);
        }
    }
    *node = patricia_node{};
    return true;
}

extern "C" void patricia_root_delete(patricia_root *root)
{
    if (root == nullptr)
        return;
    if (root->top != 0) {
        errno = EBUSY;
        return;
    }
    std::free(root);
}
