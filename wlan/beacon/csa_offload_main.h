/*
 * Channel-switch announcements: the station channel-switch commands.
 */
#pragma once

struct wlan_ctx;

/* Announces service 20 and registers the channel-switch command table
 * (0x1a001, 0x1a002, 0x5036); called once by the WLAN start-up. */
void wlan_csa_wmi_register(wlan_ctx *dev);
