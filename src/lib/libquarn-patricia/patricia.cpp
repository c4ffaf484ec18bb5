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

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

struct patricia_root {
    uintptr_t top;      // link to the top branch, or the leaf of the only record; 0 when empty
    uint64_t stamp;     // tells this state of this tree from every other: new at every change
    uint16_t key_bytes; // 1 to 256
    uint8_t key_offset; // where the key starts behind each record's header
    bool key_is_ptr;    // the bytes there hold a pointer to the key
};

namespace
{

constexpr uint16_t max_key_bytes = 256;
constexpr uint32_t max_key_bits = max_key_bytes * 8;
constexpr uintptr_t leaf_tag = 1;
static_assert(alignof(patricia_node) > leaf_tag, "a record's address leaves the tag bit free");

// The size of the lines that processors' caches hold and pass between cores.
constexpr std::size_t cache_line = 64;

// Stamps for the states of trees, never given twice in a process, so that a way kept for one
// state (see 'way' below) is never taken for another's, in this tree or in one that a later
// root at the same address holds. Every change of any tree writes the counter, so it has a
// cache line to itself: beside it the linker puts the library's jump slots (memcmp's among
// them), which every lookup reads, and a thread loading one tree would otherwise slow down
// every thread reading another.
struct alignas(cache_line) stamp_counter {
    std::atomic<uint64_t> last{0};
};
stamp_counter stamps;

void restamp(patricia_root *root)
{
    root->stamp = stamps.last.fetch_add(1, std::memory_order_relaxed) + 1;
}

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

// The way down to one record's leaf, kept between calls so that the next step of a walk, an
// add of a nearby key or the delete of that record starts from it instead of from the top:
// link[0] is &root->top, link[i + 1] the link taken at the branch that link[i] holds, and
// link[depth] holds the leaf of 'at'. Branch bits grow on every way down, so a way has fewer
// branches than a key has bits.
//
// Each thread keeps its own way, so that readers of one tree may walk it side by side. The way
// is good while the root and its stamp are the ones it was made for: every change of a tree
// gives it a new stamp, so a way is never used on a tree that changed behind it.
struct way {
    const patricia_root *root;
    uint64_t stamp;
    patricia_node *at;
    uint32_t depth;
    bool lowest; // the way takes link[0] at every branch: 'at' has the tree's lowest key
    uintptr_t *link[max_key_bits + 1];

    bool holds(const patricia_root *tree, const patricia_node *node) const
    {
        return root == tree && stamp == tree->stamp && at == node && node != nullptr;
    }
    uint32_t bit(uint32_t level) const { return record_of(*link[level])->bit; }

    // Goes down from link[level] to a leaf, taking at each branch the link that 'choose' names
    // for it, and keeps the way for 'tree' as it is now. Returns the record of that leaf.
    template <typename Choose>
    patricia_node *go_down(patricia_root *tree, uint32_t level, Choose choose)
    {
        uintptr_t *place = link[level];
        while (!is_leaf(*place)) {
            patricia_node *branch = record_of(*place);
            place = &branch->link[choose(branch)];
            link[++level] = place;
        }
        root = tree;
        stamp = tree->stamp;
        depth = level;
        at = record_of(*place);
        lowest = false;
        return at;
    }

    // The way for 'key' on from link[level], which it passes.
    patricia_node *go_on(patricia_root *tree, const uint8_t *key, uint32_t level)
    {
        return go_down(tree, level,
                       [key](const patricia_node *branch) { return direction(key, branch->bit); });
    }

    // The way for 'key' from the top: its end is the only record whose key can equal 'key'.
    patricia_node *go_to(patricia_root *tree, const uint8_t *key)
    {
        link[0] = &tree->top;
        return go_on(tree, key, 0);
    }

    // The way on from link[level] to the lowest key under it. A walk's later steps go back
    // to each branch passed here for its link[1]: the record there is fetched on the way.
    patricia_node *go_lowest(patricia_root *tree, uint32_t level)
    {
        return go_down(tree, level, [](const patricia_node *branch) {
            __builtin_prefetch(record_of(branch->link[1]));
            return 0u;
        });
    }

    patricia_node *go_lowest_from_top(patricia_root *tree)
    {
        link[0] = &tree->top;
        go_lowest(tree, 0);
        lowest = true;
        return at;
    }

    // Moves on from 'at' to the record with the next higher key: up to the last branch where
    // the way took link[0], then down its link[1] to the lowest key there. Null, the way as it
    // was, when 'at' has the highest key.
    patricia_node *step(patricia_root *tree)
    {
        for (uint32_t level = depth; level-- > 0;) {
            patricia_node *branch = record_of(*link[level]);
            if (link[level + 1] == &branch->link[0]) {
                link[level + 1] = &branch->link[1];
                return go_lowest(tree, level + 1);
            }
        }
        return nullptr;
    }

    // Puts 'node', whose key first differs from every key under link[level] at bit 'diff', in
    // place of that link as a branch on 'diff' over them and its own leaf; the way ends at it.
    void put_branch(patricia_root *tree, patricia_node *node, const uint8_t *key, uint32_t level,
                    uint32_t diff)
    {
        const unsigned dir = direction(key, diff);
        node->bit = diff;
        node->link[dir] = leaf_link(node); // the record's leaf lies under its own branch
        node->link[1 - dir] = *link[level];
        *link[level] = branch_link(node);
        link[level + 1] = &node->link[dir];
        depth = level + 1;
        at = node;
        lowest = false;
        restamp(tree);
        stamp = tree->stamp;
    }

