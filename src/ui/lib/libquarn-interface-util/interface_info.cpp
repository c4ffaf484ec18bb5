// Interface kind catalogue: the rows, their one-time initialisation, the lookups by name and
// by kind prefix, the accessors, and sets of kinds by class.

#include "catalogue_fitting.h"
#include "interface_info_table.h"
#include "interface_util_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include <pthread.h>
#include <string_view>

// The exported row layout: 60 bytes with 32-bit pointers; with 64-bit pointers the three
// pointers widen and the fields behind them move to their natural alignment.
#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(interface_info) == 60);
static_assert(offsetof(interface_info, long_name) == 4);
static_assert(offsetof(interface_info, max_picslots) == 8);
static_assert(offsetof(interface_info, max_portslots) == 12);
static_assert(offsetof(interface_info, max_mtu) == 14);
static_assert(offsetof(interface_info, flags) == 16);
static_assert(offsetof(interface_info, type_code) == 20);
static_assert(offsetof(interface_info, level_info) == 24);
static_assert(offsetof(interface_info, level) == 36);
static_assert(offsetof(interface_info, reserved1) == 40);
static_assert(offsetof(interface_info, reserved2) == 44);
static_assert(offsetof(interface_info, class_bits) == 48);
static_assert(offsetof(interface_info, next_by_initial) == 56);
#else
static_assert(sizeof(interface_info) == 72);
static_assert(offsetof(interface_info, long_name) == 8);
static_assert(offsetof(interface_info, max_picslots) == 16);
static_assert(offsetof(interface_info, max_portslots) == 20);
static_assert(offsetof(interface_info, max_mtu) == 22);
static_assert(offsetof(interface_info, flags) == 24);
static_assert(offsetof(interface_info, type_code) == 28);
static_assert(offsetof(interface_info, level_info) == 32);
static_assert(offsetof(interface_info, level) == 44);
static_assert(offsetof(interface_info, reserved1) == 48);
static_assert(offsetof(interface_info, reserved2) == 52);
static_assert(offsetof(interface_info, class_bits) == 56);
static_assert(offsetof(interface_info, next_by_initial) == 64);
#endif
static_assert(offsetof(interface_info, name) == 0);
static_assert(sizeof(intf_mask) == 24);

constinit std::array<interface_info, interface_kind_count + 1> ifinfo_table =
    catalogue::builtin_kinds;

namespace
{

using catalogue::builtin_kinds;

constexpr std::size_t kind_count = interface_kind_count;

// Keys of up to this many characters are remembered by the lookup cache.
constexpr std::size_t cache_key_limit = 60;

constexpr bool is_terminator(const interface_info &row)
{
    return !row.name && !row.long_name && row.max_picslots == 0 && row.max_portslots == 0 &&
           row.max_mtu == 0 && row.flags == 0 && row.type_code == 0 && row.level == 0 &&
           row.class_bits == 0 && !row.next_by_initial &&
           std::ranges::all_of(row.level_info, [](uint16_t v) { return v == 0; });
}
static_assert(is_terminator(builtin_kinds[kind_count]));
static_assert(std::ranges::none_of(builtin_kinds.begin(), builtin_kinds.begin() + kind_count,
                                   [](const interface_info &row) { return !row.name; }));

constexpr std::size_t shortest_name = 2;
constexpr std::size_t longest_name = 8;
static_assert(std::ranges::all_of(builtin_kinds.begin(), builtin_kinds.begin() + kind_count,
                                  [](const interface_info &row) {
                                      const std::size_t n = std::string_view(row.name).size();
                                      return n >= shortest_name && n <= longest_name;
                                  }));

// A name of up to eight characters as one word, its first character in the low byte. No name
// holds a NUL, so equal words mean equal names.
constexpr uint64_t name_word(const char *text, std::size_t length)
{
    uint64_t word = 0;
    for (std::size_t i = 0; i < length; ++i)
        word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    return word;
}

// The rows by the word of their names, in an open-addressing hash table: for each distinct
// name the first row, in table order, that holds it, as a walk of the rows in order would
// find it. The prefix match looks a kind prefix up here with one word comparison per probe.
constexpr unsigned word_slot_bits = 9;
constexpr std::size_t word_slot_count = std::size_t{1} << word_slot_bits; // 4x the names
constexpr std::size_t word_slot_mask = word_slot_count - 1;

struct word_index {
    std::array<uint64_t, word_slot_count> words{}; // 0 in an empty slot: no name's word is 0
    std::array<uint8_t, word_slot_count> kinds{};
};

constexpr std::size_t word_home(uint64_t word)
{
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15u) >> (64 - word_slot_bits));
}

