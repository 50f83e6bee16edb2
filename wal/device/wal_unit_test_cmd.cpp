/*
 * The WAL's debug module of the host's unit-test command (module 0x48).
 *
 * Every word comes from the host: the vdev id must name a vdev (its pdev is
 * the one the command acts on), each command checks the count it takes
 * before it reads an argument, a register is read only inside the MAC's
 * register window and at a word address, and every pdev, queue or peer id
 * is bounded before it indexes anything.
 *
 * Rows (module/command: what it does):
 *   0/1    {sel[, five words]}: reset test; 0-6 reset the pdev with mode
 *          sel and reason 0x22 + sel, 9, 11, 12, 16 with modes 9, 11, 13,
 *          16 and reasons 0x29, 0x2A, 0x2B, 0x2D, 17-19 ask for a global
 *          reset with cause 0, 6, 13, 14 with five words stores the reset
 *          test's configuration.
 *   0/69   {mask}: flushes the hardware queues of mask; a mask naming a
 *          queue at or above 16 flushes nothing.
 *   0/107  {addr}: reads and logs one MAC register.
 *   0/149  {enable}: the pdev's SIFS burst switch.
 *   0/180  the scheduler's A-MSDU size table of the pdev; {sw_peer_id}
 *          under that live peer's A-MSDU limit.
 *   0/239  {sel}: 2 clears and 3 prints the pdev's self-generated frame
 *          statistics, 4 and 5 forbid or allow its data-stall debugging.
 *   0/241  {sub, value}: the data-stall debug command, on an allowed pdev;
 *          sub-command 5 moves the sequence base of the first TID of the
 *          vdev's peers with an active MSDU queue by 10 (back by 10 with
 *          value 0) and gives the TQM that MPDU queue's new head.
 *   1/2    control-path statistics of one peer: eight words (enable, six
 *          address bytes) turn them on, two words {0} off, others log the
 *          usage.
 *   1/5    {value}: the vdev's uplink data rate.
 *   1/7    {value}: the vdev's data rate.
 *   1/135  {on}: the ARP assert switch.
 *   2/6    {timeout}: logs the requested resume timeout, changes nothing.
 *   2/9    {set, sw_peer_id}: the MSDU drop of one live peer.
 *   2/11   {seed}: the pdev's OFDM scrambler seed (7 bits).
 *   2/100  {n}: the multi-link consecutive transmit-failure threshold.
 *   2/148  {sw_peer_id}: the peer forced into fake power save.
 *   2/205  {n}: the receive watchdog work-around count.
 *   3/74   {sw_peer_id, arg}: the ranging debug target, a live peer.
 *   3/148  {sw_peer_id, rate_code, rc_flags}: a peer's fixed rate.
 *   3/149  {sw_peer_id, code}: a peer's forced rate code.
 *   3/232  the hardware-scheduler debug sub-commands.
 *   4/9    {value}: the link monitor's discard time-out, 1 to 255.
 *   4/12-4/15 {value}: the pdev's fake-sleep settings; 4/76 logs them.
 *   7/208  {a, b, c}: three debug settings.
 */
#include "wal/wal_unit_test_cmd.h"

#include <cstring>

#include "chips/int/window.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "sched/sched_algo_dbg.h"
#include "wal/wal_connection_pause.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_rc_peer.h"
#include "wal/wal_rc_vdev.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tqm_cmn.h"
#include "wal/wal_tx_control.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_hwq_flush.h"
#include "wal/wal_tx_selfgen_dbg.h"
#include "wal/wal_vdev.h"
#include "wal/whal_tqm_dbg.h"
#include "whal/whal_hwsch.h"

#define UT_CMD_LOG_MODULE 5u
#define UT_CMD_LOG_INFO 3u

namespace {

wal_ut_cmd_state g_state;

wal_ut_cmd_state state_initial(void)
{
    wal_ut_cmd_state s{};
    s.dstall_thresh = WAL_UT_DSTALL_THRESH_DEFAULT;
    return s;
}

wal_vdev *vdev_of(uint32_t vdev_id)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->vdev_table == nullptr || soc->cfg == nullptr || vdev_id >= soc->cfg->max_vdevs)
        return nullptr;
    return static_cast<wal_vdev *>(soc->vdev_table[vdev_id]);
}

