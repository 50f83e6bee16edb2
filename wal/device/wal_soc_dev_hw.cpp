/*
 * Hardware set-up of the soc and its pdevs, run by the soc and pdev attach
 * on "WLAN BE" during the host's WMI init.
 *
 * The soc's debug set-up writes the two debug-register values the trace
 * hardware needs and allocates the soc's debug transmit peer.  The pdev's
 * hardware configuration names the threads and signals of its MAC.
 *
 * Host time offsets: the host tells the firmware which of its 24 scratch
 * registers carries which item (the soc's scratch-register map); the
 * firmware publishes the clock offsets the host needs to relate its own
 * time to the MAC's there.  The pdev attach clears the map and publishes
 * the ztimer offset, the soc attach the TQM offset, and the pdev's
 * time-offset timer republishes all of them once a second on the pdev's
 * thread.  One writer: the registers are written without a lock.  Ids and
 * indices come from the host: every one is bounds-checked, and an id the
 * host has not allocated is logged and nothing is written.
 *
 * Small operations other layers call: forced self-generated chain masks,
 * statistics resets, the hardware peer slots of station peers (1 to 12 per
 * MAC), WHAL forwarders, the scheduler thread's CBF signal, the real-time
 * pause of "WLAN RT0" (the named pdev parks until released) and the
 * unit-test timer that drives debug actions and test timer outputs.  Slot
 * numbers, counter indices and unit-test masks can come from the host and
 * are bounds-checked.
 *
 * The hardware reset of one MAC and its PHY (wal_dev_reset_hw) runs on the
 * thread that resets the MAC: the PHY channel set-up, the MAC reset, the
 * PHY's settings-sequence reset with the profile the cause and reason
 * select, the debug register restore list, the chain-count power split,
 * the TLV acknowledgement wait and the CFR re-arm.  On a subsystem
 * restart (cause bit 12) it runs the PHY's debug commands and aborts the
 * WiFi-radar calibration; after every reset it sends the transceiver's
 * post-reset command and writes a saved extended configuration word
 * above 0xFFFFFF back as its low 24 bits.  It does not run the EMLSR
 * post-reset, the PCSS re-application, the PRDD channel check, the PHY
 * operating-mode set-up or the transmit power re-programming.
 *
 * The WHAL debug and trace inits only record what they were asked.
 */
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_mac_panic.h"
#include "wal/wal_soc_dev_hw_testing.h"

#include "hw/hwio.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_bb.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/phyrf_trx.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "sched/sched_cbf.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_spectral.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_cfir.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_tsf.h"
#include <cstring>

#define WAL_SOC_DEV_HW_LOG_MODULE 5u
#define WAL_SOC_DEV_HW_LOG_INFO 2u
#define WAL_SOC_DEV_HW_LOG_ERR 1u

#define WAL_MAX_MACS 2u

/* The two records the WHAL debug initialisation takes from the SOC arena,
 * cleared, and keeps for the debugger; it has nothing to program. */
static void *wal_whal_debug_recs[2];

void wal_soc_whal_debug_init(wal_soc *soc)
{
    (void)soc;
    for (void *&r : wal_whal_debug_recs) {
        r = wal_alloc_arena(WAL_WHAL_DEBUG_REC_BYTES, CMNOS_ALLOCRAM_SOC_ARENA, 0);
        memset(r, 0, WAL_WHAL_DEBUG_REC_BYTES);
    }
}

void *wal_alloc_arena(uint32_t bytes, uint32_t arena_flags, uint32_t align)
{
    return cmnos_allocram(arena_flags, bytes, align);
}

void wal_soc_hw_dbg_init(wal_soc *soc)
{
    wal_peer_dbg_special_alloc(soc);
    hwio_write(WAL_SOC_HW_DBG_REG0, WAL_SOC_HW_DBG_REG0_VAL);
    hwio_write(WAL_SOC_HW_DBG_REG1, WAL_SOC_HW_DBG_REG1_VAL);
    wal_soc_signal60_raise_all(soc);
}

/* Threads that are not running (yet) are skipped. */
static void wal_thread_signal60_raise(uint32_t thread_id)
{
    cmnos_thread_blk *blk = cmnos_thread_get_by_id(thread_id);
    if (blk != nullptr)
        cmnos_thread_signal_raise(blk->sig, WAL_HW_CFG_SOC_SIGNAL);
}

void wal_soc_signal60_raise_all(wal_soc *soc)
{
    (void)soc;
    for (uint32_t m = 0; m < WAL_MAX_MACS; m++) {
        wal_pdev *pdev = wal_soc_get_pdev(m);
        if (pdev == nullptr || pdev->hw_cfg == nullptr)
            continue;
        if (pdev->hw_cfg->soc_sig_thread == 0)
            continue;          /* only MAC 0 names its threads */
        wal_thread_signal60_raise(pdev->hw_cfg->soc_sig_thread);
        wal_thread_signal60_raise(pdev->hw_cfg->thread_pair[0]);
        wal_thread_signal60_raise(pdev->hw_cfg->thread_pair[1]);
    }
    static const uint32_t soc_threads[] = {0, 2, 4, 3};
    for (uint32_t t : soc_threads)
        wal_thread_signal60_raise(t);
}

/* The WHAL's time registers need no set-up here: the offsets follow. */
void wal_soc_time_init(wal_soc *soc)
{
    (void)soc;
    wal_pdev_tqm_offset_publish();
}

void wal_pdev_hw_cfg_init(wal_pdev *pdev)
{
    wal_pdev_hw_cfg *c = (wal_pdev_hw_cfg *)wal_alloc_soc_mem(sizeof(*c));
    c->mac_id = pdev->mac_id;
    c->compl_thread = "WLAN TAC0";
    c->sched_thread = "WLAN_SCHED0";
    c->intr_thread = "WLAN RT0";
    if (pdev->mac_id == 0) {
        c->thread_pair[0] = WAL_HW_CFG_TAC_THREAD;
        c->thread_pair[1] = WAL_HW_CFG_SCHED_THREAD;
        c->word12 = 12;
        static const uint16_t sig_a[6] = {5, 1, 3, 4, 5, 7};
        for (uint32_t i = 0; i < 6; i++)
            c->sig_a[i] = sig_a[i];
        for (uint32_t i = 0; i < 17; i++)
            c->sig_b[i] = (uint16_t)(9 + i);
        c->sig_c = 25;
        static const uint16_t sig_d[4] = {27, 28, 29, 34};
        for (uint32_t i = 0; i < 4; i++)
            c->sig_d[i] = sig_d[i];
        c->sig_e = 35;
        c->soc_sig_thread = WAL_HW_CFG_RT_THREAD;
        c->pair_a[0] = 1;
        c->pair_a[1] = 2;
        c->word3 = 3;
    }
    c->pair_b[0] = 11;
    c->pair_b[1] = 9;
    c->pair_c[0] = 13;
    c->pair_c[1] = 15;
    c->pcss_word = phyrf_BbPcssIfCmd1115_k1(pdev->phy, 4);
    c->zero = 0;
    c->rec = wal_alloc_soc_mem(sizeof(uint32_t) * 4);
    pdev->hw_cfg = c;

    /* Signal 60: "WLAN RT0" runs it for the soc, the completion and
     * scheduler threads for this pdev. */
    if (pdev->mac_id == 0) {
        cmnos_thread_signal_handler_set(c->soc_sig_thread, WAL_HW_CFG_SOC_SIGNAL, pdev->soc);
        cmnos_thread_signal_handler_set(c->thread_pair[0], WAL_HW_CFG_SOC_SIGNAL, pdev);
        cmnos_thread_signal_handler_set(c->thread_pair[1], WAL_HW_CFG_SOC_SIGNAL, pdev);
    }
}

