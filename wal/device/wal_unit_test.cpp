/*
 * The WAL's unit-test commands (module 0x22 of the host's unit-test
 * command).
 *
 * The WLAN control layer's unit-test dispatcher calls wal_unit_test on
 * "WLAN BE" with the host's argument list, already copied and bounded by
 * the count the host sent.  Each command checks its own argument count
 * first: a command whose row reads more arguments than it checks is
 * ignored when the host sent fewer, so no argument past num_args is ever
 * read.  Nothing here may stop the image on host input: memory pokes and
 * cache operations take only addresses that the memory region table
 * translates with the whole range inside one row, and every index into a
 * table (thread, signal, slot, pdev) is bounded by the table.
 *
 * Commands 9 and 10 send their TQM command through the calling thread's
 * command queue of ring 0 (none without one); 15 runs the WHAL's beacon engine control; 58
 * with selector 1 calls the RTOS's service 0x61; 241 keeps two debug
 * blocks in a present entry of the platform's pool table, once per entry,
 * and only from an arena that is set up and has room for both (an
 * exhausted arena would stop the image).
 */
#include "wal/wal_unit_test.h"

#include <cstring>

#include "hostif/htt/wal_htt_stats.h"
#include "kora/kora.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/cpu_prof.h"
#include "platform/debug/phy_m3_dump.h"
#include "platform/debug/plat_sampler.h"
#include "platform/debug/platform_pd_exit.h"
#include "platform/debug/platform_wmi_pmon.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/plat_pool_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_reg_base.h"
#include "wal/wal_ast.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_mlo_dev.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_fast.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_thermal.h"
#include "wal/wal_tqm.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_debug.h"
#include "whal/whal_intr.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"

#define UT_LOG_MODULE 5u
#define UT_LOG_INFO 3u

/* Bounds of command 4. */
#define UT_THREAD_MAX 11u
#define UT_SIGNAL_MAX 32u
/* Bits of an AST entry the dump prints. */
#define UT_AST_W0_DUP (1u << 13)
#define UT_AST_W1_NEXT_HOP (1u << 22)
#define UT_AST_W1_MCAST (1u << 16)
#define UT_AST_W1_MEC (1u << 17)
#define UT_AST_W8_INTRA_BSS (1u << 20)
#define UT_AST_W8_ML (1u << 13)
#define UT_LOG_LEVEL_MAX 6u
#define UT_PDEV_SLOTS 2u

/* Selectors of the profiling sub-commands (command 50, arg[1]). */
#define UT_PROF_REGISTER 1u
#define UT_PROF_START 2u
#define UT_PROF_STOP 3u
#define UT_PROF_REPORT 4u
#define UT_PROF_REGION 5u
/* The first word of a host statistics request: the message type, the pdev
 * bitmap (bits 8-15) and the statistics type (bits 16-23). */
#define UT_STATS_PDEV_SHIFT 8u
#define UT_STATS_TYPE_SHIFT 16u
#define UT_TX_SEQ_SLOTS 3u
/* Command 241: arenas above this one mean the soc arena. */
#define UT_POOL_ARENA_MAX 16u
/* Command 58 with selector 1: the word function 1 of service 0x61 takes
 * first. */
#define UT_SVC_FIRST_WORD 2u

