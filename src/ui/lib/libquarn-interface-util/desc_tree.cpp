// Description trees that the library owns: loaded into an arena and indexed, released in
// one step; and the calls that hand one to a caller.

#include "desc_tree.h"
#include "ifname.h"

#include <cerrno>
#include <cstring>
#include <new>

namespace
{

// The share of an arena's records that the refused may take before the tree is made again,
// and the fewest of them that are worth it.
constexpr std::size_t max_refused_share = 4; // a quarter
constexpr std::size_t min_refused_records = std::size_t{1} << 14;

} // namespace

owned_tree::parts::~parts()
{
    // The records go with the arena: the root is emptied without a visit to any of them.
    if (root == nullptr)
        return;
    patricia_root_clear(root);
    patricia_root_delete(root);
}

int owned_tree::load(int fd, const char *name, int kind, desc_load_options &options)
{
    parts_.reset(new (std::nothrow) parts);
    if (parts_ == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    parts_->root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    if (parts_->root == nullptr)
        return -1;
    options.arena = &parts_->arena;
    options.added = &parts_->index;
    if (!options.blocks_ahead)
        parts_->arena.make_blocks_when_needed();
    if (desc_load_descriptor(fd, name, kind, &parts_->root, options) != 0)
        return -1;
    // Without an index the tree still answers, through the tree; a load that is all or
    // nothing has no tree without one.
    if (!parts_->index.build(parts_->root))
        return options.all_or_nothing ? -1 : 0;
    const std::size_t refused = parts_->arena.records() - options.records;
    if (refused >= min_refused_records && refused * max_refused_share > parts_->arena.records())
        make_again_without_refused();
    return 0;
}

void owned_tree::make_again_without_refused()
{
    const errno_keeper keep; // a tree not made again is no failure
    std::unique_ptr<parts> again(new (std::nothrow) parts);
    if (again == nullptr ||
        (again->root = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0)) == nullptr)
        return;
    // A copy of records at hand makes its few blocks itself. In key order, each record goes
    // into the tree along the last one.
    again->arena.make_blocks_when_needed();
    const desc_order &order = parts_->index.order();
    for (const desc_entry *entry = order.lowest(); entry != nullptr; entry = order.after(entry)) {
        auto *copy = static_cast<desc_entry *>(again->arena.record(sizeof(desc_entry)));
        if (copy == nullptr)
            return;
        std::memcpy(copy->ifkey, entry->ifkey, sizeof copy->ifkey);
        std::memcpy(copy->ifname, entry->ifname, sizeof copy->ifname);
        if (entry->ifdesc != nullptr &&
            (copy->ifdesc = again->arena.text(entry->ifdesc)) == nullptr)
            return;
        if (!patricia_add(again->root, &copy->node))
            return;
        const desc_added_record added{again->arena.offset_of(copy), again->index.hash_of(copy)};
        again->index.added({&added, 1});
    }
    if (again->index.build(again->root))
        parts_ = std::move(again);
}

const desc_entry *owned_tree::lookup(const char *name, unsigned int flags) const
{
    const desc_index *answering = index();
    if (name == nullptr || (flags & ~QUARN_DESC_EXACT) != 0 || answering == nullptr)
        return quarn_desc_lookup(root(), name, flags);
    char key[DESC_KEY_SIZE] = {};
    write_sort_key(name, key);
    return desc_lookup_answer(answering->find(key), name, flags);
}

int owned_tree::walk(const char *place, quarn_desc_visit_fn fn, void *arg) const
{
    const desc_index *answering = index();
    return answering == nullptr ? quarn_desc_walk(root(), place, fn, arg)
                                : desc_walk_order(&answering->order(), place, fn, arg);
}

const desc_entry *owned_tree::next(const char *place, const desc_entry *entry) const
{
    const desc_index *answering = index();
    return answering == nullptr ? quarn_desc_next(root(), place, entry)
                                : desc_next_in_order(&answering->order(), place, entry);
}

// A tree that a caller holds.
struct quarn_desc_tree {
    owned_tree tree;
};

extern "C" quarn_desc_tree *quarn_desc_tree_load(int fd, const char *name, int kind,
                                                 unsigned int flags, quarn_desc_line_fn fn,
                                                 void *arg)
{
    errno_keeper keep;
    if ((flags & ~QUARN_DESC_EVERY_LINE) != 0) {
        keep.fail(EINVAL);
        return nullptr;
    }
    auto *made = new (std::nothrow) quarn_desc_tree;
    if (made == nullptr) {
        keep.fail(ENOMEM);
        return nullptr;
    }
    desc_load_options options;
    options.fn = fn;
    options.arg = arg;
    options.every_line = (flags & QUARN_DESC_EVERY_LINE) != 0;
    if (made->tree.load(fd, name, kind, options) != 0) {
        keep.fail(errno);
        delete made;
        return nullptr;
    }
    return made;
}

extern "C" patricia_root *quarn_desc_tree_root(const quarn_desc_tree *tree)
{
    return tree == nullptr ? nullptr : tree->tree.root();
}

extern "C" const desc_entry *quarn_desc_tree_lookup(const quarn_desc_tree *tree, const char *name,
                                                    unsigned int flags)
{
    return tree == nullptr ? quarn_desc_lookup(nullptr, name, flags)
                           : tree->tree.lookup(name, flags);
}

extern "C" int quarn_desc_tree_walk(const quarn_desc_tree *tree, const char *place,
                                    quarn_desc_visit_fn fn, void *arg)
{
    return tree == nullptr ? quarn_desc_walk(nullptr, place, fn, arg)
                           : tree->tree.walk(place, fn, arg);
}

extern "C" const desc_entry *quarn_desc_tree_first(const quarn_desc_tree *tree, const char *place)
{
    return quarn_desc_tree_next(tree, place, nullptr);
}

extern "C" const desc_entry *quarn_desc_tree_next(const quarn_desc_tree *tree, const char *place,
                                                  const desc_entry *entry)
{
    return tree == nullptr ? quarn_desc_next(nullptr, place, entry) : tree->tree.next(place, entry);
}

namespace
{

// A listing written as the records come: what fits, and the bytes of the whole.
struct listing {
    char *out;
    size_t size;
    size_t needed = 0;

    void put(const char *text)
    {
        const size_t length = std::strlen(text) + 1; // its zero byte too
        if (needed + length <= size)
            std::memcpy(out + needed, text, length);
        needed += length;
    }

    static int visit(const desc_entry *entry, void *arg)
    {
        auto *self = static_cast<listing *>(arg);
        const char *text = desc_getifdesc(entry);
        self->put(desc_getifname(entry));
        self->put(text != nullptr ? text : "");
        return 0;
    }
};

} // namespace

extern "C" int quarn_desc_tree_text(const quarn_desc_tree *tree, const char *place, char *out,
                                    size_t size, size_t *needed)
{
    errno_keeper keep;
    if (needed == nullptr || (out == nullptr && size != 0))
        return keep.fail(EINVAL);
    listing written{out, size};
    if (quarn_desc_tree_walk(tree, place, listing::visit, &written) != 0)
        return keep.fail(EINVAL); // the visit never ends early: a malformed place
    *needed = written.needed;
    if (written.needed > size)
        return keep.fail(ERANGE);
    return 0;
}

extern "C" void quarn_desc_tree_free(quarn_desc_tree *tree)
{
    const errno_keeper keep;
    delete tree;
}
