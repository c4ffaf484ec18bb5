// Runs the built quarn-ifutil as a shell user would: arguments, standard input, environment,
// and what comes back on standard output, standard error and as exit status.
#ifndef QUARN_IFUTIL_TEST_TOOL_RUNNER_H
#define QUARN_IFUTIL_TEST_TOOL_RUNNER_H

#include <string>
#include <vector>

namespace quarn::ifutil::test
{

struct tool_result {
    int status; // the exit status, or 128 + the signal that ended the program
    std::string out;
    std::string err;
};

// Runs the tool with 'args' and 'input' on standard input. The child's environment is this
// process's with the product-information and pvidb files pointed at nothing, so that every
// run answers for "no product" unless it names one, and with a sanitizer report ending the
// child with status 99, a status no test accepts; 'env' entries ("VAR=value") override.
tool_result run_tool(const std::vector<std::string> &args, const std::string &input = {},
                     const std::vector<std::string> &env = {});

// As run_tool(), with the file 'stdin_path' (a device, a terminal) opened as standard input.
tool_result run_tool_on(const std::string &stdin_path, const std::vector<std::string> &args,
                        const std::vector<std::string> &env = {});

// A fresh directory under the test's temporary directory, removed with its files by the
// destructor.
class scratch_dir
{
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    const std::string &path() const { return path_; }
    // Writes 'content' to the file 'name' in the directory and returns its path.
    std::string write(const std::string &name, const std::string &content) const;
    // The names of the files in the directory.
    std::vector<std::string> list() const;

  private:
    std::string path_;
};

// One run of the tool and all that it must give back: its arguments, standard input and
// environment, then its exit status, standard output and standard error, exactly.
struct tool_case {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> env = {};
};

// Runs 'c' and checks each of its results, with "{dir}" in any of its texts standing for
// 'dir'.
void expect_run(const tool_case &c, const std::string &dir = {});

// The lines of 'text', without their newlines.
std::vector<std::string> lines_of(const std::string &text);

} // namespace quarn::ifutil::test

#endif
