/*
 * Rate control's attach: what the WLAN module init calls once, on
 * "WLAN RT0", after the WAL soc and pdevs exist.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Attaches rate control for the device; num_host_rc is the number of the
 * host's WMI init parameter elements that ask for host rate control.
 * 0, or 2 (no memory) when its descriptor or pools cannot be had; the
 * module init then stops and reports the status. */
uint32_t rc_attach(wlan_ctx *dev, uint32_t num_host_rc);

/* The result the next rc_attach calls return (0: attach normally).  The
 * pools of this form cannot run short, so tests force a failure here. */
void rc_attach_result_set(uint32_t status);

/* Attaches that succeeded, and the host count of the last call. */
uint32_t rc_attach_count(void);
uint32_t rc_attach_last_host_rc(void);
