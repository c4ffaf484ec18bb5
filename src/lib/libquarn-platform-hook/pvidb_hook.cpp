#include "pvidb_hook.h"

#include "kvfile.h"
#include "quarn_path.h"

#include <cstring>
#include <optional>
#include <string>

namespace
{

constexpr const char *default_path = "/etc/quarn/pvidb";

struct lookup {
    std::string_view key;
    std::optional<int32_t> value; // set once the key is found with a valid value
    bool found;
};

const char *match_key(const quarn::kvfile::entry &e, void *arg)
{
    auto *wanted = static_cast<lookup *>(arg);
    if (e.key != wanted->key)
        return nullptr;
    // A later line for the same key overrides an earlier one, as in the other platform files.
    wanted->found = true;
    const auto value = quarn::kvfile::to_integer(e.value, INT32_MIN, INT32_MAX);
    wanted->value = value ? std::optional<int32_t>(static_cast<int32_t>(*value)) : std::nullopt;
    return nullptr;
}

// The file's text, read once at the first query; empty when it could not be read.
const std::optional<std::string> &pvidb_text()
{
    static const std::optional<std::string> text = []() -> std::optional<std::string> {
        std::string content;
        const char *path = quarn_path_from_env("QUARN_PVIDB", default_path);
        if (quarn::kvfile::read_file(path, content) != quarn::kvfile::read_status::ok)
            return std::nullopt;
        return content;
    }();
    return text;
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
    lookup wanted{key, std::nullopt, false};
    if (!quarn::kvfile::parse({text, length}, origin, match_key, &wanted) || !wanted.value)
        return -1;
    *value = *wanted.value;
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
    const auto &text = pvidb_text();
    int32_t value = 0;
    if (buffer == nullptr || !text ||
        pvidb_parse_lookup(text->data(), static_cast<uint32_t>(text->size()),
                           quarn_path_from_env("QUARN_PVIDB", default_path), key->attr_value.string,
                           &value) != 0)
        return -1;
    if (!write_value(buffer, size->attr_value.int_value, value))
        return -1;
    *status = 0;
    return 0;
}

} // namespace quarn
