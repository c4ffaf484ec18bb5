// Description trees that the library owns: loaded into an arena and indexed, released in
// one step; and the calls that hand one to a caller.

#include "desc_tree.h"
#include "ifname.h"

#include <cerrno>
#include <cstring>
#include <new>

owned_tree::~owned_tree()
{
    // The records go with the arena: the root is emptied without a visit to any of them.
    if (root_ == nullptr)
        return;
    patricia_root_clear(root_);
    patricia_root_delete(root_);
}

int owned_tree::load(int fd, const char *name, int kind, desc_load_options &options)
{
    root_ = patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0);
    if (root_ == nullptr)
        return -1;
    options.arena = &arena_;
    options.added = &index_;
    if (desc_load_descriptor(fd, name, kind, &root_, options) != 0)
        return -1;
    // Without an index the tree still answers, through the tree; a load that is all or
    // nothing has no tree without one.
    if (!index_.build(root_) && options.all_or_nothing)
        return -1;
    return 0;
}

const desc_entry *owned_tree::lookup(const char *name, unsigned int flags) const
{
    if (name == nullptr || (flags & ~QUARN_DESC_EXACT) != 0 || !index_.holds(root_))
        return quarn_desc_lookup(root_, name, flags);
    char key[DESC_KEY_SIZE] = {};
    write_sort_key(name, key);
    return desc_lookup_answer(index_.find(key), name, flags);
}

int owned_tree::walk(const char *place, quarn_desc_visit_fn fn, void *arg) const
{
    if (!index_.holds(root_))
        return quarn_desc_walk(root_, place, fn, arg);
    return desc_walk_order(&index_.order(), place, fn, arg);
}

const desc_entry *owned_tree::next(const char *place, const desc_entry *entry) const
{
    if (!index_.holds(root_))
        return quarn_desc_next(root_, place, entry);
    return desc_next_in_order(&index_.order(), place, entry);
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