namespace {

wal_unit_test_knobs g_knobs;
cpu_prof_slot g_prof_slots[CPU_PROF_SLOTS];
bool g_prof_registered;

wal_unit_test_knobs knobs_initial(void)
{
    wal_unit_test_knobs k{};
    k.time_offsets_us = WAL_PDEV_TIME_OFFSETS_US;
    return k;
}
wal_ut_addr_slot g_addr_tbl[WAL_UT_ADDR_SLOTS];
uint16_t g_mon_slots[UT_PDEV_SLOTS][WAL_UT_MON_SLOTS];

wal_vdev *ut_vdev(uint32_t vdev_id)
{
    const wal_soc *soc = wal_soc_get();
    if (soc == nullptr || soc->vdev_table == nullptr || soc->cfg == nullptr || vdev_id >= soc->cfg->max_vdevs)
        return nullptr;
    return static_cast<wal_vdev *>(soc->vdev_table[vdev_id]);
}

/* True when [addr, addr + len) lies inside one memory row of the region
 * table (or one multi-link window): the rows are what the image maps, and
 * two rows may have unmapped space between them.  The register windows
 * (the WLAN subsystem's and its alias, the PHY's) are no memory: a host's
 * write there would reach whatever register lies at the address. */
bool ut_in(uint32_t base, uint32_t size, uint32_t addr, uint32_t len)
{
    return size != 0 && addr >= base && addr - base <= size && len <= size - (addr - base);
}

bool ut_range_ok(uint32_t addr, uint32_t len)
{
    if (len == 0)
        return false;
    for (const plat_mlo_window &w : plat_mlo_windows)
        if (ut_in(w.vaddr, w.size, addr, len))
            return true;
    for (uint32_t slot = 0; slot < MEM_REGION_TBL_ROWS; slot++) {
        if (slot == MEM_REGION_HWIO || slot == MEM_REGION_HWIO_ALIAS || slot == MEM_REGION_PHY_HW)
            continue;
        /* An attached radio's rows in its register space are registers. */
        if (plat_in_attached_space(mem_region_tbl[slot].vaddr, mem_region_tbl[slot].size))
            continue;
        if (ut_in(mem_region_tbl[slot].vaddr, mem_region_tbl[slot].size, addr, len))
            return true;
    }
    return false;
}

void ut_signal(uint32_t thread, uint32_t signal)
{
    if (thread > UT_THREAD_MAX || signal > UT_SIGNAL_MAX)
        return;
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread);
    if (t != nullptr)
        cmnos_thread_signal_raise(t->sig, signal);
}

void ut_cache(uint32_t cmd, uint32_t addr, uint32_t len)
{
    if (!ut_range_ok(addr, len))
        return;
    const void *p = reinterpret_cast<const void *>((uintptr_t)addr);
    if (cmd == 5)
        (void)cmnos_cache_clean_range(p, len);
    else
        cmnos_cache_inval_range(p, len);
}

/* Command 39: len bytes of {lo, hi} to addr (1, 2, 4 or 8). */
void ut_mem_write(uint32_t addr, uint32_t len, uint32_t lo, uint32_t hi)
{
    if (len != 1 && len != 2 && len != 4 && len != 8)
        return;
    if (!ut_range_ok(addr, len))
        return;
    uint8_t v[8];
    for (uint32_t i = 0; i < 4; i++) {
        v[i] = (uint8_t)(lo >> (8 * i));
        v[4 + i] = (uint8_t)(hi >> (8 * i));
    }
    memcpy(reinterpret_cast<void *>((uintptr_t)addr), v, len);
}

void ut_rx_ctl(uint32_t resume, uint32_t pdev_idx, uint32_t a3, uint32_t a4)
{
    if ((pdev_idx & 0xFFu) >= wal_soc_pdev_count())
        return;
    wal_pdev *p = wal_soc_get_pdev(pdev_idx & 0xFFu);
    if (p == nullptr)
        return;
    if ((resume & 0xFFu) == 0)
        (void)wal_rx_suspend(p, a3, a4);
    else
        (void)wal_rx_resume(p, a3, a4);
}