/* ---- host scratch registers ------------------------------------------------------ */

uint32_t wal_scratch_reg_index(uint32_t id)
{
    const wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_SCRATCH_REGS; i++) {
        const wal_soc_scratch_ent *e = &soc->scratch_reg_map[i];
        if (e->word[0] == WAL_SCRATCH_ENT_ALLOCATED && e->id == id)
            return i;
    }
    return WAL_SCRATCH_REG_NONE;
}

uint32_t wal_scratch_reg_alloc(uint32_t index, uint32_t id)
{
    if (index >= WAL_SOC_SCRATCH_REGS)
        return 1;
    wal_soc_scratch_ent *e = &wal_soc_get()->scratch_reg_map[index];
    e->id = id;
    e->word[0] = WAL_SCRATCH_ENT_ALLOCATED;
    e->word[1] = 0;
    return 0;
}

void wal_scratch_reg_map_clear(void)
{
    wal_soc *soc = wal_soc_get();
    for (uint32_t i = 0; i < WAL_SOC_SCRATCH_REGS; i++)
        soc->scratch_reg_map[i] = wal_soc_scratch_ent{};
}

bool wal_scratch_reg_write(uint32_t id, uint32_t value)
{
    const uint32_t idx = wal_scratch_reg_index(id);
    if (idx >= WAL_SOC_SCRATCH_REGS)
        return false;
    hwio_write(WAL_SCRATCH_REG_ADDR(idx), value);
    return true;
}

/* Both registers of a low/high pair, or neither. */
static bool wal_scratch_pair_write(uint32_t id_lo, uint32_t id_hi, uint64_t v)
{
    if (wal_scratch_reg_index(id_lo) >= WAL_SOC_SCRATCH_REGS ||
        wal_scratch_reg_index(id_hi) >= WAL_SOC_SCRATCH_REGS)
        return false;
    wal_scratch_reg_write(id_lo, (uint32_t)v);
    wal_scratch_reg_write(id_hi, (uint32_t)(v >> 32));
    return true;
}

/* ---- time offsets ------------------------------------------------------------------ */

uint64_t wal_mac_global_time_get(void)
{
    uint32_t hi = hwio_read(WAL_MAC_GLOBAL_TIME_HI);
    uint32_t lo = hwio_read(WAL_MAC_GLOBAL_TIME_LO);
    const uint32_t hi2 = hwio_read(WAL_MAC_GLOBAL_TIME_HI);
    if (hi2 != hi) {           /* carry between the reads: take the new pair */
        hi = hi2;
        lo = hwio_read(WAL_MAC_GLOBAL_TIME_LO);
    }
    return (uint64_t)hi << 32 | lo;
}

uint32_t wal_tqm_time_get(void)
{
    return hwio_read(WAL_TQM_TIME_REG);
}

void wal_pdev_ztimer_offset_publish(void)
{
    const uint64_t off = wal_mac_global_time_get() - cmnos_time_us();
    if (!wal_scratch_pair_write(WAL_SCRATCH_ID_ZTIMER_LO, WAL_SCRATCH_ID_ZTIMER_HI, off))
        WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                 "scratch registers have not been allocated by host for ztimer offset");
}

void wal_pdev_tqm_offset_publish(void)
{
    const uint64_t off = (uint64_t)wal_tqm_time_get() - wal_mac_global_time_get();
    if (!wal_scratch_pair_write(WAL_SCRATCH_ID_TQM_LO, WAL_SCRATCH_ID_TQM_HI, off))
        WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                 "scratch registers have not been allocated by host for tqm clock offset");
}

static cmnos_timer wal_pdev_time_offsets_timers[WAL_MAX_MACS];

cmnos_timer *wal_pdev_time_offsets_timer(wal_pdev *pdev)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_MAX_MACS)
        return nullptr;
    cmnos_timer *t = &wal_pdev_time_offsets_timers[pdev->mac_id];
    /* The timer of a MAC belongs to the pdev that holds the MAC now: a pdev
     * attached afresh on it takes the timer over from the one it replaced. */
    if (t->handler == nullptr || t->arg != (uint32_t)(uintptr_t)pdev)
        cmnos_timer_setfn(t, wal_pdev_time_offsets_hdlr, (uint32_t)(uintptr_t)pdev);
    return t;
}

#define HI32(v) ((uint32_t)((uint64_t)(v) >> 32))
#define LO32(v) ((uint32_t)(v))

/* A missing pair stops the pass with its own text: the host sees either all
 * the offsets it allocated, or it learns which one it forgot. */
static bool wal_time_offsets_write(uint32_t mac, uint64_t ztimer_off, uint64_t tqm_off, const uint64_t tsf_off[2])
{
    if (!wal_scratch_pair_write(WAL_SCRATCH_ID_ZTIMER_LO, WAL_SCRATCH_ID_ZTIMER_HI, ztimer_off)) {
        WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                 "scratch registers have not been allocated by host for ztimer offset");
        return false;
    }
    if (!wal_scratch_pair_write(WAL_SCRATCH_ID_TQM_LO, WAL_SCRATCH_ID_TQM_HI, tqm_off)) {
        WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                 "scratch registers have not been allocated by host for tqm timer offset");
        return false;
    }
    for (uint32_t tsf = 0; tsf < 2; tsf++) {
        const uint32_t lo = WAL_SCRATCH_ID_TSF_LO(mac, tsf);
        if (wal_scratch_pair_write(lo, lo + 1, tsf_off[tsf]))
            continue;
        if (mac == 0 && tsf == 0)
            WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                     "scratch registers have not been allocated by host for mac0 tsf1 offset");
        else if (mac == 0)
            WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                     "scratch registers have not been allocated by host for mac0 tsf2 offset");
        else if (tsf == 0)
            WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                     "scratch registers have not been allocated by host for mac1 tsf1 offset");
        else
            WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                     "scratch registers have not been allocated by host for mac1 tsf2 offset");
        return false;
    }
    return true;
}

