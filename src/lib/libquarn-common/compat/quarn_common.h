/*
 * The name under which releases up to 1.1 installed <quarn/common.h>: kept for the programs
 * that include it by that name. New code includes <quarn/common.h>.
 */
#ifndef QUARN_COMPAT_QUARN_COMMON_H
#define QUARN_COMPAT_QUARN_COMMON_H

#include <quarn/common.h>

#endif
