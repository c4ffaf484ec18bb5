// The product that the library answers for, chosen on the command line: the platform layers
// read QUARN_PRODUCT_INFO and QUARN_PVIDB at their first use, so the choice is put into the
// environment before the first library call.
#ifndef QUARN_IFUTIL_PRODUCT_CHOICE_H
#define QUARN_IFUTIL_PRODUCT_CHOICE_H

#include <CLI/CLI.hpp>

#include <string>

namespace quarn::ifutil
{

class product_choice
{
  public:
    product_choice() = default;
    product_choice(const product_choice &) = delete;
    product_choice &operator=(const product_choice &) = delete;
    // Removes the product-information file written for --model.
    ~product_choice();

    // Adds --product-info, --model, --virtual, --simulation, --switching-sub-model and
    // --pvidb to 'app'.
    void add_options(CLI::App &app);

    // Checks the files named and sets the environment; throws fatal_error when a file cannot
    // be read or is not a product-information file.
    void apply();

  private:
    // Writes 'text' to a product-information file of the run's own; returns its path.
    const std::string &write_temporary(const std::string &text);

    std::string product_info_path_;
    std::string pvidb_path_;
    int model_ = 0;
    CLI::Option *model_option_ = nullptr;
    bool is_virtual_ = false;
    bool is_simulation_ = false;
    bool is_switching_sub_model_ = false;
    std::string written_path_;
};

} // namespace quarn::ifutil

#endif
