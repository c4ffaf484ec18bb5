// The per-model limit functions against a scripted product (fake_product.h): what each gives
// on each model, and which services each asks, how often.

#include "fake_product.h"
#include <quarn/interface_util.h>

#include <gtest/gtest.h>

namespace
{

// The exported variables as the library starts, before any test touches them.
const int32_t initial_ae_dev_supported = product_max_ae_dev_supported;
// Both copies are taken during static initialization, ahead of the tests, because tests below
// write to the variables and may run in another order.
const uint8_t initial_attrib_init_done = product_pf_attrib_init_done;

// Gives each test a freshly reset product. The tests compare exact call counts, so counts carried
// over from an earlier test would break them.
class ModelLimits : public testing::Test
{
  protected:
    void SetUp() override { fake_product::reset(); }
    // A reference to the shared object, so the settings and counters seen through it stay current
    // when a test calls reset() again midway.
    fake_product::product &product = fake_product::current;
};

// Every model code that a limit rule names and a few that none names, 0 among them. The
// platform knows no variable here, so model 169 gets its fallbacks.
struct model_limits {
    // The code is 16 bits wide, so the last row, 65535, is the largest a record can hold.
    uint16_t model;
    // Models 137, 138 and 215 have 8, the other rows 4. Model 169 shows 4 only because its
    // platform query finds nothing here.
    int32_t picslots;
    int32_t portslots;
    // Equal to portslots in the table except for model 243, which has 130 against 128. That row is
    // what tells the two functions apart.
    int32_t et_portslots;
    int32_t xle_portslots;
    int32_t fte_portslots;
    // Models 203 and 204 have 104, the other rows 48.
    int32_t tunnel_portslots;
    // Model 170 has 256 without being virtual, the same number that the virtual case gives.
    int32_t em_devs; // not virtual
    // Simulation replaces the limit with 480 where the rule asks for it, which can lower it as
    // well as raise it: model 157 goes from 1000 to 480, model 0 from 128 to 480.
    int32_t ae_devs; // alt_limits false, then true; then both again under simulation
    int32_t ae_devs_alt;
    int32_t ae_devs_simulated;
    // Shows which test comes first. Models 36 to 39 and 111 to 117 keep their alternative limit
    // (32 or 111) under simulation, while models 91 and 95, whose alternatives are 239 and 128,
    // give 480.
    int32_t ae_devs_alt_simulated;
    // True in exactly the rows where ae_devs and ae_devs_simulated differ. For the others the
    // model code settles the limit, and the simulation service must not be called at all.
    bool ae_asks_simulation; // with alt_limits false
    int32_t dcp_ae4092;      // interface_is_dcp_ae("ae4092"), sub-model not switching
};

// clang-format off
constexpr model_limits limits_by_model[] = {
    // model, pics, ports, et, xle, fte, tunnel, em, ae, ae alt, ae sim, ae alt sim, asks sim, dcp
    {0, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {1, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {20, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {21, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {22, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {33, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {35, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {36, 4, 64, 64, 16, 16, 48, 8, 128, 32, 480, 32, true, 1},
    {37, 4, 64, 64, 16, 16, 48, 8, 128, 32, 480, 32, true, 1},
    {38, 4, 64, 64, 16, 16, 48, 8, 128, 32, 480, 32, true, 1},
    {39, 4, 64, 64, 16, 16, 48, 8, 128, 32, 480, 32, true, 1},
    {40, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {41, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {42, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {43, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {44, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {45, 4, 64, 64, 16, 16, 48, 8, 255, 255, 480, 480, true, 1},
    {46, 4, 64, 64, 16, 16, 48, 8, 255, 255, 480, 480, true, 1},
    {48, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {75, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {76, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {77, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {78, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {80, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {81, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {82, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {83, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {84, 4, 128, 128, 24, 24, 48, 8, 48, 48, 480, 480, true, 0},
    {85, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {87, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {88, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {89, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {90, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {91, 4, 64, 64, 16, 16, 48, 8, 255, 239, 480, 480, true, 1},
    {93, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {94, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {95, 4, 64, 64, 16, 16, 48, 8, 48, 128, 480, 480, true, 1},
    {96, 4, 128, 128, 24, 24, 48, 8, 448, 448, 480, 480, true, 0},
    {100, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {101, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {107, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {108, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {109, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {111, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {112, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {113, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {114, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {115, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {116, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {117, 4, 64, 64, 16, 16, 48, 8, 128, 111, 480, 111, true, 1},
    {119, 4, 64, 64, 16, 16, 48, 8, 32, 32, 32, 32, false, 1},
    {120, 4, 128, 128, 24, 24, 48, 8, 480, 480, 480, 480, false, 1},
    {121, 4, 128, 128, 24, 24, 48, 8, 480, 480, 480, 480, false, 1},
    {122, 4, 128, 128, 24, 24, 48, 8, 480, 480, 480, 480, false, 1},
    {123, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {125, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {126, 4, 64, 64, 16, 16, 48, 8, 111, 111, 111, 111, false, 1},
    {128, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {134, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {135, 4, 64, 64, 16, 16, 48, 8, 48, 48, 480, 480, true, 1},
    {136, 4, 128, 128, 24, 24, 48, 8, 448, 448, 480, 480, true, 0},
    {137, 8, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {138, 8, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {142, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {143, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {144, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {145, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {146, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {147, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {148, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {149, 4, 64, 64, 16, 16, 48, 8, 480, 480, 480, 480, false, 1},
    {150, 4, 64, 64, 16, 16, 48, 8, 480, 480, 480, 480, false, 1},
    {151, 4, 64, 64, 16, 16, 48, 8, 480, 480, 480, 480, false, 1},
    {152, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {156, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {157, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {158, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {159, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 0},
    {160, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {161, 4, 128, 128, 24, 24, 48, 8, 480, 480, 480, 480, false, 1},
    {162, 4, 128, 128, 24, 24, 48, 8, 48, 48, 480, 480, true, 1},
    {163, 4, 128, 128, 24, 24, 48, 8, 48, 48, 480, 480, true, 1},
    {164, 4, 128, 128, 24, 24, 48, 8, 48, 48, 480, 480, true, 1},
    {165, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {166, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {167, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {168, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {169, 4, 128, 128, 24, 24, 48, 8, 128, 128, 128, 128, false, 1},
    {170, 4, 128, 128, 24, 24, 48, 256, 480, 480, 480, 480, false, 1},
    {171, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {172, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {173, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {174, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {175, 4, 128, 128, 24, 24, 48, 8, 448, 448, 480, 480, true, 0},
    {176, 4, 128, 128, 24, 24, 48, 8, 48, 48, 480, 480, true, 1},
    {177, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {178, 4, 128, 128, 24, 24, 48, 8, 448, 448, 480, 480, true, 0},
    {179, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {199, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {202, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {203, 4, 128, 128, 24, 24, 104, 8, 1000, 1000, 480, 480, true, 0},
    {204, 4, 128, 128, 24, 24, 104, 8, 1000, 1000, 480, 480, true, 0},
    {205, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {215, 8, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {216, 4, 128, 128, 24, 24, 48, 8, 480, 480, 480, 480, false, 1},
    {217, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {218, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 1000, 1000, false, 1},
    {219, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {220, 4, 64, 64, 16, 16, 48, 8, 128, 128, 128, 128, false, 1},
    {229, 4, 64, 64, 16, 16, 48, 8, 480, 480, 480, 480, false, 1},
    {230, 4, 64, 64, 16, 16, 48, 8, 480, 480, 480, 480, false, 1},
    {233, 4, 64, 64, 16, 16, 48, 8, 128, 128, 128, 128, false, 1},
    {234, 4, 64, 64, 16, 16, 48, 8, 128, 128, 128, 128, false, 1},
    {235, 4, 64, 64, 16, 16, 48, 8, 128, 128, 128, 128, false, 1},
    {236, 4, 64, 64, 16, 16, 48, 8, 1152, 1152, 1152, 1152, false, 1},
    {237, 4, 64, 64, 16, 16, 48, 8, 1152, 1152, 1152, 1152, false, 1},
    {240, 4, 64, 64, 16, 16, 48, 8, 1152, 1152, 1152, 1152, false, 1},
    {241, 4, 64, 64, 16, 16, 48, 8, 1152, 1152, 1152, 1152, false, 1},
    {242, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {243, 4, 128, 130, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {247, 4, 64, 64, 16, 16, 48, 8, 256, 256, 256, 256, false, 1},
    {253, 4, 128, 128, 24, 24, 48, 8, 1000, 1000, 480, 480, true, 0},
    {254, 4, 64, 64, 16, 16, 48, 8, 1152, 1152, 1152, 1152, false, 1},
    {255, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {257, 4, 64, 64, 16, 16, 48, 8, 64, 64, 480, 480, true, 1},
    {258, 4, 64, 64, 16, 16, 48, 8, 64, 64, 480, 480, true, 1},
    {259, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {260, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {266, 4, 64, 64, 16, 16, 48, 8, 255, 255, 480, 480, true, 1},
    {268, 4, 128, 128, 24, 24, 48, 8, 128, 128, 480, 480, true, 1},
    {270, 4, 64, 64, 16, 16, 48, 8, 255, 255, 480, 480, true, 1},
    {271, 4, 64, 64, 16, 16, 48, 8, 64, 64, 480, 480, true, 1},
    {272, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {1000, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
    {65535, 4, 64, 64, 16, 16, 48, 8, 128, 128, 480, 480, true, 1},
};
// clang-format on

TEST_F(ModelLimits, FollowTheModelCode)
{
    for (const model_limits &want : limits_by_model) {
        SCOPED_TRACE(testing::Message() << "model " << want.model);
        // The previous row ended with simulation and is_virtual set and with its calls counted, so
        // each row needs its own reset before its model is published.
        fake_product::reset();
        fake_product::publish_model(want.model);
        EXPECT_EQ(product_max_picslots(), want.picslots);
        EXPECT_EQ(product_max_portslots(), want.portslots);
        EXPECT_EQ(product_max_et_portslots(), want.et_portslots);
        EXPECT_EQ(product_max_xle_portslots(), want.xle_portslots);
        EXPECT_EQ(product_max_fte_portslots(), want.fte_portslots);
        EXPECT_EQ(product_max_tunnel_portslots(), want.tunnel_portslots);
        EXPECT_EQ(product_max_em_devs(), want.em_devs);
        EXPECT_EQ(interface_is_dcp_ae("ae4092"), want.dcp_ae4092);

        EXPECT_EQ(product_max_ae_devs(false), want.ae_devs);
        // Checked between the two calls because the call with alt_limits true may ask about
        // simulation as well, which would blur the count for the first one.
        EXPECT_EQ(product.simulation_calls, want.ae_asks_simulation ? 1 : 0);
        EXPECT_EQ(product_max_ae_devs(true), want.ae_devs_alt);

        // Turned on only after the plain limits are checked. Both calls are then repeated on the
        // same record, which also shows that neither earlier result was cached.
        product.simulation = true;
        EXPECT_EQ(product_max_ae_devs(false), want.ae_devs_simulated);
        EXPECT_EQ(product_max_ae_devs(true), want.ae_devs_alt_simulated);

        // Comes last in the row so that the em_devs check above sees a product that is not
        // virtual. Once virtual, the limit is 256 whatever the model.
        product.is_virtual = 1;
        EXPECT_EQ(product_max_em_devs(), 256);
        EXPECT_EQ(product.record_calls, 0) << "the published record needs no read";
    }
}

TEST_F(ModelLimits, WithoutARecordEveryFunctionTakesItsDefault)
{
    // No model is published or offered, so the results match the table's row for model 0.
    EXPECT_EQ(product_max_picslots(), 4);
    EXPECT_EQ(product_max_portslots(), 64);
    EXPECT_EQ(product_max_et_portslots(), 64);
    EXPECT_EQ(product_max_xle_portslots(), 16);
    EXPECT_EQ(product_max_fte_portslots(), 16);
    EXPECT_EQ(product_max_tunnel_portslots(), 48);
    EXPECT_EQ(product_max_em_devs(), 8);
    EXPECT_EQ(product_max_ae_devs(false), 128);
    // One request for each of the eight calls above: a failed request is not remembered, so a
    // record that turns up later can still be used.
    EXPECT_EQ(product.record_calls, 8) << "each call asks for the record";
    EXPECT_EQ(product.virtual_calls, 1);
    EXPECT_EQ(product.simulation_calls, 1);

    // Any nonzero answer has to count as virtual, not just 1, so 7 must also give 256.
    product.is_virtual = 7;
    product.simulation = true;
    EXPECT_EQ(product_max_em_devs(), 256);
    EXPECT_EQ(product_max_ae_devs(false), 480);
}

TEST_F(ModelLimits, ReadTheModelCodeAfreshAtEveryCall)
{
    // An offered record has to be asked for, which costs one record call, while a published one is
    // already in place and costs none.
    fake_product::offer_model(203);
    EXPECT_EQ(product_max_tunnel_portslots(), 104);
    EXPECT_EQ(product.record_calls, 1);

    fake_product::publish_model(243);
    EXPECT_EQ(product_max_et_portslots(), 130);
    EXPECT_EQ(product_max_tunnel_portslots(), 48);
    EXPECT_EQ(product.record_calls, 1) << "a published record is read in place";

    // Changes the code inside the published record, with no new publish. The answer must go from
    // 48 to 104, so a function that remembered the model code would fail here.
    product.record.model = 204;
    EXPECT_EQ(product_max_tunnel_portslots(), 104);
}

TEST_F(ModelLimits, AskOnlyThePredicatesTheirRulesNeed)
{
    // The results alone could not prove this, since 256 is also the virtual limit and 480 the
    // simulation limit. The zero call counts show that the model code decided both.
    fake_product::publish_model(170);
    EXPECT_EQ(product_max_em_devs(), 256);
    EXPECT_EQ(product_max_ae_devs(false), 480);
    EXPECT_EQ(product.virtual_calls, 0);
    EXPECT_EQ(product.simulation_calls, 0);

    fake_product::publish_model(37);
    EXPECT_EQ(product_max_ae_devs(true), 32);
    EXPECT_EQ(product.simulation_calls, 0) << "the alternative limit decides first";
    EXPECT_EQ(product_max_ae_devs(false), 128);
    EXPECT_EQ(product.simulation_calls, 1);

    // Model 0 has no em_devs rule of its own, so the virtual service is asked once. The switching
    // count covers the whole test: neither limit function may ask about the sub-model.
    fake_product::publish_model(0);
    EXPECT_EQ(product_max_em_devs(), 8);
    EXPECT_EQ(product.virtual_calls, 1);
    EXPECT_EQ(product.switching_calls, 0);
}

TEST_F(ModelLimits, AltLimitsIsTheLowByteOfItsArgument)
{
    // Model 91 is used because its two limits differ, 255 and 239. The low byte of 256 and of -256
    // is 0, which means false, and that of 0x101 is 1, which means true. Testing the whole
    // argument for nonzero would give 239 for all three.
    fake_product::publish_model(91);
    EXPECT_EQ(product_max_ae_devs(256), 255);
    EXPECT_EQ(product_max_ae_devs(0x101), 239);
    EXPECT_EQ(product_max_ae_devs(-256), 255);
}

TEST(ModelLimitVariables, StartAt128AndNotDone)
{
    // Compares the copies taken at start-up, as the live variables may already have been changed
    // by another test. The size checks below pin the width of the exported variables for code that
    // links to them.
    EXPECT_EQ(initial_ae_dev_supported, 128);
    EXPECT_EQ(initial_attrib_init_done, 0);
    static_assert(sizeof product_pf_attrib_init_done == 1);
    static_assert(sizeof product_max_ae_dev_supported == 4);
}

TEST_F(ModelLimits, PlatformModelQueriesItsPicSlotsAtEveryCall)
{
    fake_product::publish_model(169);
    // The fields are whether the platform knows the variable, its value, and the number of queries
    // so far, which starts again from 0 here.
    product.max_pics_per_fpc = {true, 12, 0};
    // The query count must rise with each call: unlike the aggregated Ethernet limit, this value
    // is not kept between calls.
    for (int call = 1; call <= 3; ++call) {
        EXPECT_EQ(product_max_picslots(), 12);
        EXPECT_EQ(product.max_pics_per_fpc.queries, call);
    }
    // The value 12 is still stored but now unknown, so the function has to fall back to 4 and not
    // use what it read earlier.
    product.max_pics_per_fpc.known = false;
    EXPECT_EQ(product_max_picslots(), 4);
    EXPECT_EQ(product.max_pics_per_fpc.queries, 4);

    fake_product::publish_model(215);
    EXPECT_EQ(product_max_picslots(), 8);
    EXPECT_EQ(product.max_pics_per_fpc.queries, 4) << "only the platform model queries";
    EXPECT_EQ(product.max_ae_devs.queries, 0);
}

// The platform's aggregated Ethernet limit is read once, whatever the query's outcome.
struct ae_query_case {
    // Whether the platform answers the query. When false, value must be ignored.
    bool known;
    int32_t value;
    // The limit expected from the function and, after the first call, in
    // product_max_ae_dev_supported too.
    int32_t devs;
};

// Inherits the reset from ModelLimits and adds the parameter, so each case starts with the query
// not yet made.
class PlatformAeLimit : public ModelLimits, public testing::WithParamInterface<ae_query_case>
{
};

TEST_P(PlatformAeLimit, IsQueriedOncePerProcess)
{
    fake_product::publish_model(169);
    product.max_ae_devs = {GetParam().known, GetParam().value, 0};
    product.simulation = true; // decided before the simulation test
    EXPECT_EQ(product_max_ae_devs(false), GetParam().devs);
    // The flag is set after a failed query too, which is why the later calls do not try again.
    EXPECT_EQ(product_pf_attrib_init_done, 1);
    EXPECT_EQ(product_max_ae_dev_supported, GetParam().devs);
    // The alternative limit has no effect on this model: the stored value is returned for both
    // arguments.
    EXPECT_EQ(product_max_ae_devs(true), GetParam().devs);
    EXPECT_EQ(product_max_ae_devs(false), GetParam().devs);
    EXPECT_EQ(product.max_ae_devs.queries, 1);
    EXPECT_EQ(product.simulation_calls, 0);
    EXPECT_EQ(product.max_pics_per_fpc.queries, 0);

    // The flag counts as done only when it is exactly 1.
    product_pf_attrib_init_done = 2;
    // Assigning the whole struct also sets its query count back to 0, so the count of 1 below is a
    // new query. It replaces the stored limit with 40 and sets the flag back to 1.
    product.max_ae_devs = {true, 40, 0};
    EXPECT_EQ(product_max_ae_devs(false), 40);
    EXPECT_EQ(product.max_ae_devs.queries, 1);
    EXPECT_EQ(product_pf_attrib_init_done, 1);

    // Other models leave the flag and the query alone.
    product_pf_attrib_init_done = 0;
    // The flag is cleared first, so a query made for this model would show both in the flag and in
    // the count. Its limit of 1000 is fixed by the model code.
    fake_product::publish_model(215);
    EXPECT_EQ(product_max_ae_devs(false), 1000);
    EXPECT_EQ(product_pf_attrib_init_done, 0);
    EXPECT_EQ(product.max_ae_devs.queries, 1);
}

// A known 0 is a valid answer and must not be taken for a missing one. The unknown case expects
// 128, not 96, and relies on the reset in SetUp, since the cases before it leave 40 in the
// exported variable.
INSTANTIATE_TEST_SUITE_P(Answers, PlatformAeLimit,
                         testing::Values(ae_query_case{true, 96, 96}, ae_query_case{true, 0, 0},
                                         ae_query_case{false, 96, 128}));

TEST_F(ModelLimits, PlatformAeLimitKeepsAValueSetBeforeAFailedQuery)
{
    fake_product::publish_model(169);
    // The fallback after a failed query is whatever the variable holds, not a fixed 128. With 300
    // stored beforehand, the query is still made once, finds nothing, and 300 is returned.
    product_max_ae_dev_supported = 300;
    EXPECT_EQ(product_max_ae_devs(false), 300);
    EXPECT_EQ(product.max_ae_devs.queries, 1);
}

} // namespace
