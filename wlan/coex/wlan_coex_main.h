/*
 * The WLAN coex policy's module init (wlan_coex_main.cpp): it enables the
 * coex engine's manager and registers the policy's deferred-call message
 * 12.  Runs once at WLAN module initialisation, before the WAL soc attach
 * creates the engine; the attach reads the enabled byte from here.
 */
#pragma once

#include <cstdint>

void wlan_coex_module_init(void);
/* The coex-enabled byte the policy sets (1 after the module init). */
uint32_t wlan_coex_enabled(void);
/* Message 12: a deferred WLAN-side coex call. */
void wlan_coex_deferred_dispatch(void *arg, void *payload, uint16_t length);

struct wlan_vdev;
/* The policy's vdev notification: registers the vdev's event handler,
 * which passes the vdev's start (event 11), up (1), down (2) and stop (3)
 * on to the coex engine's vdev events; the vdev's other events do not
 * reach the engine. */
void wlan_coex_vdev_attach(wlan_vdev *vdev);
