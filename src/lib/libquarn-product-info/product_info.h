/*
 * libquarn-product-info: what product this is.
 *
 * The record is read, at the first call that needs it, from the text file named by
 * QUARN_PRODUCT_INFO (default /etc/quarn/product-info):
 *
 *     model = 243                # 0 to 65535
 *     virtual = 0                # 0 or 1, likewise simulation and switching-sub-model
 *
 * No file means no record and every predicate false. A malformed file is logged at
 * QUARN_LOG_ERR, naming the file and the line, and gives no record either; so does anything
 * but a regular file, or one of more than 1 MiB, logged at QUARN_LOG_ERR with the reason.
 * QUARN_PRODUCT_INFO is ignored in a set-user-ID, set-group-ID or capability-raised process.
 *
 * Every call may be made from any number of threads at once; the file is read once.
 */
#ifndef QUARN_PRODUCT_INFO_H
#define QUARN_PRODUCT_INFO_H

#include <quarn/common.h>

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

QUARN_BEGIN_DECLS

/* The product information record; the model code is its first field. */
struct product_info {
    uint16_t model;
    uint8_t is_virtual;
    uint8_t is_simulation;
    uint8_t is_switching_sub_model;
};

/*
 * Points to the record once it has been read, null before and when there is none. Set once,
 * when the record is complete.
 */
QUARN_EXTERN extern struct product_info *product_infop;

/* Reads the record if not done yet. Returns it, or null when there is none. */
QUARN_EXTERN struct product_info *product_info_data(void);

/* Non-zero when the product is a virtual one. */
QUARN_EXTERN int is_prod_virtual(void);

/* True when the router runs as a simulation. */
QUARN_EXTERN bool router_is_brova_simulation(void);

/* True when the product's sub-model is a switching one. */
QUARN_EXTERN bool zel_sub_model_is_switching(void);

/*
 * Parses the 'length' bytes of 'text' as a product-information file ('origin' names it in
 * messages) into 'out'. Returns 0, or -1 with 'out' untouched when the text is malformed.
 */
QUARN_EXTERN int product_info_parse(const char *text, size_t length, const char *origin,
                                    struct product_info *out);

QUARN_END_DECLS

#endif
