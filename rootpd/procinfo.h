/*
 * Stand-in of the root domain's process-information driver "/dev/procinfo",
 * and what tests see of it.
 *
 * The image's client opens it at start-up and invokes method 0x100 with
 * {operation, name type, data address, length}.  Here operation 0 reads the
 * type's stored name into the data (bounded, terminated), 1 stores the data
 * as the name, and 2 asks the driver to fill the name from its own source
 * (the value a test set with rootpd_procinfo_set_name).  The real driver
 * keeps these names for the root domain's tools; this one keeps them in
 * memory and records each call.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_procinfo;

constexpr uint32_t ROOTPD_PROCINFO_METHOD = 0x100;

struct rootpd_procinfo_call {
    uint32_t op, type, data, length;
    std::string text; /* what operations 1 and 2 were given */
};

struct rootpd_procinfo_state {
    uint32_t opens = 0;
    uint32_t closes = 0;
    std::vector<rootpd_procinfo_call> calls;
    std::string names[3];
};

rootpd_procinfo_state rootpd_procinfo_state_get(void);
/* Forgets the record, the names and every result set. */
void rootpd_procinfo_reset(void);
/* A negative value makes every open fail with it; 0 lets opens succeed. */
void rootpd_procinfo_set_open_result(int r);
/* A result other than 0 is returned by every 0x100 call, which then does
 * nothing else; 0 restores normal service. */
void rootpd_procinfo_set_result(int r);
/* The driver's own value of a name type. */
void rootpd_procinfo_set_name(uint32_t type, const std::string &name);