void wal_pdev_time_offsets_hdlr(cmnos_timer *timer, uint32_t arg)
{
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    if (pdev == nullptr || pdev->mac_id >= WAL_MAX_MACS)
        return;
    const uint32_t tqm = wal_tqm_time_get();
    const uint64_t global = wal_mac_global_time_get();
    uint64_t tsf[2];
    for (uint32_t i = 0; i < 2; i++)
        tsf[i] = whal_get_tsf64(pdev->whal, i);
    const uint64_t now_us = cmnos_time_us();
    const uint32_t ticks = whal_get_ztimer32();

    const uint64_t ztimer_off = global - now_us;
    const uint64_t tqm_off = (uint64_t)tqm - global;
    const uint64_t tsf_off[2] = {tsf[0] - global, tsf[1] - global};
    if (timer != nullptr)
        cmnos_timer_arm(timer, WAL_PDEV_TIME_OFFSETS_US, 0);
    if (!wal_time_offsets_write(pdev->mac_id, ztimer_off, tqm_off, tsf_off))
        return;

    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "curr_ztime us hi:%u curr_ztime us lo:%u ztimer_ticks hi:%u ztimer_ticks lo:%u", HI32(now_us),
             LO32(now_us), 0u, ticks);
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "hwsch_global_usec hi:%lu hwsch_global_usec lo:%lu pmm_global hi:%u pmm_global lo:%u tqm_time:%u",
             HI32(global), LO32(global), HI32(global), LO32(global), tqm);
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "curr_tsf1_time hi:%lu curr_tsf1_time lo:%lu tsf_1_offset hi:%u tsf_1_offset lo:%u", HI32(tsf[0]),
             LO32(tsf[0]), HI32(tsf_off[0]), LO32(tsf_off[0]));
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "curr_tsf2_time hi:%lu curr_tsf2_time lo:%lu tsf_2_offset hi:%u tsf_2_offset lo:%u", HI32(tsf[1]),
             LO32(tsf[1]), HI32(tsf_off[1]), LO32(tsf_off[1]));
    /* What the host computes back from the published offsets. */
    const uint64_t calc_global = now_us + ztimer_off;
    const uint64_t calc_tqm = calc_global + tqm_off;
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "calc_pmm_global hi:%lu calc_pmm_global lo:%lu calc_tqm_time hi:%u calc_tqm_time lo:%u",
             HI32(calc_global), LO32(calc_global), HI32(calc_tqm), LO32(calc_tqm));
    const uint64_t calc_tsf1 = calc_global + tsf_off[0];
    const uint64_t calc_tsf2 = calc_global + tsf_off[1];
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "calc_tsf1_offset hi:%lu calc_tsf1_offset lo:%lu calc_tsf1_time hi:%u calc_tsf1_time lo:%u",
             HI32(tsf_off[0]), LO32(tsf_off[0]), HI32(calc_tsf1), LO32(calc_tsf1));
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "calc_tsf2_offset hi:%lu calc_tsf2_offset lo:%lu calc_tsf2_time hi:%u calc_tsf2_time lo:%u",
             HI32(tsf_off[1]), LO32(tsf_off[1]), HI32(calc_tsf2), LO32(calc_tsf2));
}

void wal_pdev_time_init(wal_pdev *pdev)
{
    (void)pdev;
    wal_scratch_reg_map_clear();
    wal_pdev_ztimer_offset_publish();
}

/* MAC interrupt bit 9 runs the MAC error handler. */
void wal_pdev_debug_prot_intr_bind(wal_pdev *pdev)
{
    wal_pdev_register_intr_handler(pdev, 1u << WAL_PDEV_INTR_MAC_ERROR, wal_pdev_mac_error_hdlr);
}

/* ---- PHY co-processor assert --------------------------------------------------------- */

uint32_t wal_phy_m3_ssr_enable;

void wal_pdev_phy_m3_assert_hdlr(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    const uint32_t phy_id = pdev->mac_id;
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR, "PHY M3 Assert for PHY: %x \n", phy_id);
    if (wal_phy_m3_ssr_enable != 0) {
        WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR,
                 "PHY M3 SSR is enabled, restarting M3: %x ... M3SSR asserted on pdev:%x  MAC_ID:%x  ts:%x  \n",
                 phy_id, pdev->mac_id, pdev->mac_id, (uint32_t)cmnos_time_ms());
        /* The restart runs on the pdev's interrupt thread. */
        const uint32_t tid = pdev->hw_cfg != nullptr ? pdev->hw_cfg->soc_sig_thread : WAL_HW_CFG_RT_THREAD;
        cmnos_thread_blk *blk = cmnos_thread_get_by_id(tid);
        if (blk != nullptr)
            cmnos_thread_signal_raise(blk->sig, WAL_PHY_M3_SSR_SIGNAL);
        return;
    }
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR, "PHY M3 requested WARM reset for PHY: %x \n",
             phy_id);
    _wal_dev_reset(pdev, WAL_PHY_M3_WARM_RESET_MODE, WAL_PHY_M3_WARM_RESET_REASON);
}

/* ---- small operations -------------------------------------------------------------- */

#define WAL_PDEV_SIGNAL_MAC0 37u

wal_pdev *wal_pdev_for_signal(uint32_t sig)
{
    if (sig != WAL_PDEV_SIGNAL_MAC0)
        return nullptr;
    return wal_soc_get_pdev(0);
}

void wal_pdev_ctx_call(void *ctx, void (*fn)(void *, uint32_t))
{
    if (ctx == nullptr || fn == nullptr)
        return;
    fn((uint8_t *)ctx + 136, 0);
}

/* The read keeps the TSF's halves together; the value goes back through
 * the MAC's TSF set. */
void wal_pdev_tsf_resync(wal_pdev *pdev, uint32_t id)
{
    if (pdev == nullptr || id > 1)
        return;
    whal_tsf_set(pdev->whal, id, whal_get_tsf64(pdev->whal, id));
}

/* ---- hardware reset of one MAC and its PHY ------------------------------------------- */

#define WAL_RESET_HW_LOG_MODULE 5u
#define WAL_RESET_HW_LOG_INFO 2u

#define PROF_RESET_HW_ALL 91u
#define PROF_RESET_HW_MAC 36u
#define PROF_RESET_HW_PHY 93u

#define WAL_RESET_HW_FLAG_NO_PHY 0x8u /* flags bit 3: no PHY channel set-up */
#define WAL_RESET_HW_CAUSE_BB_RESTART 0x800u
#define WAL_RESET_HW_CAUSE_HDS_SKIP (0x800u | 0x400000u | 0x800000u)
#define WAL_RESET_HW_CAUSE_COLD 0x1u
#define WAL_RESET_HW_CAUSE_SSR 0x1000u
#define WAL_RESET_HW_CAUSE_FORCE_CAL 0x8000u
#define WAL_RESET_HW_CAL_VALID_CLEAR 0xFDFFu
/* The transceiver's EMLSR query (selector kind 4): 0 while EMLSR is active. */
#define WAL_RESET_HW_EMLSR_QUERY_KIND 4u
#define WAL_RESET_HW_FW_MODE_FTM 1u
#define WAL_RESET_HW_FW_MODE_CAL 5u
#define WAL_RESET_HW_CFR_SLOTS 16u
#define WAL_RESET_HW_SSR_D0D_VALUE 15u
#define WAL_RESET_HW_EXT_CFG_MASK 0xFFFFFFu

