// Prints nothing; exits 0 when the product record this process finds matches argv[1]:
// "none", or "<model> <virtual> <simulation> <switching>".

#include <quarn/product_info.h>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const product_info *record = product_info_data();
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
