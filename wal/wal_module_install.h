/*
 * The WAL's module installer: what the WLAN module init runs of the WAL
 * on "WLAN RT0" once per WMI init, before the offload manager.
 */
#pragma once

struct wlan_ctx;

/*
 * Installs the host interface's handlers that serve the WAL: the HTT
 * host-to-target configuration handlers (ring set-up, ring selection,
 * flow search, MSI, transmit monitor, UMAC recovery, primary-peer
 * migration) and the default completions of the target-to-host messages
 * with their flow-search statistics.  Until it runs, the host's
 * configuration messages reach the empty handler.  Does nothing without
 * an HTT context (a firmware mode without the host interface over copy
 * engines); running again changes nothing.
 */
void wal_module_install(wlan_ctx *dev);
