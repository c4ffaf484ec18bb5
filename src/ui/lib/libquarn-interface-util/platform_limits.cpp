// Platform limits: the platform variable queries, the limits that depend on the product's
// model code, the catalogue's fitting to the product, and the reserved aggregated-Ethernet
// range.

#include "interface_util_internal.h"
#include <quarn/platform_hook.h>
#include <quarn/product_info.h>
#include <quarn/quarn_string.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <pthread.h>
#include <span>

namespace
{

constexpr int pvidb_list_entries = 5; // four attributes and the all-zero terminator

#if UINTPTR_MAX == UINT32_MAX
static_assert(sizeof(platform_hook_attr) == 16);
static_assert(offsetof(platform_hook_attr, attr_name) == 4);
static_assert(offsetof(platform_hook_attr, attr_value) == 8);
#else
static_assert(sizeof(platform_hook_attr) == 24);
static_assert(offsetof(platform_hook_attr, attr_name) == 8);
static_assert(offsetof(platform_hook_attr, attr_value) == 16);
#endif
static_assert(offsetof(platform_hook_attr, attr_type) == 0);
static_assert(sizeof(platform_hook_attr::attr_value) == 8);

void set_attr(platform_hook_attr &entry, uint32_t type, const char *name)
{
    entry.attr_type = type;
    entry.attr_name = name;
}

} // namespace

// The library's one constructor: makes the "pvidb" hooks callable. A failure is not
// detected here; later queries learn of it from their status.
__attribute__((constructor)) static void pvidb_init(void)
{
    platform_hooks_init("pvidb");
}

extern "C" pvidb_result pvidb_get_int(const char *key)
{
    int32_t result = 0;
    void *buffer = &result;
    int32_t status = 0;
    int call_word = 0;

    platform_hook_attr list[pvidb_list_entries];
    std::memset(list, 0, sizeof list);
    set_attr(list[0], HOOK_ATTR_STRING, "key_name");
    list[0].attr_value.string = key;
    set_attr(list[1], HOOK_ATTR_POINTER, "attrib_buf");
    list[1].attr_value.pointer = &buffer;
    set_attr(list[2], HOOK_ATTR_INT, "attrib_size");
    list[2].attr_value.int_value = sizeof result;
    set_attr(list[3], HOOK_ATTR_POINTER, "ret");
    list[3].attr_value.pointer = &status;

    platform_hook_call("ui_hook_pvidb_get_value", list, &call_word);
    return {status, result};
}

// ---------------------------------------------------------------------------------------------
// Per-model limits
// ---------------------------------------------------------------------------------------------

extern "C" {
int32_t product_max_ae_dev_supported = 128;
uint8_t product_pf_attrib_init_done = 0;
}

namespace
{

// A run of model codes, 'first' to 'last' inclusive. A single code converts to a run of one;
// longer runs are written with range().
struct model_range {
    uint16_t first = 0;
    uint16_t last = 0;

    constexpr model_range() = default;
    constexpr model_range(uint16_t code) : first(code), last(code) {}
};

constexpr model_range range(uint16_t first, uint16_t last)
{
    model_range run(first);
    run.last = last;
    return run;
}

// A set of model codes, written as codes and runs of codes.
class model_set
{
  public:
    constexpr model_set(std::initializer_list<model_range> runs)
    {
        for (const model_range &run : runs)
            runs_[count_++] = run;
    }

    static constexpr model_set every_model()
    {
        model_set all{};
        all.every_ = true;
        return all;
    }

    constexpr bool contains(uint16_t model) const
    {
        return every_ ||
               std::any_of(runs_.begin(), runs_.begin() + count_, [model](const model_range &run) {
                   return run.first <= model && model <= run.last;
               });
    }

    // How many codes the set holds; the tables check their sizes with it.
    constexpr unsigned codes() const
    {
        unsigned total = 0;
        for (size_t i = 0; i < count_; ++i)
            total += runs_[i].last - runs_[i].first + 1u;
        return total;
    }

  private:
    std::array<model_range, 32> runs_{};
    size_t count_ = 0;
    bool every_ = false;
};

// The one model whose PIC slots and aggregated Ethernet limit the platform gives, and whose
// reserved range depends on its sub-model.
constexpr uint16_t platform_model = 169;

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

// The model code of the product: from the record the service has published, else from the
// one it reads now, else 0. Nothing is kept, so a record published later counts at once.
uint16_t model_code()
{
    static_assert(offsetof(product_info, model) == 0 && sizeof(product_info::model) == 2);
    const product_info *published =
        std::atomic_ref<product_info *>(product_infop).load(std::memory_order_acquire);
    const product_info *record = published != nullptr ? published : product_info_data();
    return record != nullptr ? record->model : 0;
}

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
    const uint16_t model = model_code();
    if (model == platform_model) {
        const pvidb_result query = pvidb_get_int("chasd.max_pics_per_fpc");
        return query.status == 0 ? query.value : default_picslots;
    }
    return first_match(picslot_rules, model).value_or(default_picslots);
}

