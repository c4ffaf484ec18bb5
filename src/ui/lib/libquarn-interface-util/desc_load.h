// The description loader as the store uses it: a bounded read, a load that fails whole on
// a failed allocation, and messages kept until the store holds no lock.
#ifndef QUARN_INTERFACE_UTIL_DESC_LOAD_H
#define QUARN_INTERFACE_UTIL_DESC_LOAD_H

#include "interface_util_internal.h"

#include <cstdint>
#include <limits>
#include <span>

// Messages of a load, formatted and kept to be given later, in their order.
class kept_messages
{
  public:
    kept_messages() = default;
    ~kept_messages();
    kept_messages(const kept_messages &) = delete;
    kept_messages &operator=(const kept_messages &) = delete;

    // Keeps the printf-style message 'format' at 'level', unless the threshold drops it.
    void keep(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));

    // Whether every message was kept: false after one found no memory.
    bool complete() const { return complete_; }

    // Logs the messages kept, in order, and forgets them.
    void give();

  private:
    struct message;
    message *first_ = nullptr;
    message *last_ = nullptr;
    bool complete_ = true;
};

class desc_arena;

// A record that a load added to the tree: its offset in the load's arena, and the hash of its
// key that hash_of() gave, made while the record was at hand.
struct desc_added_record {
    uint32_t offset;
    uint32_t hash;
};

// Told of the records that a load adds to the tree, in the order the load adds them: those of
// one call in key order.
class desc_added_records
{
  public:
    virtual uint32_t hash_of(const desc_entry *entry) const = 0;
    virtual void added(std::span<const desc_added_record> records) = 0;

  protected:
    ~desc_added_records() = default;
};

// How a load reads and reports, beyond what quarn_desc_load_lines does.
struct desc_load_options {
    quarn_desc_line_fn fn = nullptr; // the lines' verdicts, as quarn_desc_load_lines hands them
    void *arg = nullptr;
    bool every_line = false;
    uint64_t max_bytes = std::numeric_limits<uint64_t>::max(); // read no more of the input
    bool all_or_nothing = false;       // a failed allocation fails the load, with ENOMEM
    kept_messages *messages = nullptr; // the messages kept here instead of logged
    desc_arena *arena = nullptr;       // the records and texts from here instead of the heap
    bool blocks_ahead = true; // the arena of a tree the library owns makes its blocks ahead
    // Told of each record added. The tree is then read through an index made from what it is
    // told, and a run of records goes in in key order alone.
    desc_added_records *added = nullptr;
    uint64_t records = 0; // set by the load: the records it added to the tree
};

// Loads the lines of 'kind' from the descriptor 'fd', which stays open, into '*root', as
// quarn_desc_load_lines does with 'options'. Returns 0, or -1 with errno.
QUARN_INTERNAL int desc_load_descriptor(int fd, const char *name, int kind, patricia_root **root,
                                        desc_load_options &options);

#endif