void ut_ast_entry_log(const wal_pdev *pdev, const wal_ast_entry *e, uint32_t n, uint32_t index, bool onchip)
{
    const uint32_t w0 = e->w[0], w1 = e->w[1], w8 = e->w[8];
    const uint32_t m0 = w0 & 0xFFu, m1 = (w0 >> 8) & 0xFFu, m2 = (w0 >> 16) & 0xFFu, m3 = w0 >> 24;
    const uint32_t m4 = w1 & 0xFFu, m5 = (w1 >> 8) & 0xFFu;
    WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "");
    if (onchip)
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x  ",
                 n,
                 index,
                 m0,
                 m1,
                 m2,
                 m3,
                 m4,
                 m5);
    else if (w0 & UT_AST_W0_DUP)
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x   [Duplicate Entry]",
                 n,
                 index,
                 m0,
                 m1,
                 m2,
                 m3,
                 m4,
                 m5);
    else
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x ",
                 n,
                 index,
                 m0,
                 m1,
                 m2,
                 m3,
                 m4,
                 m5);
    const uint32_t next_hop = (w1 & UT_AST_W1_NEXT_HOP) ? 1u : 0u, mcast = (w1 & UT_AST_W1_MCAST) ? 1u : 0u;
    const uint32_t chip = (w8 >> 14) & 3u;
    if (w8 & UT_AST_W8_ML)
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d ml_peer_id : %d",
                 next_hop,
                 mcast,
                 chip,
                 wal_ast_ml_link_sw_peer_id(pdev, w8 & 0x1FFFu),
                 w8 & 0x1FFFu);
    else
        WLAN_LOG(UT_LOG_MODULE,
                 UT_LOG_INFO,
                 "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d",
                 next_hop,
                 mcast,
                 chip,
                 w8 & 0x3FFFu);
    WLAN_LOG(UT_LOG_MODULE,
             UT_LOG_INFO,
             "   pmac_id : %d vdev_id : %d dest_chip_id : %d dest_chip_pmac_id : %d",
             (w1 >> 19) & 3u,
             e->w[6] & 0xFFu,
             (w8 >> 18) & 3u,
             (w8 >> 21) & 1u);
    WLAN_LOG(UT_LOG_MODULE,
             UT_LOG_INFO,
             "   Intra Bss  : %d MEC      : %d",
             (w8 & UT_AST_W8_INTRA_BSS) ? 1u : 0u,
             (w1 & UT_AST_W1_MEC) ? 1u : 0u);
}

void ut_ast_table_dump(const wal_pdev *pdev, wal_ast_handle *h, bool onchip)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < h->num_ast_entries && h->entries != nullptr; i++) {
        if (!wal_ast_entry_valid(h, (uint16_t)i))
            continue;
        ut_ast_entry_log(pdev, &h->entries[i], ++n, i, onchip);
    }
}

void ut_ast_dump(const wal_pdev *pdev)
{
    wal_ast_handle *prim = wal_ast_get_handle(0);
    if (prim == nullptr)
        return;
    WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "DDR AST Entries - Max Num AST Entries : %d ", prim->num_ast_entries);
    ut_ast_table_dump(pdev, prim, false);
    wal_ast_handle *oc = wal_ast_get_handle(1);
    if (oc == nullptr || oc == prim)
        return;
    WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "On-Chip AST Entries - Max Num AST Entries : %d ", oc->num_ast_entries);
    ut_ast_table_dump(pdev, oc, true);
}

void ut_addr_slot(uint32_t addr, uint32_t value)
{
    for (wal_ut_addr_slot &s : g_addr_tbl) {
        if (s.active)
            continue;
        s = wal_ut_addr_slot{addr, addr - WAL_UT_ADDR_BIAS, 0, value, 1};
        return;
    }
}

/* Command 14: a host statistics request for the vdev's pdev, as the host
 * would send it (cookie 0). */
void ut_stats_req(const wal_pdev *pdev, uint32_t n, const uint32_t *a)
{
    uint32_t msg[HTT_H2T_EXT_STATS_REQ_LEN / 4] = {};
    const uint32_t bitmap = (1u | 2u << pdev->mac_id) & 0xFFu;
    msg[0] = HTT_H2T_EXT_STATS_REQ | bitmap << UT_STATS_PDEV_SHIFT | (a[1] & 0xFFu) << UT_STATS_TYPE_SHIFT;
    msg[1] = n > 2 ? a[2] : 1u;
    msg[2] = n > 3 ? a[3] : 0u;
    msg[3] = n > 4 ? a[4] : 0u;
    htt_tgt_ext_stats_req(reinterpret_cast<uint8_t *>(msg), sizeof(msg));
}

/* Commands 30 to 33: the WHAL interrupt trace.  Per-MAC entries are taken
 * only for a MAC the trace has. */
