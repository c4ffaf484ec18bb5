#include "tool.h"

#include <quarn/log_trace.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quarn::ifutil
{

void throw_file_error(const std::string &path)
{
    throw fatal_error(path + ": " + std::strerror(errno));
}

log_capture::log_capture()
{
    logging_set_sink(collect, this);
}

log_capture::~log_capture()
{
    logging_set_sink(nullptr, nullptr);
}

void log_capture::collect(int level, const char *message, void *arg)
{
    auto *self = static_cast<log_capture *>(arg);
    if (level <= QUARN_LOG_ERR && self->first_error_.empty())
        self->first_error_ = message;
    self->messages_.emplace_back(level, message);
}

void log_capture::report() const
{
    const int threshold = logging_threshold();
    for (const auto &[level, message] : messages_)
        if (level <= threshold)
            std::fprintf(stderr, "quarn-ifutil: %s\n", message.c_str());
}

CLI::App *command_table::add(CLI::App &parent, const std::string &name,
                             const std::string &description, std::function<int()> run)
{
    CLI::App *command = parent.add_subcommand(name, description);
    commands_.emplace_back(command, std::move(run));
    return command;
}

const std::function<int()> *command_table::chosen(const CLI::App &app) const
{
    const CLI::App *innermost = &app;
    while (!innermost->get_subcommands().empty())
        innermost = innermost->get_subcommands().front();
    for (const auto &[command, run] : commands_)
        if (command == innermost)
            return &run;
    return nullptr;
}

void record_printer::add(record r, std::string_view text)
{
    if (json_) {
        records_.push_back(std::move(r));
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void record_printer::finish()
{
    if (json_)
        print_json(records_);
}

void print_json(const record &value)
{
    const std::string text = value.dump(2, ' ', false, record::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void add_json_flag(CLI::App *command, bool &json)
{
    command->add_flag("--json", json, "print the records as a JSON array");
}

void add_names_command(CLI::App &app, command_table &table, const std::string &name,
                       const std::string &description, int (*run)(const names_options &))
{
    auto options = std::make_shared<names_options>();
    CLI::App *command = table.add(app, name, description, [options, run] { return run(*options); });
    command->add_option("NAME", options->names, "the names to answer for")->required();
    add_json_flag(command, options->json);
}

unsigned long parse_number(std::string_view text, unsigned long max, const std::string &what)
{
    unsigned long value = 0;
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value > max)
        throw fatal_error(what + ": '" + std::string(text) + "' is not a number from 0 to " +
                          std::to_string(max));
    return value;
}

void report_not_found(std::string_view name, std::string_view why)
{
    std::fprintf(stderr, "quarn-ifutil: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(why.size()), why.data());
}

} // namespace quarn::ifutil
