// The reserved aggregated-Ethernet range test on arbitrary text, on a product without a
// record (model 0, which has the range): it never crashes, answers 0 or 1, and answers 0 for
// a name that does not begin with "ae". Where the range begins and ends is pinned by the
// explicit cases of the library's tests.

#include <quarn/interface_util.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool no_product = setenv("QUARN_PRODUCT_INFO", "/nonexistent", 1) == 0;
    (void)no_product;
    const std::string name(reinterpret_cast<const char *>(data), size);
    const int32_t reserved = interface_is_dcp_ae(name.c_str());
    if (reserved != 0 && reserved != 1)
        __builtin_trap();
    if (reserved == 1 && name.compare(0, 2, "ae") != 0)
        __builtin_trap();
    return 0;
}
