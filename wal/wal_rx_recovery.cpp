/*
 * Receive recovery control and the PHY exchange (see the header for the
 * callers and threads).
 *
 * Turning the PHY off stops transmission (wal_tx_abort) and reception
 * (wal_rx_suspend) for module 20; a failure of either is counted, logged
 * and answered with exactly one device reset: kind 10 when only the abort
 * failed, kind 2 when the suspend failed (reason 0x802 when the receive
 * path did not drain).  Turning it on resumes both and a spectral scan
 * the power-off aborted.
 *
 * The unit-test commands of module 73 set the tuning words the receive
 * recovery reads.  Command 30 takes a routing request of types 0 to 18 for
 * an existing pdev and records it; it does not program the receive
 * classifier.  Commands that act on the receive context, the receive
 * filter, the ring counts and the MAC's counters (7, 13, 14, 15 with three
 * arguments, 18, 19, 21, 25, 32, 42, 54, 59) do nothing here.
 */
#include "wal/wal_rx_recovery.h"

#include <cstring>

#include "hostif/trace/wlan_dbg_trace.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_wal_cmd.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_tsf.h"

#define WAL_RXR_LOG_MODULE 5u
#define WAL_RXR_LOG_ERR 1u
#define WAL_RXR_LOG_INFO 2u
#define WAL_RXR_TRACE_MODULE 0xAu
#define WAL_RXR_TRACE_ERR 0x3Eu
#define WAL_RX_UT_ROUTE_TYPE_MAX 18u

namespace {

wal_paprd_phy_off_cnt g_phy_off[WAL_PHY_MAX];
uint8_t g_sscan_aborted[WAL_PHY_MAX];
wal_mem_dpd_state g_dpd;
wal_rx_ut_words g_ut;

void err_trace(uint32_t code, uint32_t value)
{
    const uint32_t rec[2] = {code, value};
    g_dpd.errors++;
    wlan_dbg_trace_record(
        WAL_RXR_TRACE_MODULE | (cmnos_thread_get_current_id() & 0x1Fu) << 8, WAL_RXR_TRACE_ERR, 1, rec, sizeof(rec));
}

/* The pdev of a pdev index the host or a test names, or none. */
wal_pdev *pdev_at(uint32_t idx) { return idx < wal_soc_pdev_count() ? wal_soc_get_pdev(idx) : nullptr; }

void phy_reset(wal_pdev *pdev, uint32_t kind, uint32_t reason)
{
    (void)wal_dev_reset_hw(pdev->whal, nullptr, pdev->chan_change_flag, kind, reason, WAL_PHY_RESET_TAG);
}

void raise_on(uint32_t thread_id, uint32_t bit)
{
    cmnos_thread_blk *blk = cmnos_thread_get_by_id(thread_id);
    if (blk != nullptr)
        cmnos_thread_signal_raise(blk->sig, bit);
}

}  // namespace

/* ---- PHY accessors -------------------------------------------------------------------- */

uint32_t wal_phy_pdev_get(uint32_t phy_id, wal_pdev **out)
{
    wal_pdev *pdev = phy_id == 0 ? wal_soc_get_pdev(0) : nullptr;
    if (pdev == nullptr) {
        err_trace(1, phy_id);
        return 0;
    }
    if (out != nullptr)
        *out = pdev;
    return 1;
}

uint32_t wal_phy_mac_id_get(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    return wal_phy_pdev_get(phy_id, &pdev) != 0 ? pdev->mac_id : 0u;
}

void wal_phy_rx_start(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    if (wal_phy_pdev_get(phy_id, &pdev) != 0)
        whal_recv_start_pcu_rx(pdev->whal, 2);
}

uint32_t wal_phy_tsf32_get(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    return wal_phy_pdev_get(phy_id, &pdev) != 0 ? whal_get_global_tsf32(pdev->whal) : 0u;
}

const wal_paprd_phy_off_cnt *wal_paprd_phy_off_cnt_get(uint32_t phy_id)
{
    return phy_id < WAL_PHY_MAX ? &g_phy_off[phy_id] : nullptr;
}

/* ---- PHY off and on ------------------------------------------------------------------- */

