#include "pvidb_hook.h"

#include "kvfile.h"
#include <quarn/log_trace.h>
#include <quarn/path.h>

#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>

namespace
{

constexpr const char *default_path = "/etc/quarn/pvidb";

// A file's variables by key; a value that is not a signed 32-bit integer, or is negative, is
// held as none.
using variable_table = std::map<std::string, std::optional<int32_t>, std::less<>>;

struct collection {
    variable_table table;
    const char *origin;
};

// Platform variables are counts and limits: a negative one is refused, with a message.
std::optional<int32_t> accepted_value(const quarn::kvfile::entry &e, const char *origin)
{
    const auto value = quarn::kvfile::to_integer(e.value, INT32_MIN, INT32_MAX);
    if (!value || *value >= 0)
        return value;
    logging(QUARN_LOG_WARNING, "%s: line %d: %.*s = %lld: negative value refused", origin, e.line,
            static_cast<int>(e.key.size()), e.key.data(), static_cast<long long>(*value));
    return std::nullopt;
}

const char *collect(const quarn::kvfile::entry &e, void *arg)
{
    auto *into = static_cast<collection *>(arg);
    // A later line for the same key overrides an earlier one, as in the other platform files.
    into->table[std::string(e.key)] = accepted_value(e, into->origin);
    return nullptr;
}

// The table of 'text', or an empty one when a line of it is malformed (logged by the parser)
// or memory runs out.
variable_table parse_variables(std::string_view text, const char *origin)
{
    collection into{{}, origin};
    try {
        if (!quarn::kvfile::parse(text, origin, collect, &into))
            into.table.clear();
    } catch (const std::bad_alloc &) {
        into.table.clear();
    }
    return std::move(into.table);
}

std::optional<int32_t> find_variable(const variable_table &table, std::string_view key)
{
    const auto found = table.find(key);
    return found == table.end() ? std::nullopt : found->second;
}

// The platform file's variables, read and parsed once, at the first query.
const variable_table &pvidb_variables()
{
    static const variable_table table = [] {
        std::string content;
        const char *path = quarn_path_from_env("QUARN_PVIDB", default_path);
        if (quarn::kvfile::read_file(path, content) != quarn::kvfile::read_status::ok)
            return variable_table{};
        return parse_variables(content, path);
    }();
    return table;
}

bool write_value(void *buffer, int32_t size, int32_t value)
{
    if (size == sizeof(int32_t)) {
        std::memcpy(buffer, &value, sizeof value);
        return true;
    }
    if (size == sizeof(int64_t)) {
        const int64_t wide = value;
        std::memcpy(buffer, &wide, sizeof wide);
        return true;
    }
    return false;
}

} // namespace

extern "C" int pvidb_parse_lookup(const char *text, uint32_t length, const char *origin,
                                  const char *key, int32_t *value)
{
    const std::optional<int32_t> found =
        find_variable(parse_variables({text, length}, origin), key);
    if (!found)
        return -1;
    *value = *found;
    return 0;
}

namespace quarn
{

int pvidb_get_value_hook(platform_hook_attr *attrs, int * /*word*/)
{
    platform_hook_attr *ret = platform_hook_attr_find(attrs, "ret", HOOK_ATTR_POINTER);
    if (ret == nullptr || ret->attr_value.pointer == nullptr)
        return -1;
    auto *status = static_cast<int32_t *>(ret->attr_value.pointer);
    *status = -1;

    const platform_hook_attr *key = platform_hook_attr_find(attrs, "key_name", HOOK_ATTR_STRING);
    const platform_hook_attr *buf = platform_hook_attr_find(attrs, "attrib_buf", HOOK_ATTR_POINTER);
    const platform_hook_attr *size = platform_hook_attr_find(attrs, "attrib_size", HOOK_ATTR_INT);
    if (key == nullptr || key->attr_value.string == nullptr || buf == nullptr ||
        buf->attr_value.pointer == nullptr || size == nullptr)
        return -1;
    void *buffer = *static_cast<void **>(buf->attr_value.pointer);
    const std::optional<int32_t> value = find_variable(pvidb_variables(), key->attr_value.string);
    if (buffer == nullptr || !value || !write_value(buffer, size->attr_value.int_value, *value))
        return -1;
    *status = 0;
    return 0;
}

} // namespace quarn
