// The product that the library answers for, chosen on the command line or in the
// environment: the platform layers read QUARN_PRODUCT_INFO and QUARN_PVIDB at their first use,
// so the checked files are put there before the first library call.
#ifndef QUARN_IFUTIL_PRODUCT_CHOICE_H
#define QUARN_IFUTIL_PRODUCT_CHOICE_H

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace quarn::ifutil
{

class product_choice
{
  public:
    product_choice() = default;
    product_choice(const product_choice &) = delete;
    product_choice &operator=(const product_choice &) = delete;
    // Closes the checked copies.
    ~product_choice();

    // Adds --product-info, --model, --virtual, --simulation, --switching-sub-model and
    // --pvidb to 'app', in the group 'group'.
    void add_options(CLI::App &app);
    static constexpr const char *group = "Product options";

    // Checks the options and the files named, by option or by the environment, and points
    // the environment at checked copies; throws usage_error for options that do not go
    // together and fatal_error when a file cannot be read or is malformed.
    void apply();

  private:
    using checker = void (*)(const std::string &origin, const std::string &text);
    // Reads the file at 'path', refuses it unless 'check' passes it, and points 'variable'
    // at a copy of it.
    void use_checked_file(const char *variable, const std::string &path, checker check);
    // Checks the file that 'variable' names, if it names one that exists.
    void check_environment_file(const char *variable, checker check);
    // Points 'variable' at a copy of 'text' in a file that is unlinked at once and read
    // through this process's descriptor of it: no signal can leave it behind.
    void use_text(const char *variable, const std::string &text);

    std::string product_info_path_;
    std::string pvidb_path_;
    std::string model_;
    CLI::Option *model_option_ = nullptr;
    bool is_virtual_ = false;
    bool is_simulation_ = false;
    bool is_switching_sub_model_ = false;
    std::vector<int> copies_;
};

} // namespace quarn::ifutil

#endif
