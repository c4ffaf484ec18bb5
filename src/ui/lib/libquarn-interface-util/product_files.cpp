// The product and its files for the library's callers: the product as the service reads it,
// the text of a product-information file, and the checks of a product-information or platform
// variables file before the layers read it.

#include "interface_util_internal.h"
#include "kvfile.h"
#include <quarn/log_trace.h>
#include <quarn/product_info.h>

#include <cinttypes>
#include <cstdio>

namespace
{

// Carries the product over a C interface: a snapshot of this process's product state, that
// snapshot written as key-value text, and verdicts on such texts. A snapshot taken without a
// product record has model -1, which the text writer refuses, so the two calls chain only when a
// record exists. Both checks rely on parser callbacks that return nullptr to accept an entry or a
// message to object.
bool is_truth_value(uint8_t value)
{
    return value == 0 || value == 1;
}

// Looks at the key alone; the caller has already put the values through product_info_parse.
const char *note_model_line(const quarn::kvfile::entry &e, void *arg)
{
    if (e.key == "model")
        *static_cast<bool *>(arg) = true;
    return nullptr;
}

// The limits take platform variables as signed 32-bit numbers, and a limit from 0 up.
const char *check_variable(const quarn::kvfile::entry &e, void *)
{
    return quarn::kvfile::to_integer(e.value, 0, INT32_MAX)
               ? nullptr
               : "value must be a whole number from 0 to 2147483647";
}

} // namespace

extern "C" int quarn_product_get(quarn_product *product)
{
    errno_keeper errors;
    if (product == nullptr)
        return errors.fail(EINVAL);
    const product_info *record = product_info_data();
    // A missing record cannot be shown as 0, because quarn_product_file_text accepts 0 as a model.
    product->model = record != nullptr ? record->model : -1;
    product->is_virtual = is_prod_virtual() != 0 ? 1 : 0;
    product->is_simulation = router_is_brova_simulation() ? 1 : 0;
    product->is_switching_sub_model = zel_sub_model_is_switching() ? 1 : 0;
    return 0;
}

extern "C" int quarn_product_file_text(const quarn_product *product, char *out, size_t out_size)
{
    errno_keeper errors;
    if (product == nullptr || product->model < 0 || product->model > UINT16_MAX ||
        !is_truth_value(product->is_virtual) || !is_truth_value(product->is_simulation) ||
        !is_truth_value(product->is_switching_sub_model))
        return errors.fail(EINVAL);
    // As snprintf counts, the result is the full length without the terminator, so out_size or
    // more means the text was cut.
    return std::snprintf(out, out_size,
                         "model = %" PRId32 "\nvirtual = %u\nsimulation = %u\n"
                         "switching-sub-model = %u\n",
                         product->model, unsigned{product->is_virtual},
                         unsigned{product->is_simulation},
                         unsigned{product->is_switching_sub_model});
}

extern "C" int quarn_product_file_check(const char *text, size_t length, const char *origin)
{
    errno_keeper errors;
    product_info parsed{};
    if (product_info_parse(text, length, origin, &parsed) != 0)
        return errors.fail(EINVAL);
    // A successful parse does not tell whether a model line was present, so a second pass over the
    // same text looks for one.
    bool has_model = false;
    quarn::kvfile::parse({text, length}, origin, note_model_line, &has_model);
    if (!has_model) {
        logging(QUARN_LOG_ERR, "%s: no model line", origin);
        return errors.fail(EINVAL);
    }
    return 0;
}

extern "C" int quarn_pvidb_file_check(const char *text, size_t length, const char *origin)
{
    errno_keeper errors;
    if (!quarn::kvfile::parse({text, length}, origin, check_variable, nullptr))
        return errors.fail(EINVAL);
    return 0;
}
