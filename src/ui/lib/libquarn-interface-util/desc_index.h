// The index of a tree that the library owns: a tagged hash of its records for lookups, and
// its records in key order for walks, both made once its load is done.
#ifndef QUARN_INTERFACE_UTIL_DESC_INDEX_H
#define QUARN_INTERFACE_UTIL_DESC_INDEX_H

#include "desc_arena.h"
#include "desc_load.h"
#include "interface_util_internal.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Both halves hold 4-byte arena offsets of records: the key-order array one a record, the
// hash one a slot, at most 4 in 5 of its slots taken (5 bytes a record). A slot's offset takes
// the bits that the arena's offsets need; the bits above it hold a tag, bits of the key's
// hash other than those that place it, which a lookup compares before it reads a record.
// The load tells the index of the records it adds, a run of them at a time, and of the hash
// of each, which fills the hash without a visit to any record: their offsets are kept, and
// the offsets are the key order when the records came in it.
// The index holds for the state of the tree it was made from: a tree changed behind it is
// read through the tree.
class desc_index final : public desc_added_records
{
  public:
    explicit desc_index(const desc_arena &arena) : arena_(arena) {}
    ~desc_index();
    desc_index(const desc_index &) = delete;
    desc_index &operator=(const desc_index &) = delete;

    // The hash of the key of 'entry' that the index places the record by.
    uint32_t hash_of(const desc_entry *entry) const override;

    // Keeps 'records', which the load has just added to the tree, and their hashes until the
    // index is built.
    void added(std::span<const desc_added_record> records) override;

    // Indexes the records of 'root', all of them told to added(), as the tree is now. False
    // with errno ENOMEM when there was no memory for it; the index then holds for no tree.
    bool build(patricia_root *root);

    // Whether the index holds for 'root' as it is now.
    bool holds(const patricia_root *root) const
    {
        return built_ && patricia_root_stamp(root) == stamp_;
    }

    // The record whose key is 'key' (DESC_KEY_SIZE bytes, zero-filled), or null.
    const desc_entry *find(const char *key) const;

    // The records in key order, for the walks: the lowest, the first not below 'key', and
    // the one behind 'entry', a record of the tree; null behind the last.
    const desc_order &order() const { return walk_; }

  private:
    class key_order final : public desc_order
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
        return static_cast<const desc_entry *>(arena_.at(order_[position]));
    }
    // The record at 'position' if there is one, and this thread's place in the walk kept.
    const desc_entry *visit(std::size_t position) const;
    // The position of the first record whose key is not below 'key'.
    std::size_t lower_bound(const char *key) const;
    void put_in_key_order(patricia_root *root);
    bool fill_slots();
    uint32_t tag_of(uint32_t hash) const;

    const desc_arena &arena_;
    uint32_t *order_ = nullptr;  // the records' offsets, in key order once built
    uint32_t *hashes_ = nullptr; // of the records as told, until built
    std::size_t count_ = 0, capacity_ = 0, hash_capacity_ = 0;
    const desc_entry *last_ = nullptr; // told last
    bool in_key_order_ = true;         // every record told had a higher key than the one before
    bool complete_ = true;             // every record told was kept
    bool built_ = false;
    uint32_t *slots_ = nullptr; // 0: empty
    std::size_t slot_count_ = 0;
    unsigned offset_bits_ = 0; // the bits of a slot that hold the offset
    uint64_t stamp_ = 0;
    key_order walk_{*this};
};

#endif