uint32_t pdev_slot(const wal_pdev *pdev) { return pdev->mac_id < WAL_UT_PDEVS ? pdev->mac_id : WAL_UT_PDEVS; }

/* Queues 0/69 may flush; the OFDM scrambler seed's width. */
#define UT_FLUSH_HWQS 16u
#define UT_SCRAMBLER_SEED_MASK 0x7Fu

/* The live peer of a host-given sw_peer_id: 0, ids at or above the soc's
 * count and free slots name none. */
wal_peer *live_peer(uint32_t sw_peer_id)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (ps == nullptr || sw_peer_id == 0 || sw_peer_id >= ps->max_sw_peer_id)
        return nullptr;
    return wal_peer_handle_by_sw_id((sw_peer_id_t)sw_peer_id);
}

/* The per-peer counter snapshot table and its timer. */
wal_dbg_peer_snap g_snap[WAL_DBG_SNAP_PEERS];
cmnos_timer g_snap_timer;
cmnos_thread_blk *g_snap_owner;
bool g_snap_timer_ready;

void snap_timer_fn(cmnos_timer *, uint32_t) { wal_dbg_peer_counter_snapshot(); }

void snap_arm_on(cmnos_thread_blk *blk)
{
    if (!cmnos_thread_has_timers(blk) || blk->timers.us_to_ticks == nullptr)
        return;
    if (!g_snap_timer_ready) {
        cmnos_timer_init(&g_snap_timer);
        cmnos_timer_setfn(&g_snap_timer, snap_timer_fn, 0);
        g_snap_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        g_snap_timer_ready = true;
    }
    if (g_snap_owner != nullptr && g_snap_owner != blk && g_snap_timer.next != CMNOS_TIMER_NOT_LISTED)
        return;
    g_snap_owner = blk;
    cmnos_timer_arm_on(blk, &g_snap_timer, WAL_DBG_SNAP_PERIOD_US, 0);
}

/* 0/1: the reset a selector asks for. */
struct reset_row {
    uint8_t sel, mode, reason;
};
const reset_row k_resets[] = {
    {0, 0, 0x22},
    {1, 1, 0x23},
    {2, 2, 0x24},
    {3, 3, 0x25},
    {4, 4, 0x26},
    {5, 5, 0x27},
    {6, 6, 0x28},
    {9, 9, 0x29},
    {11, 11, 0x2A},
    {12, 13, 0x2B},
    {16, 16, 0x2D},
};
struct global_row {
    uint8_t sel, cause;
};
const global_row k_global_resets[] = {{17, 0}, {18, 6}, {19, 13}};
#define UT_RESET_CFG_SEL 14u

void reset_test(wal_pdev *pdev, uint32_t n, const uint32_t *a)
{
    if (n < 2)
        return;
    if (a[1] == UT_RESET_CFG_SEL) {
        if (n == 7)
            memcpy(g_state.reset_test_cfg, a + 2, sizeof(g_state.reset_test_cfg));
        return;
    }
    for (const reset_row &r : k_resets)
        if (r.sel == a[1]) {
            (void)_wal_dev_reset(pdev, r.mode, r.reason);
            return;
        }
    for (const global_row &g : k_global_resets)
        if (g.sel == a[1]) {
            _wal_dev_global_reset(g.cause);
            return;
        }
}

/* 0/107: only word addresses inside the MAC's register window are read. */
void reg_read(uint32_t addr)
{
    if (addr < WLSX_BASE_ADDR || addr - WLSX_BASE_ADDR >= WLSX_SIZE || (addr & 3u) != 0) {
        WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "read addr: 0x%x outside the MAC register window", addr);
        return;
    }
    WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "read addr: 0x%x, value = 0x%x", addr, hwio_read(addr));
}

