#include "product_choice.h"

#include "tool.h"

#include <quarn/log_trace.h>
#include <quarn/platform_hook.h>
#include <quarn/product_info.h>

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

// The layers name the first bad line of a file through the logging call: that message is
// the reason a file is refused.
void check_product_info(const std::string &path, const std::string &text)
{
    const log_capture log;
    product_info parsed{};
    if (product_info_parse(text.data(), text.size(), path.c_str(), &parsed) != 0)
        throw fatal_error(log.first_error().empty() ? path + ": not a product-information file"
                                                    : log.first_error());
}

// A malformed line spoils every query of the file, so it is refused before the first one. No
// key is empty: looking one up reads the whole file and finds nothing.
void check_pvidb(const std::string &path, const std::string &text)
{
    const log_capture log;
    int32_t value;
    pvidb_parse_lookup(text.data(), static_cast<uint32_t>(text.size()), path.c_str(), "", &value);
    if (!log.first_error().empty())
        throw fatal_error(log.first_error());
}

bool is_regular_file(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void set_environment(const char *variable, const std::string &value)
{
    if (setenv(variable, value.c_str(), 1) != 0)
        throw fatal_error(std::string("cannot set ") + variable);
}

} // namespace

product_choice::~product_choice()
{
    for (const std::string &path : written_paths_)
        unlink(path.c_str());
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
        use_checked_file("QUARN_PRODUCT_INFO", product_info_path_, check_product_info);
    } else if (model_option_->count() > 0) {
        set_environment(
            "QUARN_PRODUCT_INFO",
            write_temporary(
                "model = " + std::to_string(model_) + "\nvirtual = " + (is_virtual_ ? "1" : "0") +
                "\nsimulation = " + (is_simulation_ ? "1" : "0") +
                "\nswitching-sub-model = " + (is_switching_sub_model_ ? "1" : "0") + "\n"));
    }
    if (!pvidb_path_.empty())
        use_checked_file("QUARN_PVIDB", pvidb_path_, check_pvidb);
}

void product_choice::use_checked_file(const char *variable, const std::string &path,
                                      void (*check)(const std::string &, const std::string &))
{
    const std::string text = read_whole_file(path);
    check(path, text);
    // What a pipe gave is gone once read: the layer reads a copy of it instead.
    set_environment(variable, is_regular_file(path) ? path : write_temporary(text));
}

const std::string &product_choice::write_temporary(const std::string &text)
{
    const char *dir = std::getenv("TMPDIR");
    std::string path =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/quarn-ifutil.XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw_file_error(path);
    written_paths_.push_back(path);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (close(fd) != 0 || !written)
        throw_file_error(path);
    return written_paths_.back();
}

} // namespace quarn::ifutil