void ut_intr_trace(uint32_t n, const uint32_t *a)
{
    whal_intr_trace_cfg &c = g_whal_intr_trace_cfg;
    uint32_t cmd = a[0];
    if (cmd == 32 && n == 3)
        cmd = 33;
    if (cmd == 33) {
        if (n != 3)
            return;
        if (a[1] == 0)
            c.err_enable = (uint8_t)a[2];
        else if (a[1] == 1)
            c.panic_enable = (uint8_t)a[2];
        return;
    }
    if (n == 2) {
        if (cmd == 30)
            c.umac_enable = (uint8_t)a[1];
        else if (cmd == 31)
            c.umac_id_mask = a[1];
        else
            c.bits_mask = a[1];
        return;
    }
    if (n != 3 || a[1] >= WHAL_MAX_MACS)
        return;
    if (cmd == 30)
        c.mac_enable[a[1]] = (uint8_t)a[2];
    else if (cmd == 31)
        c.mac_id_mask[a[1]] = a[2];
}

void ut_feeder_log(wal_pdev *pdev)
{
    wal_ut_feeder_counts k{};
    if (!wal_ut_feeder_counts_get(pdev, &k))
        return;
    WLAN_LOG(UT_LOG_MODULE,
             UT_LOG_INFO,
             "pcss_ring_feeder num_interrupts:%u, num_pcss_elem_zero:%u, num_in_elem_zero:%u, num_out_elem_zero:%u, "
             "num_elem_moved:%u\n",
             k.interrupts,
             k.elem_zero,
             k.in_zero,
             k.out_zero,
             k.moved);
}

/* Command 47: an optional wait of arg[2] ms (at most
 * WAL_UT_CRASH_WAIT_MAX_MS), then the crash injection. */
void ut_pcss_crash(uint32_t n, const uint32_t *a)
{
    if (n == 3 && a[2] > WAL_UT_CRASH_WAIT_MAX_MS)
        return;
    if (n == 3) {
        const uint64_t start = cmnos_time_ms();
        while (cmnos_time_ms() - start < a[2])
            cmnos_delay_us(1000);
    }
    (void)plat_phy_pcss_inject_crash(a[1]);
}

/* Command 50: the platform's profiling sub-commands by arg[1]. */
void ut_profiling(uint32_t n, const uint32_t *a)
{
    if (n < 2)
        return;
    switch (a[1]) {
    case UT_PROF_REGISTER:
        if (!g_prof_registered) {
            memset(g_prof_slots, 0, sizeof(g_prof_slots));
            cpu_prof_register(g_prof_slots);
            g_prof_registered = true;
        }
        return;
    case UT_PROF_START:
        if (n >= 3 && g_prof_registered)
            cpu_prof_start(a[2]);
        return;
    case UT_PROF_STOP:
        if (g_prof_registered)
            cpu_prof_stop();
        return;
    case UT_PROF_REPORT:
        if (g_prof_registered)
            cpu_prof_report();
        return;
    case UT_PROF_REGION:
        if (n >= 4)
            plat_dyn_region_add(a[2], a[3]);
        return;
    default: return;
    }
}

/* Command 60: multi-link halt, or the pdev's time-offset timer. */
void ut_link_timer(wal_pdev *pdev, uint32_t sel, uint32_t arg)
{
    if (sel == 0) {
        wal_mlo_link_halt(pdev, arg & 0xFFu);
        return;
    }
    if (sel != 1)
        return;
    /* The timer lives on the thread that runs the command ("WLAN BE"). */
    cmnos_timer *t = wal_pdev_time_offsets_timer(pdev);
    cmnos_thread_blk *blk = cmnos_thread_get_current();
    if (t == nullptr || !cmnos_thread_has_timers(blk))
        return;
    if ((arg & 0xFFu) == 0)
        cmnos_timer_arm_on(blk, t, g_knobs.time_offsets_us, 0);
    else
        (void)cmnos_timer_disarm_on(blk, t);
}

/* Command 11: with show non-zero, every pdev's congestion-control MSDU
 * limits are logged; otherwise every pdev's limits become required and
 * available. */
