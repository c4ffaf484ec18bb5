// The platform variable query through the real hook service, reading the file that
// QUARN_PVIDB names for this test.

#include "interface_util_internal.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace
{

struct service_case {
    const char *key;
    bool found;
    int32_t value;
};

void PrintTo(const service_case &c, std::ostream *os)
{
    *os << c.key;
}

class PvidbService : public testing::TestWithParam<service_case>
{
};

TEST_P(PvidbService, ReadsThePlatformFile)
{
    const pvidb_result r = pvidb_get_int(GetParam().key);
    EXPECT_EQ(r.status == 0, GetParam().found);
    if (GetParam().found) {
        EXPECT_EQ(r.value, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PvidbService,
    testing::Values(service_case{"chasd.max_pics_per_fpc", true, 6},
                    service_case{"global.max_ae_devs", false, 0}, // -12 is refused
                    service_case{"too.big", false, 0}, service_case{"no.such.key", false, 0},
                    service_case{"", false, 0}));

// The first calls read the platform file and look for the product file, which this test has
// not: successful calls leave errno as they found it.
TEST(PvidbService, SuccessfulCallsLeaveErrnoAlone)
{
    constexpr int sentinel = 4242;
    errno = sentinel;
    EXPECT_EQ(product_max_portslots(), 64);
    EXPECT_EQ(errno, sentinel);
    EXPECT_EQ(pvidb_get_int("chasd.max_pics_per_fpc").status, 0);
    EXPECT_EQ(errno, sentinel);
    EXPECT_EQ(interface_info_get_max_ae_devices(), 128);
    EXPECT_EQ(errno, sentinel);
}

} // namespace
