/*
 * Test seams of twt_ap: the resets that put its state back as an image start leaves it, for the tests,
 * fuzz targets and benchmarks that run it many times in one process.
 */
#pragma once

#include "sched/twt_ap.h"

/* Frees every context and session, clears the records and puts the
 * default operations back; the pools stay. */
void twt_ap_reset(void);
/* Forgets every context, pool and machine without touching them, so that
 * the next attach makes new ones (after the memory they were in is gone). */
void twt_ap_forget(void);
