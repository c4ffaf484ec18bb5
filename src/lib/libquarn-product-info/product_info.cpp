/*
 * Loads one product record from a "key = value" text file and answers questions from it. The first
 * call of product_info_data() runs load_record(), which reads the file and gives its text to
 * product_info_parse(); the parser hands each entry to set_field(). The predicates go through
 * product_info_data(), so whichever is called first triggers the load, and they answer false when
 * it gave null.
 */
#include <quarn/product_info.h>

#include "kvfile.h"
#include <quarn/path.h>

#include <atomic>
#include <new>
#include <string>

using quarn::kvfile::entry;

extern "C" {
struct product_info *product_infop;
}

namespace
{

constexpr const char *default_path = "/etc/quarn/product-info";

const char *set_field(const entry &e, void *arg)
{
    auto *record = static_cast<product_info *>(arg);
    if (e.key == "model") {
        const auto model = quarn::kvfile::to_integer(e.value, 0, UINT16_MAX);
        if (!model)
            return "model must be a whole number from 0 to 65535";
        record->model = static_cast<uint16_t>(*model);
        return nullptr;
    }
    // The three flags share one range check below, so a further 0-or-1 key needs only another
    // branch here.
    uint8_t *flag = e.key == "virtual"               ? &record->is_virtual
                    : e.key == "simulation"          ? &record->is_simulation
                    : e.key == "switching-sub-model" ? &record->is_switching_sub_model
                                                     : nullptr;
    if (flag == nullptr)
        return "unknown key (expected model, virtual, simulation or switching-sub-model)";
    const auto value = quarn::kvfile::to_integer(e.value, 0, 1);
    if (!value)
        return "value must be 0 or 1";
    *flag = static_cast<uint8_t>(*value);
    return nullptr;
}

// The record of the file QUARN_PRODUCT_INFO names, or null when there is none.
product_info *load_record()
{
    // Static, since the pointer returned outlives this call.
    static product_info record;
    const char *path = quarn_path_from_env("QUARN_PRODUCT_INFO", default_path);
    std::string text;
    if (quarn::kvfile::read_file(path, text) != quarn::kvfile::read_status::ok)
        return nullptr;
    if (product_info_parse(text.data(), text.size(), path, &record) != 0)
        return nullptr;
    return &record;
}

} // namespace

extern "C" int product_info_parse(const char *text, size_t length, const char *origin,
                                  struct product_info *out)
{
    // Filled aside, so that lines accepted before a bad one never reach 'out'. Keys that the text
    // lacks stay 0.
    product_info parsed{};
    try {
        if (!quarn::kvfile::parse({text, length}, origin, set_field, &parsed))
            return -1;
    } catch (const std::bad_alloc &) {
        return -1;
    }
    *out = parsed;
    return 0;
}

extern "C" struct product_info *product_info_data(void)
{
    // Read once, by the first caller while the others wait; the record is complete before
    // product_infop points to it.
    static product_info *const record = [] {
        product_info *loaded = load_record();
        // A failed load stores null here, and the static keeps that result: a file created later
        // is not noticed by this process.
        std::atomic_ref<product_info *>(product_infop).store(loaded, std::memory_order_release);
        return loaded;
    }();
    return record;
}

extern "C" int is_prod_virtual(void)
{
    const product_info *record = product_info_data();
    return record != nullptr && record->is_virtual;
}

extern "C" bool router_is_brova_simulation(void)
{
    const product_info *record = product_info_data();
    return record != nullptr && record->is_simulation;
}

extern "C" bool zel_sub_model_is_switching(void)
{
    const product_info *record = product_info_data();
    return record != nullptr && record->is_switching_sub_model;
}
