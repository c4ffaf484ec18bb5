// A description tree for the life of one run, loaded by the library's loader, which hands the
// tool its verdict on each line.
#ifndef QUARN_IFUTIL_DESCRIPTION_TREE_H
#define QUARN_IFUTIL_DESCRIPTION_TREE_H

#include "input_file.h"

#include <quarn/interface_util.h>

#include <functional>

namespace quarn::ifutil
{

// A tree of the library's own, released with its records in one step; empty until a load.
class description_tree
{
  public:
    description_tree() = default;
    ~description_tree();
    description_tree(const description_tree &) = delete;
    description_tree &operator=(const description_tree &) = delete;

    using verdict_fn = std::function<void(const quarn_desc_line &)>;

    // Loads the description lines of 'file', or its metadata lines with 'metadata', and
    // hands 'verdict' each line whose verdict is other than accepted, in line order; what
    // 'verdict' throws ends the load and is thrown on. Throws fatal_error for a file that
    // cannot be read. The loader's messages go to the log as they come.
    void load(const input_file &file, bool metadata, const verdict_fn &verdict);

    // The library's tree, for its lookups and walks; null before a load.
    const quarn_desc_tree *tree() const { return tree_; }

  private:
    quarn_desc_tree *tree_ = nullptr;
};

} // namespace quarn::ifutil

#endif