/* 1/2: the control-path statistics of one peer. */
void ctrl_path_stats(wal_vdev *vdev, uint32_t n, const uint32_t *a)
{
    if (n == 8) {
        uint8_t mac[6];
        for (uint32_t i = 0; i < 6; i++)
            mac[i] = (uint8_t)a[2 + i];
        wal_peer *peer = wal_peer_find_by_mac(vdev->peer_head, mac);
        if (peer == nullptr) {
            WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "ctrl_path_stats_dbg: peer not found\n");
            return;
        }
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "ctrl_path_stats_dbg: sw_peer_id found peer %d, mac %x %x\n",
                 peer->sw_peer_id,
                 (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24,
                 (uint32_t)mac[4] | (uint32_t)mac[5] << 8);
        g_state.peer_dbg_en = a[1];
        g_state.peer_dbg_id = peer->sw_peer_id;
        return;
    }
    if (n == 2 && a[1] == 0) {
        WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "ctrl_path_stats_dbg : Disabling peer_dbg logs\n");
        g_state.peer_dbg_en = 0;
        return;
    }
    WLAN_LOG(UT_CMD_LOG_MODULE,
             UT_CMD_LOG_INFO,
             "ctrl_path_stats_dbg : usage: 1/2 <enable> <mac0> <mac1> <mac2> <mac3> <mac4> <mac5> | 1/2 0\n");
}

/* 0/239 2 and 3: the pdev's self-generated frame statistics. */
void selfgen_clear(const wal_pdev *pdev)
{
    if (whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev))
        memset(b, 0, sizeof(*b));
}

void selfgen_print(const wal_pdev *pdev)
{
    const whal_dbg_selfgen_block *b = whal_dbg_selfgen_block_get(pdev);
    if (b == nullptr)
        return;
    for (uint32_t d = 0; d < WHAL_SELFGEN_DIRS; d++) {
        const whal_selfgen_dir_cnt &c = b->status[d];
        uint32_t failed = 0;
        for (uint32_t i = 1; i < WHAL_SELFGEN_STATUSES; i++)
            failed += c.status[i];
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "selfgen_stats: pdev %d dir %d success %u failed %u retry_excess %u",
                 pdev->mac_id,
                 d,
                 c.status[0],
                 failed,
                 c.retry_excess);
    }
    WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "selfgen_stats: pdev %d fail_count %u", pdev->mac_id, b->fail_count);
}

void fake_sleep_log(const wal_pdev *pdev, const wal_vdev *vdev)
{
    const uint32_t s = pdev_slot(pdev);
    if (s >= WAL_UT_PDEVS)
        return;
    const auto &f = g_state.fake_sleep[s];
    WLAN_LOG(UT_CMD_LOG_MODULE,
             UT_CMD_LOG_INFO,
             "pdev_id %d vdev_id %d, mhz %d continuous_retry_cnt_threshold %d fake_sleep_entry_threshold %d "
             "fake_sleep_threshold %d spacing_delay_time %d",
             pdev->mac_id,
             vdev->vdev_id,
             pdev->cur_chan.mhz,
             f.retry_cnt_thresh,
             f.entry_thresh,
             f.sleep_thresh,
             f.spacing_delay);
}

void module0(wal_pdev *pdev, wal_vdev *vdev, uint32_t cmd, uint32_t n, const uint32_t *a)
{
    const uint32_t s = pdev_slot(pdev);
    switch (cmd) {
    case 1: reset_test(pdev, n, a); return;
    case 69:
        if (n == 2) {
            WLAN_LOG(
                UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "flush hwq mask:%x, if hwq >= 16, flush is not initiated", a[1]);
            if (a[1] != 0 && a[1] >> UT_FLUSH_HWQS == 0)
                (void)tx_send_hwq_flush_request(pdev, a[1]);
        }
        return;
    case 107:
        if (n == 2)
            reg_read(a[1]);
        return;
    case 149:
        if (n == 2 && s < WAL_UT_PDEVS) {
            g_state.sifs_burst[s] = a[1] != 0 ? 1u : 0u;
            WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "sifs burst enable: 0x%x, pdev=%d\n", a[1], pdev->mac_id);
        }
        return;
    case 180:
        if (n == 1) {
            (void)sched_algo_dbg_amsdu_tbl(pdev, nullptr, 0);
        } else if (n == 2) {
            wal_peer *peer = live_peer(a[1]);
            if (peer == nullptr)
                WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "AMSDU_DEBUG: no peer %u", a[1]);
            else
                (void)sched_algo_dbg_amsdu_tbl(pdev, peer, 1);
        }
        return;
    case 239:
        if (n != 2)
            return;
        if ((a[1] == 4 || a[1] == 5) && s < WAL_UT_PDEVS)
            g_state.dstall_dbg_en[s] = a[1] == 5 ? 1 : 0;
        else if (a[1] == 2)
            selfgen_clear(pdev);
        else if (a[1] == 3)
            selfgen_print(pdev);
        return;
    case 241:
        if (n == 3 && s < WAL_UT_PDEVS && g_state.dstall_dbg_en[s])
            wal_dbg_data_stall_cmd(pdev, a[1], a[2], vdev->vdev_id);
        return;
    default: return;
    }
}