void ut_cc_limits(uint32_t required, uint32_t available, uint32_t show)
{
    const uint32_t count = wal_soc_pdev_count();
    for (uint32_t i = 0; i < count; i++) {
        wal_pdev *p = wal_soc_get_pdev(i);
        if (p == nullptr)
            continue;
        if (show != 0) {
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_INFO,
                     "CONGCTRL FW_CONTROL mac_id %d max_msdu_required %d, max_msdu_available %d",
                     p->mac_id,
                     p->cc_lim.max_msdu_required,
                     p->cc_lim.max_msdu_available);
        } else {
            p->cc_lim.max_msdu_required = required;
            p->cc_lim.max_msdu_available = available;
        }
    }
}

/* Command 9: the TQM command of sub-operation sub, its argument 1 when
 * sel is 0. */
void ut_tqm_cmd(wal_pdev *pdev, uint32_t sel, uint32_t sub)
{
    (void)wal_tqm_ctxt_cmd(wal_tqm_ctxt_get(), pdev, sub, sel == 0 ? 1u : 0u, 1, 1, 0);
}

/* Command 241: two blocks of arena for entry idx of the pool table. */
void ut_pool_blocks(uint32_t idx, uint32_t arena)
{
    plat_pool_tbl_entry *e = plat_pool_tbl_get(idx);
    if (e == nullptr || e->pool == nullptr || e->blk[0] != nullptr)
        return;
    const uint32_t id = arena > UT_POOL_ARENA_MAX ? CMNOS_ALLOCRAM_SOC_ARENA : arena;
    const cmnos_allocram_arena *ar = cmnos_allocram_arena_get(id);
    if (ar == nullptr || ar->start == 0)
        return;
    const uint32_t align = ar->align > 1 ? ar->align : 1u;
    const uint32_t each = (PLAT_POOL_TBL_BLOCK_BYTES + align - 1) / align * align;
    if (ar->remaining < PLAT_POOL_TBL_BLOCKS * each)
        return;
    for (uint32_t i = 0; i < PLAT_POOL_TBL_BLOCKS; i++)
        e->blk[i] = cmnos_allocram(id, PLAT_POOL_TBL_BLOCK_BYTES, 0);
}

void ut_incorrect_args(void) { WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "Incorrect args set"); }

/* The knob commands; false for a command that is not one of them. */
bool ut_knob(uint32_t n, const uint32_t *a)
{
    switch (a[0]) {
    case 12:
        if (n >= 3)
            g_knobs.sched_tid_elig[0] = a[1], g_knobs.sched_tid_elig[1] = a[2];
        return true;
    case 13:
        if (n >= 3)
            g_knobs.tx_pdev_dbg = a[1], g_knobs.tx_send_word = a[2];
        return true;
    case 65:
        if (n >= 4 && a[1] < UT_TX_SEQ_SLOTS) {
            /* arg[2] holds address bytes 0-3 (byte 0 in its low byte),
             * arg[3] bytes 4-5: the first word keeps bytes 0-3 in wire
             * order from its top, the second bytes 4-5 in its top half. */
            g_knobs.tx_seq_filter[a[1]][0] = __builtin_bswap32(a[2]);
            g_knobs.tx_seq_filter[a[1]][1] = (a[3] & 0xFFu) << 24 | (a[3] >> 8 & 0xFFu) << 16;
        }
        return true;
    case 17:
        if (n >= 2)
            wal_thermal_opt = (uint8_t)a[1];
        return true;
    case 20:
        if (n >= 2) {
            g_knobs.wal_flags = (g_knobs.wal_flags & ~(1u << 12)) | ((a[1] & 1u) << 12);
            g_knobs.tx_mon_half = n >= 3 ? (uint16_t)a[2] : 0;
        }
        return true;
    case 28:
        if (n == 3)
            g_knobs.carrier_tune[0] = a[1], g_knobs.carrier_tune[1] = a[2];
        return true;
    case 36:
        if (n == 2)
            g_knobs.pcss_assert_word = a[1];
        return true;
    case 247:
        if (n == 2)
            g_knobs.dbg_word247 = a[1];
        return true;
    case 37:
        if (n == 3)
            g_knobs.halfword[0] = (uint16_t)a[1], g_knobs.halfword[1] = (uint16_t)(a[2] * 60000u);
        return true;
    case 40:
        if (n == 3)
            g_knobs.ring_reader[0] = a[1], g_knobs.ring_reader[1] = a[2];
        return true;
    case 44:
        if (n >= 2)
            g_knobs.dbg_word44 = a[1];
        return true;
    case 58:
        if (n == 5 && a[1] == 0)
            g_knobs.triple[0] = a[2], g_knobs.triple[1] = a[3], g_knobs.triple[2] = a[4];
        if (n == 5 && a[1] == 1) {
            (void)kora_os_service(KORA_SVC_TRACE_CFG, 0, 0, 0, 0, 0);
            (void)kora_os_service(KORA_SVC_TRACE_CFG, 1, UT_SVC_FIRST_WORD, a[2], a[3], a[4]);
        }
        return true;
    case 59:
        if (n >= 2 && n <= 4) {
            g_knobs.tx_ctrl_override[0] = a[1];
            if (a[1] != 0 && n >= 3)
                g_knobs.tx_ctrl_override[1] = a[2];
            if (n >= 4)
                g_knobs.tx_ctrl_override[2] = a[3];
        }
        return true;
    case 64:
        if (n == 2)
            g_knobs.wlan_dbg_flags = (g_knobs.wlan_dbg_flags & ~(1u << 2)) | ((a[1] & 1u) << 2);
        return true;
    case 248:
        if (n == 2)
            g_knobs.ba_dbg_word = a[1];
        else
            ut_incorrect_args();
        return true;
    default: return false;
    }
}

}  // namespace

