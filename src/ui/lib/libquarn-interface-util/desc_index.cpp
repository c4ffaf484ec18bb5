// The index of a tree that the library owns: the tagged hash and the key-order array.

#include "desc_index.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{

// At most this share of the hash's slots is taken: 1.25 slots a record, 5 bytes.
constexpr std::size_t slots_per_4_records = 5;

// How far ahead of the record it reads a walk fetches the next ones: the record, whose name
// and text pointer lie in its last lines, and then, once that has come, the text.
constexpr std::size_t record_distance = 32;
constexpr std::size_t text_distance = 16;
static_assert(text_distance < record_distance);

void fetch_record(const desc_entry *entry)
{
    __builtin_prefetch(entry->ifname);
    __builtin_prefetch(&entry->ifdesc);
}

// The hash of a key: its words up to the one that holds its terminator, behind which a key
// is zero.
uint32_t key_hash(const char *key)
{
    constexpr uint64_t multiplier = 0x9e3779b97f4a7c15;
    uint64_t hash = 0;
    for (std::size_t at = 0; at < DESC_KEY_SIZE; at += sizeof(uint64_t)) {
        uint64_t word = 0;
        std::memcpy(&word, key + at, std::min(sizeof word, DESC_KEY_SIZE - at));
        hash = (hash ^ word) * multiplier;
        if (at + sizeof word > DESC_KEY_SIZE || key[at + sizeof word - 1] == '\0')
            break;
    }
    return static_cast<uint32_t>(hash >> 32);
}

// The slot where the probe for 'hash' starts among 'slots' of them: the hash's high bits
// place it.
std::size_t first_slot(uint32_t hash, std::size_t slots)
{
    return static_cast<std::size_t>((uint64_t{hash} * slots) >> 32);
}

// Where this thread last stood in a walk of an index: the next step starts from there.
struct walk_place {
    const void *index;
    uint64_t stamp;
    const desc_entry *entry;
    std::size_t position;
};
QUARN_THREAD_STATE walk_place this_threads_place;

int key_compare(const desc_entry *entry, const char *key)
{
    return std::memcmp(entry->ifkey, key, DESC_KEY_SIZE);
}

} // namespace

desc_index::~desc_index()
{
    std::free(order_);
    std::free(hashes_);
    std::free(slots_);
}

uint32_t desc_index::hash_of(const desc_entry *entry) const
{
    return key_hash(entry->ifkey);
}

void desc_index::added(std::span<const desc_added_record> records)
{
    if (!complete_ || records.empty())
        return;
    const std::size_t needed = std::max<std::size_t>(count_ + records.size(), 1024);
    if ((count_ + records.size() > capacity_ && !grow_array(order_, capacity_, needed)) ||
        (count_ + records.size() > hash_capacity_ &&
         !grow_array(hashes_, hash_capacity_, needed))) {
        complete_ = false;
        return;
    }
    const auto *first = static_cast<const desc_entry *>(arena_.at(records.front().offset));
    in_key_order_ = in_key_order_ && (last_ == nullptr || key_compare(last_, first->ifkey) < 0);
    last_ = static_cast<const desc_entry *>(arena_.at(records.back().offset));
    for (const desc_added_record &r : records) {
        order_[count_] = r.offset;
        hashes_[count_++] = r.hash;
    }
}

bool desc_index::build(patricia_root *root)
{
    const bool filled = complete_ && fill_slots();
    std::free(std::exchange(hashes_, nullptr));
    if (!filled) {
        errno = ENOMEM;
        return false;
    }
    if (!in_key_order_)
        put_in_key_order(root);
    stamp_ = patricia_root_stamp(root);
    built_ = true;
    return true;
}

void desc_index::put_in_key_order(patricia_root *root)
{
    std::size_t position = 0;
    for (patricia_node *node = patricia_find_next(root, nullptr);
         node != nullptr && position < count_; node = patricia_find_next(root, node))
        order_[position++] = arena_.offset_of(node);
}

uint32_t desc_index::tag_of(uint32_t hash) const
{
    // The hash's low bits, which hardly place it, above the offset.
    return offset_bits_ >= 32 ? 0 : hash << offset_bits_;
}

bool desc_index::fill_slots()
{
    offset_bits_ = static_cast<unsigned>(std::bit_width(arena_.offset_end()));
    slot_count_ = count_ * slots_per_4_records / 4 + 1;
    slots_ = static_cast<uint32_t *>(std::calloc(slot_count_, sizeof *slots_));
    if (slots_ == nullptr)
        return false;
    // Slots are taken in no order of memory: the hash of each record, as told, is read
    // 'ahead' records before it goes in, and its slot fetched then.
    constexpr std::size_t ahead = 16;
    uint32_t hashes[ahead];
    const auto hash_ahead = [&](std::size_t i) {
        if (i + ahead >= count_)
            return;
        hashes[i % ahead] = hashes_[i + ahead];
        __builtin_prefetch(&slots_[first_slot(hashes[i % ahead], slot_count_)]);
    };
    for (std::size_t i = 0; i < std::min(count_, ahead); ++i)
        hashes[i] = hashes_[i];
    for (std::size_t i = 0; i < count_; ++i) {
        const uint32_t hash = hashes[i % ahead];
        hash_ahead(i);
        std::size_t slot = first_slot(hash, slot_count_);
        while (slots_[slot] != 0)
            slot = slot + 1 == slot_count_ ? 0 : slot + 1;
        slots_[slot] = tag_of(hash) | order_[i];
    }
    return true;
}

const desc_entry *desc_index::find(const char *key) const
{
    const uint32_t hash = key_hash(key);
    const uint32_t tag = tag_of(hash);
    const uint32_t offset_mask =
        offset_bits_ >= 32 ? ~uint32_t{0} : (uint32_t{1} << offset_bits_) - 1;
    for (std::size_t slot = first_slot(hash, slot_count_); slots_[slot] != 0;
         slot = slot + 1 == slot_count_ ? 0 : slot + 1) {
        if ((slots_[slot] & ~offset_mask) != tag)
            continue;
        const auto *entry = static_cast<const desc_entry *>(arena_.at(slots_[slot] & offset_mask));
        if (key_compare(entry, key) == 0)
            return entry;
    }
    return nullptr;
}

const desc_entry *desc_index::visit(std::size_t position) const
{
    if (position >= count_)
        return nullptr;
    if (position + record_distance < count_)
        fetch_record(record(position + record_distance));
    if (position + text_distance < count_)
        __builtin_prefetch(record(position + text_distance)->ifdesc);
    const desc_entry *entry = record(position);
    this_threads_place = {this, stamp_, entry, position};
    return entry;
}

std::size_t desc_index::lower_bound(const char *key) const
{
    std::size_t low = 0, high = count_;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (key_compare(record(middle), key) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

const desc_entry *desc_index::key_order::lowest() const
{
    return index_.visit(0);
}

const desc_entry *desc_index::key_order::at_or_above(const char *key) const
{
    return index_.visit(index_.lower_bound(key));
}

const desc_entry *desc_index::key_order::after(const desc_entry *entry) const
{
    const walk_place &place = this_threads_place;
    const bool kept =
        place.index == &index_ && place.stamp == index_.stamp_ && place.entry == entry;
    // A record of the tree has its own key, found once; each further step from the place kept.
    return index_.visit((kept ? place.position : index_.lower_bound(entry->ifkey)) + 1);
}