// The slot that holds 'word', or the empty slot where it would go.
constexpr std::size_t find_word_slot(const word_index &index, uint64_t word)
{
    std::size_t slot = word_home(word);
    while (index.words[slot] != 0 && index.words[slot] != word)
        slot = (slot + 1) & word_slot_mask;
    return slot;
}

constexpr word_index build_word_index()
{
    word_index index;
    for (std::size_t i = 0; i < kind_count; ++i) {
        const std::string_view name = builtin_kinds[i].name;
        const uint64_t word = name_word(name.data(), name.size());
        const std::size_t slot = find_word_slot(index, word);
        if (index.words[slot] == 0) {
            index.words[slot] = word;
            index.kinds[slot] = static_cast<uint8_t>(i);
        }
    }
    return index;
}

constexpr word_index kinds_by_word = build_word_index();
static_assert(kind_count * 3 < word_slot_count, "keep the hash table sparse");

// The exact-lookup index: every distinct name and long name with the first row, in table
// order, that holds it, found through an open-addressing hash table. For any key this gives
// the row that a scan of the rows in order, name before long name, would give.
struct exact_key {
    std::string_view text;
    uint8_t row;
};

constexpr std::size_t slot_count = 1024; // a power of two, about four times the keys
constexpr std::size_t slot_mask = slot_count - 1;

struct exact_index {
    std::array<exact_key, 2 * kind_count> keys{};
    std::size_t key_count = 0;
    std::size_t longest_key = 0;
    std::array<uint16_t, slot_count> slots{}; // position in 'keys' plus 1; 0 when empty
};

// FNV-1a: short keys, as these are, hash in a few steps.
constexpr uint32_t key_hash(std::string_view key)
{
    uint32_t hash = 2166136261u;
    for (char c : key)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return hash;
}

// The slot that holds 'key', or the empty slot where it would go.
constexpr std::size_t find_slot(const exact_index &index, std::string_view key)
{
    std::size_t slot = key_hash(key) & slot_mask;
    while (index.slots[slot] != 0 && index.keys[index.slots[slot] - 1].text != key)
        slot = (slot + 1) & slot_mask;
    return slot;
}

constexpr exact_index build_exact_index()
{
    exact_index index;
    auto add = [&index](const char *text, std::size_t row) {
        if (!text)
            return;
        const std::string_view key(text);
        const std::size_t slot = find_slot(index, key);
        if (index.slots[slot] != 0)
            return; // an earlier row holds this key already
        index.keys[index.key_count] = {key, static_cast<uint8_t>(row)};
        index.slots[slot] = static_cast<uint16_t>(++index.key_count);
        index.longest_key = std::max(index.longest_key, key.size());
    };
    for (std::size_t row = 0; row < kind_count; ++row) {
        add(builtin_kinds[row].name, row);
        add(builtin_kinds[row].long_name, row);
    }
    return index;
}

constexpr exact_index exact = build_exact_index();
static_assert(exact.key_count * 3 < slot_count, "keep the hash table sparse");
static_assert(exact.longest_key <= cache_key_limit, "every hit fits the lookup cache");

// The position in 'ifinfo_table' of the first row holding 'key', or -1.
constexpr int exact_row(std::string_view key)
{
    if (key.size() > exact.longest_key)
        return -1;
    const uint16_t entry = exact.slots[find_slot(exact, key)];
    return entry == 0 ? -1 : exact.keys[entry - 1].row;
}
// The rows of the two device counts.
constexpr auto ae_row = static_cast<std::size_t>(exact_row("ae"));
constexpr auto ps_row = static_cast<std::size_t>(exact_row("ps"));
static_assert(ae_row == 28 && ps_row == 130);
static_assert(std::ranges::all_of(catalogue_fitting, [](const fitting_step &step) {
    return exact_row(step.key) == step.row;
}));

