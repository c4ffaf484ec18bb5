// Prints nothing; exits 0 when the product record this process finds matches argv[1]:
// "none", or "<model> <virtual> <simulation> <switching>"; and, with argv[2], when reading it
// logged exactly one message, at level 3, that names the file and holds argv[2].

#include "log_capture.h"

#include <quarn/product_info.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

bool logged_once(const std::vector<logged> &messages, const char *reason)
{
    const char *path = std::getenv("QUARN_PRODUCT_INFO");
    const bool once = messages.size() == 1 && messages[0].level == QUARN_LOG_ERR &&
                      messages[0].message.find(path) != std::string::npos &&
                      messages[0].message.find(reason) != std::string::npos;
    if (!once)
        std::fprintf(stderr, "expected one error-level message naming %s and '%s', got %zu: %s\n",
                     path, reason, messages.size(),
                     messages.empty() ? "" : messages[0].message.c_str());
    return once;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3)
        return 2;
    std::vector<logged> messages;
    const product_info *record = [&messages] {
        log_capture log;
        product_info *read = product_info_data();
        messages = log.messages;
        return read;
    }();
    if (argc == 3 && !logged_once(messages, argv[2]))
        return 1;
    char seen[64] = "none";
    if (record != nullptr)
        std::snprintf(seen, sizeof seen, "%d %d %d %d", record->model, is_prod_virtual(),
                      router_is_brova_simulation(), zel_sub_model_is_switching());
    if (record != product_infop) {
        std::fprintf(stderr, "product_infop does not point to the record\n");
        return 1;
    }
    if (std::strcmp(seen, argv[1]) != 0) {
        std::fprintf(stderr, "record '%s', expected '%s'\n", seen, argv[1]);
        return 1;
    }
    return 0;
}
