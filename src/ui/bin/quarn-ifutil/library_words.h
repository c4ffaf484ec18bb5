// The library's answers in the tool's words: a parsed name and its kind, the names and plain
// words of the library's codes, the sort key's ranges, and counted nouns.
#ifndef QUARN_IFUTIL_LIBRARY_WORDS_H
#define QUARN_IFUTIL_LIBRARY_WORDS_H

#include "output.h"

#include <quarn/interface_util.h>

#include <string>
#include <string_view>

namespace quarn::ifutil
{

// 'name' as the library reads it (up to a zero byte): its form and fields.
quarn_ifname parse_name(const std::string &name);

// The kind of a parsed 'name': its 'kind_length' bytes at 'kind_offset'; empty for the other
// form.
std::string_view kind_of(const std::string &name, const quarn_ifname &parsed);

// The library's name of the code 'code' of the set 'set', as JSON has it, and its plain words.
std::string code_name(int set, unsigned code);
std::string code_text(int set, unsigned code);

// Calls 'each' with every bit set in 'bits', lowest first.
template <typename Each> void for_each_bit(unsigned bits, Each each)
{
    for (; bits != 0; bits &= bits - 1)
        each(bits & (~bits + 1));
}

// The names of the bits set in 'bits' (codes of 'set'), lowest bit first, as a JSON array.
record code_names(int set, unsigned bits);

// The plain words of the bits set in 'bits' (codes of 'set'), lowest bit first, joined by "; ".
std::string code_texts(int set, unsigned bits);

// Where the library's sort key keeps hardware order, in words: "FPC 0-64 ..., and names of at
// most 59 characters".
std::string key_ranges_text();

// "1 device", "2 devices": 'count' and the noun, singular or 'plural'.
std::string counted(unsigned long count, std::string_view singular, std::string_view plural);

} // namespace quarn::ifutil

#endif
