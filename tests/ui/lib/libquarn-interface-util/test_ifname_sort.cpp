// Many names sorted at once: a small table by hand, then inputs on both sides of the size that
// takes threads against a plain stable sort by the library's own comparisons, every flag, the
// two ways of giving names, and the calls' errors.

#include <quarn/interface_util.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace
{

struct sorted {
    std::vector<uint32_t> order;
    int error = 0; // errno of a failed call
};

// quarn_ifname_sort of 'names', given as pieces of one text.
sorted sort_pieces(const std::vector<std::string> &names, unsigned flags)
{
    std::string text;
    std::vector<quarn_text_span> spans;
    for (const std::string &name : names) {
        spans.push_back({text.size(), name.size()});
        text += name + "\n";
    }
    sorted result;
    result.order.resize(names.size());
    size_t kept = 0;
    errno = 0;
    if (quarn_ifname_sort(text.data(), text.size(), spans.data(), names.size(), flags,
                          result.order.data(), &kept) != 0)
        result.error = errno;
    result.order.resize(result.error == 0 ? kept : 0);
    return result;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (&name == names.data() ? "" : std::string(1, '\0')) + name;
    return text;
}

// quarn_ifname_sort of 'names' given as one text, zero bytes between them; checked to be
// what quarn_ifname_sort_text writes of them.
std::vector<uint32_t> sort_joined(const std::vector<std::string> &names, unsigned flags)
{
    const std::string text = joined(names);
    std::vector<uint32_t> order(names.size());
    size_t kept = 0;
    EXPECT_EQ(quarn_ifname_sort(text.data(), text.size(), nullptr, names.size(), flags,
                                order.data(), &kept),
              0);
    order.resize(kept);
    std::string out(text.size(), 'x');
    size_t written = 0, kept_text = 0;
    EXPECT_EQ(quarn_ifname_sort_text(text.data(), text.size(), names.size(), flags, out.data(),
                                     &written, &kept_text),
              0);
    std::vector<std::string> in_order;
    for (const size_t i : order)
        in_order.push_back(names[i]);
    EXPECT_EQ(kept_text, kept);
    EXPECT_EQ(out.substr(0, written), joined(in_order));
    return order;
}

std::string key_of(const std::string &name)
{
    char cut[DESC_KEY_SIZE] = {};
    std::memcpy(cut, name.data(), std::min<size_t>(name.size(), DESC_NAME_MAX));
    char key[DESC_KEY_SIZE] = {};
    char *p = key;
    desc_getkey(cut, &p);
    return key;
}

// The order that the flags ask for, by a stable sort of single comparisons: of keys made
// once each, or by quarn_ifname_compare.
std::vector<uint32_t> expected_order(const std::vector<std::string> &names, unsigned flags)
{
    std::vector<std::string> keys;
    if ((flags & QUARN_SORT_KEY_ORDER) != 0)
        std::transform(names.begin(), names.end(), std::back_inserter(keys), key_of);
    const auto compare = [&](size_t a, size_t b) {
        return keys.empty() ? quarn_ifname_compare(names[a].c_str(), names[b].c_str())
                            : keys[a].compare(keys[b]);
    };
    std::vector<uint32_t> order(names.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const bool reverse = (flags & QUARN_SORT_REVERSE) != 0;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const int c = compare(a, b);
        return reverse ? c > 0 : c < 0;
    });
    if ((flags & QUARN_SORT_UNIQUE) != 0)
        order.erase(std::unique(order.begin(), order.end(),
                                [&](size_t a, size_t b) { return compare(a, b) == 0; }),
                    order.end());
    return order;
}

constexpr unsigned key = QUARN_SORT_KEY_ORDER, reverse = QUARN_SORT_REVERSE,
                   unique = QUARN_SORT_UNIQUE;

TEST(IfnameSort, OrdersATableInEveryWay)
{
    // ge-0/0/9 twice; ge-00/0/9 is another name after it in hardware order, of the same key.
    const std::vector<std::string> names = {"ge-0/0/10", "ae0", "ge-0/0/9", "ge-00/0/9",
                                            "ge-0/0/9"};
    const struct {
        unsigned flags;
        std::vector<uint32_t> order;
    } cases[] = {
        {0, {2, 4, 3, 0, 1}},
        {key, {2, 3, 4, 0, 1}},
        {unique, {2, 3, 0, 1}},
        {key | unique, {2, 0, 1}},
        {reverse, {1, 0, 3, 2, 4}},
        {key | reverse, {1, 0, 2, 3, 4}},
        {reverse | unique, {1, 0, 3, 2}},
        {key | reverse | unique, {1, 0, 2}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sort_pieces(names, c.flags).order, c.order) << "flags " << c.flags;
        EXPECT_EQ(sort_joined(names, c.flags), c.order) << "flags " << c.flags;
    }
}