uint32_t wal_reset_hw_radar_cal_marker;

wal_dbg_restore_list wal_dbg_restore;

uint32_t wal_reset_hw_bw_class(uint32_t phy_mode, uint32_t chan_flags, uint32_t cf2)
{
    return phyrf_bw_class(phy_mode, chan_flags, cf2);
}

int8_t wal_reset_hw_chain_split(uint32_t chains)
{
    static const int8_t split_qdb[8] = {0, 0, -12, -19, -24, -28, -31, -34};
    return split_qdb[chains < 8 ? chains : 7];
}

/* The profile of a reset whose cause needs no baseband restart. */
static uint32_t reset_hw_profile(phyrf_phy_ctx *phy, const phyrf_reset_state *st, uint32_t cause, uint32_t reason,
                                 uint32_t cal_word)
{
    uint32_t profile;
    if (cause & WAL_RESET_HW_CAUSE_COLD)
        profile = 0;
    else if (reason != 85 && reason != 86)
        profile = ((reason & 0x55u) != 0 && (reason & 0x4Fu) != 0) ? 0x35u : 1u;
    else if (platform_get_fw_mode() == WAL_RESET_HW_FW_MODE_CAL || st->override_byte != 0)
        profile = 0x34;
    else
        profile = cal_word == 0 ? 7u : 3u;
    if (profile == 0x35 || profile == 0x34 || profile == 7 || profile == 3)
        phyrf_calsm_configure(phy, phy_cal_profile_mode(phy, profile), profile);
    return profile;
}

/* Runs profile under the PHY-context mutex the caller holds, and keeps it
 * as the current settings profile (the one it replaces as the previous). */
static void reset_hw_run_sequence(phyrf_phy_ctx *phy, phyrf_reset_state *st, uint32_t profile, uint32_t chain2)
{
    (void)phyrf_hds_GetProfileCallingContext(phy, profile);
    phyrf_hds_SetContext(profile,
                         wal_reset_hw_bw_class(st->phy_mode, st->chan_flags, st->cf2),
                         st->chan_word,
                         chain2,
                         platform_get_fw_mode() == WAL_RESET_HW_FW_MODE_FTM ? 1u : 0u);
    (void)phyrf_hds_RunSequence(phy);
    phyrf_cs_state *cs = phyrf_cs_state_get();
    cs->pre_sw_profile = cs->cur_sw_profile;
    cs->cur_sw_profile = (uint8_t)profile;
    st->reset_profile = (uint8_t)profile;
}

/* The settings-sequence reset of the PHY after the MAC reset, with the
 * PHY-context mutex held. */
static void reset_hw_hds_locked(phyrf_phy_ctx *phy, phyrf_reset_state *st, uint32_t flags, uint32_t cause,
                                uint32_t reason, uint32_t cal_word)
{
    uint16_t tx = 0, rx = 0;
    phyrf_reset_GetCurChanParams(phy, &tx, &rx);
    (void)phyrf_reset_BbResetCmd564(phy, tx, rx);
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_ERR, "phyrf_reset_HdsReset: Start");
    st->prev_chan_word = st->chan_word;
    (void)phyrf_reset_BbResetCmd503_k20(phy);
    st->prev_reset_profile = st->reset_profile;
    WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
             WAL_RESET_HW_LOG_INFO,
             "phyrf_reset_HdsReset: resetCause: %d reset_reason %d\n",
             cause,
             reason);
    if (cause & WAL_RESET_HW_CAUSE_HDS_SKIP) {
        static const struct {
            uint32_t cause, reason, profile;
        } k_restart_profiles[] = {{0x800, 0, 2}, {0x1800, 9, 0x22}};
        st->per_reset_counter = 0;
        st->rec_flags = flags;
        st->rec_cause = cause;
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
        uint32_t profile = 2;
        for (const auto &r : k_restart_profiles)
            if (r.cause == cause && r.reason == reason)
                profile = r.profile;
        st->rec_profile = profile;
        reset_hw_run_sequence(phy, st, profile, rx);
        return;
    }
    uint32_t profile = reset_hw_profile(phy, st, cause, reason, cal_word);
    if (platform_get_fw_mode() != WAL_RESET_HW_FW_MODE_CAL && st->cal_allowed != 0)
        phyrf_cal_db_check(phy);
    if ((cause & WAL_RESET_HW_CAUSE_FORCE_CAL) || st->force_cal_req == 1) {
        profile = cal_word == 0 ? 7u : 3u;
        phyrf_calsm_configure(phy, phy_cal_profile_mode(phy, profile), profile);
        WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                 WAL_RESET_HW_LOG_INFO,
                 "AR_DEBUG :: Enabling ForceCal on phyId : 0x%x",
                 phy->phy_id);
        st->force_cal_state = 1;
        st->force_cal_count++;
    } else {
        st->force_cal_state = 0;
    }
    st->rec_flags = 0;
    st->rec_profile = profile;
    st->rec_cause = cause;
    st->rec_reason = reason;
    reset_hw_run_sequence(phy, st, profile, rx);
}

/* The PHY-context mutex is held from before the profile is chosen until
 * the run returns, so that a second reset waits for the first. */
static void reset_hw_hds(phyrf_phy_ctx *phy, phyrf_reset_state *st, uint32_t flags, uint32_t cause, uint32_t reason,
                         uint32_t cal_word)
{
    phyrf_LockPhyCtxMutex();
    reset_hw_hds_locked(phy, st, flags, cause, reason, cal_word);
    phyrf_UnlockPhyCtxMutex();
}

/* The debug register restore list: at most WAL_DBG_RESTORE_MAX entries,
 * whatever its count says; a shift of 32 or more makes an entry invalid. */
static void reset_hw_dbg_restore(void)
{
    wal_dbg_restore_list *l = &wal_dbg_restore;
    const uint32_t n = l->n < WAL_DBG_RESTORE_MAX ? l->n : WAL_DBG_RESTORE_MAX;
    for (uint32_t i = 0; i < n; i++) {
        wal_dbg_restore_ent *e = &l->ent[i];
        const bool shift_ok = e->shift < 32;
        switch (shift_ok || e->type == 3 || e->type == 4 ? e->type : 0) {
        case 3:
            e->value = hwio_read(e->addr);
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "DEBUG_RESTORE::Read::addr=0x%x, value=0x%x\n",
                     e->addr,
                     e->value);
            break;
        case 4:
            hwio_write(e->addr, e->value);
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "DEBUG_RESTORE::Write::addr=0x%x, value=0x%x \n",
                     e->addr,
                     e->value);
            break;
        case 5:
            e->value = (hwio_read(e->addr) & e->mask) >> e->shift;
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "DEBUG_RESTORE::Bitmask Read::addr=0x%x, bitmask=%d, bitshift=%d, value=0x%x \n",
                     e->addr,
                     e->mask,
                     e->shift,
                     e->value);
            break;
        case 6:
            e->value = (e->value << e->shift) & e->mask;
            hwio_write(e->addr, e->value | (hwio_read(e->addr) & ~e->mask));
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "DEBUG_RESTORE::Bitmask Write::addr=0x%x, bitmask=%d, bitshift=%d, value=0x%x \n",
                     e->addr,
                     e->mask,
                     e->shift,
                     e->value);
            break;
        default:
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "DEBUG_RESTORE::Invalid num_args_type at idx = %d\n",
                     i);
            break;
        }
    }
}