void module1(wal_vdev *vdev, uint32_t cmd, uint32_t n, const uint32_t *a)
{
    if (cmd == 2) {
        ctrl_path_stats(vdev, n, a);
        return;
    }
    if (n != 2)
        return;
    switch (cmd) {
    case 5: wal_vdev_set_ul_data_rc(vdev, a[1]); return;
    case 7: RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX(vdev, a[1]); return;
    case 135:
        g_state.arp_assert = a[1] != 0 ? 1u : 0u;
        WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "g_debug_arp_assert set %d", g_state.arp_assert);
        return;
    default: return;
    }
}

void module2(wal_pdev *pdev, uint32_t cmd, uint32_t n, const uint32_t *a)
{
    const uint32_t s = pdev_slot(pdev);
    switch (cmd) {
    case 6:
        if (n == 2)
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "tx_dbg: tx resume timeout %d ms is requested. Valid range = 100<timeout<1000",
                     a[1]);
        return;
    case 9:
        if (n == 3 && live_peer(a[2]) != nullptr) {
            g_state.msdu_drop_set = a[1] != 0 ? 1u : 0u;
            g_state.msdu_drop_peer = (uint16_t)a[2];
            WLAN_LOG(
                UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "tx_dbg: set=%d msdu_drop for peer %d", a[1] != 0 ? 1u : 0u, a[2]);
        }
        return;
    case 11:
        if (n == 2 && s < WAL_UT_PDEVS) {
            g_state.scrambler_seed[s] = (uint16_t)(a[1] & UT_SCRAMBLER_SEED_MASK);
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "Set OFDM scrambler seed=%d pdev_id=%d",
                     g_state.scrambler_seed[s],
                     pdev->mac_id);
        }
        return;
    case 100:
        if (n == 2) {
            g_state.mlo_tx_fail_thresh = (uint8_t)a[1];
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "mlo_link_ownership: consecutive tx failure threshold changed: %d",
                     g_state.mlo_tx_fail_thresh);
        }
        return;
    case 148:
        if (n == 2) {
            qcache_peer *qp = live_peer(a[1]) != nullptr ? _wal_get_qcache_peer((sw_peer_id_t)a[1]) : nullptr;
            if (qp == nullptr)
                return;
            g_state.fake_ps_peer = (uint16_t)a[1];
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "force_fake_power_save peer_id=%u, qpeer=0x%x",
                     a[1],
                     (uint32_t)(uintptr_t)qp);
        }
        return;
    case 205:
        if (n == 2) {
            g_state.rxpcu_wdog_war2_cnt = a[1];
            WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "RXPCU WDOG ERR : rxpcu_ignore_wdog_war2 count 0x%x", a[1]);
        }
        return;
    default: return;
    }
}

void module3(wal_pdev *pdev, uint32_t cmd, uint32_t n, const uint32_t *a)
{
    switch (cmd) {
    case 74:
        if (n != 3)
            return;
        if (live_peer(a[1]) == nullptr) {
            WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "WIFI_RADAR_DBG invalid sw peer id");
            return;
        }
        g_state.radar_peer = (uint16_t)a[1];
        g_state.radar_arg = a[2];
        return;
    case 148:
        if (n == 4) {
            wal_peer *peer = live_peer(a[1]);
            const uint32_t ret = peer != nullptr ? wal_rc_peer_set_fixed_rate(peer, a[2], a[3]) : WAL_RC_PEER_EINVAL;
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "rc_dbg: fixed rate of peer %d: rate_code 0x%x rc_flags 0x%x ret %d",
                     a[1],
                     a[2],
                     a[3],
                     ret);
        }
        return;
    case 149:
        if (n == 3) {
            wal_peer *peer = live_peer(a[1]);
            if (peer == nullptr) {
                WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "rc_dbg: no peer %d for a rate code", a[1]);
                return;
            }
            wal_rc_peer_set_rate_code(peer, a[2]);
        }
        return;
    case 232: wal_hwsch_debug_cmd(pdev, n, a); return;
    default: return;
    }
}

