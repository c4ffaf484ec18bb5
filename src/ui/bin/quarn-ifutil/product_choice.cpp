#include "product_choice.h"

#include "tool.h"

#include "log_trace.h"
#include "product_info.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarn::ifutil
{

namespace
{

std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (!in || !(text << in.rdbuf()))
        throw_file_error(path);
    return std::move(text).str();
}

// The product-information layer names the first bad line through the logging call; catch
// that message to give it as the reason.
void log_to_string(int, const char *message, void *arg)
{
    auto *reason = static_cast<std::string *>(arg);
    if (reason->empty())
        *reason = message;
}

void check_product_info(const std::string &path, const std::string &text)
{
    std::string reason;
    product_info parsed{};
    logging_set_sink(log_to_string, &reason);
    const int status = product_info_parse(text.data(), text.size(), path.c_str(), &parsed);
    logging_set_sink(nullptr, nullptr);
    if (status != 0)
        throw fatal_error(reason.empty() ? path + ": not a product-information file" : reason);
}

bool is_regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Opens and closes 'path' for reading: a pipe or terminal stays unread for its reader.
void check_readable(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw_file_error(path);
    close(fd);
}

void set_environment(const char *variable, const std::string &value)
{
    if (setenv(variable, value.c_str(), 1) != 0)
        throw fatal_error(std::string("cannot set ") + variable);
}

} // namespace

product_choice::~product_choice()
{
    if (!written_path_.empty())
        unlink(written_path_.c_str());
}

void product_choice::add_options(CLI::App &app)
{
    auto *file = app.add_option("--product-info", product_info_path_,
                                "read the product from this product-information file");
    auto *model = model_option_ =
        app.add_option("--model", model_, "answer for the product of this model code")
            ->check(CLI::Range(0, 65535))
            ->type_name("N");
    file->type_name("FILE")->excludes(model);
    app.add_flag("--virtual", is_virtual_, "with --model: a virtual product")->needs(model);
    app.add_flag("--simulation", is_simulation_, "with --model: the router runs as a simulation")
        ->needs(model);
    app.add_flag("--switching-sub-model", is_switching_sub_model_,
                 "with --model: a switching sub-model")
        ->needs(model);
    app.add_option("--pvidb", pvidb_path_, "read the platform variables from this file")
        ->type_name("FILE");
}

void product_choice::apply()
{
    if (!product_info_path_.empty()) {
        const std::string text = read_whole_file(product_info_path_);
        check_product_info(product_info_path_, text);
        // What a pipe gave is gone once read: the layer reads a copy of it instead.
        set_environment("QUARN_PRODUCT_INFO", is_regular_file(product_info_path_)
                                                  ? product_info_path_
                                                  : write_temporary(text));
    } else if (model_option_->count() > 0) {
        set_environment(
            "QUARN_PRODUCT_INFO",
            write_temporary(
                "model = " + std::to_string(model_) + "\nvirtual = " + (is_virtual_ ? "1" : "0") +
                "\nsimulation = " + (is_simulation_ ? "1" : "0") +
                "\nswitching-sub-model = " + (is_switching_sub_model_ ? "1" : "0") + "\n"));
    }
    if (!pvidb_path_.empty()) {
        check_readable(pvidb_path_);
        set_environment("QUARN_PVIDB", pvidb_path_);
    }
}

const std::string &product_choice::write_temporary(const std::string &text)
{
    const char *dir = std::getenv("TMPDIR");
    std::string path = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") +
                       "/quarn-ifutil-product-info.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw_file_error(path);
    written_path_ = path;
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written)
        throw_file_error(path);
    return written_path_;
}

} // namespace quarn::ifutil
