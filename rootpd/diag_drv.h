/*
 * Stand-in of the root domain's diag driver "/dev/diag", and what tests see
 * of it.
 *
 * The image's diag client writes packets (258) and sends controls (260) on
 * the handle.  The real driver carries them to the host's diag tool; this
 * one keeps every packet written and every command-table registration, so
 * tests can read the bytes the host tool would get.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "rootpd/rootpd.h"

extern const rootpd_driver rootpd_diag;

enum : uint32_t {
    ROOTPD_DIAG_WRITE = 258,   /* buffer, length -> bytes accepted */
    ROOTPD_DIAG_CONTROL = 260, /* code, input, input length, output, capacity, out length -> 1 */
};

/* Every packet written since the last call, oldest first; forgets them. */
std::vector<std::vector<uint8_t>> rootpd_diag_take_packets(void);
/* The input bytes of every control-1 (command-table registration) call. */
std::vector<std::vector<uint8_t>> rootpd_diag_take_registrations(void);