// Names whose heads tie: long kinds, many channels, numbers past every field's width, other
// texts and keys longer than a head, the same name again; and many plain ones.
std::vector<std::string> generated_names(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    const auto pick = [&](uint32_t n) { return std::to_string(random() % n); };
    const char *kinds[] = {"ge", "xe", "et", "longkindname", "ae", "irb", "lo", "x"};
    std::vector<std::string> names;
    while (names.size() < count) {
        const std::string kind = kinds[random() % 8];
        std::string name;
        switch (random() % 8) {
        case 0:
            name = kind + "-" + pick(300) + "/" + pick(40) + "/" + pick(1100);
            break;
        case 1: // channels past the head's two
            name = kind + "-1/2/" + pick(3) + ":" + pick(3) + ":" + pick(3) + ":" + pick(3);
            break;
        case 2: // numbers past their fields, and written with zeros
            name = kind + "-" + pick(2) + "/0/0." + std::string(random() % 3, '0') + pick(3) +
                   "99999999999";
            break;
        case 3:
            name = kind + pick(2000) + "." + pick(100000);
            break;
        case 4: // other texts of a long common start
            name = "some-other-text-of-length/" + pick(50);
            break;
        case 5:
            name = names.empty() ? "ge-0/0/0" : names[random() % names.size()];
            break;
        default:
            name = kind + "-" + pick(16) + "/" + pick(4) + "/" + pick(48) + "." + pick(4096);
        }
        names.push_back(name);
    }
    return names;
}

TEST(IfnameSort, IsAStableSortOnBothSidesOfThreads)
{
    // A slice takes 16384 names: one slice, then several with a remainder.
    for (const size_t count : {size_t{1}, size_t{300}, size_t{16383}, size_t{3 * 16384 + 5}}) {
        const std::vector<std::string> names = generated_names(count, static_cast<unsigned>(count));
        for (const unsigned flags : {0u, key, reverse, unique, key | reverse | unique}) {
            EXPECT_EQ(sort_pieces(names, flags).order, expected_order(names, flags))
                << count << " names, flags " << flags;
        }
        EXPECT_EQ(sort_joined(names, key | unique), expected_order(names, key | unique));
    }
}

TEST(IfnameSort, ReadsANameUpToAZeroByte)
{
    std::string text = "ge-0/0/1";
    text += '\0';
    text += "zz ge-0/0/0";
    const quarn_text_span spans[] = {{0, text.size()}, {text.size() - 8, 8}, {0, 0}};
    uint32_t order[3];
    size_t kept = 0;
    ASSERT_EQ(quarn_ifname_sort(text.data(), text.size(), spans, 3, 0, order, &kept), 0);
    EXPECT_EQ(std::vector<uint32_t>(order, order + kept), (std::vector<uint32_t>{1, 0, 2}));
}

TEST(IfnameSort, RefusesWhatItCannotRead)
{
    const std::string text = "ae0";
    const quarn_text_span past_end[] = {{1, 3}};
    const quarn_text_span fine[] = {{0, 3}};
    uint32_t order[2];
    size_t kept = 0;
    const struct {
        const char *what;
        const char *text;
        const quarn_text_span *spans;
        size_t count;
        unsigned flags;
        uint32_t *order;
        int error;
    } cases[] = {
        {"an unknown flag", text.data(), fine, 1, 0x80, order, EINVAL},
        {"a piece past the end", text.data(), past_end, 1, 0, order, EINVAL},
        {"no text", nullptr, fine, 1, 0, order, EINVAL},
        {"no order", text.data(), fine, 1, 0, nullptr, EINVAL},
        {"more names than the text's pieces", text.data(), nullptr, 2, 0, order, EINVAL},
        {"too many names", text.data(), fine, size_t{INT32_MAX} + 1, 0, order, EOVERFLOW},
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(quarn_ifname_sort(c.text, 3, c.spans, c.count, c.flags, c.order, &kept), -1)
            << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    errno = 0;
    EXPECT_EQ(quarn_ifname_sort(text.data(), 3, fine, 1, 0, order, nullptr), -1);
    EXPECT_EQ(errno, EINVAL);
    size_t written = 0;
    EXPECT_EQ(quarn_ifname_sort_text(text.data(), 3, 1, 0, nullptr, &written, &kept), -1);
    EXPECT_EQ(errno, EINVAL);
    // No names: nothing to read, nothing written.
    kept = 7;
    EXPECT_EQ(quarn_ifname_sort(nullptr, 0, nullptr, 0, 0, order, &kept), 0);
    EXPECT_EQ(kept, 0u);
    EXPECT_EQ(quarn_ifname_sort_text(nullptr, 0, 0, 0, nullptr, &written, &kept), 0);
    EXPECT_EQ(written, 0u);
}

} // namespace