/* A subsystem restart: the PHY's debug commands and the WiFi-radar
 * calibration abort; MAC 0 forgets its radar calibration. */
static void reset_hw_ssr_radar(whal_dev *whal, phyrf_phy_ctx *phy)
{
    if (phy != nullptr) {
        hcaBbCmd_debug_D0D(phy, WAL_RESET_HW_SSR_D0D_VALUE);
        phyrf_debug_BbDebugCmdD00_k3(phy);
    }
    WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
             WAL_RESET_HW_LOG_INFO,
             "wifiradar:M3 SSR needed so Abort Wifi Radar Cal if in progress");
    phyrf_wifiradar_abort_cal(phy);
    if (whal->mac_id == 0)
        wal_reset_hw_radar_cal_marker = 0;
}

/* The hooks after the MAC and PHY resets. */
static void reset_hw_post_hooks(whal_dev *whal, phyrf_phy_ctx *phy)
{
    if (phy != nullptr)
        phyrf_trx_post_reset(phy);
    const whal_mac_cfg *c = whal_mac_cfg_get(whal->mac_id);
    if (c != nullptr && c->ext_cfg > WAL_RESET_HW_EXT_CFG_MASK)
        whal_restore_ext_cfg(whal, whal->mac_id, c->ext_cfg & WAL_RESET_HW_EXT_CFG_MASK);
}

/* The EMLSR step after a reset (see wal_reset_hw_emlsr_rec). */
static wal_reset_hw_emlsr_rec g_reset_emlsr;

wal_reset_hw_emlsr_rec *wal_reset_hw_emlsr_rec_get(void) { return &g_reset_emlsr; }

static void reset_hw_emlsr_post(phyrf_phy_ctx *phy, uint32_t cause, uint32_t cal_word)
{
    wal_reset_hw_emlsr_rec *e = &g_reset_emlsr;
    phyrf_cs_state *cs = phyrf_cs_state_get();
    phyrf_reset_GetCurChanParams(phy, &e->tx_chains, &e->rx_chains);
    if (hcaTrxCmdSel_Multi2(WAL_RESET_HW_EMLSR_QUERY_KIND) == 0) {
        if (e->chan.mhz != 0)
            cs->cur_chan = e->chan;
        phyrf_reset_HdsEmlsrRunSwProfile(phy, cause, cal_word, WAL_RESET_HW_EMLSR_PROFILE);
        if (cs->cur_sw_profile == WAL_RESET_HW_EMLSR_PROFILE_DONE) {
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "phyrf_reset_HdsEmlsrPostReset: eMlsrResetActiveDone = %d, done = %d, eMLSR_FCS = %d",
                     1u,
                     1u,
                     1u);
            return;
        }
        WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                 WAL_RESET_HW_LOG_INFO,
                 "phyrf_reset_HdsEmlsrPostReset: eMlsrResetActiveDone = %d, done = %d, eMLSR_FCS = %d",
                 1u,
                 0u,
                 0u);
        (void)hcaBbCmd_reset_559(phy);
        phyrf_reset_HdsEmlsrRunSwProfile(phy, cause, cal_word, WAL_RESET_HW_EMLSR_PROFILE_RETRY);
        WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                 WAL_RESET_HW_LOG_INFO,
                 "phyrf_reset_HdsEmlsrPostReset: eMlsrResetActiveDone = %d, done = %d, eMLSR_FCS = %d",
                 1u,
                 1u,
                 cs->cur_sw_profile == WAL_RESET_HW_EMLSR_PROFILE_DONE ? 1u : 0u);
        return;
    }
    e->reset_count = (uint8_t)(e->reset_count + 1u);
    if (e->reset_count != 1)
        return;
    (void)hcaBbCmd_reset_559(phy);
    phyrf_reset_HdsEmlsrRunSwProfile(phy, cause, cal_word, WAL_RESET_HW_EMLSR_PROFILE_LISTEN);
    e->reset_count = 0;
    WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
             WAL_RESET_HW_LOG_INFO,
             "phyrf_reset_HdsEmlsrPostReset: eMlsrResetCount %d, eMlsrListenCount %d",
             0u,
             1u);
}

uint32_t wal_dev_reset_hw(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t flags,
                          uint32_t cause, uint32_t reason)
{
    if (whal == nullptr)
        return 0;
    latency_profile_enter(PROF_RESET_HW_ALL);
    phyrf_phy_ctx *phy = whal->phy_ctx;
    phyrf_reset_state *st = phyrf_reset_state_get(phy);
    if (!phyrf_IsCalProfileBitSet(phy, 0))
        flags |= WAL_RESET_HW_FLAG_NO_PHY;
    const bool phy_setup = (flags & WAL_RESET_HW_FLAG_NO_PHY) == 0;
    uint32_t cal_word = 0;
    /* The start channel comes from the host's pdev parameters: one outside
     * the board's bands is recorded as it is and never handed to the PHY's
     * channel record, which stops the image on it. */
    const bool in_bands =
        chan == nullptr || chan->band_center_freq1 == 0 || phyrf_reset_IsFreqSupported(chan->band_center_freq1);
    if (phy_setup && in_bands) {
        uint32_t reset_flags = 0;
        phyrf_reset_UpdateHomeChanParms(phy, chan, 2, &reset_flags, &cal_word);
    } else if (chan != nullptr) {
        if (!in_bands)
            WLAN_LOG(WAL_RESET_HW_LOG_MODULE,
                     WAL_RESET_HW_LOG_INFO,
                     "wal_dev_reset_hw: channel %d MHz centre %d outside the board's bands, not given to the PHY",
                     chan->mhz,
                     chan->band_center_freq1);
        phyrf_cs_state_get()->cur_chan = *chan;
    }

    latency_profile_enter(PROF_RESET_HW_MAC);
    whal_reset(whal, chan, chan_change_flag, &flags, cause);
    latency_profile_exit(PROF_RESET_HW_MAC);

    latency_profile_enter(PROF_RESET_HW_PHY);
    if (phy_setup && st != nullptr)
        reset_hw_hds(phy, st, flags, cause, reason, cal_word);
    if (st != nullptr) {
        st->cal_valid &= (uint16_t)~WAL_RESET_HW_CAL_VALID_CLEAR;
        if (phy != nullptr && phyrf_cs_state_get()->is_emlsr != 0)
            reset_hw_emlsr_post(phy, cause, cal_word);
        if (chan != nullptr) {
            (void)phyrf_reset_BbResetCmd503_k20(phy);
            phyrf_reset_ReapplyChannel(phy, st->prev_chan_word, st->chan_word);
        }
        st->cal_pending = 0;
    }
    if (cause & WAL_RESET_HW_CAUSE_SSR)
        reset_hw_ssr_radar(whal, phy);
    reset_hw_post_hooks(whal, phy);
    reset_hw_dbg_restore();
    if (st != nullptr) {
        uint16_t tx = 0, rx = 0;
        phyrf_reset_GetCurChanParams(phy, &tx, &rx);
        whal_reset_chain_power_set(whal, tx, rx, wal_reset_hw_chain_split((uint32_t)__builtin_popcount(tx & 0xFFu)));
    }
    if (cause & (WAL_RESET_HW_CAUSE_COLD | WAL_RESET_HW_CAUSE_SSR))
        whal_wmac_wait_tlv_ack(whal, 2);
    /* The kept CFR set-up again: the global configuration, the filter
     * groups in order, then the enable record. */
    if (whal_cfir_state *cfr = whal_cfir_state_get(whal->mac_id)) {
        whal_cfir_capture_global_cfg(whal, &cfr->global);
        for (uint32_t slot = 0; slot < WAL_RESET_HW_CFR_SLOTS; slot++)
            whal_cfir_capture_cfg(whal, &cfr->groups[slot], slot);
        whal_cfir_enable(whal, &cfr->enable);
    }
    latency_profile_exit(PROF_RESET_HW_PHY);
    latency_profile_exit(PROF_RESET_HW_ALL);
    return 0;
}

