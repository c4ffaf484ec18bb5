/*
 * Owns one library tree and replaces it on each successful load. The loader reports lines through
 * a plain C callback, so an exception from the caller's function is parked in a verdict_call and
 * thrown again once the loader has returned. A failed load leaves the earlier tree in place.
 */
#include "description_tree.h"

#include "tool.h"

#include <exception>
#include <utility>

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
    // After a first failure the loader may go on calling; later lines are dropped so that the
    // first exception is the one kept.
    if (call->failure)
        return;
    try {
        call->verdict(*line);
    } catch (...) {
        call->failure = std::current_exception();
    }
}

} // namespace

description_tree::~description_tree()
{
    quarn_desc_tree_free(tree_);
}

void description_tree::load(const input_file &file, bool metadata, const verdict_fn &verdict)
{
    verdict_call call{verdict, nullptr};
    quarn_desc_tree *loaded = quarn_desc_tree_load(
        file.fd(), file.name().c_str(), metadata ? QUARN_DESC_METADATA : QUARN_DESC_DESCRIPTIONS, 0,
        take_verdict, &call);
    // Comes before the null test, so the caller's own exception wins over a file error.
    if (call.failure) {
        quarn_desc_tree_free(loaded);
        std::rethrow_exception(call.failure);
    }
    if (loaded == nullptr)
        throw_file_error(file.name());
    // The new tree is owned before the file check, which may throw; the destructor then still
    // releases it.
    quarn_desc_tree_free(std::exchange(tree_, loaded));
    file.check_unchanged();
}

} // namespace quarn::ifutil
