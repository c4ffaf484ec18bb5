/*
 * Stands in for the product and platform services by answering from one global script, current,
 * and counting the queries. A test calls reset(), sets fields or gives a model through
 * publish_model() or offer_model(), runs library code, then reads the counters. The state is
 * shared and unlocked, so without reset() one test's script and counts carry over to the next.
 */
#include "fake_product.h"

#include <quarn/interface_util.h>
#include <quarn/platform_hook.h>

#include <cstring>

namespace fake_product
{

product current;

void reset()
{
    current = product{};
    // Set back by hand, since the pointer lies outside current and may still point at its record.
    product_infop = nullptr;
    product_max_ae_dev_supported = 128;
    product_pf_attrib_init_done = 0;
}

void publish_model(uint16_t model)
{
    current.record.model = model;
    current.has_record = true;
    product_infop = &current.record;
}

void offer_model(uint16_t model)
{
    current.record.model = model;
    current.has_record = true;
    product_infop = nullptr;
}

} // namespace fake_product

using fake_product::current;

extern "C" {

struct product_info *product_info_data(void)
{
    // Counted even when the answer is null.
    ++current.record_calls;
    return current.has_record ? &current.record : nullptr;
}

int is_prod_virtual(void)
{
    ++current.virtual_calls;
    return current.is_virtual;
}

bool router_is_brova_simulation(void)
{
    ++current.simulation_calls;
    return current.simulation;
}

bool zel_sub_model_is_switching(void)
{
    ++current.switching_calls;
    return current.switching;
}

// Answers "ui_hook_pvidb_get_value" from the two scripted variables, through the buffer
// pointer and the status address of the list.
int platform_hook_call(const char *, platform_hook_attr *attrs, int *)
{
    const char *key = nullptr;
    int32_t *buffer = nullptr;
    int32_t *status = nullptr;
    // The entry with a null name ends the list. "attrib_buf" carries the address of a buffer
    // pointer and needs one more dereference than "ret".
    for (platform_hook_attr *a = attrs; a->attr_name != nullptr; ++a) {
        if (std::strcmp(a->attr_name, "key_name") == 0)
            key = a->attr_value.string;
        else if (std::strcmp(a->attr_name, "attrib_buf") == 0)
            buffer = *static_cast<int32_t **>(a->attr_value.pointer);
        else if (std::strcmp(a->attr_name, "ret") == 0)
            status = static_cast<int32_t *>(a->attr_value.pointer);
    }
    fake_product::pvidb_answer *answer =
        std::strcmp(key, "chasd.max_pics_per_fpc") == 0 ? &current.max_pics_per_fpc
        : std::strcmp(key, "global.max_ae_devs") == 0   ? &current.max_ae_devs
                                                        : nullptr;
    if (answer != nullptr)
        ++answer->queries;
    // An unscripted variable is reported only through the status; the buffer stays untouched and
    // the call itself still returns 0.
    if (answer == nullptr || !answer->known) {
        *status = -1;
        return 0;
    }
    *status = 0;
    *buffer = answer->value;
    return 0;
}
}