/* ---- self-generated responses ------------------------------------------------------ */

void wal_pdev_force_selfgen_chainmask(wal_pdev *pdev, uint32_t mask)
{
    if (pdev == nullptr || mask == 0)
        return;
    whalUpdateSelfGenRespChainMaskAll(pdev->whal, mask, 1);
}

/* ---- statistics resets ----------------------------------------------------------- */

/* Calls fn on every vdev of the pdev's table. */
static void wal_pdev_for_each_vdev(wal_pdev *pdev, void (*fn)(wal_vdev *))
{
    if (pdev->vdev_table == nullptr)
        return;
    for (uint32_t i = 0; i < pdev->max_vdevs; i++) {
        wal_vdev *v = (wal_vdev *)pdev->vdev_table[i];
        if (v != nullptr)
            fn(v);
    }
}

static void vdev_stats_block_clear(wal_vdev *v)
{
    if (v->stats != nullptr)
        memset(v->stats, 0, sizeof(*v->stats));
}

static void wal_vdev_tx_stats_clear(wal_vdev *v)
{
    v->tx_word = 0;
}

void wal_pdev_rx_stats_reset(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    memset(pdev->rx_counters, 0, sizeof(pdev->rx_counters));
}

void wal_pdev_stats_reset(void)
{
    for (uint32_t m = 0; m < WAL_MAX_MACS; m++) {
        wal_pdev *pdev = wal_soc_get_pdev(m);
        if (pdev == nullptr)
            continue;
        wal_pdev_for_each_vdev(pdev, vdev_stats_block_clear);
        wal_pdev_rx_stats_reset(pdev);
    }
}

void wal_pdev_tx_stats_reset(void)
{
    for (uint32_t m = 0; m < WAL_MAX_MACS; m++) {
        wal_pdev *pdev = wal_soc_get_pdev(m);
        if (pdev != nullptr)
            wal_pdev_for_each_vdev(pdev, wal_vdev_tx_stats_clear);
    }
}

wal_phy_stats wal_phy_stats_rec;
uint32_t wal_phy_stats_global;

void wal_pdev_phy_stats_clear(wal_pdev *pdev)
{
    (void)pdev;
    wal_phy_stats_rec = wal_phy_stats{};
    wal_phy_stats_global = 0;
}

/* ---- hardware peer slots ------------------------------------------------------------ */

/* The rate-control block's slot bitmap of each MAC; bit 0 is never used. */
static uint16_t wal_peer_hw_slot_map[WAL_MAX_MACS];

uint16_t wal_peer_hw_slot_bitmap(uint32_t mac_id)
{
    return mac_id < WAL_MAX_MACS ? wal_peer_hw_slot_map[mac_id] : 0;
}

uint32_t wal_peer_hw_slot_alloc(wal_pdev *pdev, wal_peer *peer)
{
    if (peer == nullptr)
        return 0;
    peer->hw_slot = 0;
    if (pdev == nullptr || pdev->mac_id >= WAL_MAX_MACS)
        return 0;
    const wal_vdev *v = peer->vdev;
    if (v == nullptr || v->vdev_type != WAL_VDEV_TYPE_STA || (v->flags & WAL_VDEV_FLAG_PROXY_STA) != 0)
        return 0;
    qcache_peer *q = _wal_get_qcache_peer(peer->sw_peer_id);
    if (q == nullptr || (q->type_flags & QPEER_T_TYPE1) == 0)
        return 0;
    uint16_t *map = &wal_peer_hw_slot_map[pdev->mac_id];
    for (uint32_t s = WAL_PEER_HW_SLOT_FIRST; s <= WAL_PEER_HW_SLOT_LAST; s++) {
        if ((*map & (1u << s)) != 0)
            continue;
        *map = (uint16_t)(*map | (1u << s));
        peer->hw_slot = s;
        /* The transmit path picks the slot up from its peer entry. */
        if (q->dcache_peer != nullptr) {
            uint32_t *w = (uint32_t *)q->dcache_peer;
            *w = (*w & ~WAL_PEER_HW_SLOT_MASK) | (s << WAL_PEER_HW_SLOT_SHIFT);
        }
        return s;
    }
    return 0;
}

void wal_peer_hw_slot_free(wal_pdev *pdev, uint32_t slot)
{
    if (pdev == nullptr || pdev->mac_id >= WAL_MAX_MACS)
        return;
    if (slot < WAL_PEER_HW_SLOT_FIRST || slot > WAL_PEER_HW_SLOT_LAST)
        return;
    wal_peer_hw_slot_map[pdev->mac_id] = (uint16_t)(wal_peer_hw_slot_map[pdev->mac_id] & ~(1u << slot));
}

/* ---- PHY value and scan statistics -------------------------------------------------- */

uint8_t wal_phy_bb_value;

void wal_pdev_phy_bb_value_read(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    const uint16_t v = (uint16_t)phyrf_BbPcssIfCmd1115_k1(pdev->phy, WAL_PHY_BB_VALUE_KIND);
    wal_phy_bb_value = (uint8_t)v;
}