void wal_phy_TurnPhyOff(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    if (wal_phy_pdev_get(phy_id, &pdev) == 0)
        return;
    if (wal_spectral_scan_is_running(pdev)) {
        WLAN_LOG(WAL_RXR_LOG_MODULE, WAL_RXR_LOG_INFO, "SSCAN abort at wal_phy_TurnPhyOff");
        wal_spectral_scan_abort(pdev);
        g_sscan_aborted[phy_id] = 1;
    }
    wal_paprd_phy_off_cnt *c = &g_phy_off[phy_id];
    c->phy_off++;
    const uint32_t tx = wal_tx_abort(pdev, WAL_PHY_PAPRD_MODULE);
    const uint32_t rx = wal_rx_suspend(pdev, WAL_PHY_PAPRD_MODULE, 1);
    if (tx == 1 && rx == 1)
        return;
    if (tx != 1)
        c->tx_fail++;
    if (rx == 1) {
        WLAN_LOG(WAL_RXR_LOG_MODULE,
                 WAL_RXR_LOG_ERR,
                 "PAPRD Total PHY OFF %d Tx suspend fail %d Rx suspend fail %d Tx suspend %d, Tx suspend %d",
                 c->phy_off,
                 c->tx_fail,
                 c->rx_fail,
                 0u,
                 1u);
        phy_reset(pdev, WAL_PHY_RESET_KIND_TX, WAL_PHY_RESET_REASON);
        return;
    }
    c->rx_fail++;
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_ERR,
             "PAPRD Total PHY OFF %d Tx suspend fail %d Rx suspend fail %d Tx suspend %d, Tx suspend %d",
             c->phy_off,
             c->tx_fail,
             c->rx_fail,
             tx,
             rx);
    phy_reset(pdev,
              WAL_PHY_RESET_KIND_RX,
              rx == WAL_RX_SUSPEND_NOT_DRAINED ? WAL_PHY_RESET_REASON_DRAIN : WAL_PHY_RESET_REASON);
}

void wal_phy_TurnPhyOn(uint32_t phy_id)
{
    wal_pdev *pdev = nullptr;
    if (wal_phy_pdev_get(phy_id, &pdev) == 0)
        return;
    (void)wal_rx_resume(pdev, WAL_PHY_PAPRD_MODULE, 0);
    (void)wal_tx_abort_resume(pdev, 1, WAL_PHY_PAPRD_MODULE);
    if (g_sscan_aborted[phy_id]) {
        g_sscan_aborted[phy_id] = 0;
        wal_spectral_scan_resume(pdev);
    }
}

/* ---- the memory-DPD exchange ---------------------------------------------------------- */

wal_mem_dpd_state *wal_mem_dpd_state_get(void) { return &g_dpd; }

void wal_mem_dpd_timestamp(uint32_t phy_id, uint32_t thread_id)
{
    if (phy_id >= WAL_PHY_MAX) {
        err_trace(2, phy_id);
        return;
    }
    wal_mem_dpd_timing *t = &g_dpd.timing[phy_id];
    const bool rt = thread_id == g_dpd.rt_thread_id[phy_id];
    g_dpd.active = rt ? 1u : 0u;
    const uint64_t tick = kora_timer_get_ticks();
    const uint32_t slot = t->status & 1u;
    if (rt) {
        g_dpd.start_tick = tick;
        t->rt_tick[slot] = tick;
    } else {
        g_dpd.end_tick = tick;
        t->bg_tick[slot] = tick;
    }
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: phyId %d thread_id %d mem_dpd_thread_active_status %d",
             phy_id,
             thread_id,
             g_dpd.active);
}

void schedule_mem_dpd_post_processing(uint32_t phy_id)
{
    if (phy_id >= WAL_PHY_MAX) {
        err_trace(3, phy_id);
        return;
    }
    const uint32_t me = cmnos_thread_get_current_id();
    g_dpd.rt_thread_id[phy_id] = me;
    g_dpd.timing[phy_id].status ^= 1u;
    wal_mem_dpd_timestamp(phy_id, me);
    g_dpd.start_ms = (uint32_t)cmnos_time_ms();
    g_dpd.active = 1;
    g_dpd.start_us = cmnos_time_us();
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: schedule_mem_dpd_post_processing: phyId %d thread_id %d g_edpd_rt_thread_id %d BG thread "
             "status %d start time %d",
             phy_id,
             WLAN_THREAD_ID_MEM_DPD,
             g_dpd.rt_thread_id[phy_id],
             g_dpd.active,
             (uint32_t)g_dpd.start_us);
    cmnos_thread_signal_handler_set(WLAN_THREAD_ID_MEM_DPD, WAL_MEM_DPD_SIG, phyrf_GetPhyCtx(phy_id));
    raise_on(WLAN_THREAD_ID_MEM_DPD, WAL_MEM_DPD_SIG);
}