extern "C" int32_t product_max_portslots(void)
{
    return first_match(portslot_rules, model_code()).value_or(64);
}

extern "C" int32_t product_max_et_portslots(void)
{
    return first_match(et_portslot_rules, model_code()).value_or(64);
}

extern "C" int32_t product_max_xle_portslots(void)
{
    return first_match(xle_portslot_rules, model_code()).value_or(16);
}

extern "C" int32_t product_max_fte_portslots(void)
{
    return first_match(fte_portslot_rules, model_code()).value_or(16);
}

extern "C" int32_t product_max_tunnel_portslots(void)
{
    return first_match(tunnel_portslot_rules, model_code()).value_or(48);
}

extern "C" int32_t product_max_em_devs(void)
{
    if (const auto devs = first_match(em_dev_rules, model_code()))
        return *devs;
    return is_prod_virtual() != 0 ? 256 : 8;
}

// Only the low byte of 'alt_limits' is the truth value.
extern "C" int32_t product_max_ae_devs(int alt_limits)
{
    const bool alt = static_cast<uint8_t>(alt_limits) != 0;
    const uint16_t model = model_code();
    for (const ae_rule &rule : ae_device_rules) {
        if (!rule.models.contains(model))
            continue;
        if (const auto devs = apply(rule, alt))
            return *devs;
    }
    return default_ae_devs;
}

// ---------------------------------------------------------------------------------------------
// Reserved aggregated-Ethernet range
// ---------------------------------------------------------------------------------------------

namespace
{

constexpr int32_t reserved_ae_first = 4092;
constexpr uint32_t reserved_ae_count = 16;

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
    const uint16_t model = model_code(); // asked even for a null name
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
    return offset < reserved_ae_count ? 1 : 0;
}

extern "C" int32_t interface_info_get_max_ae_namespace(void)
{
    return reserved_ae_first;
}

// ---------------------------------------------------------------------------------------------
// Catalogue platform adjustment
// ---------------------------------------------------------------------------------------------

namespace
{

// The "ae" row holds the limit without the alternative limits.
int32_t ae_devs_without_alt_limits(void)
{
    return product_max_ae_devs(0);
}

enum class limit_field : uint8_t { picslots, portslots };

// One assignment of a step: 'field' of the row takes what 'limit' gives.
struct limit_assignment {
    limit_field field;
    int32_t (*limit)(void);
};

// The row named 'key' and its assignments in order; a second assignment with no 'limit' is
// none.
struct adjust_step {
    const char *key;
    limit_assignment first;
    limit_assignment then{};
};

constexpr limit_field picslots = limit_field::picslots;
constexpr limit_field portslots = limit_field::portslots;

// Where a key names two rows, the lookup gives the lower, and only that one is adjusted. The
// "ps" step writes back the row's own value, through the accessor that remembers the row.
constexpr adjust_step adjust_steps[] = {
    {"ae", {picslots, ae_devs_without_alt_limits}},
    {"gr", {portslots, product_max_tunnel_portslots}},
    {"lt", {portslots, product_max_tunnel_portslots}},
    {"ge", {portslots, product_max_portslots}},
    {"xe", {portslots, product_max_portslots}, {picslots, product_max_picslots}},
    {"et", {portslots, product_max_et_portslots}, {picslots, product_max_picslots}},
    {"em", {picslots, product_max_em_devs}},
    {"xle", {portslots, product_max_xle_portslots}},
    {"fte", {portslots, product_max_fte_portslots}},
    {"sxe", {portslots, product_max_portslots}},
    {"ksxe", {portslots, product_max_portslots}},
    {"hsxe", {portslots, product_max_portslots}},
    {"kmgmt", {portslots, product_max_portslots}},
    {"eth", {portslots, product_max_portslots}},
    {"eth0br", {portslots, product_max_portslots}},
    {"ot", {portslots, product_max_portslots}},
    {"mge", {portslots, product_max_portslots}},
    {"ps", {picslots, interface_info_get_max_ps_devices}},
};

void assign(interface_info &row, const limit_assignment &assignment)
{
    const int32_t value = assignment.limit();
    if (assignment.field == picslots)
        row.max_picslots = static_cast<uint32_t>(value);
    else
        row.max_portslots = static_cast<uint16_t>(value); // the low 16 bits
}

} // namespace

extern "C" void interface_info_platform_adjust(void)
{
    for (const adjust_step &step : adjust_steps) {
        interface_info *row = interface_info_lookup(step.key, 0);
        if (row == nullptr)
            continue;
        assign(*row, step.first);
        if (step.then.limit != nullptr)
            assign(*row, step.then);
    }
}
