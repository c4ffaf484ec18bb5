// A description tree that the library makes and owns: the store's versions and the trees of
// quarn_desc_tree_load. Its records and texts are pieces of its arena, released with it in
// one step; its index answers lookups and walks.
#ifndef QUARN_INTERFACE_UTIL_DESC_TREE_H
#define QUARN_INTERFACE_UTIL_DESC_TREE_H

#include "desc_arena.h"
#include "desc_index.h"
#include "desc_load.h"

#include <memory>

class owned_tree
{
  public:
    owned_tree() = default;
    owned_tree(const owned_tree &) = delete;
    owned_tree &operator=(const owned_tree &) = delete;

    // Loads the lines of 'kind' from 'fd' into a new tree, as desc_load_descriptor does with
    // 'options', and indexes it. Returns 0, or -1 with errno; ENOMEM for no memory for the
    // tree or its index, which a load with all_or_nothing fails for.
    int load(int fd, const char *name, int kind, desc_load_options &options);

    // The tree's root; null before a load.
    patricia_root *root() const { return parts_ != nullptr ? parts_->root : nullptr; }

    // quarn_desc_lookup, quarn_desc_walk and quarn_desc_next on the tree, through its index
    // while that holds for the tree.
    const desc_entry *lookup(const char *name, unsigned int flags) const;
    int walk(const char *place, quarn_desc_visit_fn fn, void *arg) const;
    const desc_entry *next(const char *place, const desc_entry *entry) const;

  private:
    // What a tree is made of: its root, the arena of its records and its index, which go
    // together.
    struct parts {
        patricia_root *root = nullptr;
        desc_arena arena;
        desc_index index{arena};

        parts() = default;
        ~parts();
        parts(const parts &) = delete;
        parts &operator=(const parts &) = delete;
    };

    // The index while it answers for the tree, or null: then the tree answers.
    const desc_index *index() const
    {
        return parts_ != nullptr && parts_->index.holds(parts_->root) ? &parts_->index : nullptr;
    }

    // Makes the tree again in an arena of its own records alone when the records of lines
    // that the tree refused for a key met earlier in the file take much of the arena: they
    // stay in it until the arena goes. A tree that cannot be made again stays as it is.
    void make_again_without_refused();

    std::unique_ptr<parts> parts_;
};

#endif