wal_unit_test_knobs *wal_unit_test_knobs_get(void) { return &g_knobs; }

void wal_unit_test_reset(void)
{
    g_knobs = knobs_initial();
    if (g_prof_registered)
        cpu_prof_register(nullptr);
    g_prof_registered = false;
}

bool wal_ut_feeder_counts_get(wal_pdev *pdev, wal_ut_feeder_counts *out)
{
    direct_dma_wmi *m = pdev != nullptr ? wal_spectral_ddma_ctx(pdev) : nullptr;
    if (m == nullptr || m->ring == nullptr || out == nullptr)
        return false;
    const pcss_ring_feeder &f = m->ring->feeder;
    *out = wal_ut_feeder_counts{};
    for (uint32_t i = 0; i < f.num_rings && i < PCSS_FEEDER_MAX_RINGS; i++) {
        out->interrupts += f.stats[i].passes;
        out->elem_zero += f.stats[i].nothing;
        out->in_zero += f.stats[i].no_fresh;
        out->out_zero += f.stats[i].no_room;
        out->moved += f.stats[i].moved;
    }
    return true;
}

wal_ut_addr_slot *wal_ut_addr_table_get(void) { return g_addr_tbl; }

uint16_t *wal_ut_mon_slots_get(uint32_t mac_id) { return mac_id < UT_PDEV_SLOTS ? g_mon_slots[mac_id] : nullptr; }

