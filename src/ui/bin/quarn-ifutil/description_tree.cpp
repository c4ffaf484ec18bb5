#include "description_tree.h"

#include "tool.h"

#include <exception>
#include <new>

namespace quarn::ifutil
{

namespace
{

// The loader's callback and what it threw, which must not pass through the library.
struct verdict_call {
    const description_tree::verdict_fn &verdict;
    std::exception_ptr failure;
};

void take_verdict(const quarn_desc_line *line, void *arg) noexcept
{
    auto *call = static_cast<verdict_call *>(arg);
    if (call->failure)
        return;
    try {
        call->verdict(*line);
    } catch (...) {
        call->failure = std::current_exception();
    }
}

} // namespace

description_tree::description_tree() : root_(patricia_root_init(nullptr, false, DESC_KEY_SIZE, 0))
{
    if (root_ == nullptr)
        throw std::bad_alloc();
}

description_tree::~description_tree()
{
    desc_clean(root_);
    patricia_root_delete(root_);
}

void description_tree::load(const input_file &file, bool metadata, const verdict_fn &verdict)
{
    verdict_call call{verdict, nullptr};
    const int loaded = quarn_desc_load_lines(
        file.fd(), file.name().c_str(), metadata ? QUARN_DESC_METADATA : QUARN_DESC_DESCRIPTIONS, 0,
        take_verdict, &call, &root_);
    if (call.failure)
        std::rethrow_exception(call.failure);
    if (loaded != 0 || root_ == nullptr)
        throw_file_error(file.name());
    file.check_unchanged();
}

} // namespace quarn::ifutil
