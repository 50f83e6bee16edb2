/*
 * Test seams of twt_ap: the record of the events taken, and the resets
 * that put its state back as an image start leaves it, for the tests,
 * fuzz targets and benchmarks that run it many times in one process.
 */
#pragma once

#include "sched/twt_ap.h"

/* Events taken, and the head of the last one (tests, dumps). */
struct twt_ap_evt_rec {
    uint32_t count;
    twt_ap_event last;
};
const twt_ap_evt_rec *twt_ap_evt_rec_get(void);
void twt_ap_evt_rec_reset(void);
/* Frees every context and session, clears the records and puts the
 * default operations back; the pools stay. */
void twt_ap_reset(void);
/* Forgets every context, pool and machine without touching them, so that
 * the next attach makes new ones (after the memory they were in is gone). */
void twt_ap_forget(void);