void wal_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    wal_vdev *vdev = ut_vdev(vdev_id);
    if (vdev == nullptr || num_args == 0 || args == nullptr)
        return;
    const uint32_t n = num_args, *a = args;
    WLAN_LOG(UT_LOG_MODULE,
             UT_LOG_INFO,
             "wal_unit_test: num_args = %d test_cmd = %d arg[1] = %d arg[2] = %d ",
             n,
             a[0],
             n > 1 ? a[1] : 0u,
             n > 2 ? a[2] : 0u);
    wal_pdev *pdev = vdev->pdev;
    if (ut_knob(n, a))
        return;
    switch (a[0]) {
    case 0:
        if (n == 3)
            wlan_dbg_trace_set_module_mask(a[1], a[2]);
        return;
    case 1:
        if (n == 3)
            wlan_dbg_trace_set_category_mask(a[1], a[2]);
        return;
    case 4:
        if (n >= 3)
            ut_signal(a[1], a[2]);
        return;
    case 5:
    case 6:
        if (n >= 3)
            ut_cache(a[0], a[1], a[2]);
        return;
    case 9:
        if (n >= 3 && pdev != nullptr)
            ut_tqm_cmd(pdev, a[1], a[2]);
        return;
    case 10: (void)wal_tqm_flow_query(wal_tqm_ctxt_get()); return;
    case 11:
        if (n >= 4)
            ut_cc_limits(a[1], a[2], a[3]);
        return;
    case 15:
        if (n >= 2)
            whal_beacon_ctrl_op(a[1]);
        return;
    case 16:
        if (n >= 6 && pdev != nullptr)
            whal_hw_trace_cfg_add(pdev->mac_id, a[1], a[2], a[3], a[4], a[5]);
        return;
    case 27:
        if (n >= 2 && vdev->tx != nullptr)
            vdev->tx->tx_dbg_word = a[1];
        return;
    case 14:
        if (n >= 2 && pdev != nullptr)
            ut_stats_req(pdev, n, a);
        return;
    case 18:
        if (n == 1)
            whal_tcl_search_pulse();
        return;
    case 19:
        if (n == 3)
            wal_ast_reo_cmd((uint16_t)a[2], a[1]);
        return;
    case 25:
        if ((n == 2 || n == 5) && pdev != nullptr) {
            wal_pdev_vow_enable(pdev, (uint8_t)a[1]);
            if (n == 5)
                for (uint32_t i = 0; i < 3; i++)
                    pdev->vow_params[i] = a[2 + i];
        }
        return;
    case 30:
    case 31:
    case 32:
    case 33: ut_intr_trace(n, a); return;
    case 34:
        if (n < 2)
            return;
        if (a[1] == 0)
            WLAN_LOG(UT_LOG_MODULE,
                     UT_LOG_INFO,
                     "Recorded page fault count: %d, reset to 0, Total page fault count: %d",
                     0u,
                     0u);
        else if (a[1] == 1)
            WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "Recorded page fault count: %d, Total page fault count: %d", 0u, 0u);
        return;
    case 38:
        if (n == 1)
            ut_feeder_log(pdev);
        return;
    case 39:
        if (n == 4 || n == 5)
            ut_mem_write(a[1], a[2], a[3], n == 5 ? a[4] : 0u);
        return;
    case 42:
        if (n == 5)
            ut_rx_ctl(a[1], a[2], a[3], a[4]);
        return;
    case 47:
        if (n == 2 || n == 3)
            ut_pcss_crash(n, a);
        return;
    case 48: whal_tqm_set_e038(); return;
    case 52: wal_pdev_stats_rec_clear(pdev); return;
    case 50: ut_profiling(n, a); return;
    case 53:
        if (n >= 4 && pdev != nullptr) {
            g_knobs.awgn_word = a[2];
            (void)wal_pdev_awgn_timer_ctl(pdev, a[1] & 0xFFu, a[2], a[3]);
        }
        return;
    case 54:
        if (n == 2 && pdev != nullptr)
            wal_pdev_carrier_config(pdev, a[1]);
        return;
    case 57: ut_ast_dump(pdev); return;
    case 60:
        if (n >= 3 && pdev != nullptr)
            ut_link_timer(pdev, a[1], a[2]);
        return;
    case 61:
        if (n >= 3)
            ut_addr_slot(a[1], a[2]);
        return;
    case 240:
        if (n >= 2 && pdev != nullptr)
            whal_dbg_mac_rec_set(pdev->mac_id, n - 1, a + 1);
        return;
    case 241:
        if (n == 3)
            ut_pool_blocks(a[1], a[2]);
        return;
    case 242: (void)plat_pmon_logger_start(a + 1, n - 1); return;
    case 243: plat_sampler_create(); return;
    case 63:
        if (n != 2)
            ut_incorrect_args();
        else if (a[1] > UT_LOG_LEVEL_MAX)
            WLAN_LOG(UT_LOG_MODULE, UT_LOG_INFO, "Invalid Log Level update received");
        return;
    case 249:
        if (n != 3) {
            ut_incorrect_args();
            return;
        }
        if (a[1] < WAL_UT_MON_SLOTS && pdev != nullptr)
            if (uint16_t *s = wal_ut_mon_slots_get(pdev->mac_id))
                s[a[1]] = (uint16_t)a[2];
        return;
    default: return;
    }
}
