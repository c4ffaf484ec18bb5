// The reserved aggregated-Ethernet range test on arbitrary text, on a product without a
// record (model 0, which has the range), held against a reading of its own: "ae", then at
// most seven characters converted as strtol does.

#include <quarn/interface_util.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int32_t expected(const char *name)
{
    if (std::strncmp(name, "ae", 2) != 0)
        return 0;
    char digits[8] = {};
    std::strncpy(digits, name + 2, 7);
    const long number = std::strtol(digits, nullptr, 10);
    return static_cast<uint32_t>(number - 4092) < 16 ? 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool no_product = setenv("QUARN_PRODUCT_INFO", "/nonexistent", 1) == 0;
    (void)no_product;
    const std::string name(reinterpret_cast<const char *>(data), size);
    if (interface_is_dcp_ae(name.c_str()) != expected(name.c_str()))
        __builtin_trap();
    return 0;
}
