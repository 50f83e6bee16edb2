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
 * The unit-test commands of module 73 (the host's unit-test command)
 * set the tuning words the receive recovery reads, flip the receive
 * context's test flag (7), the receive filter flag 0x100 (13) and MAC
 * filter bit 3 (21), shrink or restore host ring 1's entry count (25)
 * and install or delete routing rules (30, 54), and set the receive
 * context's two recovery thresholds (18).  Every pdev index they
 * name is checked against the soc's pdevs first: an index the soc does
 * not have refuses the command.  Commands that log counters, inject
 * frames or time WHAL operations (4, 5, 14, 15 with three arguments,
 * 19, 32, 42, 59) do nothing.
 */
#include "wal/wal_rx_recovery.h"

#include <cstring>

#include "chips/int/mac.h"
#include "hw/hwio.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_wal_cmd.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_hw.h"
#include "wal/wal_rx.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_offload.h"
#include "wal/wal_rx_status.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "whal/whal_cca.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_recv_recovery.h"
#include "whal/whal_tsf.h"

#define WAL_RXR_LOG_MODULE 5u
#define WAL_RXR_LOG_ERR 1u
#define WAL_RXR_LOG_INFO 2u
#define WAL_RXR_TRACE_MODULE 0xAu
#define WAL_RXR_TRACE_ERR 0x3Eu
#define WAL_RX_UT_ROUTE_TYPE_MAX 18u
/* Command 30's routing request: destination ring 0, metadata 0, this
 * value in the action word. */
#define WAL_RX_UT_ROUTE_VALUE 0x1CEDu
#define WAL_RX_UT_FILTER_FLAG 0x100u
#define WAL_RX_UT_MAC_FILTER_BIT 0x8u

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

/* The receive context of such a pdev, or none. */
wal_rx_ctx *rx_at(uint32_t idx)
{
    wal_pdev *pdev = pdev_at(idx);
    return pdev != nullptr ? wal_rx_ctx_of(pdev) : nullptr;
}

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

/* ---- the pdev's parameter word ------------------------------------------------------------ */

uint16_t *wal_rx_pdev_param_alloc(wal_pdev *pdev, uint32_t value)
{
    if (pdev == nullptr)
        return nullptr;
    if (pdev->rx_param_word == nullptr)
        pdev->rx_param_word =
            static_cast<uint16_t *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(*pdev->rx_param_word), 0));
    if (pdev->rx_param_word != nullptr)
        *pdev->rx_param_word = (uint16_t)value;
    return pdev->rx_param_word;
}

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
        wal_abort_spectral_scan(pdev);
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
        wal_resume_spectral_scan(pdev);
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
    uint8_t *p = (uint8_t *)cmnos_thread_msg_reserve(be, WAL_RX_RECOVERY_REQ_MSG_ID, WAL_RX_RECOVERY_REQ_LEN);
    if (p == nullptr)
        return 0;
    for (uint32_t i = 0; i < 4; i++) {
        p[i] = (uint8_t)(word0 >> (8 * i));
        p[4 + i] = (uint8_t)(word1 >> (8 * i));
    }
    cmnos_thread_msg_post(be);
    return 1;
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
    case 7: {
        wal_rx_ctx *rx = nargs == 3 ? rx_at(args[1]) : nullptr;
        if (rx == nullptr)
            return -1;
        if (args[2] != 0)
            __atomic_fetch_or(&rx->status_flags, WAL_RX_STATUS_TEST, __ATOMIC_ACQ_REL);
        else
            __atomic_fetch_and(&rx->status_flags, ~WAL_RX_STATUS_TEST, __ATOMIC_ACQ_REL);
        return 0;
    }
    case 13: {
        wal_pdev *pdev = nargs == 3 ? pdev_at(args[1]) : nullptr;
        if (pdev == nullptr || rx_at(args[1]) == nullptr)
            return -1;
        if (args[2] != 0)
            wal_rx_filter_set(pdev, WAL_RX_UT_FILTER_FLAG);
        else
            wal_rx_filter_clear(pdev, WAL_RX_UT_FILTER_FLAG);
        return 0;
    }
    case 21: {
        wal_pdev *pdev = nargs >= 3 ? pdev_at(args[1]) : nullptr;
        if (pdev == nullptr || pdev->whal == nullptr)
            return -1;
        const uint32_t f = whal_recv_get_rx_filter(pdev->whal);
        whal_recv_update_rx_filter(pdev->whal,
                                   args[2] != 0 ? f | WAL_RX_UT_MAC_FILTER_BIT : f & ~WAL_RX_UT_MAC_FILTER_BIT);
        return 0;
    }
    case 18: {
        /* the two recovery thresholds of the pdev's receive context */
        wal_rx_ctx *rx = nargs == 4 ? rx_at(args[1]) : nullptr;
        if (rx == nullptr)
            return -1;
        rx->rchk_thresh[0] = (uint16_t)args[2];
        rx->rchk_thresh[1] = (uint16_t)args[3];
        return 0;
    }
    case 25: {
        /* 1 shrinks the pdev's host ring 1 to one entry; anything else
         * restores the requested count from its second copy */
        wal_rx_ctx *rx = nargs == 3 ? rx_at(args[1]) : nullptr;
        if (rx == nullptr)
            return -1;
        rx->host_ring_max[0] = args[2] == 1 ? (uint16_t)1 : rx->host_ring_max[1];
        return 0;
    }
    case 30:
        /* routing types 0 to 18 of an existing pdev */
        if (nargs < 4 || args[3] > WAL_RX_UT_ROUTE_TYPE_MAX || pdev_at(args[1]) == nullptr)
            return -1;
        g_ut.route_reqs++;
        g_ut.route_last_type = args[3];
        g_ut.route_last_op = args[2] == 1 ? 1u : 0u;
        g_ut.route_last_pdev = args[1];
        return wal_rx_offload_cfg(args[1], 1u << args[3], g_ut.route_last_op, 0, 0, WAL_RX_UT_ROUTE_VALUE) == 0 ? 0
                                                                                                                : -1;
    case 54:
        /* a whole routing request for pdev 0, cut to the command's widths */
        if (nargs < 6 || pdev_at(0) == nullptr)
            return -1;
        return wal_rx_offload_cfg(0, args[1], args[2], args[3] & 0x1Fu, args[4] & 0x3u, args[5] & 0xFFFFu) == 0 ? 0
                                                                                                                : -1;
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

