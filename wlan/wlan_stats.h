/*
 * The statistics processor and link statistics.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* The statistics module's attach (WLAN module init, "WLAN RT0"): per MAC a
 * record with the processor's callback, the three statistics records and
 * the 4096-byte report buffer; returns the module's context. */
void *wlan_stats_init(wlan_ctx *dev);
