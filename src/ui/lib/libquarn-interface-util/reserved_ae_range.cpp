// The reserved aggregated-Ethernet range: which "ae" names lie in it on this product, and
// where it begins.

#include "interface_util_internal.h"
#include "model_set.h"
#include <quarn/product_info.h>
#include <quarn/string.h>

#include <cstdlib>
#include <cstring>

namespace
{

constexpr int32_t reserved_ae_first = 4092;

// The products that have no reserved range; the platform model joins them when its sub-model
// is a switching one.
// clang-format off
constexpr model_set models_without_reserved_ae = {
    84, 96, 136, range(142, 148), 157, 158, 159, 160, 165, 166, 168, 175, 178, 202, 203, 204, 242,
    243, 253};
// clang-format on

} // namespace

extern "C" int32_t interface_is_dcp_ae(const char *name)
{
    const uint16_t model = product_model_code(); // asked even for a null name
    if (name == nullptr || std::strncmp(name, "ae", 2) != 0)
        return 0;
    if (models_without_reserved_ae.contains(model))
        return 0;
    if (model == platform_model && zel_sub_model_is_switching())
        return 0;

    // At most seven characters of the device number; whatever follows its digits is ignored.
    char number[8];
    strlcpy(number, name + 2, sizeof number);
    const uint32_t offset = static_cast<uint32_t>(std::atoi(number) - reserved_ae_first);
    return offset < QUARN_RESERVED_AE_COUNT ? 1 : 0;
}

extern "C" int32_t interface_info_get_max_ae_namespace(void)
{
    return reserved_ae_first;
}

extern "C" int32_t quarn_reserved_ae_count(void)
{
    return QUARN_RESERVED_AE_COUNT;
}