void module4(wal_pdev *pdev, wal_vdev *vdev, uint32_t cmd, uint32_t n, const uint32_t *a)
{
    const uint32_t s = pdev_slot(pdev);
    if (cmd == 76) {
        fake_sleep_log(pdev, vdev);
        return;
    }
    if (n != 2)
        return;
    if (cmd == 9) {
        if (a[1] >= 1 && a[1] <= 255) {
            g_state.tlt_discard_timeout = (uint8_t)a[1];
            WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "tlt_dbg monitor tlt_discard_timeout: arg1=%u", a[1]);
        } else {
            WLAN_LOG(UT_CMD_LOG_MODULE,
                     UT_CMD_LOG_INFO,
                     "tlt_dbg monitor tlt_discard_timeout: arg1=%u invalid value (>0 , <=255)",
                     a[1]);
        }
        return;
    }
    if (s >= WAL_UT_PDEVS)
        return;
    auto &f = g_state.fake_sleep[s];
    switch (cmd) {
    case 12: f.retry_cnt_thresh = (uint16_t)a[1]; return;
    case 13: f.entry_thresh = (uint8_t)a[1]; return;
    case 14: f.sleep_thresh = (uint8_t)a[1]; return;
    case 15: f.spacing_delay = (uint16_t)a[1]; return;
    default: return;
    }
}

}  // namespace

wal_ut_cmd_state *wal_ut_cmd_state_get(void) { return &g_state; }

void wal_ut_cmd_state_reset(void)
{
    g_state = state_initial();
    g_wal_tqm_dbg_sel = wal_tqm_dbg_sel{};
}

wal_dbg_peer_snap *wal_dbg_peer_snap_get(uint32_t sw_peer_id)
{
    return sw_peer_id < WAL_DBG_SNAP_PEERS ? &g_snap[sw_peer_id] : nullptr;
}

void wal_dbg_peer_counter_snapshot(void)
{
    const wal_soc_peer_state *ps = wal_soc_peer_state_get();
    if (ps != nullptr && ps->soc_peer_bitmap != nullptr) {
        for (uint32_t id = wal_peer_bitmap_next(ps->soc_peer_bitmap, 0, WAL_PEER_BITMAP_SW);
             id < ps->max_sw_peer_id && id != 0xFFFu && id != 0xFFFFu;
             id = wal_peer_bitmap_next(ps->soc_peer_bitmap, id + 1u, WAL_PEER_BITMAP_SW)) {
            wal_dbg_peer_snap *e = wal_dbg_peer_snap_get(id);
            if (e == nullptr)
                break;
            const uint32_t subs = e->word0 & 3u;
            for (uint32_t i = 0; i < subs && i < WAL_DBG_SNAP_SUBS; i++) {
                wal_dbg_peer_snap_sub &u = e->sub[i];
                if ((u.flags & 1u) == 0)
                    continue;
                u.saved32 = u.live16;
                u.saved16 = u.live8;
            }
        }
    }
    if (g_snap_owner != nullptr)
        snap_arm_on(g_snap_owner);
}

void wal_dbg_peer_counter_snapshot_arm(void) { snap_arm_on(cmnos_thread_get_current()); }

void wal_dbg_peer_counter_snapshot_stop(void)
{
    /* Only the owning thread takes the timer off its list. */
    if (g_snap_owner != nullptr && g_snap_owner != cmnos_thread_get_current())
        return;
    if (g_snap_owner != nullptr && g_snap_timer.next != CMNOS_TIMER_NOT_LISTED)
        (void)cmnos_timer_disarm_on(g_snap_owner, &g_snap_timer);
    g_snap_owner = nullptr;
    memset(g_snap, 0, sizeof(g_snap));
}

