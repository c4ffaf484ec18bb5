// The catalogue's fitting to the product as data: the rows whose limits the product decides,
// by kind index, each with the field that it takes and the limit call that gives the value, in
// the order in which the calls are made. Initialisation applies it as its last step.
#ifndef QUARN_CATALOGUE_FITTING_H
#define QUARN_CATALOGUE_FITTING_H

#include <quarn/interface_util.h>

#include <cstdint>

enum class fitted_field : uint8_t { picslots, portslots };

// One assignment: 'field' of the row at 'row' takes what 'limit' returns, whole for the PIC
// slots and its low 16 bits for the ports. 'key' is the name that finds the row; the
// catalogue checks at compile time that it finds this one.
struct fitting_step {
    const char *key;
    uint8_t row;
    fitted_field field;
    int32_t (*limit)(void);
};

// The "ae" row holds the limit without the alternative limits.
inline int32_t ae_devs_without_alt_limits(void)
{
    return product_max_ae_devs(0);
}

inline constexpr fitted_field picslots = fitted_field::picslots;
inline constexpr fitted_field portslots = fitted_field::portslots;

// Where a name finds two rows ("gr", "lt", "et"), the lower row is fitted and the other keeps
// its built-in limits. "ps" keeps its built-in 18000 devices on every product: its count is
// read back from its own row, so no step writes it.
inline constexpr fitting_step catalogue_fitting[] = {
    {"ae", 28, picslots, ae_devs_without_alt_limits},
    {"gr", 18, portslots, product_max_tunnel_portslots},
    {"lt", 56, portslots, product_max_tunnel_portslots},
    {"ge", 3, portslots, product_max_portslots},
    {"xe", 74, portslots, product_max_portslots},
    {"xe", 74, picslots, product_max_picslots},
    {"et", 102, portslots, product_max_et_portslots},
    {"et", 102, picslots, product_max_picslots},
    {"em", 59, picslots, product_max_em_devs},
    {"xle", 129, portslots, product_max_xle_portslots},
    {"fte", 119, portslots, product_max_fte_portslots},
    {"sxe", 147, portslots, product_max_portslots},
    {"ksxe", 148, portslots, product_max_portslots},
    {"hsxe", 149, portslots, product_max_portslots},
    {"kmgmt", 150, portslots, product_max_portslots},
    {"eth", 151, portslots, product_max_portslots},
    {"eth0br", 152, portslots, product_max_portslots},
    {"ot", 153, portslots, product_max_portslots},
    {"mge", 156, portslots, product_max_portslots},
};

#endif
