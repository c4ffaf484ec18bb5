/*
 * Turns the product and platform-variable options into files that the library finds through
 * QUARN_PRODUCT_INFO and QUARN_PVIDB. add_options() binds the options to members, and apply(),
 * called after the parse, rejects bad combinations and picks the source of each text: a model
 * code, a named file, or the file the environment already names. Texts read from files are checked
 * first; each text in use is then copied to an unlinked temporary file, and the variable is set to
 * its /proc/self/fd path. The object owns those descriptors, so it must outlive the queries that
 * open the paths.
 */
#include "product_choice.h"

#include "input_file.h"
#include "tool.h"

#include <quarn/interface_util.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace quarn::ifutil
{

namespace
{

constexpr unsigned long max_model = UINT16_MAX;

// The library's checks name the first bad line of a file through the logging call: that
// message is the reason a file is refused.
[[noreturn]] void refuse(const log_capture &log, const std::string &origin)
{
    // The fallback serves a check that fails without logging an error.
    throw fatal_error(log.first_error().empty() ? shown(origin) + ": malformed"
                                                : shown(log.first_error()));
}

// A product-information file as the library checks it.
void check_product_info(const std::string &origin, const std::string &text)
{
    // Must exist before the check runs: held by default, it keeps the library's message from being
    // printed, for refuse() to throw.
    const log_capture log;
    if (quarn_product_file_check(text.data(), text.size(), origin.c_str()) != 0)
        refuse(log, origin);
}

// A malformed line spoils every query of the file, so it is refused before the first one.
void check_pvidb(const std::string &origin, const std::string &text)
{
    const log_capture log;
    if (quarn_pvidb_file_check(text.data(), text.size(), origin.c_str()) != 0)
        refuse(log, origin);
}

// The product-information file of the product that the options describe, as the library
// writes it.
std::string product_file_text(const quarn_product &product)
{
    // The first call only measures: it gives the length without the terminating zero, or a
    // negative number for a product it cannot write.
    const int length = quarn_product_file_text(&product, nullptr, 0);
    if (length < 0)
        throw std::logic_error("a product the options cannot give");
    std::string text(static_cast<size_t>(length), '\0');
    // The size passed is one more than the length, as the string has room for a terminating zero
    // behind its text.
    quarn_product_file_text(&product, text.data(), text.size() + 1);
    return text;
}

void set_environment(const char *variable, const std::string &value)
{
    if (setenv(variable, value.c_str(), 1) != 0)
        throw fatal_error(std::string("cannot set ") + variable);
}

// write() may take only part of the text, so the loop goes on from 'done'; an interrupted call is
// repeated. An empty text succeeds without a call.
bool write_all(int fd, const std::string &text)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

} // namespace

// Closing the last descriptor of an unlinked file frees it; the paths set in the environment lead
// nowhere from then on.
product_choice::~product_choice()
{
    for (int fd : copies_)
        close(fd);
}

void product_choice::add_options(CLI::App &app)
{
    app.add_option("--product-info", product_info_path_,
                   "read the product from this product-information file; - for standard input")
        ->type_name("FILE")
        ->group(group);
    // The option is kept because its count tells "--model 0" from no --model at all.
    model_option_ = app.add_option("--model", model_, "answer for the product of this model code")
                        ->type_name("N")
                        ->group(group);
    app.add_flag("--virtual", is_virtual_, "with --model: a virtual product")->group(group);
    app.add_flag("--simulation", is_simulation_, "with --model: the router runs as a simulation")
        ->group(group);
    app.add_flag("--switching-sub-model", is_switching_sub_model_,
                 "with --model: a switching sub-model")
        ->group(group);
    app.add_option("--pvidb", pvidb_path_,
                   "read the platform variables from this file; - for standard input")
        ->type_name("FILE")
        ->group(group);
}

void product_choice::apply()
{
    const bool has_model = model_option_->count() > 0;
    if (has_model && !product_info_path_.empty())
        throw usage_error("--model and --product-info do not go together");
    // Only the first of these flags is named: --virtual and --simulation without --model give
    // "--virtual goes with --model".
    if (!has_model && (is_virtual_ || is_simulation_ || is_switching_sub_model_))
        throw usage_error(std::string(is_virtual_      ? "--virtual"
                                      : is_simulation_ ? "--simulation"
                                                       : "--switching-sub-model") +
                          " goes with --model");
    if (has_model) {
        const auto model = whole_number(model_, max_model);
        if (!model)
            throw usage_error("--model needs a model code from 0 to " + std::to_string(max_model));
        const quarn_product product = {static_cast<int32_t>(*model), is_virtual_, is_simulation_,
                                       is_switching_sub_model_};
        // Not passed to check_product_info(), as the library itself wrote this text.
        use_text("QUARN_PRODUCT_INFO", product_file_text(product));
    } else if (!product_info_path_.empty()) {
        use_checked_file("QUARN_PRODUCT_INFO", product_info_path_, check_product_info);
    } else {
        check_environment_file("QUARN_PRODUCT_INFO", check_product_info);
    }
    if (!pvidb_path_.empty())
        use_checked_file("QUARN_PVIDB", pvidb_path_, check_pvidb);
    else
        check_environment_file("QUARN_PVIDB", check_pvidb);
}

void product_choice::use_checked_file(const char *variable, const std::string &path, checker check)
{
    input_file file(path);
    // No more than the layers read: the rest of a longer pipe is left unread.
    const std::string text = file.read_all(QUARN_PLATFORM_FILE_MAX);
    check(file.name(), text);
    // Hands on the very text that was checked: a pipe cannot be read twice, and a file could
    // change between two reads.
    use_text(variable, text);
}

// With no option given, the file that 'variable' names gets the same check and copy as one from
// the command line; an unset or empty variable is left as it is.
void product_choice::check_environment_file(const char *variable, checker check)
{
    const char *path = std::getenv(variable);
    if (path == nullptr || *path == '\0')
        return;
    // The layer reads a file that does not exist as no product, or no variables.
    if (access(path, F_OK) != 0 && errno == ENOENT)
        return;
    // 'path' points into the environment, which use_text() changes; the std::string made for this
    // call keeps its own copy.
    use_checked_file(variable, path, check);
}

void product_choice::use_text(const char *variable, const std::string &text)
{
    const char *dir = std::getenv("TMPDIR");
    // mkostemp() replaces the X's in place, so 'path' then holds the real name, for unlink() and
    // for errors.
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quarn-ifutil.XXXXXX";
    const int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        throw_file_error(path);
    // Recorded before the steps that can throw, so that the destructor closes it then too.
    copies_.push_back(fd);
    // Unlinked before it is filled, so that no file is left behind even if the run is killed
    // later.
    if (unlink(path.c_str()) != 0 || !write_all(fd, text))
        throw_file_error(path);
    // Opening this path gives a new file position at the start, although 'fd' itself stands at the
    // end of what was written.
    set_environment(variable, "/proc/self/fd/" + std::to_string(fd));
}

} // namespace quarn::ifutil
