/*
 * The WAL's module installer: what the WLAN module init runs of the WAL
 * on "WLAN RT0" once per WMI init, before the offload manager.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"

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

/* ---- host-interface recovery hooks ---------------------------------------------------- */

#define WAL_HTT_RECOVERY_HANDLERS 7u

/* The recovery part of the host interface's context: seven handler slots,
 * two mutexes and a 16-bit counter. */
struct wal_htt_recovery_ctx {
    void (*handlers[WAL_HTT_RECOVERY_HANDLERS])(void *arg);
    kora_mutex_t lock[2];
    uint16_t counter;
    uint16_t pad;
};

/*
 * The WLAN module init's host-interface recovery set-up: creates the
 * congestion control's credit context for the soc (wal_credit_ctx_init),
 * initialises the two mutexes of the recovery context and clears its
 * counter.  It runs no host-interface init of its own and installs no
 * recovery handler: the slots stay empty.
 */
void wal_htt_recovery_hooks_init(void);
/* The recovery context. */
wal_htt_recovery_ctx *wal_htt_recovery_ctx_get(void);
