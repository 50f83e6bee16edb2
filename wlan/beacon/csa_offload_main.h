/*
 * Channel-switch announcements: the station channel-switch commands.
 */
#pragma once

struct wlan_ctx;

#include <cstdint>

/* The channel-switch commands service 20 stands for. */
#define WLAN_CSA_WMI_CMDS 3u
extern const uint32_t wlan_csa_wmi_cmds[WLAN_CSA_WMI_CMDS];
/* Announces service 20 while the channel-switch commands have handlers;
 * called once by the WLAN start-up. */
void wlan_csa_wmi_register(wlan_ctx *dev);

/* The channel-switch offload's init (WLAN module init, "WLAN RT0", once). */
void wlan_csa_offload_init(wlan_ctx *dev);
/* Non-zero once wlan_csa_offload_init has run. */
unsigned wlan_csa_offload_ready(void);
