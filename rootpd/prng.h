/*
 * Stand-in of the root domain's random-number driver "/dev/prng", and what
 * tests see of it.
 *
 * The image's random-number client (core/prng/prng.cpp) opens it on its
 * first request and invokes 256 {buffer, length}; the driver fills the
 * buffer and answers 0.  On the target the bytes come from the hardware
 * generator; here from a host generator seeded from the host's entropy.
 */
#pragma once

#include <cstdint>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_prng;

enum : uint32_t { ROOTPD_PRNG_GET_DATA = 256 };
/* Longest request the driver serves at once. */
constexpr uint32_t ROOTPD_PRNG_MAX_BYTES = 512;

void rootpd_prng_reset(void);
/* The next opens return rc (< 0) until cleared with 0. */
void rootpd_prng_fail_open(int rc);
/* Every invocation returns rc without filling until cleared with 0. */
void rootpd_prng_fail_invoke(int rc);
uint32_t rootpd_prng_opens(void);
uint32_t rootpd_prng_requests(void);
