/*
 * The WAL's module installer (see wal_module_install.h).
 *
 * The WLAN module init calls it once per WMI init on "WLAN RT0"; the
 * installers it runs only write handler slots of the HTT context, which
 * the HTT start created at WLAN start, and are themselves idempotent.
 */
#include "wal/wal_module_install.h"

#include "hostif/htt/htt_h2t.h"
#include "hostif/htt/htt_tgt.h"
#include "hostif/htt/htt_tgt_tx.h"
#include "hostif/htt/wal_htt_ppdu_stats.h"
#include "hostif/htt/wal_htt_stats.h"
#include "wal/wal_soc.h"
#include "wal/wal_tx_credit.h"

void wal_module_install(wlan_ctx *dev)
{
    (void)dev;
    if (htt_tgt_ctx_get() == nullptr)
        return;
    htt_tgt_h2t_cfg_handlers_init();
    htt_tgt_default_done_install();
    wal_htt_stats_handlers_init();
    htt_tgt_tx_handlers_init();
    wal_htt_ppdu_stats_init();
    wal_htt_strm_stats_init();
}

/* ---- host-interface recovery hooks ---------------------------------------------------- */

static wal_htt_recovery_ctx g_wal_htt_recovery;

void wal_htt_recovery_hooks_init(void)
{
    (void)wal_credit_ctx_init(wal_soc_get());
    for (kora_mutex_t &m : g_wal_htt_recovery.lock)
        kora_mutex_init(&m);
    g_wal_htt_recovery.counter = 0;
}

wal_htt_recovery_ctx *wal_htt_recovery_ctx_get(void) { return &g_wal_htt_recovery; }
