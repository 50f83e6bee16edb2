/*
 * Channel-switch announcements: the station channel-switch commands.
 */
#pragma once

struct wlan_ctx;

/* Announces service 20 and registers the channel-switch command table
 * (0x1a001, 0x1a002, 0x5036); called once by the WLAN start-up. */
void wlan_csa_wmi_register(wlan_ctx *dev);

/* The channel-switch offload's init (WLAN module init, "WLAN RT0", once). */
void wlan_csa_offload_init(wlan_ctx *dev);
/* Non-zero once wlan_csa_offload_init has run. */
unsigned wlan_csa_offload_ready(void);
