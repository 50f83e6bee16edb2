/*
 * Stand-in of the root domain's chip-information driver "ChipInfo", and what
 * tests see of it.
 *
 * The image's chip-information client opens it once and invokes methods 256
 * to 272 with zero or two argument words.  The real driver answers from the
 * chip's identification registers; this one records every call and answers
 * with results the tests set (0 until set); the radio method (272) starts
 * with the value of the environment's ROOTPD_CHIPINFO_RADIO when it is set.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_chipinfo;

struct rootpd_chipinfo_call {
    uint32_t method;
    std::vector<uint32_t> args;
};

struct rootpd_chipinfo_state {
    uint32_t opens = 0;
    uint32_t closes = 0;
    std::vector<rootpd_chipinfo_call> calls;
};

rootpd_chipinfo_state rootpd_chipinfo_state_get(void);
/* Forgets the record and every result set (open handles stay valid). */
void rootpd_chipinfo_reset(void);
/* A negative value makes every open fail with it; ROOTPD_OPEN_HANDLE_ZERO
 * makes every open answer handle 0 (as the real driver does when it has
 * no handle to give); 0 lets opens succeed. */
void rootpd_chipinfo_set_open_result(int r);
/* The result of a method (256..272) from now on. */
void rootpd_chipinfo_set_result(uint32_t method, int r);
