// Functions shared between the library's source files; none of them is exported.
#ifndef QUARN_INTERFACE_UTIL_INTERNAL_H
#define QUARN_INTERFACE_UTIL_INTERNAL_H

#include <quarn/interface_util.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#define QUARN_INTERNAL __attribute__((visibility("hidden")))

// State of each thread. Initial-exec: the few bytes of each thread's state sit in the static
// TLS block, reached without a call into the dynamic loader (which the library would then
// need); and no initialiser that runs, so none needs a guard.
#define QUARN_THREAD_STATE thread_local __attribute__((tls_model("initial-exec")))

// Hands errno back as the caller left it when a call returns, as every call does that
// succeeds; after fail(), the error number of the failure instead.
class errno_keeper
{
  public:
    errno_keeper() = default;
    ~errno_keeper() { errno = saved_; }
    errno_keeper(const errno_keeper &) = delete;
    errno_keeper &operator=(const errno_keeper &) = delete;

    // Makes 'error' the error number the caller sees. Returns -1, the calls' failure value.
    int fail(int error)
    {
        saved_ = error;
        return -1;
    }

  private:
    int saved_ = errno;
};

// Doubles the room of the array 'items' of 'capacity' elements (to 'least' at first) with
// realloc, which grows large blocks in place by remapping, so that the old and the new never
// both take memory. Returns false, the array as it was, when there is no memory.
template <typename T> bool grow_array(T *&items, std::size_t &capacity, std::size_t least)
{
    const std::size_t more = std::max(least, capacity * 2);
    void *grown = std::realloc(items, more * sizeof(T));
    if (grown == nullptr)
        return false;
    items = static_cast<T *>(grown);
    capacity = more;
    return true;
}

// The records of a description tree in key order, as walks and cursors read them: through
// the tree itself, or through an index of it.
class desc_order
{
  public:
    // The record with the lowest key; the first whose key (DESC_KEY_SIZE bytes, zero-filled)
    // is not below 'key'; the one behind 'entry', a record of the tree. Null when there is
    // none.
    virtual const desc_entry *lowest() const = 0;
    virtual const desc_entry *at_or_above(const char *key) const = 0;
    virtual const desc_entry *after(const desc_entry *entry) const = 0;

  protected:
    ~desc_order() = default;
};

// quarn_desc_walk and quarn_desc_next over the records of 'order' (null: a null tree).
QUARN_INTERNAL int desc_walk_order(const desc_order *order, const char *place,
                                   quarn_desc_visit_fn fn, void *arg);
QUARN_INTERNAL const desc_entry *desc_next_in_order(const desc_order *order, const char *place,
                                                    const desc_entry *entry);

// What quarn_desc_lookup answers for 'name' and 'flags' (checked) when 'by_key' is the record
// with the key of 'name', or null.
inline const desc_entry *desc_lookup_answer(const desc_entry *by_key, const char *name,
                                            unsigned int flags)
{
    if (by_key == nullptr || (flags & QUARN_DESC_EXACT) == 0)
        return by_key;
    return std::strncmp(by_key->ifname, name, DESC_NAME_MAX) == 0 ? by_key : nullptr;
}

// The outcome of one platform variable query: 'value' counts only when 'status' is 0.
struct pvidb_result {
    int32_t status;
    int32_t value;
};

// Reads a decimal number as strtol() does, but held at the bounds of int32_t instead of
// overflowing: white space, an optional sign, then digits up to the first other character or
// the end of 'text'. No digits read as 0.
inline int32_t read_clamped_decimal(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    constexpr int64_t magnitude_limit = int64_t{INT32_MAX} + 1;
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), magnitude_limit);
    const int64_t value = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Kinds in the catalogue; one all-zero row follows the last of them.
inline constexpr std::size_t interface_kind_count = 166;

// The catalogue's rows in kind-index order, then the all-zero row. Writable: initialisation
// links the rows and fits some limits to the product.
extern QUARN_INTERNAL std::array<interface_info, interface_kind_count + 1> ifinfo_table;

extern "C" {

// Links the rows by first character, records the built-in PIC slots and fits the catalogue to
// the product, once per process; a call made while that runs returns at once.
QUARN_INTERNAL void interface_info_init(void);

// The exact lookup of interface_info_byname() without initialising the catalogue: the first
// row whose name or long name is the key 'key' of 'length' characters (0: up to its NUL).
// A hit is remembered, and the same key again is answered from memory.
QUARN_INTERNAL interface_info *interface_info_lookup(const char *key, uint32_t length);

// Reads the platform variable 'key' as a 4-byte integer through the hook
// "ui_hook_pvidb_get_value" of the hook set "pvidb".
QUARN_INTERNAL pvidb_result pvidb_get_int(const char *key);

// Reads the platform's aggregated Ethernet device limit, "global.max_ae_devs", into
// product_max_ae_dev_supported when the query succeeds, and marks the query made either way.
// Returns 0.
QUARN_INTERNAL int product_pf_attrib_init(void);

// Applies the one tag operation 'tag_map' to 'tags_in' and writes the result to 'tags_out',
// which must be another record. Returns 0, or -1 for a null argument, more than two tags or
// an operation that cannot apply ('tags_out' then holds a partial result).
QUARN_INTERNAL int vlan_tag_apply_op(const vlan_tags *tags_in, const vlan_tag_map *tag_map,
                                     vlan_tags *tags_out);
// Loads the lines of the file at 'path' whose first field is 'keyword' ("description" or
// "metadata") into the tree '*attrib_root', as desc_load describes; 0 or -1.
QUARN_INTERNAL int attrib_load_internal(const char *keyword, const char *path,
                                        patricia_root **attrib_root);
}

#endif
