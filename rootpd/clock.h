/*
 * Stand-in of the root domain's clock driver "ClockDriver", and what tests
 * see of it.
 *
 * Clients open it with a client name (the words {name address, name
 * length}) and invoke methods 256 to 272 ("clock 0" to "clock 16").  The
 * real driver switches the chip's clocks; this one records every open and
 * call and answers with results the tests set (0 until set).  Method 264
 * ("clock 8") fills the record its fourth word points at: the byte at
 * position 4 is the value set with rootpd_clock_set_record_byte.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_clock;

struct rootpd_clock_call {
    int handle_ctx; /* the open it came through: 1 for the first open, ... */
    uint32_t method;
    std::vector<uint32_t> args;
};

struct rootpd_clock_state {
    uint32_t opens = 0;
    uint32_t closes = 0;
    std::vector<std::string> client_names; /* one per open */
    std::vector<rootpd_clock_call> calls;
};

rootpd_clock_state rootpd_clock_state_get(void);
/* Forgets the record and every result set (open handles stay valid). */
void rootpd_clock_reset(void);
/* A negative value makes every open fail with it; 0 lets opens succeed. */
void rootpd_clock_set_open_result(int r);
/* The result of a method (256..272) from now on. */
void rootpd_clock_set_result(uint32_t method, int r);
/* The byte method 264 writes at position 4 of the caller's record. */
void rootpd_clock_set_record_byte(uint8_t b);
