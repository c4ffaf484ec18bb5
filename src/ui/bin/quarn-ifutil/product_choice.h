// The product that the library answers for, chosen on the command line: the platform layers
// read QUARN_PRODUCT_INFO and QUARN_PVIDB at their first use, so the choice is put into the
// environment before the first library call.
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
    // Removes the files written for --model and for files that came from a pipe.
    ~product_choice();

    // Adds --product-info, --model, --virtual, --simulation, --switching-sub-model and
    // --pvidb to 'app'.
    void add_options(CLI::App &app);

    // Checks the files named and sets the environment; throws fatal_error when a file cannot
    // be read or is not a product-information file.
    void apply();

  private:
    // Reads the file at 'path', refuses it unless 'check' passes it, and points 'variable'
    // at it, or at a copy when it is not a regular file.
    void use_checked_file(const char *variable, const std::string &path,
                          void (*check)(const std::string &, const std::string &));
    // Writes 'text' to a file of the run's own, removed at the end; returns its path.
    const std::string &write_temporary(const std::string &text);

    std::string product_info_path_;
    std::string pvidb_path_;
    int model_ = 0;
    CLI::Option *model_option_ = nullptr;
    bool is_virtual_ = false;
    bool is_simulation_ = false;
    bool is_switching_sub_model_ = false;
    std::vector<std::string> written_paths_;
};

} // namespace quarn::ifutil

#endif