bool wal_dbg_peer_counter_snapshot_armed(void)
{
    return g_snap_timer_ready && g_snap_timer.next != CMNOS_TIMER_NOT_LISTED;
}

void wal_dbg_time_window_update(uint64_t *total, uint32_t *count, uint64_t now, uint64_t start, uint32_t limit)
{
    if (total == nullptr || count == nullptr || now <= start || now - start > limit)
        return;
    *total += now - start;
    *count += 1;
}

uint32_t wal_control_hwsch_cca(wal_pdev *pdev, uint32_t hwq_id, uint32_t cca_enable)
{
    if (pdev == nullptr || hwq_id > WAL_UT_CCA_HWQ_MAX || whal_hwsch_ctx_get(pdev->mac_id) == nullptr)
        return 3;
    const uint32_t s = pdev_slot(pdev);
    if (s >= WAL_UT_PDEVS)
        return 3;
    if (cca_enable)
        g_state.cca_off_mask[s] &= ~(1u << hwq_id);
    else
        g_state.cca_off_mask[s] |= 1u << hwq_id;
    return 0;
}

void wal_dbg_test_acked_mpdu_cmd(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || wal_tx_pause_rsp_refused(rsp))
        return;
    const uint32_t sw_peer_id = rsp->cb_arg >> 8, tidno = rsp->cb_arg & 0xFFu;
    wal_peer *peer = wal_get_peer_entry((sw_peer_id_t)sw_peer_id);
    wal_tid *tid = peer != nullptr ? wal_peer_get_tid(peer, tidno) : nullptr;
    const wal_tidq *tq = tid != nullptr && tid->tx != nullptr ? tid->tx->tidq : nullptr;
    const auto *desc = tq != nullptr ? static_cast<const wal_tqm_queue_desc *>(tq->tqm_desc) : nullptr;
    const wal_tid_ba_win *win = desc != nullptr ? desc->ba_win : nullptr;
    const uint64_t bmap = win != nullptr ? win->bitmap : 0u;
    const uint32_t words[2] = {(uint32_t)bmap, (uint32_t)(bmap >> 32)};
    WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "TQM_DBG: sw_peer_id: %d, tid_num: %d BMAP: ", sw_peer_id, tidno);
    for (uint32_t wd : words)
        WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "TQM_DBG:    0x%08X", wd);
    uint32_t ret = 3;
    if (win != nullptr) {
        uint8_t bytes[sizeof(bmap)];
        memcpy(bytes, &bmap, sizeof(bytes));
        ret = wal_tqm_ack_mpdus(tid, win->start_sn, bytes, sizeof(bytes), tid);
    }
    if (ret == 0)
        (void)wal_peer_tid_flush_req(peer->pdev, tid, WAL_TID_FLUSH_R_10, 0);
    else if (peer != nullptr)
        (void)wal_peer_tx_unblock_tids(peer, WAL_TQM_DBG_BLOCK_MODULE, 1u << tidno, nullptr, 0);
    WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "TQM_DBG: wal_dbg_test_acked_mpdu_cmd: ret: %d", ret);
}

void wal_dbg_tsf_cmd(wal_pdev *pdev, uint32_t n, const uint32_t *a)
{
    if (n < 7)
        return;
    const uint32_t op = a[2], is_abs = a[3], tsf_id = a[4];
    const uint64_t off = (uint64_t)a[6] << 32 | a[5];
    WLAN_LOG(UT_CMD_LOG_MODULE,
             UT_CMD_LOG_INFO,
             "TSF_DBG: tsf_op_cmd: %d, <Get[0]/Set[1]>, is_absolute: %d <offset[0]/absoulte[1]>, tsf_id: %d "
             "<TSF_ID[0,1]>, tsf_offset: %016llX <tsf_offset> ",
             op,
             is_abs,
             tsf_id,
             (unsigned long long)off);
    uint64_t v = 0;
    if (op == 1) {
        uint32_t ret = wal_tsf_offset_set(pdev, tsf_id, a[5], a[6]);
        if (ret == 0)
            ret = wal_tsf_offset_get(pdev, tsf_id, &v);
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "TSF_DBG: TSF_OFFSET: AFTER SET, ret: %d, Read value: 0x%08llX %08llX",
                 ret,
                 (unsigned long long)(v >> 32),
                 (unsigned long long)(v & 0xFFFFFFFFu));
    } else if (op == 0 && is_abs) {
        const uint32_t ret = wal_tsf_absolute_get(pdev, tsf_id, &v);
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "TSF_DBG: TSF_ABSOLUTE: ret: %d, Read value: 0x%08llX %08llX",
                 ret,
                 (unsigned long long)(v >> 32),
                 (unsigned long long)(v & 0xFFFFFFFFu));
    } else if (op == 0) {
        const uint32_t ret = wal_tsf_offset_get(pdev, tsf_id, &v);
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "TSF_DBG: TSF_OFFSET: ret: %d, Read value: 0x%08llX %08llX",
                 ret,
                 (unsigned long long)(v >> 32),
                 (unsigned long long)(v & 0xFFFFFFFFu));
    }
}

