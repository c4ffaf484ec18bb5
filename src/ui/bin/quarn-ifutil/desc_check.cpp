#include "desc_check.h"

#include "description_tree.h"
#include "input_file.h"
#include "tool.h"

#include <cstdio>

namespace quarn::ifutil
{

namespace
{

// The record that has the key of a line refused for it: " (line 1, ge-0/0/0)", as far as
// the loader knows it.
std::string key_holder(const quarn_desc_line &line)
{
    std::string holder;
    if (line.same_key_line != 0)
        holder = "line " + std::to_string(line.same_key_line);
    if (line.same_key_name != nullptr)
        holder += (holder.empty() ? "" : ", ") + shown(line.same_key_name);
    return holder.empty() ? holder : " (" + holder + ")";
}

// The reasons of 'line' in plain words, "reason; reason", the same-key reason with the line
// and name of the record that has the key.
std::string verdict_reasons(const quarn_desc_line &line)
{
    std::string text;
    for_each_bit(line.reasons, [&](unsigned bit) {
        text += (text.empty() ? "" : "; ") + code_text(QUARN_CODES_LINE, bit);
        if (bit == QUARN_DESC_LINE_SAME_KEY)
            text += key_holder(line);
    });
    return text;
}

// The lines listed, as they come: text lines, or the objects of one JSON array.
class verdict_list
{
  public:
    explicit verdict_list(bool json) : json_(json) {}

    void add(const std::string &file, const quarn_desc_line &line)
    {
        ++listed_;
        if (json_) {
            std::fputs(listed_ == 1 ? "[\n  " : ",\n  ", stdout);
            std::fputs(json_text(line_record(file, line), -1).c_str(), stdout);
            return;
        }
        std::string text = shown(file) + ":" + std::to_string(line.number) + ": ";
        if (line.name != nullptr && *line.name != '\0')
            text += shown(line.name) + ": ";
        text += verdict_reasons(line);
        std::puts(text.c_str());
    }

    // Ends the JSON array, once: after the last file, or before an error ends the run, so
    // that what was printed is one well-formed array of the lines listed until then.
    void close()
    {
        if (json_ && !closed_)
            std::fputs(listed_ == 0 ? "[]\n" : "\n]\n", stdout);
        closed_ = true;
    }

    // Returns the exit status.
    int finish()
    {
        close();
        return listed_ == 0 ? all_found : some_not_found;
    }

  private:
    static record text_or_null(const char *text)
    {
        return text != nullptr ? record(text) : record(nullptr);
    }

    static record line_record(const std::string &file, const quarn_desc_line &line)
    {
        return {{"file", file},
                {"line", line.number},
                {"name", text_or_null(line.name)},
                {"verdict", code_name(QUARN_CODES_VERDICT, static_cast<unsigned>(line.verdict))},
                {"reasons", code_names(QUARN_CODES_LINE, line.reasons)},
                {"same_key_line",
                 line.same_key_line != 0 ? record(line.same_key_line) : record(nullptr)},
                {"same_key_name", text_or_null(line.same_key_name)}};
    }

    bool json_;
    bool closed_ = false;
    size_t listed_ = 0;
};

} // namespace

int check_description_files(const std::vector<std::string> &files, bool metadata, bool json)
{
    verdict_list list(json);
    try {
        for (const std::string &path : files) {
            input_file file(path);
            const log_capture quiet; // the verdicts say what the messages would
            description_tree tree;
            tree.load(file, metadata,
                      [&](const quarn_desc_line &line) { list.add(file.name(), line); });
        }
    } catch (...) {
        list.close();
        throw;
    }
    return list.finish();
}

} // namespace quarn::ifutil
