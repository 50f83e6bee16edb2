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
