// Per-model limits: the limits of the product_max_* calls by the product's model code, as
// ordered rules over sets of models, and the platform's aggregated Ethernet limit, queried
// once per process.

#include "interface_util_internal.h"
#include "model_set.h"
#include <quarn/product_info.h>

#include <atomic>
#include <optional>
#include <pthread.h>
#include <span>

extern "C" {
int32_t product_max_ae_dev_supported = 128;
uint8_t product_pf_attrib_init_done = 0;
}

namespace
{

// The models with more ports per PIC, shared by four of the port limits.
// clang-format off
constexpr model_set extended_port_models = {
    21, 33, 48, 84, 88, 89, 94, 96, range(120, 123), 128, range(136, 138), range(142, 148), 152,
    range(157, 166), range(168, 170), range(172, 178), range(202, 204), range(215, 218), 242, 243,
    253, 260, 268};
// clang-format on
static_assert(extended_port_models.codes() == 56);

// A limit that holds on a set of models.
struct limit_rule {
    model_set models;
    int32_t result;
};

// The result of the first rule whose set holds 'model'.
std::optional<int32_t> first_match(std::span<const limit_rule> rules, uint16_t model)
{
    for (const limit_rule &rule : rules) {
        if (rule.models.contains(model))
            return rule.result;
    }
    return std::nullopt;
}

constexpr int32_t default_picslots = 4;
constexpr limit_rule picslot_rules[] = {{{137, 138, 215}, 8}};
constexpr limit_rule portslot_rules[] = {{extended_port_models, 128}};
constexpr limit_rule et_portslot_rules[] = {{{243}, 130}, {extended_port_models, 128}};
constexpr limit_rule xle_portslot_rules[] = {{extended_port_models, 24}};
constexpr limit_rule fte_portslot_rules[] = {{extended_port_models, 24}};
constexpr limit_rule tunnel_portslot_rules[] = {{{203, 204}, 104}};
constexpr limit_rule em_dev_rules[] = {{{170}, 256}};

// The aggregated Ethernet rules, tried in order; the first that matches decides.
enum class ae_rule_kind : uint8_t {
    fixed,            // 'when_false' with alt_limits false, 'when_true' with it true
    alt_limits_only,  // matches only with alt_limits true, giving 'when_true'
    under_simulation, // matches only when router_is_brova_simulation() says so
    from_platform,    // the platform's limit, read once per process
};

struct ae_rule {
    model_set models;
    ae_rule_kind kind;
    int32_t when_true;
    int32_t when_false;
};

constexpr ae_rule fixed(model_set models, int32_t result)
{
    return {models, ae_rule_kind::fixed, result, result};
}

constexpr ae_rule by_alt_limits(model_set models, int32_t when_true, int32_t when_false)
{
    return {models, ae_rule_kind::fixed, when_true, when_false};
}

constexpr ae_rule alt_limits_only(model_set models, int32_t result)
{
    return {models, ae_rule_kind::alt_limits_only, result, 0};
}

constexpr ae_rule under_simulation(int32_t result)
{
    return {model_set::every_model(), ae_rule_kind::under_simulation, result, result};
}

constexpr ae_rule from_platform(model_set models)
{
    return {models, ae_rule_kind::from_platform, 0, 0};
}

constexpr ae_rule ae_device_rules[] = {
    fixed({75, 76, 77, 78, 107, 109, 119}, 32),
    fixed({236, 237, 240, 241, 254}, 1152),
    fixed({220, 233, 234, 235}, 128),
    fixed({85, 90, 156, 171, 179, 199, 219, 247}, 256),
    from_platform({platform_model}),
    alt_limits_only({range(36, 39)}, 32),
    alt_limits_only({range(111, 117)}, 111),
    fixed({range(40, 44), 87, 100, 101, 125, 126}, 111),
    fixed({21, 33, 48, 88, 89, 123, 128, 137, 138, 152, 215, 217, 218}, 1000),
    fixed({120, 121, 122, 149, 150, 151, 161, 170, 216, 229, 230}, 480),
    under_simulation(480), // asked only for the models that the rules above leave over
    fixed({45, 46, 266, 270}, 255),
    by_alt_limits({91}, 239, 255),
    by_alt_limits({95}, 128, 48),
    fixed({range(80, 84), 93, 108, 134, 135, 162, 163, 164, 176}, 48),
    fixed({157, 158, 160, 165, 166, 168, 202, 203, 204, 242, 243, 253}, 1000),
    fixed({96, 136, 175, 178}, 448),
    fixed({257, 258, 271}, 64),
};
constexpr int32_t default_ae_devs = 128; // every model code that no rule matches, 0 included

// The exported state of the platform's aggregated Ethernet limit, read and written with
// atomic operations; the query itself runs under 'platform_query_lock', so threads that race
// for it make it once.
std::atomic_ref<uint8_t> platform_query_done()
{
    return std::atomic_ref<uint8_t>(product_pf_attrib_init_done);
}

std::atomic_ref<int32_t> platform_ae_limit()
{
    return std::atomic_ref<int32_t>(product_max_ae_dev_supported);
}

pthread_mutex_t platform_query_lock = PTHREAD_MUTEX_INITIALIZER;

int32_t platform_ae_devs()
{
    if (platform_query_done().load(std::memory_order_acquire) != 1) {
        pthread_mutex_lock(&platform_query_lock);
        if (platform_query_done().load(std::memory_order_relaxed) != 1)
            product_pf_attrib_init();
        pthread_mutex_unlock(&platform_query_lock);
    }
    return platform_ae_limit().load(std::memory_order_relaxed);
}

std::optional<int32_t> apply(const ae_rule &rule, bool alt_limits)
{
    switch (rule.kind) {
    case ae_rule_kind::fixed:
        return alt_limits ? rule.when_true : rule.when_false;
    case ae_rule_kind::alt_limits_only:
        return alt_limits ? std::optional<int32_t>(rule.when_true) : std::nullopt;
    case ae_rule_kind::under_simulation:
        return router_is_brova_simulation() ? std::optional<int32_t>(rule.when_false)
                                            : std::nullopt;
    case ae_rule_kind::from_platform:
        return platform_ae_devs();
    }
    return std::nullopt;
}

} // namespace

