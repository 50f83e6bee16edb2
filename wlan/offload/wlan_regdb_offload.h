/*
 * The regulatory database offload.
 */
#pragma once

struct wlan_ctx;

/* Logs the registration, announces services 117, 295, 323, 336, 352 and
 * 393 and registers the regulatory command table; called once by the WLAN
 * start-up. */
void wlan_regdb_register(wlan_ctx *dev);