std::size_t initial_of(const char *text)
{
    return static_cast<unsigned char>(text[0]);
}

// The last successful exact lookup of this thread; at its start the empty key and no row.
struct lookup_cache {
    char key[cache_key_limit + 4];
    uint32_t length;
    interface_info *row;
};

QUARN_THREAD_STATE lookup_cache cache;

// Initialisation runs once, under 'init_lock', on the first thread that asks for it; the
// others wait on the lock and find 'catalogue_ready' set. The initialising thread's own calls
// back into initialisation (a platform hook that the fitting's limit calls reach may ask the
// catalogue) return at once, on the catalogue as it stands.
std::atomic<bool> catalogue_ready;
pthread_mutex_t init_lock = PTHREAD_MUTEX_INITIALIZER;
QUARN_THREAD_STATE bool initialising_here;
std::atomic<interface_info *> ifinfo_base; // set when initialisation begins

// Fits the catalogue to the product: each step's limit call in order, its value stored in
// the step's row.
void fit_to_product()
{
    for (const fitting_step &step : catalogue_fitting) {
        const int32_t value = step.limit();
        interface_info &row = ifinfo_table[step.row];
        if (step.field == fitted_field::picslots)
            row.max_picslots = static_cast<uint32_t>(value);
        else
            row.max_portslots = static_cast<uint16_t>(value); // the low 16 bits
    }
}

// Links the rows by first character and fits the catalogue to the product.
void initialise_catalogue()
{
    ifinfo_base.store(ifinfo_table.data(), std::memory_order_relaxed);
    std::array<interface_info *, 256> tails{};
    for (std::size_t i = 0; i < kind_count; ++i) {
        interface_info &row = ifinfo_table[i];
        interface_info *&tail = tails[initial_of(row.name)];
        if (tail)
            tail->next_by_initial = &row;
        tail = &row;
    }
    fit_to_product();
}

bool is_ascii_letter(char c)
{
    return static_cast<unsigned char>((static_cast<unsigned char>(c) | 0x20) - 'a') < 26;
}

// The kind prefix of an interface name, found in one pass: its length, and its first eight
// characters as a word (as name_word() makes it).
struct kind_prefix {
    std::size_t length;
    uint64_t word;
};

// The prefix is the text before the first '-', wherever in the NUL-terminated text that lies,
// else the letters that begin it, counting at most 'length' characters (the NUL ends them in
// any case).
kind_prefix find_kind_prefix(const char *text, uint32_t length)
{
    constexpr std::size_t word_chars = sizeof(uint64_t);
    uint64_t word = 0;
    std::size_t letters = 0;
    bool in_letters = true;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        if (text[i] == '-')
            return {i, word};
        if (i < word_chars)
            word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
        in_letters = in_letters && i < length && is_ascii_letter(text[i]);
        letters += in_letters ? 1 : 0;
    }
    if (letters < word_chars)
        word &= (uint64_t{1} << (8 * letters)) - 1;
    return {letters, word};
}

// The PIC slots of the row at 'row', once the catalogue is fitted (or, from inside the
// fitting, as it stands).
int32_t device_count(std::size_t row)
{
    interface_info_init();
    return static_cast<int32_t>(ifinfo_table[row].max_picslots);
}

using word_op = uint64_t (*)(uint64_t, uint64_t);

// Combines 'first' with each set of the NULL-ended list 'more' and stores the result in
// 'dst'. The result is built apart and stored last, so 'dst' may be any of the sources.
void combine_sets(intf_mask *dst, const intf_mask *first, va_list more, word_op op)
{
    intf_mask result = *first;
    while (const intf_mask *src = va_arg(more, const intf_mask *))
        for (std::size_t w = 0; w < std::size(result.words); ++w)
            result.words[w] = op(result.words[w], src->words[w]);
    *dst = result;
}

} // namespace

