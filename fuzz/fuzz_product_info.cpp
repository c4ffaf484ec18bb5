// The product-information file parser on arbitrary bytes.

#include <quarn/log_trace.h>
#include <quarn/product_info.h>

#include <cstdint>
#include <cstdlib>

namespace
{
void discard(int, const char *, void *) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    logging_set_sink(discard, nullptr);
    product_info out{1, 2, 3, 4};
    const bool parsed =
        product_info_parse(reinterpret_cast<const char *>(data), size, "fuzz", &out) == 0;
    if (!parsed && (out.model != 1 || out.is_virtual != 2))
        std::abort(); // a refused text must leave the record untouched
    if (parsed && (out.is_virtual > 1 || out.is_simulation > 1 || out.is_switching_sub_model > 1))
        std::abort();
    return 0;
}
