/*
 * Test seams of wlan_dbg_trace: for the tests, fuzz targets and benchmarks
 * that lay the arenas out again in one process.
 */
#pragma once

#include "platform/debug/wlan_dbg_trace.h"

/* Forgets the record array (it lives in an arena about to be laid again):
 * recorders write nothing until the next wlan_dbg_trace_init takes a new
 * one. */
void wlan_dbg_trace_forget(void);
