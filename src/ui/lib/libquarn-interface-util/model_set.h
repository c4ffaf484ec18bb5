// Sets of product model codes, the rules of the per-model limits and the reserved range are
// written with, and the product's model code that they are matched against.
#ifndef QUARN_MODEL_SET_H
#define QUARN_MODEL_SET_H

#include <quarn/product_info.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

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
inline constexpr uint16_t platform_model = 169;

// The model code of the product: from the record the service has published, else from the
// one it reads now, else 0. Nothing is kept, so a record published later counts at once.
inline uint16_t product_model_code()
{
    static_assert(offsetof(product_info, model) == 0 && sizeof(product_info::model) == 2);
    const product_info *published =
        std::atomic_ref<product_info *>(product_infop).load(std::memory_order_acquire);
    const product_info *record = published != nullptr ? published : product_info_data();
    return record != nullptr ? record->model : 0;
}

#endif
