// The tool's output: escaping through the log layer's rule, output blocks, the record printer and
// JSON.

#include "output.h"

#include <quarn/log_trace.h>

#include <algorithm>
#include <cstdio>

namespace quarn::ifutil
{

namespace
{

bool raw_output = false;

} // namespace

void set_raw_output(bool raw)
{
    raw_output = raw;
}

void append_escaped(std::string &out, std::string_view text)
{
    // Every escape is longer than what it stands for: a text of its own length is unchanged.
    const size_t length = logging_escape(text.data(), text.size(), nullptr, 0);
    if (length == text.size()) {
        out += text;
        return;
    }
    const size_t start = out.size();
    out.resize(start + length);
    logging_escape(text.data(), text.size(), out.data() + start, length + 1);
}

std::string shown(std::string_view text)
{
    std::string out;
    append_shown(out, text);
    return out;
}

void append_shown(std::string &out, std::string_view text)
{
    if (raw_output)
        out += text;
    else
        append_escaped(out, text);
}

void block_output::write_block()
{
    fwrite_unlocked(block_.data(), 1, block_.size(), stdout);
    block_.clear();
}

// 'text' as a JSON string, as json_text() writes one: straight when each byte is printable
// ASCII that JSON writes as it is, as most are.
void append_json_string(std::string &out, std::string_view text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return c >= ' ' && c <= '~' && c != '"' && c != '\\';
    });
    if (!plain) {
        out += json_text(record(text));
        return;
    }
    out += '"';
    out += text;
    out += '"';
}

std::string &record_printer::next_object()
{
    if (!out_)
        out_.emplace();
    std::string &line = out_->line();
    line += written_++ == 0 ? "[\n  " : ",\n  ";
    return line;
}

void record_printer::add_strings(std::initializer_list<string_field> fields, std::string_view text)
{
    if (!json_) {
        add(record(), text);
        return;
    }
    // The layout of write_json(): the object's members a line each, two spaces into it.
    std::string &line = next_object();
    line += '{';
    const char *between = "\n    \"";
    for (const auto &[key, value] : fields) {
        line += between;
        line += key;
        line += "\": ";
        if (value != nullptr)
            append_json_string(line, value);
        else
            line += "null";
        between = ",\n    \"";
    }
    line += "\n  }";
    out_->end_piece();
}

void record_printer::write_json(const record &r)
{
    std::string &line = next_object();
    // The object one level into the array: each of its lines indented by two spaces more.
    // Its strings hold no newline: JSON escapes it.
    const std::string text = json_text(r);
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size() - 1);
        line.append(text, at, end + 1 - at);
        if (text[end] == '\n')
            line += "  ";
        at = end + 1;
    }
    out_->end_piece();
}

void record_printer::close()
{
    if (!json_ || closed_)
        return;
    closed_ = true;
    if (!out_)
        out_.emplace();
    out_->line() += written_ == 0 ? "[]" : "\n]";
    out_->end_line();
    out_.reset();
}

void record_printer::add(record r, std::string_view text)
{
    if (json_) {
        write_json(r);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void record_printer::add_noted(record r, std::string_view text, std::string_view note)
{
    status_ = some_not_found;
    if (json_) {
        r["note"] = note;
        write_json(r);
        return;
    }
    const std::string name = r.at("name").get<std::string>();
    add(std::move(r), text);
    report_not_found(name, note);
}

void record_printer::add_failure(std::string_view name, std::string_view why, record fields)
{
    status_ = some_not_found;
    if (!json_) {
        report_not_found(name, why);
        return;
    }
    record r = {{"name", name}};
    r.update(fields);
    r["error"] = why;
    write_json(r);
}

int record_printer::finish()
{
    close();
    return status_;
}

std::string json_text(const record &value, int indent)
{
    std::string text = value.dump(indent, ' ', false, record::error_handler_t::replace);
    // The dump escapes the C0 controls itself. It is UTF-8 in which only strings hold DEL or
    // a C1 control (C2 80 to C2 9F, U+0080 to U+009F): each is written as its code point.
    if (std::none_of(text.begin(), text.end(), [](char c) { return c == '\x7f' || c == '\xc2'; }))
        return text;
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool c1 = byte == 0xc2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9f;
        if (byte != 0x7f && !c1) {
            out += text[at];
            continue;
        }
        char escaped[7];
        std::snprintf(escaped, sizeof escaped, "\\u%04x",
                      c1 ? static_cast<unsigned char>(text[++at]) : byte);
        out += escaped;
    }
    return out;
}

void print_json(const record &value)
{
    const std::string text = json_text(value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void report_not_found(std::string_view name, std::string_view why)
{
    std::fprintf(stderr, "quarn-ifutil: %s: %.*s\n", shown(name).c_str(),
                 static_cast<int>(why.size()), why.data());
}

} // namespace quarn::ifutil
