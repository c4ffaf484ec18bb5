// The pvidb file parser on arbitrary bytes: the first line's key is looked up in the rest.

#include <quarn/log_trace.h>
#include <quarn/platform_hook.h>

#include <cstdint>
#include <string>

namespace
{
void discard(int, const char *, void *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    logging_set_sink(discard, nullptr);
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::string key = text.substr(0, text.find('\n'));
    int32_t value = 0;
    pvidb_parse_lookup(text.data(), static_cast<uint32_t>(text.size()), "fuzz", key.c_str(),
                       &value);
    return 0;
}
