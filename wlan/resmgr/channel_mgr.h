/*
 * The channel manager, and the resource manager's init that lives with it.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Builds the resource manager record for the device (its schedulers, the
 * channel manager's state machine class, its arbiter clients) sized for
 * num_vdevs vdevs; returns the record, which lives for the life of the
 * image.  Called once by the WLAN module init on "WLAN RT0". */
void *chan_mgr_init(wlan_ctx *dev, uint32_t num_vdevs);
