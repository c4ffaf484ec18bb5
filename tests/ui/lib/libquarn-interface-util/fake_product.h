// A scripted product for the limit tests: this program defines the product-information
// service's functions and the hook service's call, so the library's calls reach these
// definitions, which count them and answer as the test has set. The record pointer stays the
// service's own product_infop, which only the tests write.
#ifndef QUARN_TEST_FAKE_PRODUCT_H
#define QUARN_TEST_FAKE_PRODUCT_H

#include <quarn/product_info.h>

#include <cstdint>

namespace fake_product
{

// How the platform answers one variable, and how often it was asked; a variable that is not
// 'known' gets status -1.
struct pvidb_answer {
    bool known = false;
    int32_t value = 0;
    int queries = 0;
};

struct product {
    product_info record{};
    bool has_record = false; // product_info_data() gives the record
    int is_virtual = 0;
    bool simulation = false;
    bool switching = false;

    pvidb_answer max_pics_per_fpc; // "chasd.max_pics_per_fpc"
    pvidb_answer max_ae_devs;      // "global.max_ae_devs"

    int record_calls = 0; // product_info_data()
    int virtual_calls = 0;
    int simulation_calls = 0;
    int switching_calls = 0;
};

extern product current;

// A fresh product without a record, nothing published, nothing counted; the library's
// aggregated Ethernet state back at its initial values.
void reset();

// A record of 'model' that the service has already published through product_infop.
void publish_model(uint16_t model);

// A record of 'model' that product_info_data() reads, with product_infop still null.
void offer_model(uint16_t model);

} // namespace fake_product

#endif