extern "C" {

QUARN_EXTERN intf_mask interface_mask_table[kind_count];

void interface_info_init(void)
{
    if (catalogue_ready.load(std::memory_order_acquire) || initialising_here)
        return;
    pthread_mutex_lock(&init_lock);
    if (!catalogue_ready.load(std::memory_order_relaxed)) {
        initialising_here = true;
        initialise_catalogue();
        initialising_here = false;
        catalogue_ready.store(true, std::memory_order_release);
    }
    pthread_mutex_unlock(&init_lock);
}

interface_info *interface_info_lookup(const char *key, uint32_t length)
{
    const std::string_view wanted(key, length != 0 ? length : std::strlen(key));
    if (wanted == std::string_view(cache.key, cache.length))
        return cache.row;
    const int row = exact_row(wanted);
    if (row < 0)
        return nullptr;
    std::memcpy(cache.key, wanted.data(), wanted.size());
    cache.key[wanted.size()] = '\0';
    cache.length = static_cast<uint32_t>(wanted.size());
    cache.row = &ifinfo_table[row];
    return cache.row;
}

interface_info *interface_info_byname(const char *key, uint32_t length)
{
    interface_info_init();
    return interface_info_lookup(key, length);
}

interface_info *interface_info_by_pfx_match(const char *name, uint32_t length)
{
    interface_info_init();
    // Length 0 means the whole text; shorter than two characters, it names no kind.
    if (length == 0 ? name[0] == '\0' || name[1] == '\0' : length < 2)
        return nullptr;
    const kind_prefix prefix = find_kind_prefix(name, length != 0 ? length : UINT32_MAX);
    if (prefix.length < shortest_name || prefix.length > longest_name)
        return nullptr;
    const std::size_t slot = find_word_slot(kinds_by_word, prefix.word);
    return kinds_by_word.words[slot] != 0 ? &ifinfo_table[kinds_by_word.kinds[slot]] : nullptr;
}

interface_info *interface_info_data(void)
{
    interface_info_init();
    return ifinfo_base.load(std::memory_order_relaxed);
}

int32_t interface_info_index(const interface_info *row)
{
    return static_cast<int32_t>(row - interface_info_data());
}

int32_t interface_info_get_max_ae_devices(void)
{
    return device_count(ae_row);
}

int32_t interface_info_get_max_ps_devices(void)
{
    return device_count(ps_row);
}

// The rows are as built until initialisation begins and the fitting changes them, so the
// built-in table is the record of every kind's PIC slots as they stood before it.
int32_t get_virtual_fpc_picslots(int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= kind_count ||
        !ifinfo_base.load(std::memory_order_relaxed))
        return 0;
    return static_cast<int32_t>(builtin_kinds[static_cast<std::size_t>(index)].max_picslots);
}

intf_mask *intf_init(intf_mask *set)
{
    *set = intf_mask{};
    return set;
}

void intf_set(intf_mask *dst, const intf_mask *src)
{
    *dst = *src;
}

intf_mask *intf_and(intf_mask *dst, const intf_mask *first, ...)
{
    if (!dst)
        return nullptr;
    va_list more;
    va_start(more, first);
    combine_sets(dst, first, more, [](uint64_t a, uint64_t b) { return a & b; });
    va_end(more);
    return dst;
}

intf_mask *intf_or(intf_mask *dst, const intf_mask *first, ...)
{
    if (!dst)
        return nullptr;
    va_list more;
    va_start(more, first);
    combine_sets(dst, first, more, [](uint64_t a, uint64_t b) { return a | b; });
    va_end(more);
    return dst;
}

void interface_info_mask_from_class(intf_mask *set, uint64_t class_word)
{
    if (!set)
        return;
    for (interface_info *row = interface_info_data(); row->name; ++row) {
        if ((row->class_bits & class_word) == 0)
            continue;
        // The kind's set in the table is read and written word by word with atomic operations:
        // racing calls store the same word, and readers see each word old or new, never torn.
        const int32_t kind = interface_info_index(row);
        intf_mask &single = interface_mask_table[kind];
        std::atomic_ref<uint64_t> word(single.words[kind / 64]);
        if (word.load(std::memory_order_relaxed) == 0)
            word.store(uint64_t{1} << (kind % 64), std::memory_order_relaxed);
        for (std::size_t w = 0; w < std::size(single.words); ++w)
            set->words[w] |=
                std::atomic_ref<uint64_t>(single.words[w]).load(std::memory_order_relaxed);
    }
}

} // extern "C"
