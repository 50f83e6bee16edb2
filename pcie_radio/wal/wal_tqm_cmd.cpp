/*
 * The least TQM command path of the PCIe-radio image's WAL (see
 * wal_tqm_cmd.h).
 */
#include "pcie_radio/wal/wal_tqm_cmd.h"

#include <cstring>

#include "pcie_radio/wal/wal_tx_de_mgmt.h"

wal_tqm_state wal_tqm;

namespace {
uint32_t g_done_next; /* the oldest command not completed */
}

void wal_tqm_update_mpdu_queue_head(void *, const void *, const uint8_t rec[16])
{
    memcpy(wal_tqm.head, rec, 16);
    wal_tqm.heads++;
}

int wal_tqm_alloc_peer_cmd(void *, uint32_t kind, wal_tqm_done_fn done, void *ctx, uint32_t id_word)
{
    wal_tqm.cmd[wal_tqm.cmds % WAL_TQM_KEEP] = {kind, done, ctx, id_word};
    wal_tqm.cmds++;
    return 0;
}

void wal_tqm_cmd_complete(uint32_t status)
{
    if (g_done_next >= wal_tqm.cmds || wal_tqm.cmds - g_done_next > WAL_TQM_KEEP)
        return;
    const wal_tqm_cmd_rec c = wal_tqm.cmd[g_done_next % WAL_TQM_KEEP];
    g_done_next++;
    if (c.done != nullptr)
        c.done(c.ctx, status, c.id_word, nullptr);
}

void sched_algo_send_trigger(uint32_t peer, uint32_t tid, uint32_t tid_num)
{
    wal_tqm.trigger[0] = peer;
    wal_tqm.trigger[1] = tid;
    wal_tqm.trigger[2] = tid_num;
    wal_tqm.triggers++;
}

uint32_t wal_monitor_signal_clear(const void *, uint32_t nonzero)
{
    wal_tqm.mon_clears++;
    wal_tqm.mon_nonzero = nonzero;
    return 0;
}

void tx_status_compl_frame(const void *, uint32_t, uint64_t value)
{
    wal_tqm.status_common++;
    wal_tqm.status_value = value;
}

void tx_de_handle_value(uint64_t) { wal_tqm.de_values++; }

void wal_tx_mon_tqm_cmd_done(void *frame, uint32_t status, uint32_t, void *)
{
    wal_tqm.mon_done++;
    wal_tqm.mon_done_frame = frame;
    wal_tqm.mon_done_status = status;
}

void wal_tx_buf_pool_free(void *buf)
{
    wal_tqm.bufs_freed++;
    wal_tqm.buf_freed = buf;
}

void tx_send_update_msdu_stats(wal_tx_tid *tid)
{
    if (tid != nullptr)
        tid->msdu_stats_updates++;
}

uint32_t wal_tid_get_queued_msdu_count(const wal_tx_tid *tid, uint32_t)
{
    return tid != nullptr ? tid->queued_msdus : 0;
}

void wal_tqm_reset(void)
{
    memset(&wal_tqm, 0, sizeof wal_tqm);
    g_done_next = 0;
}
