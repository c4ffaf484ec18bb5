/*
 * Starts the tool as a child process and collects its exit status and both output streams through
 * files. expect_run() fills in the directory mark, calls run_tool() and compares the results;
 * run_tool() saves the input text to a file and hands its path to run_tool_on(), which does the
 * spawning. Because output goes to files and not pipes, the parent can wait for the child first
 * and read afterwards, with no pipe that could fill up and block both. The files live in
 * scratch_dir objects, so they must be read before those go out of scope.
 */
#include "tool_runner.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable.
extern char **environ;

namespace quarn::ifutil::test
{

namespace fs = std::filesystem;

namespace
{

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

// A sanitizer's report ends the child with this status, which no test accepts: the sanitizers'
// own status, 1, is also the tool's "some name had no answer".
constexpr std::string_view sanitizer_exit = "exitcode=99";

// The sanitizer setting 'name' of this process with 'options' after it, so that they win.
std::string sanitizer_setting(const char *name, std::string_view options)
{
    // With "detect_leaks=0" inherited for ASAN_OPTIONS, the result is
    // "ASAN_OPTIONS=detect_leaks=0:exitcode=99". An empty inherited value counts as unset, which
    // avoids a leading ':'.
    const char *inherited = std::getenv(name);
    std::string setting = std::string(name) + "=";
    if (inherited != nullptr && *inherited != '\0')
        setting.append(inherited).append(":");
    return setting.append(options);
}

std::vector<std::string> child_environment(const std::vector<std::string> &overrides)
{
    // getenv() finds the first entry of a name: the overrides stand before the defaults.
    std::vector<std::string> env = overrides;
    env.insert(env.end(),
               {
                   "QUARN_PRODUCT_INFO=/nonexistent/product-info",
                   "QUARN_PVIDB=/nonexistent/pvidb",
                   sanitizer_setting("ASAN_OPTIONS", sanitizer_exit),
                   sanitizer_setting("LSAN_OPTIONS", sanitizer_exit),
                   sanitizer_setting("UBSAN_OPTIONS",
                                     std::string("halt_on_error=1:").append(sanitizer_exit)),
               });
    // The name is compared with its '=', so "PATH=" does not match "PATHS=x". An entry without '='
    // gives an empty name, which matches the first entry of env, and so it is left out of the
    // child's environment.
    auto overridden = [&env](const std::string &entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const auto &e : env)
            if (e.compare(0, name.size(), name) == 0)
                return true;
        return false;
    };
    for (char **e = environ; *e != nullptr; ++e)
        if (!overridden(*e))
            env.emplace_back(*e);
    return env;
}

// The pointers refer to the strings' own buffers, so 'texts' must outlive the result and stay
// unchanged while it is used. The closing null is how posix_spawn() finds the end of a list.
std::vector<char *> pointers_to(std::vector<std::string> &texts)
{
    std::vector<char *> pointers;
    for (auto &t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

tool_result run_tool(const std::vector<std::string> &args, const std::string &input,
                     const std::vector<std::string> &env)
{
    // This directory must last until run_tool_on() returns, since its destructor removes the input
    // file.
    const scratch_dir io;
    return run_tool_on(io.write("stdin", input), args, env);
}

tool_result run_tool_on(const std::string &in_path, const std::vector<std::string> &args,
                        const std::vector<std::string> &env)
{
    const scratch_dir io;
    const std::string out_path = io.path() + "/stdout";
    const std::string err_path = io.path() + "/stderr";

    std::vector<std::string> argv = {QUARN_IFUTIL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> envp = child_environment(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
    // No O_TRUNC is needed: the directory is new, so neither output file exists yet.
    posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t pid;
    // Both pointer arrays are temporaries that live until the end of this statement, which covers
    // the call. Failure comes back as an error number in the return value.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr,
                                    pointers_to(argv).data(), pointers_to(envp).data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot run " + argv[0]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    // Without WUNTRACED, waitpid() reports only a child that has ended, by exit or by signal. An
    // abort (signal 6) gives 134.
    const int status =
        WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return {status, read_file(out_path), read_file(err_path)};
}

scratch_dir::scratch_dir()
{
    const char *base = std::getenv("TMPDIR");
    // mkdtemp() replaces the X's in place, so the pattern has to be a writable string and
    // afterwards holds the directory's real path.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/quarn-ifutil-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot make a directory under " + pattern);
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    // With an error_code argument remove_all() reports a file system error there instead of
    // throwing, which would end the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string scratch_dir::write(const std::string &name, const std::string &content) const
{
    const std::string path = path_ + "/" + name;
    // The unnamed stream is closed at the end of the statement, so the content is written out
    // before the caller gets the path.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// The order is whatever the directory iterator gives, so a caller that compares lists has to sort
// them first.
std::vector<std::string> scratch_dir::list() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    return names;
}

namespace
{

std::string with_dir(std::string text, const std::string &dir)
{
    const std::string mark = "{dir}";
    // The search goes on behind the inserted text, so a 'dir' that itself holds the mark cannot
    // cause an endless loop. An empty 'dir' simply deletes the marks.
    for (size_t at = text.find(mark); at != std::string::npos;
         at = text.find(mark, at + dir.size()))
        text.replace(at, mark.size(), dir);
    return text;
}

std::vector<std::string> with_dir(std::vector<std::string> texts, const std::string &dir)
{
    for (std::string &text : texts)
        text = with_dir(text, dir);
    return texts;
}

} // namespace

void expect_run(const tool_case &c, const std::string &dir)
{
    const std::vector<std::string> args = with_dir(c.args, dir);
    const tool_result r = run_tool(args, c.input, with_dir(c.env, dir));
    const std::string command = testing::PrintToString(args);
    EXPECT_EQ(r.status, c.status) << command << "\n" << r.err;
    EXPECT_EQ(r.out, with_dir(c.out, dir)) << command;
    EXPECT_EQ(r.err, with_dir(c.err, dir)) << command;
}

// A final newline adds no empty line: "a\nb\n" gives two lines and an empty text gives none, while
// a last line without a newline still counts.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace quarn::ifutil::test
