// A description tree that the library makes and owns: the store's versions and the trees of
// quarn_desc_tree_load. Its records and texts are pieces of its arena, released with it in
// one step; its index answers lookups and walks.
#ifndef QUARN_INTERFACE_UTIL_DESC_TREE_H
#define QUARN_INTERFACE_UTIL_DESC_TREE_H

#include "desc_arena.h"
#include "desc_index.h"
#include "desc_load.h"

class owned_tree
{
  public:
    owned_tree() = default;
    ~owned_tree();
    owned_tree(const owned_tree &) = delete;
    owned_tree &operator=(const owned_tree &) = delete;

    // Loads the lines of 'kind' from 'fd' into a new tree, as desc_load_descriptor does with
    // 'options', and indexes it. Returns 0, or -1 with errno; ENOMEM for no memory for the
    // tree or its index, which a load with all_or_nothing fails for.
    int load(int fd, const char *name, int kind, desc_load_options &options);

    // The tree's root; null before a load.
    patricia_root *root() const { return root_; }

    // quarn_desc_lookup, quarn_desc_walk and quarn_desc_next on the tree, through its index
    // while that holds for the tree.
    const desc_entry *lookup(const char *name, unsigned int flags) const;
    int walk(const char *place, quarn_desc_visit_fn fn, void *arg) const;
    const desc_entry *next(const char *place, const desc_entry *entry) const;

  private:
    patricia_root *root_ = nullptr;
    desc_arena arena_;
    desc_index index_{arena_};
};

#endif