void wal_hwsch_debug_cmd(wal_pdev *pdev, uint32_t n, const uint32_t *a)
{
    if (n < 2)
        return;
    /* Values the sub-command does not carry read as 0. */
    uint32_t w[6] = {};
    for (uint32_t i = 2; i < n && i < 6; i++)
        w[i] = a[i];
    switch (a[1]) {
    case 1: {
        g_state.acked_peer = (uint16_t)w[3];
        g_state.acked_tid = (uint8_t)w[4];
        g_wal_tqm_dbg_sel = wal_tqm_dbg_sel{g_state.acked_peer, g_state.acked_tid, 1};
        wal_peer *peer = g_state.acked_peer != 0 ? wal_get_peer_entry(g_state.acked_peer) : nullptr;
        if (peer == nullptr || w[4] >= WAL_UT_ACKED_TIDS)
            return;
        (void)wal_peer_tx_block_tids(peer,
                                     WAL_TQM_DBG_BLOCK_MODULE,
                                     1u << w[4],
                                     0,
                                     wal_dbg_test_acked_mpdu_cmd,
                                     (uint32_t)g_state.acked_peer << 8 | w[4]);
        return;
    }
    case 2: wal_dbg_tsf_cmd(pdev, n, a); return;
    case 3: {
        const uint32_t ret = wal_config_cw_param(pdev, w[2] & 0xFFFFu, w[3] & 0xFFFFu, w[4] & 0xFFFFu);
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "CW_DBG: wal_config_cw_param: ret: %d, txq_id: %d, cw_min: %d, cw_max: %d",
                 ret,
                 w[2] & 0xFFFFu,
                 w[3] & 0xFFFFu,
                 w[4] & 0xFFFFu);
        return;
    }
    case 4: {
        const uint32_t ret = wal_control_nav(pdev, w[2]);
        WLAN_LOG(UT_CMD_LOG_MODULE, UT_CMD_LOG_INFO, "NAV_DBG: wal_control_nav: ret: %d, nav: 0x%08X", ret, w[2]);
        return;
    }
    case 5: {
        const uint32_t ret = wal_control_hwsch_cca(pdev, w[2], w[3]);
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "CCA_DBG: wal_control_hwsch_cca: ret: %d, hwq_id: %d, cca_enable: %d",
                 ret,
                 w[2],
                 w[3]);
        return;
    }
    case 6:
        g_state.tx_dbg_en = (uint8_t)(w[2] & 1u);
        g_state.tx_dbg_v1 = (uint16_t)(w[3] & 0x7FFFu);
        g_state.tx_dbg_v2 = (uint16_t)(w[4] & 0x7FFFu);
        g_state.tx_dbg_word = n > 5 ? a[5] : 0u;
        return;
    case 7: g_state.dbg_word = (g_state.dbg_word & ~(1u << 22)) | (w[2] & 1u) << 22; return;
    default: return;
    }
}