static uint32_t wal_pdev_scan_stat_word(wal_pdev *pdev, uint32_t word)
{
    if (pdev == nullptr || pdev->stats_blocks == nullptr)
        return 0;
    const uint32_t *blk = (const uint32_t *)pdev->stats_blocks[WAL_PDEV_SCAN_STATS_BLOCK];
    return blk != nullptr ? blk[word] : 0;
}

uint32_t wal_pdev_scan_stat_a(wal_pdev *pdev)
{
    return wal_pdev_scan_stat_word(pdev, 0);
}

uint32_t wal_pdev_scan_stat_b(wal_pdev *pdev)
{
    return wal_pdev_scan_stat_word(pdev, 1);
}

/* ---- WHAL forwarders ------------------------------------------------------------------ */

void wal_vdev_write_bssid_associd(wal_pdev *pdev, uint32_t hw_slot, const uint8_t *bssid, uint32_t assoc_id)
{
    if (pdev != nullptr)
        whalWriteBssidAssocid(pdev->whal, hw_slot, bssid, assoc_id);
}

void wal_vdev_whal_cfg(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                       uint32_t g, uint32_t h)
{
    if (pdev != nullptr)
        whal_vdev_cfg(pdev->whal, a, b, c, d, e, f, g, h);
}

uint32_t wal_pdev_whal_cmd(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (pdev == nullptr)
        return 0;
    return whal_pdev_cmd(pdev->whal, a, b, c, d);
}

uint32_t wal_whal_counter_calls[WHAL_COUNTERS][2];

uint32_t wal_pdev_whal_counter_read(wal_pdev *pdev, uint32_t idx, uint32_t flag)
{
    if (pdev == nullptr || idx >= WHAL_COUNTERS)
        return 0;
    wal_whal_counter_calls[idx][flag != 0 ? 1 : 0]++;
    return whal_counter_read(pdev->whal, idx);
}

uint32_t wal_whal_toggle_word;

void wal_pdev_whal_toggle(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    if (wal_whal_toggle_word == 0)
        whal_toggle_on(pdev->whal);
    else
        whal_toggle_off(pdev->whal);
    wal_whal_toggle_word ^= 1u;
}

/* ---- unit-test timer ----------------------------------------------------------------- */

/*
 * The transmit control's unit-test commands fill wal_unit_test_ctx and
 * start its timer on the pdev's thread; every tick (10 ms by default)
 * runs the periodic debug actions and drives the test timers' outputs
 * through the WHAL.  The host chooses the periods and enable masks: only
 * the entries that exist in a group are ever looked at.
 */
wal_unit_test_rec wal_unit_test_ctx = {0, WAL_UT_MAC_NONE, WAL_UT_PERIOD_US_DEFAULT, 0, 0, {}, {}, nullptr};
const uint32_t wal_ut_group_len[WAL_UT_GROUPS] = {24, 6, 4, 2, 3};
uint32_t wal_dbg_word;
static cmnos_timer wal_unit_test_timer;

void wal_unit_test_rec_reset(void)
{
    cmnos_timer *t = wal_unit_test_ctx.timer;
    wal_unit_test_ctx = wal_unit_test_rec{};
    wal_unit_test_ctx.mac_id = WAL_UT_MAC_NONE;
    wal_unit_test_ctx.period_us = WAL_UT_PERIOD_US_DEFAULT;
    wal_unit_test_ctx.timer = t;
}

/* The timer lives on the pdev's thread; off a WLAN thread (start-up,
 * tests) only the record says whether it runs. */
static void wal_unit_test_timer_set(wal_pdev *pdev, bool arm)
{
    wal_unit_test_rec *ut = &wal_unit_test_ctx;
    if (ut->timer == nullptr) {
        ut->timer = &wal_unit_test_timer;
        cmnos_timer_setfn(ut->timer, wal_unit_test_timer_hdlr, (uint32_t)(uintptr_t)pdev);
    }
    ut->armed = arm ? 1 : 0;
    cmnos_thread_blk *blk = pdev != nullptr ? pdev->owner : nullptr;
    if (!cmnos_thread_has_timers(blk))
        return;
    if (arm) {
        ut->timer->arg = (uint32_t)(uintptr_t)pdev;
        cmnos_timer_arm_on(blk, ut->timer, ut->period_us, 1);
    } else {
        cmnos_timer_disarm_on(blk, ut->timer);
    }
}

void wal_unit_test_timer_start(wal_pdev *pdev)
{
    if (pdev == nullptr)
        return;
    wal_unit_test_ctx.active = 1;
    wal_unit_test_ctx.mac_id = pdev->mac_id;
    if (wal_unit_test_ctx.period_us == 0)
        wal_unit_test_ctx.period_us = WAL_UT_PERIOD_US_DEFAULT;
    wal_unit_test_timer_set(pdev, true);
}

static const uint32_t wal_ut_action_bit[WAL_UT_ACTIONS] = {0, 1, 2, 9};

/* One action: runs every period / 10 ticks while enabled; true while enabled. */
static bool wal_ut_action_tick(wal_pdev *pdev, uint32_t n)
{
    wal_ut_action *a = &wal_unit_test_ctx.action[n];
    if (a->period_ms < WAL_UT_TICK_MS || (a->flags & WAL_UT_RUN) == 0)
        return false;
    if (++a->ticks >= a->period_ms / WAL_UT_TICK_MS) {
        whal_ut_action(pdev->whal, n);
        a->runs++;
        a->ticks = 0;
    }
    return true;
}

/* One enabled entry; true while it toggles. */
static bool wal_ut_timer_tick(wal_pdev *pdev, uint32_t g, uint32_t i)
{
    wal_ut_group *grp = &wal_unit_test_ctx.group[g];
    wal_ut_timer *t = &grp->t[i];
    if ((t->state & WAL_UT_ST_STARTED) == 0) {
        const uint32_t level = whal_ut_timer_start(pdev->whal, g, i, t->period_ms);
        t->state |= WAL_UT_ST_STARTED;
        t->state = (t->state & ~WAL_UT_ST_START_LEVEL) | ((level & 1u) ? WAL_UT_ST_START_LEVEL : 0u);
    }
    const bool may_run = g == WAL_UT_GROUP_LAST || (t->state & WAL_UT_RUN) != 0;
    if (t->period_ms >= WAL_UT_TICK_MS && t->remaining_ms >= WAL_UT_TICK_MS && may_run) {
        t->remaining_ms -= WAL_UT_TICK_MS;
        if (++t->ticks >= t->period_ms / WAL_UT_TICK_MS) {
            t->ticks = 0;
            t->state ^= WAL_UT_ST_LEVEL;
            whal_ut_timer_output(pdev->whal, g, i, (t->state & WAL_UT_ST_LEVEL) ? 1u : 0u);
            t->toggles++;
        }
        return true;
    }
    /* Stop: the output goes back to where it started.  A host timer keeps
     * its enable bit, so its stop must not repeat every tick. */
    const uint32_t start_level = (t->state & WAL_UT_ST_START_LEVEL) ? 1u : 0u;
    const bool level_ok = ((t->state & WAL_UT_ST_LEVEL) != 0) == (start_level != 0);
    if (t->ticks != 0 || t->toggles != 0 || t->remaining_ms != 0 || !level_ok || g != WAL_UT_GROUP_HOST) {
        t->ticks = 0;
        t->toggles = 0;
        t->remaining_ms = 0;
        whal_ut_timer_output(pdev->whal, g, i, start_level);
        t->state = (t->state & ~WAL_UT_ST_LEVEL) | (start_level ? WAL_UT_ST_LEVEL : 0u);
    }
    if (g != WAL_UT_GROUP_HOST)
        grp->mask &= ~(1u << i);
    return false;
}