    // Takes 'at' out of the tree. A way to the lowest key goes on to the next lowest, so that
    // taking records out first to last finds each from the last; any other way is forgotten.
    void take_out(patricia_root *tree)
    {
        patricia_node *node = at;
        if (depth == 0) {
            tree->top = 0; // it was the only record
            forget();
        } else {
            // The parent branch goes, its other link takes its place. Unless the parent is
            // the node itself, the parent's record now serves no branch; when the node served
            // one, that record takes it over. It lies under that branch, as the rule asks,
            // because the parent branch did.
            uintptr_t *to_parent = link[depth - 1];
            patricia_node *parent = record_of(*to_parent);
            const unsigned dir = link[depth] == &parent->link[1] ? 1 : 0;
            *to_parent = parent->link[1 - dir];
            // The node's own branch lies above its parent; looked for from below, where it
            // mostly is when keys came in order.
            for (uint32_t level = depth - 1; parent != node && level-- > 0;) {
                if (*link[level] == branch_link(node)) {
                    *parent = *node;
                    *link[level] = branch_link(parent);
                    const unsigned taken = link[level + 1] == &node->link[1] ? 1 : 0;
                    link[level + 1] = &parent->link[taken];
                    break;
                }
            }
            restamp(tree);
            if (lowest) {
                go_lowest(tree, depth - 1);
                lowest = true;
            } else {
                forget();
            }
        }
        *node = patricia_node{};
    }

    void forget() { root = nullptr; }
};

thread_local way this_threads_way;

// This thread's way. Out of line so that each call asks for the thread's storage once: with
// the variable itself in sight, gcc asks again at every step of a way down.
[[gnu::noinline]] way &thread_way()
{
    return this_threads_way;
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
    patricia_node *near = record_of(descend(root, key, key_bits(root), above));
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
    restamp(root);
    return root;
}

extern "C" bool patricia_add(patricia_root *root, patricia_node *node)
{
    if (root == nullptr || node == nullptr) {
        errno = EINVAL;
        return false;
    }
    way &kept = thread_way();
    const uint8_t *key = key_of(root, node);
    if (root->top == 0) {
        *node = patricia_node{};
        root->top = leaf_link(node);
        restamp(root);
        kept.go_to(root, key);
        return true;
    }
    // The way for 'key' is known down to link[start]: from the top, or as far as it follows
    // the way kept, which saves going down again when keys come near each other's.
    uint32_t start = 0;
    kept.link[0] = &root->top;
    if (kept.holds(root, kept.at)) {
        const uint32_t diff = first_difference(root, key, key_of(root, kept.at));
        if (diff == key_bits(root)) {
            errno = EEXIST;
            return false;
        }
        // 'key' takes the kept way through every branch on a bit before 'diff'. Where the way
        // meets a leaf or a later bit, the keys under it all differ from 'key' at 'diff'.
        uint32_t level = kept.depth;
        while (level > 0 && kept.bit(level - 1) >= diff)
            --level;
        if (level == kept.depth || kept.bit(level) != diff) {
            kept.put_branch(root, node, key, level, diff);
            return true;
        }
        start = level; // the branch on 'diff', where 'key' leaves the kept way
    }
    const uint32_t diff = first_difference(root, key, key_of(root, kept.go_on(root, key, start)));
    if (diff == key_bits(root)) {
        errno = EEXIST;
        return false;
    }
    // The new branch goes where the way down for 'key' first meets a leaf or a branch on a
    // later bit than 'diff': everything under that link agrees with 'key' up to 'diff'.
    uint32_t level = kept.depth;
    while (level > start && kept.bit(level - 1) > diff)
        --level;
    kept.put_branch(root, node, key, level, diff);
    return true;
}

extern "C" patricia_node *patricia_lookup(patricia_root *root, const void *key)
{
    if (root == nullptr || key == nullptr || root->top == 0)
        return nullptr;
    // A lookup keeps no way: nothing that follows one gains by it.
    uintptr_t above;
    patricia_node *near =
        record_of(descend(root, static_cast<const uint8_t *>(key), key_bits(root), above));
    return std::memcmp(key, key_of(root, near), root->key_bytes) == 0 ? near : nullptr;
}

extern "C" patricia_node *patricia_find_next(patricia_root *root, patricia_node *node)
{
    if (root == nullptr || root->top == 0)
        return nullptr;
    way &kept = thread_way();
    if (node == nullptr)
        return kept.holds(root, kept.at) && kept.lowest ? kept.at : kept.go_lowest_from_top(root);
    // For a record of the tree, the way down to its leaf tells the next keys; a walk keeps it
    // from one step to the next.
    if (!kept.holds(root, node)) {
        const uint8_t *key = key_of(root, node);
        if (kept.go_to(root, key) != node)
            return first_from(root, key, false);
    }
    return kept.step(root);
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
    // The way down to the node's leaf passes its parent branch and, if the node serves as a
    // branch, the node's own branch. A walk that stands at the node has that way already.
    way &kept = thread_way();
    if (!kept.holds(root, node) &&
        (root->top == 0 || kept.go_to(root, key_of(root, node)) != node)) {
        errno = ENOENT;
        return false;
    }
    kept.take_out(root);
    return true;
}

extern "C" void patricia_root_clear(patricia_root *root)
{
    if (root == nullptr)
        return;
    root->top = 0;
    restamp(root);
}

extern "C" uint64_t patricia_root_stamp(const patricia_root *root)
{
    return root == nullptr ? 0 : root->stamp;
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
