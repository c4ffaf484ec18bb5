// The sort key of arbitrary bytes: the key buffer is exactly DESC_KEY_SIZE bytes on the heap, so
// that a write past it is caught, and every key must end within it.

#include <quarn/interface_util.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    const auto key = std::make_unique<char[]>(DESC_KEY_SIZE);
    char *buffer = key.get();
    desc_getkey(name.c_str(), &buffer);
    if (buffer != key.get() || std::memchr(key.get(), '\0', DESC_KEY_SIZE) == nullptr)
        __builtin_trap();
    return 0;
}