void wal_unit_test_timer_hdlr(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    wal_pdev *pdev = (wal_pdev *)(uintptr_t)arg;
    wal_unit_test_rec *ut = &wal_unit_test_ctx;
    if (pdev == nullptr)
        return;
    uint32_t activity = 0;
    for (uint32_t n = 0; n < WAL_UT_ACTIONS; n++)
        if (wal_ut_action_tick(pdev, n))
            activity |= 1u << wal_ut_action_bit[n];
    for (uint32_t g = 0; g < WAL_UT_GROUPS; g++) {
        for (uint32_t i = 0; i < wal_ut_group_len[g]; i++) {
            if ((ut->group[g].mask & (1u << i)) == 0)
                continue;
            if (!wal_ut_timer_tick(pdev, g, i))
                continue;
            if (g != WAL_UT_GROUP_LAST)
                activity |= 1u << WAL_UT_ACT_GROUP_BIT(g);
            else
                activity |= 1u << (ut->group[g].t[i].kind == 0 ? WAL_UT_ACT_LAST_KIND0 : WAL_UT_ACT_LAST_KIND1);
        }
    }
    if (activity == 0) {
        wal_unit_test_timer_set(pdev, false);
        ut->mac_id = WAL_UT_MAC_NONE;
    }
    ut->activity = activity & WAL_UT_ACTIVITY_MASK;
    if (ut->activity != 0)
        wal_dbg_word |= WAL_UT_DBG_ACTIVE_BIT;
    else
        wal_dbg_word &= ~WAL_UT_DBG_ACTIVE_BIT;
}

static bool wal_unit_test_mine(const wal_pdev *pdev)
{
    return pdev != nullptr && wal_unit_test_ctx.active != 0 && wal_unit_test_ctx.mac_id == pdev->mac_id;
}

/* Host, firmware and hardware timers stop with the MAC at WoW entry. */
void wal_unit_test_wow_enter(wal_pdev *pdev)
{
    if (!wal_unit_test_mine(pdev))
        return;
    wal_unit_test_timer_set(pdev, false);
    uint32_t stopped[3] = {};
    for (uint32_t g = WAL_UT_GROUP_HOST; g <= WAL_UT_GROUP_HW; g++) {
        wal_ut_group *grp = &wal_unit_test_ctx.group[g];
        for (uint32_t i = 0; i < wal_ut_group_len[g]; i++) {
            wal_ut_timer *t = &grp->t[i];
            if ((grp->mask & (1u << i)) == 0 || (t->state & WAL_UT_ST_STARTED) == 0)
                continue;
            whal_ut_timer_stop(pdev->whal, g, i);
            t->state = (t->state & ~WAL_UT_ST_LEVEL) | ((t->state & WAL_UT_ST_START_LEVEL) ? WAL_UT_ST_LEVEL : 0u);
            stopped[g] |= 1u << i;
        }
    }
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO,
             "unit_test_cmd : stop timer at WoW enter HOST:%04X: FW:%04X: HW:%04X:", stopped[0], stopped[1],
             stopped[2]);
}

void wal_unit_test_wow_exit(wal_pdev *pdev, uint32_t arg)
{
    (void)arg;
    if (!wal_unit_test_mine(pdev))
        return;
    wal_unit_test_timer_set(pdev, true);
    WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO, "unit_test_cmd : restart timer at WoW exit");
}

/* ---- thread handlers ------------------------------------------------------------------- */

uint32_t wal_sched_thread_cbf_hdlr(void *arg)
{
    (void)arg;
    wal_pdev *pdev = wal_pdev_for_signal(WAL_PDEV_SIGNAL_MAC0);
    if (pdev != nullptr) {
        cbf_mimo_ctrl(pdev);
        wal_pdev_phy_bb_value_read(pdev);
    }
    return CMNOS_SIG_RES_CONTINUE;
}

/* ---- real-time pause ------------------------------------------------------------------- */

wlan_rt_pause_rec wlan_rt_pause;

void wlan_rt_pause_req_init(uint32_t mode, uint32_t sig)
{
    wlan_rt_pause.mode = mode;
    wlan_rt_pause.sig = sig;
    kora_sem_init(&wlan_rt_pause.release, 0);
}

/* The pdev named by the request stays parked until the requester ups the
 * release object; then transmission, reception and spectral scan come back
 * as they were. */
uint32_t wlan_rt_thread_pause_hdlr(void *arg)
{
    wal_pdev *pdev = (wal_pdev *)arg;
    if (pdev == nullptr)
        return CMNOS_SIG_RES_CONTINUE;
    uint32_t spectral_aborted = 0;
    if (wlan_rt_pause.mode != WLAN_RT_PAUSE_MODE_KEEP) {
        if (wal_spectral_scan_is_running(pdev)) {
            wal_abort_spectral_scan(pdev);
            WLAN_LOG(WAL_SOC_DEV_HW_LOG_MODULE, WAL_SOC_DEV_HW_LOG_INFO, "SSCAN abort at wlan_rt_thread_pause_hdlr");
            spectral_aborted = 1;
        }
        wal_tx_abort(pdev, WLAN_RT_PAUSE_MODULE);
        wal_rx_suspend(pdev, WLAN_RT_PAUSE_MODULE, 1);
    }
    const uint32_t named = wal_pdev_for_signal(wlan_rt_pause.sig) == pdev ? 1u : 0u;
    if (named) {
        for (uint32_t ctx = 0; ctx < WAL_SPECTRAL_CTXS; ctx++)
            wal_spectral_ctx_stop(pdev, ctx);
        wlan_rt_pause.parked++;
        kora_sem_down(&wlan_rt_pause.release);
    }
    wlan_rt_thread_resume_hdlr(pdev, named, spectral_aborted);
    return CMNOS_SIG_RES_CONTINUE;
}

void wlan_rt_thread_resume_hdlr(wal_pdev *pdev, uint32_t named, uint32_t spectral_aborted)
{
    (void)named;
    if (pdev == nullptr)
        return;
    wal_rx_resume(pdev, WLAN_RT_PAUSE_MODULE, 0);
    wal_tx_resume(pdev, WLAN_RT_PAUSE_MODULE);
    wal_pdev_refresh_rx_filter(pdev);
    if (spectral_aborted)
        wal_resume_spectral_scan(pdev);
    wlan_rt_pause.resumed++;
}