uint32_t wal_mem_dpd_thread_hdlr(void *phy_ctx)
{
    const phyrf_phy_ctx *phy = (const phyrf_phy_ctx *)phy_ctx;
    const uint32_t phy_id = phy != nullptr ? phy->phy_id : 0u;
    const uint32_t me = cmnos_thread_get_current_id();
    WLAN_LOG(WAL_RXR_LOG_MODULE, WAL_RXR_LOG_INFO, "PAPRD: wal_mem_dpd_thread_hdlr phyId %d, thread_id %d", phy_id, me);
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: halphy_start_mem_dpd_post_processing() Entering thread_id %d pHandle 0x%x",
             me,
             (uint32_t)(uintptr_t)phy_ctx);
    (void)phyrf_wal_cmd(phy_id, PHYRF_WAL_CMD_MEM_DPD_POST, phy_ctx);
    halphy_signal_mem_dpd_post_processing_complete();
    return CMNOS_SIG_RES_CONTINUE;
}

void halphy_signal_mem_dpd_post_processing_complete(void)
{
    wal_mem_dpd_timestamp(0, WLAN_THREAD_ID_MEM_DPD);
    g_dpd.active = 0;
    g_dpd.end_us = cmnos_time_us();
    const uint32_t rt = g_dpd.rt_thread_id[0];
    cmnos_thread_signal_handler_set(rt, WAL_MEM_DPD_RT_SIG, phyrf_GetPhyCtx(0));
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: halphy_signal_mem_dpd_post_processing_complete: PHY id %d thread_id %d rt_thread_id %d BG "
             "thread status %d end time %d post proc time %d",
             0u,
             WLAN_THREAD_ID_MEM_DPD,
             rt,
             g_dpd.active,
             (uint32_t)g_dpd.end_us,
             (uint32_t)(g_dpd.end_us - g_dpd.start_us));
    raise_on(rt, WAL_MEM_DPD_RT_SIG);
    g_dpd.elapsed_ms = (uint32_t)((g_dpd.end_us - g_dpd.start_us) / 1000u);
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: halphy_signal_mem_dpd_post_processing_complete: exit() and phyId %d",
             0u);
}

uint32_t wal_mem_dpd_rt_exchange(void *phy_ctx)
{
    /* without the PHY's context there is nothing to continue with */
    if (phy_ctx == nullptr) {
        err_trace(4, 0);
        return CMNOS_SIG_RES_CONTINUE;
    }
    const phyrf_phy_ctx *phy = (const phyrf_phy_ctx *)phy_ctx;
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "PAPRD: wal_mem_dpd_rt_exchange received ctx received from MEM DPD phyid is %d "
             "phyrf_init_GetPhyBase(pHandle) %x current time  %lu",
             (uint32_t)phy->phy_id,
             phy->regs,
             (uint32_t)cmnos_time_ms());
    (void)phyrf_wal_cmd(phy->phy_id, PHYRF_WAL_CMD_PAPRD_CONTINUE, phy_ctx);
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- recovery requests, remote timers ---------------------------------------------------- */

uint32_t wal_rx_recovery_req_post(uint32_t word0, uint32_t word1)
{
    cmnos_thread_blk *be = cmnos_thread_get_by_id(WLAN_THREAD_ID_BE);
    if (be == nullptr)
        return 0;
    return cmnos_thread_msg_send(be, WAL_RX_RECOVERY_REQ_MSG_ID, 0, word0, word1, 0);
}