extern "C" int product_pf_attrib_init(void)
{
    const pvidb_result query = pvidb_get_int("global.max_ae_devs");
    if (query.status == 0)
        platform_ae_limit().store(query.value, std::memory_order_relaxed);
    platform_query_done().store(1, std::memory_order_release);
    return 0;
}

extern "C" int32_t product_max_picslots(void)
{
    const uint16_t model = product_model_code();
    if (model == platform_model) {
        const pvidb_result query = pvidb_get_int("chasd.max_pics_per_fpc");
        return query.status == 0 ? query.value : default_picslots;
    }
    return first_match(picslot_rules, model).value_or(default_picslots);
}

extern "C" int32_t product_max_portslots(void)
{
    return first_match(portslot_rules, product_model_code()).value_or(64);
}

extern "C" int32_t product_max_et_portslots(void)
{
    return first_match(et_portslot_rules, product_model_code()).value_or(64);
}

extern "C" int32_t product_max_xle_portslots(void)
{
    return first_match(xle_portslot_rules, product_model_code()).value_or(16);
}

extern "C" int32_t product_max_fte_portslots(void)
{
    return first_match(fte_portslot_rules, product_model_code()).value_or(16);
}

extern "C" int32_t product_max_tunnel_portslots(void)
{
    return first_match(tunnel_portslot_rules, product_model_code()).value_or(48);
}

extern "C" int32_t product_max_em_devs(void)
{
    if (const auto devs = first_match(em_dev_rules, product_model_code()))
        return *devs;
    return is_prod_virtual() != 0 ? 256 : 8;
}

// Only the low byte of 'alt_limits' is the truth value.
extern "C" int32_t product_max_ae_devs(int alt_limits)
{
    const bool alt = static_cast<uint8_t>(alt_limits) != 0;
    const uint16_t model = product_model_code();
    for (const ae_rule &rule : ae_device_rules) {
        if (!rule.models.contains(model))
            continue;
        if (const auto devs = apply(rule, alt))
            return *devs;
    }
    return default_ae_devs;
}
