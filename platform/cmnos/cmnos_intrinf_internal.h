/*
 * What the two halves of the interrupt attachment (cmnos_intrinf.cpp:
 * registration; cmnos_intrinf_isr.cpp: arrivals and the multiplexer) share.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_intrinf.h"

struct cmnos_intr_state {
    DalDeviceHandle *ctrl;            /* the common controller handle */
    DalDeviceHandle **ist_handles;    /* slot n: private IST n (arena 3) */
    uint32_t ist_count;               /* the last IST index given out */
    cmnos_intr_ctx ctx[CMNOS_INTR_ROWS];
    kora_mutex_t enable_lock;
    uint64_t enabled;
    DalDeviceHandle *time_dev;
};

extern cmnos_intr_state cmnos_intr_st;

/* Statistics lock and record numbers (cmnos_intr_init). */
void cmnos_intr_isr_init(void);
/* Forgets every statistic (tests' reset). */
void cmnos_intr_isr_reset(void);
void cmnos_intmux_init(void);