void wal_rx_remote_timers_restart(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg, (void)p1;
    const wal_pdev *pdev = (const wal_pdev *)(uintptr_t)p3;
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_INFO,
             "restart remote timers for pdev:%x",
             pdev != nullptr ? pdev->mac_id : 0xFFu);
    g_ut.remote_restarts++;
    g_ut.remote_mask = p2 & 0x1Fu;
}

/* ---- unit-test commands --------------------------------------------------------------------- */

wal_rx_ut_words *wal_rx_ut_words_get(void) { return &g_ut; }

int32_t wal_rx_unit_test_cmd(uint32_t nargs, const uint32_t *args)
{
    if (args == nullptr || nargs == 0)
        return -1;
    const uint32_t cmd = args[0];
    auto arg = [&](uint32_t i) { return i < nargs ? args[i] : 0u; };
    switch (cmd) {
    case 3:
        if (nargs != 2 || pdev_at(args[1]) == nullptr)
            return -1;
        wal_pdev_stats_reset();
        return 0;
    case 6:
        if (nargs != 2)
            return -1;
        g_ut.dbg[0] = args[1];
        g_ut.dbg_companion = 0;
        return 0;
    case 11:
        if (nargs != 3)
            return -1;
        g_ut.thresh[0] = (uint16_t)args[1];
        g_ut.thresh[1] = (uint16_t)args[2];
        return 0;
    case 12: {
        wal_pdev *pdev = nargs == 3 ? pdev_at(args[1]) : nullptr;
        if (pdev == nullptr)
            return -1;
        whalSetHalphyAssocid(pdev->whal, args[2]);
        return 0;
    }
    case 15:
    case 16:
        if (nargs != 7)
            return -1;
        for (uint32_t i = 0; i < 6; i++)
            g_ut.tune[i] = args[1 + i];
        return 0;
    case 17:
        if (nargs < 4)
            return -1;
        g_ut.word17 = args[2];
        if ((args[1] & 0x7FFFFFFFu) != 0)
            g_ut.recovery_mode = args[1] | 0x80000000u;
        return 0;
    case 20:
    case 22:
        if (nargs < 2)
            return -1;
        g_ut.dbg[cmd == 20 ? 1 : 2] = args[1];
        return 0;
    case 23: {
        wal_pdev *pdev = nargs == 3 ? wal_soc_get_pdev(0) : nullptr;
        if (pdev == nullptr)
            return -1;
        return wal_rx_recovery_req_post(pdev->mac_id, args[2]) != 0 ? 0 : -1;
    }
    case 24:
        if (nargs != 4 || args[1] > 3)
            return -1;
        g_ut.per_index[args[1]][0] = args[2];
        g_ut.per_index[args[1]][1] = args[3];
        return 0;
    case 26:
        if (nargs < 2)
            return -1;
        g_ut.sw26 = args[1] == 1 ? 1u : 0u;
        return 0;
    case 30:
        /* routing types 0 to 18 of an existing pdev */
        if (nargs < 4 || args[3] > WAL_RX_UT_ROUTE_TYPE_MAX || pdev_at(args[1]) == nullptr)
            return -1;
        g_ut.route_reqs++;
        g_ut.route_last_type = args[3];
        g_ut.route_last_op = args[2] == 1 ? 1u : 0u;
        g_ut.route_last_pdev = args[1];
        return 0;
    case 33: g_ut.word33 = arg(1); return 0;
    case 36:
        if (arg(1) > 1)
            return -1;
        g_ut.sw36[0] = arg(1);
        g_ut.sw36[1] = arg(2);
        return 0;
    case 39: g_ut.word39 = arg(1); return 0;
    case 40: g_ut.word40 = arg(1); return 0;
    case 49: err_trace(49, arg(1)); return 0;
    case 50:
        if (nargs < 2)
            return -1;
        for (uint32_t i = 0; i < 3 && 1 + i < nargs; i++)
            g_ut.limits[i] = args[1 + i];
        return 0;
    case 51:
    case 52: {
        const uint32_t bit = cmd == 51 ? (1u << 16) : (1u << 17);
        g_ut.cfg = arg(1) != 0 ? (g_ut.cfg | bit) : (g_ut.cfg & ~bit);
        return 0;
    }
    default: return cmd >= 3 && cmd <= 59 ? 0 : -1;
    }
}
