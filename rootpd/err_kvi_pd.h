/*
 * Stand-in of the root domain's error driver "/dev/err_kvi_pd", and what
 * tests see of it.
 *
 * The image's error client (err_kvi_client) opens it at start-up with the
 * addresses of its crash record, registers the runner of each error type
 * (0x103), reports the exception it was told of (0x104) and sends a
 * one-byte fatal notification (0x105).  The real driver keeps the crash
 * record for post-mortem readers and runs the runners when the domain
 * fails; this one records every call and names the crash record as the one
 * that exit records carry.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "rootpd/rootpd.h"

/* The driver's descriptor, listed in the registry's table. */
extern const rootpd_driver rootpd_err_kvi_pd;

/* Method numbers of the driver. */
enum : uint32_t {
    ERR_KVI_PD_CB_RUNNER = 0x103,  /* type, runner address */
    ERR_KVI_PD_EXCEPTION = 0x104,  /* eight words */
    ERR_KVI_PD_NOTIFY = 0x105,     /* one byte */
};
/* The crash record's size, as the driver reads it. */
constexpr uint32_t ERR_KVI_PD_COREDUMP_SIZE = 0xFA0;

struct rootpd_err_state {
    uint32_t opens = 0;
    /* Words of the last open: coredump, coredump.err, buffer, buffer length. */
    uint32_t open_args[4] = {};
    /* Every 0x103 call, in order: {type, runner address}. */
    std::vector<std::pair<uint32_t, uint32_t>> runners;
    bool have_exception = false;
    uint32_t exception[8] = {};      /* the last 0x104 call */
    std::vector<uint8_t> notifies;   /* every 0x105 byte */
};

/* A copy of what the driver has recorded. */
rootpd_err_state rootpd_err_state_get(void);
/* Forgets everything recorded, and the crash record named for exit records;
 * opens succeed again. */
void rootpd_err_reset(void);
/* A negative value makes every open fail with it, recording nothing and
 * leaving the crash record named by an earlier open; 0 lets opens succeed. */
void rootpd_err_set_open_result(int r);
/* Runs the type-0 runner last registered through 0x103 (its callbacks get 0), as
 * the real driver does when the domain fails.  Nothing when none is. */
void rootpd_err_run_type0(void);