/* ---- the one-second receive hang check ------------------------------------------------ */

/*
 * Runs on the thread that armed the pdev's recovery-check timer (the
 * receive resume, on the pdev's owning thread), once per check period.
 * Each check compares the MAC's CCA word, the microcode's busy values,
 * the receive-progress words of the status processing and the RXPCU SFM
 * with the previous check and asks the reset funnel (_wal_dev_reset) for
 * the reset each stall calls for.  The state is the owning thread's; the
 * tests read it on that thread.
 */

#define WAL_RX_HANG_FW_MODE_OFF 1u
#define WAL_RX_HANG_CCA_SNAP_WORD 1u
#define WAL_RX_SFM_DWORDS_OFS MAC_RX_SFM_DWORDS_OFF
#define WAL_RX_SFM_DWORDS_MASK MAC_RX_SFM_DWORDS_MASK
#define WAL_RX_MAC_IDLE_OFS MAC_STATUS_OFF

namespace {

wal_rx_hang_state g_hang[WAL_RX_HANG_MACS];
wal_rx_hang_mac g_hang_mac[WAL_RX_HANG_MACS];
wal_rx_hang_tunables g_hang_tun;
/* Soc counters of MAC 0's resets: CCA stuck, microcode busy, rx hang. */
uint32_t g_hang_soc[3];

void hang_defaults(void)
{
    memset(g_hang, 0, sizeof(g_hang));
    memset(g_hang_mac, 0, sizeof(g_hang_mac));
    g_hang_mac[0].idle_enable = 1;
    g_hang_tun = wal_rx_hang_tunables{0, 1, 0, 0};
    memset(g_hang_soc, 0, sizeof(g_hang_soc));
}

struct hang_defaults_init {
    hang_defaults_init() { hang_defaults(); }
} g_hang_defaults_init;

uint32_t mac_reg(const wal_pdev *pdev, uint32_t ofs)
{
    if (pdev->whal == nullptr || pdev->whal->regs == 0)
        return 0;
    return hwio_read((uint32_t)pdev->whal->regs + ofs);
}

/* Step 3: true when the CCA word has been stuck long enough for a reset
 * (which is asked for). */
bool cca_stuck(wal_pdev *pdev, wal_rx_hang_state *h, uint32_t cca)
{
    if (!h->have_snapshot || cca != h->cca_word) {
        h->cca_same = 0;
        h->cca_step = g_hang_tun.cca_stuck == 1 ? 1u : 0u;
        return false;
    }
    h->cca_same++;
    if (h->cca_step == 0 || h->cca_same != 10u * h->cca_step)
        return false;
    h->cca_resets++;
    if (h->cca_step == 1)
        h->cca_resets_step1++;
    if (pdev->mac_id == 0)
        g_hang_soc[0]++;
    h->cca_step = h->cca_step * 2u > WAL_RX_HANG_CCA_STEP_MAX ? WAL_RX_HANG_CCA_STEP_MAX : h->cca_step * 2u;
    (void)_wal_dev_reset(pdev, WAL_RX_HANG_RESET_MODE, WAL_RX_HANG_REASON_CCA);
    return true;
}

/* Step 4. */
bool ucode_busy(wal_pdev *pdev, wal_rx_hang_state *h)
{
    uint32_t snap[WAL_PDEV_UCODE_STATS_WORDS] = {};
    wal_pdev_ucode_stats_snapshot(pdev, snap);
    const uint32_t busy[3] = {snap[WAL_UCODE_SNAP_CNT3], snap[WAL_UCODE_SNAP_CNT2], snap[WAL_UCODE_SNAP_CNT1]};
    bool over = false;
    for (uint32_t v : busy)
        over = over || v > WAL_RX_HANG_UCODE_BUSY_MAX;
    if (!over)
        return false;
    h->ucode_resets++;
    if (pdev->mac_id == 0)
        g_hang_soc[1]++;
    (void)_wal_dev_reset(pdev, WAL_RX_HANG_RESET_MODE, WAL_RX_HANG_REASON_UCODE);
    return true;
}

/* Step 5. */
void rx_hang(wal_pdev *pdev, wal_rx_hang_state *h, wal_rx_hang_mac *m, uint32_t progress0)
{
    if (h->have_snapshot && progress0 != h->progress[0]) {
        m->consec = 0;
        m->idle_cnt = 0;
        return;
    }
    if (!h->have_snapshot)
        return;
    const uint32_t sfm0 = mac_reg(pdev, WAL_RX_SFM_DWORDS_OFS) & WAL_RX_SFM_DWORDS_MASK;
    uint32_t starved = 0, statbuf = 0;
    if (pdev->whal != nullptr) {
        (void)whal_recv_check_rxdma_rings(pdev->whal, &starved);
        statbuf = whal_recv_check_statbuf_ring(pdev->whal);
    }
    const uint32_t sfm1 = mac_reg(pdev, WAL_RX_SFM_DWORDS_OFS) & WAL_RX_SFM_DWORDS_MASK;
    bool hang = starved == 0 && statbuf == 0 && sfm0 == sfm1;
    if (pdev->mac_active != 0 && m->idle_enable != 0 && ++m->idle_cnt >= WAL_RX_HANG_IDLE_LIMIT) {
        m->idle_cnt = 0;
        hang = true;
    }
    if (!hang) {
        m->consec = 0;
        return;
    }
    h->hangs++;
    if (pdev->mac_id == 0)
        g_hang_soc[2]++;
    m->consec++;
    if (m->assert_limit != 0 && m->consec >= m->assert_limit)
        A_ASSERT(m->consec < m->assert_limit);
    (void)_wal_dev_reset(pdev, WAL_RX_HANG_RESET_MODE, WAL_RX_HANG_REASON_RX);
}

/* Step 6. */
void sfm_pending(wal_pdev *pdev, wal_rx_hang_state *h)
{
    if (g_hang_tun.sfm_detect != 1 || pdev->whal == nullptr || pdev->whal->regs == 0)
        return;
    if (whal_recv_sfm_pending_check(pdev->whal->regs, 1) == 0 || whal_recv_sfm_pending_check(pdev->whal->regs, 2) == 0)
        return;
    WLAN_LOG(WAL_RXR_LOG_MODULE,
             WAL_RXR_LOG_ERR,
             "SFM_PENDING_RXPCU (SFM_REG) detected dev_id:0x%x,rxpcu_sfm_num_dwords=0x%x,MCMN_R0_MCMN_MAC_IDLE=0x%x,"
             "detection_type= 0x%x",
             pdev->mac_id,
             mac_reg(pdev, WAL_RX_SFM_DWORDS_OFS) & WAL_RX_SFM_DWORDS_MASK,
             mac_reg(pdev, WAL_RX_MAC_IDLE_OFS),
             g_hang_tun.sfm_detect);
    switch (g_hang_tun.sfm_action) {
    case 3: WLAN_LOG(WAL_RXR_LOG_MODULE, WAL_RXR_LOG_INFO, "SFM_PENDING_RXPCU ignored.."); return;
    case 1:
        h->sfm_resets++;
        (void)_wal_dev_reset(pdev, WAL_RX_HANG_RESET_MODE, WAL_RX_HANG_REASON_SFM);
        return;
    case 0:
        h->sfm_resets++;
        (void)_wal_dev_reset(pdev, WAL_RX_HANG_SFM_RESET_MODE, WAL_RX_HANG_REASON_SFM_MODE6);
        return;
    default: A_ASSERT(g_hang_tun.sfm_action == 0);
    }
}

}  // namespace