namespace {

/* The first TID of the vdev's peers with an MSDU queue active. */
wal_tid *stall_tid(const wal_vdev *vdev)
{
    for (wal_peer *p = vdev != nullptr ? vdev->peer_head : nullptr; p != nullptr; p = p->next)
        for (uint32_t t = 0; t < WAL_MAX_TIDS; t++) {
            wal_tid *tid = wal_peer_get_tid(p, t);
            if (tid != nullptr && (tid->msduq_bmap & WAL_UT_DSTALL_ACTIVE_MSDUQS) != 0)
                return tid;
        }
    return nullptr;
}

/* Sub-command 5: the TID's sequence base moved by the step (back with
 * value 0) and the TQM told its MPDU queue's new head; only on a thread
 * with its own TQM command queue.  Returns whether it was done. */
bool stall_seq_move(const wal_vdev *vdev, uint32_t value)
{
    wal_tid *tid = stall_tid(vdev);
    wal_tqm_cmdq *cmdq = wal_tqm_cmdq_of_thread(cmnos_thread_get_current_id(), 0);
    if (tid == nullptr || cmdq == nullptr || cmdq->owner != cmnos_this_thread_app_id()) {
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "data_stall_dbg: no TID with traffic or no TQM queue, vdev %d",
                 vdev != nullptr ? vdev->vdev_id : 0xFFu);
        return false;
    }
    const uint16_t before = tid->seq_base;
    tid->seq_base = (uint16_t)(value != 0 ? before + WAL_UT_DSTALL_SEQ_STEP : before - WAL_UT_DSTALL_SEQ_STEP);
    wal_tqm_mpduq_update u = {};
    u.mask = 1;
    u.ssn = u.lsn = tid->seq_base & 0xFFFu;
    wal_tqm_update_mpdu_queue_head(cmdq, tid, &u, 0);
    wal_tqm_flush_cmdq(cmdq);
    WLAN_LOG(UT_CMD_LOG_MODULE,
             UT_CMD_LOG_INFO,
             "data_stall_dbg: sw_peer_id %d tid %d seq 0x%x -> 0x%x",
             tid->owner != nullptr ? tid->owner->sw_peer_id : 0u,
             WAL_TID_NO(tid),
             before,
             tid->seq_base);
    return true;
}

}  // namespace

void wal_dbg_data_stall_cmd(wal_pdev *pdev, uint32_t cmd, uint32_t value, uint32_t vdev_id)
{
    const wal_vdev *vdev = vdev_of(vdev_id);
    if (vdev != nullptr && vdev->vdev_type != WAL_VDEV_TYPE_STA) {
        WLAN_LOG(UT_CMD_LOG_MODULE,
                 UT_CMD_LOG_INFO,
                 "data_stall_dbg: allowed only on station vdevs, pdev %d vdev %d",
                 pdev->mac_id,
                 vdev_id);
        return;
    }
    const uint32_t s = pdev_slot(pdev);
    if (s >= WAL_UT_PDEVS)
        return;
    switch (cmd) {
    case 0:
    case 3:
    case 4: g_state.dstall_mode[s] = value != 0 ? (uint8_t)cmd : 0u; return;
    case 1:
        g_state.dstall_thresh = value != 0 ? value : WAL_UT_DSTALL_THRESH_DEFAULT;
        g_state.dstall_mode[s] = value != 0 ? 1u : 0u;
        return;
    case 5:
        if (stall_seq_move(vdev, value))
            g_state.dstall_mode[s] = value != 0 ? 5u : 0u;
        return;
    case 6:
        if (value != 0)
            g_state.dstall_cnt[s] += WAL_UT_DSTALL_CNT_STEP;
        return;
    default: return;
    }
}

void unit_test_cmd(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    if (num_args == 0 || args == nullptr)
        return;
    wal_vdev *vdev = vdev_of(vdev_id & 0xFFu);
    if (vdev == nullptr || vdev->pdev == nullptr)
        return;
    wal_pdev *pdev = vdev->pdev;
    const uint32_t n = num_args, *a = args;
    const uint32_t module = a[0] >> 8, cmd = a[0] & 0xFFu;
    switch (module) {
    case 0: module0(pdev, vdev, cmd, n, a); return;
    case 1: module1(vdev, cmd, n, a); return;
    case 2: module2(pdev, cmd, n, a); return;
    case 3: module3(pdev, cmd, n, a); return;
    case 4: module4(pdev, vdev, cmd, n, a); return;
    case 7:
        if (cmd == 208 && n == 4)
            memcpy(g_state.dbg_208, a + 1, sizeof(g_state.dbg_208));
        return;
    default: return;
    }
}
