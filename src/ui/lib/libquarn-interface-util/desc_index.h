// The index of a tree that the library owns: a tagged hash of its records for lookups, and
// its records in key order for walks, both made once its load is done.
#ifndef QUARN_INTERFACE_UTIL_DESC_INDEX_H
#define QUARN_INTERFACE_UTIL_DESC_INDEX_H

#include "desc_arena.h"
#include "interface_util_internal.h"

#include <cstddef>
#include <cstdint>

// Both halves hold 4-byte arena offsets of records: the key-order array one a record, the
// hash one a slot, at most 'max_load' of its slots taken (5 bytes a record). A slot's offset
// takes the bits that the arena's offsets need; the bits above it hold a tag, bits of the
// key's hash that a lookup compares before it reads a record. The index holds for the state
// of the tree it was made from: a tree changed behind it is read through the tree.
class desc_index
{
  public:
    desc_index() = default;
    ~desc_index();
    desc_index(const desc_index &) = delete;
    desc_index &operator=(const desc_index &) = delete;

    // Indexes the 'records' records of 'root', all of them pieces of 'arena', as the tree is
    // now. False with errno ENOMEM when there is no memory for it; the index then holds for
    // no tree.
    bool build(patricia_root *root, const desc_arena &arena, std::size_t records);

    // Whether the index holds for 'root' as it is now.
    bool holds(const patricia_root *root) const
    {
        return order_ != nullptr && patricia_root_stamp(root) == stamp_;
    }

    // The record whose key is 'key' (DESC_KEY_SIZE bytes, zero-filled), or null.
    const desc_entry *find(const char *key) const;

    // The records in key order, for the walks: the lowest, the first not below 'key', and
    // the one behind 'entry', a record of the tree; null behind the last.
    const desc_order &order() const { return walk_; }

  private:
    class key_order : public desc_order
    {
      public:
        explicit key_order(const desc_index &index) : index_(index) {}
        const desc_entry *lowest() const override;
        const desc_entry *at_or_above(const char *key) const override;
        const desc_entry *after(const desc_entry *entry) const override;

      private:
        const desc_index &index_;
    };

    const desc_entry *record(std::size_t position) const
    {
        return static_cast<const desc_entry *>(arena_->at(order_[position]));
    }
    // The record at 'position' if there is one, and this thread's place in the walk kept.
    const desc_entry *visit(std::size_t position) const;
    // The position of the first record whose key is not below 'key'.
    std::size_t lower_bound(const char *key) const;
    bool fill_order(patricia_root *root, std::size_t records);
    bool fill_slots();

    const desc_arena *arena_ = nullptr;
    uint32_t *order_ = nullptr; // the records' offsets in key order
    std::size_t count_ = 0;
    uint32_t *slots_ = nullptr; // 0: empty
    std::size_t slot_count_ = 0;
    uint32_t offset_mask_ = 0; // the bits of a slot that hold the offset
    uint64_t stamp_ = 0;
    key_order walk_{*this};
};

#endif