wal_rx_hang_state *wal_rx_hang_state_get(uint32_t mac_id)
{
    return mac_id < WAL_RX_HANG_MACS ? &g_hang[mac_id] : nullptr;
}

wal_rx_hang_tunables *wal_rx_hang_tunables_get(void) { return &g_hang_tun; }

wal_rx_hang_mac *wal_rx_hang_mac_get(uint32_t mac_id)
{
    return mac_id < WAL_RX_HANG_MACS ? &g_hang_mac[mac_id] : nullptr;
}

void wal_rx_hang_reset(void) { hang_defaults(); }

void wal_rx_recovery_sfm_check(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_rx_ctx *rx = wal_rx_ctx_of(pdev);
    if (pdev == nullptr || pdev->mac_id >= WAL_RX_HANG_MACS || platform_get_fw_mode() == WAL_RX_HANG_FW_MODE_OFF)
        return;
    if (timer != nullptr)
        cmnos_timer_disarm(timer);
    if (rx != nullptr) {
        rx->rchk_due = 0;
        rx->rchk_flags &= ~WAL_RX_RCHK_ARMED;
    }
    wal_rx_hang_state *h = &g_hang[pdev->mac_id];
    wal_rx_hang_mac *m = &g_hang_mac[pdev->mac_id];
    h->checks++;
    h->last_ms = (uint32_t)cmnos_time_ms();
    h->detect_sum = h->cca_resets + h->ucode_resets + h->hangs + h->sfm_resets;
    h->whal_value = pdev->whal != nullptr ? whal_recv_err6_get(pdev->whal) : 0;
    uint32_t cca[WHAL_CCA_COUNTERS] = {};
    if (pdev->whal != nullptr)
        (void)whalGetCCACounters_itr(pdev->whal, cca);
    const wal_rx_soc_status_stats *soc = wal_rx_soc_status_stats_get();
    const uint32_t progress[3] = {soc->progress[0], soc->progress[1], soc->progress[2]};

    if (h->skip_next != 0) {
        h->skip_next = 0;
        h->cca_same = 0;
    } else if (!cca_stuck(pdev, h, cca[WAL_RX_HANG_CCA_SNAP_WORD]) && !ucode_busy(pdev, h)) {
        rx_hang(pdev, h, m, progress[0]);
        sfm_pending(pdev, h);
    }
    memcpy(h->progress, progress, sizeof(progress));
    h->cca_word = cca[WAL_RX_HANG_CCA_SNAP_WORD];
    h->have_snapshot = 1;
    /* A reset this check asked for may have run in place and restarted
     * the timer through the receive resume: then it stays as armed. */
    if (rx != nullptr && g_hang_tun.period_us != 0 && wal_rx_on_table_thread() &&
        (rx->rchk_flags & WAL_RX_RCHK_ARMED) == 0 && !cmnos_timer_is_armed(&rx->rchk_timer)) {
        cmnos_timer_arm(&rx->rchk_timer, g_hang_tun.period_us, 0);
        rx->rchk_flags |= WAL_RX_RCHK_ARMED;
    }
}
