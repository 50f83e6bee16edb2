/*
 * The WHAL attach: run once by the WAL's PHY-device attach, before any WLAN
 * thread calls into WHAL.
 *
 * In this order it fills the PMAC-to-MAC map and this chip's multi-link index, the
 * handle of every MAC (which PMAC from the platform's configuration, the register
 * window, the hardware link id from the multi-link group, the PHY context) and the
 * link table; runs the PHY/RF layer's early attach; registers the layer's crash-dump
 * sections with the platform's debug machinery; then the module attaches: beacon
 * context, interrupts, receive state, reset state (with the per-MAC mutexes),
 * transmit state, ranging chains, the MCI state, the PTA interrupt statistics, the
 * coexistence attach (which programs the CXC TLV registers), the multi-link link
 * registers and the hardware scheduler's context.  It then creates the UMAC ring
 * records (the ring table and the second ring table, indexed by ring number, with
 * each ring's default type and geometry), the pool of pointer words that ring set-ups
 * take their head and tail words from, the exit-dump hook record, TCL's management
 * state, the hardware-command and WBM locks, the multi-link records (whal_mlo_attach,
 * which also sets MAC 0's multi-link hardware flag) and, last, hands the board-data
 * image and the MAC address output to the PHY/RF layer's board-data attach.
 *
 * The UMAC ring set-up (whal_umac_ring_setup, here too) runs later, once,
 * from the WAL soc attach: it gives each UMAC ring its memory by ring type
 * and calls the block set-ups of TCL, TQM, WBM and REO in a fixed order.
 *
 * Everything created here lives for the life of the image.
 */
#include "whal/whal_dev.h"

#include <initializer_list>

#include "chips/int/regs.h"
#include "phy/phyrf_attach_ctx.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_mc_paprd.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "whal/whal_beacon.h"
#include "whal/whal_coex.h"
#include "whal/whal_crash.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"
#include "whal/whal_mlo.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_recv.h"
#include "whal/whal_reo.h"
#include "whal/whal_rtt.h"
#include "whal/whal_sring.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"
#include "whal/whal_wbm.h"
#include "whal/whal_xmit_control.h"

namespace {

bool g_whal_attached;

/* The attach's steps, in the order they ran. */
struct attach_steps {
    uint8_t step[32];
    uint32_t n;
} g_attach_steps;

void attach_step(whal_attach_step s)
{
    if (g_attach_steps.n < sizeof g_attach_steps.step)
        g_attach_steps.step[g_attach_steps.n++] = s;
}

uint8_t g_pmac_to_mac[WHAL_PMACS];
uint8_t g_mlo_chip_index;
whal_exit_hook_rec *g_exit_hook_rec;
/* The UMAC ring set-up ran since the attach. */
bool g_umac_rings_set;

/* Multi-link records come from their own arena, in multi-link mode 3 only. */
constexpr uint32_t WHAL_RING_MLO_ARENA = 14;
constexpr int WHAL_RING_MLO_MODE = 3;

whal_sring *g_ring_tbl[WHAL_RING_TABLE_SLOTS];
whal_sring *g_ring2_tbl[WHAL_RING2_TABLE_SLOTS];
/* Bases of the four record arrays: ring table, second table, and their
 * multi-link parts. */
whal_sring *g_ring_tbl_base;
whal_sring *g_ring2_tbl_base;
whal_sring *g_ring_tbl_mlo_base;
whal_sring *g_ring2_tbl_mlo_base;

/* Type of the TQM command and status rings: 10 with bit 7 of the second
 * settings word, else 8. */
constexpr uint32_t WHAL_RING_TYPE_TQM = 0xFFFFFFFEu;
/* Type of ring 26: 3 in packet-generator mode, else 8. */
constexpr uint32_t WHAL_RING_TYPE_FW_MODE = 0xFFFFFFFDu;

struct ring_default {
    uint8_t ring;
    uint32_t type;
    uint16_t e;
    uint16_t n;
};

/* Rings 19 to 23, 29 and 30 are not listed: they stay as allocated. */
const ring_default k_ring_defaults[] = {
    {0, 8, 8, 16},     {1, 8, 8, 8},        {2, 8, 80, 16},
    {3, WHAL_RING_TYPE_TQM, 2, 1024},       {4, WHAL_RING_TYPE_TQM, 2, 1024},
    {5, 8, 8, 64},     {6, WHAL_RING_TYPE_TQM, 20, 8},
    {7, WHAL_RING_TYPE_TQM, 20, 768},       {8, 2, 8, 64},
    {9, 2, 2, 128},    {10, 2, 8, 512},     {11, 2, 2, 64},
    {12, 2, 8, 64},    {13, 8, 8, 32},      {14, 8, 8, 100},
    {15, 8, 2, 18},    {16, 3, 8, 1024},    {17, 3, 2, 1280},
    {18, 1, 8, 128},   {24, 7, 8, 64},      {25, 1, 8, 256},
    {26, WHAL_RING_TYPE_FW_MODE, 8, 256},   {27, 1, 8, 256},
    {28, 1, 8, 256},   {31, 0, 12, 16},     {32, 0, 28, 16},
    {33, 0, 2, 16},
};

const ring_default k_ring_mlo_defaults[] = {
    {34, 11, 2, 5120}, {35, 11, 2, 5120}, {36, 11, 8, 4096}, {37, 11, 8, 4096},
};

uint32_t ring_default_type(uint32_t type)
{
    if (type == WHAL_RING_TYPE_TQM)
        return (whal_cfg_flags2 & 0x80u) ? 10u : 8u;
    if (type == WHAL_RING_TYPE_FW_MODE)
        return platform_get_fw_mode() == 1 ? 3u : 8u;
    return type;
}

void ring_default_apply(const ring_default &d)
{
    whal_sring *r = g_ring_tbl[d.ring];
    if (r != nullptr)
        whal_sring_record_init(r, d.ring, ring_default_type(d.type), d.e, d.n, 0xFF);
}

/* The WHAL's pool of pointer words: an 8-byte record whose second word is
 * the pool. */
struct whal_hp_tp_pool_rec {
    uint32_t word0;
    pool_mgr_pool *pool;
};
constexpr uint32_t WHAL_HP_TP_POOL_ELEM = 4;
constexpr uint32_t WHAL_HP_TP_POOL_COUNT = 32;
constexpr uint32_t WHAL_HP_TP_POOL_FLAGS = 0x4004;
constexpr uint32_t WHAL_HP_TP_POOL_ARENA_FLAGS = 0x100;
whal_hp_tp_pool_rec *g_hp_tp_pool_rec;

void whal_hp_tp_pool_create(void)
{
    g_hp_tp_pool_rec = static_cast<whal_hp_tp_pool_rec *>(
        cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_hp_tp_pool_rec), 0));
    g_hp_tp_pool_rec->pool = pool_mgr_create(WHAL_HP_TP_POOL_ELEM, WHAL_HP_TP_POOL_COUNT, WHAL_HP_TP_POOL_FLAGS,
                                             0, WHAL_HP_TP_POOL_ARENA_FLAGS);
    whal_sring_hp_tp_pool_set(g_hp_tp_pool_rec->pool);
}

/* The link id of this chip's link pmac_id in the multi-link group; the PMAC
 * id itself when the image is in no group (or the group does not list the
 * link). */
uint8_t whal_hw_link_id_of(uint8_t pmac_id)
{
    int link = platform_mlo_chip_link_id(platform_mlo_this_chip_id(), pmac_id);
    if (link < 0 || link >= (int)WHAL_HW_LINKS)
        return pmac_id;
    return (uint8_t)link;
}

void whal_dev_fill(whal_dev *dev, uint8_t mac_id)
{
    *dev = whal_dev{};
    dev->mac_id = mac_id;
    dev->pmac_id = platform_whal_cfg_pmac();
    /* Only PMAC 0's window is known; an image on PMAC 1 has none yet. */
    if (dev->pmac_id == 0) {
        dev->regs = WHAL_PMAC0_REGS;
        dev->regs_bus = WHAL_PMAC0_REGS_BUS;
    }
    dev->hw_link_id = whal_hw_link_id_of(dev->pmac_id);
    dev->phy_ctx = phyrf_GetPhyCtx(0);
    dev->flags |= WHAL_DEV_F_ATTACHED;
}

}  // namespace

void (*whal_attach_build_step)(void);
const whal_umac_ring_build_ops *whal_umac_ring_build;
void whal_attach(const void *bdf, uint8_t *mac_out)
{
    if (g_whal_attached)
        return;
    g_attach_steps.n = 0;
    for (uint8_t &m : g_pmac_to_mac)
        m = WHAL_HW_LINK_NONE;
    g_mlo_chip_index = 0;
    if (platform_mlo_present() != 0 && platform_mlo_enabled() != 0)
        g_mlo_chip_index = (uint8_t)platform_mlo_this_chip_id();
    whal_hw_link_map_clear();
    whal_dev *soc = whal_get_soc_ctx();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        whal_dev_fill(&soc[m], (uint8_t)m);
        if (soc[m].pmac_id < WHAL_PMACS)
            g_pmac_to_mac[soc[m].pmac_id] = (uint8_t)m;
    }
    whal_hw_link_map_init();
    attach_step(WHAL_ATT_HANDLES);
    phyrf_init_SetMacHandle(soc);
    phyrf_early_attach();
    whal_dump_ops_register();
    if (phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0))
        phy->thread_word = (uint8_t)cmnos_thread_get_current_id();
    attach_step(WHAL_ATT_PHY_EARLY);
    whal_beacon_ctx_alloc();
    attach_step(WHAL_ATT_BEACON);
    whal_intr_attach();
    attach_step(WHAL_ATT_INTR);
    whal_recv_state_alloc();
    attach_step(WHAL_ATT_RECV_STATE);
    whal_reset_state_alloc();
    attach_step(WHAL_ATT_RESET_STATE);
    whal_xmit_state_alloc();
    attach_step(WHAL_ATT_XMIT_STATE);
    whal_rtt_chain_cfg_init();
    attach_step(WHAL_ATT_RTT_CHAINS);
    whal_mci_state_alloc();
    attach_step(WHAL_ATT_MCI);
    whal_pta_stats_alloc();
    attach_step(WHAL_ATT_PTA_STATS);
    whal_coex_attach();
    attach_step(WHAL_ATT_COEX);
    whal_link_regs_init();
    attach_step(WHAL_ATT_LINK_REGS);
    whal_hwsch_ctx_alloc();
    attach_step(WHAL_ATT_HWSCH);
    whal_ring_records_init();
    attach_step(WHAL_ATT_RING_RECORDS);
    whal_hp_tp_pool_create();
    attach_step(WHAL_ATT_POINTER_POOL);
    g_exit_hook_rec =
        static_cast<whal_exit_hook_rec *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_exit_hook_rec), 0));
    g_exit_hook_rec->word0 = 0;
    g_exit_hook_rec->dump = nullptr;
    whal_tcl_mgmt_init();
    attach_step(WHAL_ATT_HOOK_TCL);
    whal_wbm_locks_init();
    attach_step(WHAL_ATT_LOCKS);
    whal_mlo_attach();
    attach_step(WHAL_ATT_MLO);
    phyrf_attach_usec_sync_hook = whal_sync_usec_timer;
    phyrf_bdf_attach(bdf, mac_out);
    /* The PAPRD section of the board data the attach took. */
    phyrf_mc_PaprdLoadBdfParams(phyrf_GetPhyCtx(0));
    attach_step(WHAL_ATT_BDF);
    if (whal_attach_build_step != nullptr)
        whal_attach_build_step();
    g_whal_attached = true;
}

const uint8_t *whal_attach_steps(uint32_t *n)
{
    *n = g_attach_steps.n;
    return g_attach_steps.step;
}

uint8_t whal_pmac_to_mac(uint32_t pmac_id) { return pmac_id < WHAL_PMACS ? g_pmac_to_mac[pmac_id] : WHAL_HW_LINK_NONE; }

uint8_t whal_mlo_chip_index(void) { return g_mlo_chip_index; }

whal_exit_hook_rec *whal_exit_hook_rec_get(void) { return g_exit_hook_rec; }

void whal_detach(void)
{
    whal_dev *soc = whal_get_soc_ctx();
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++)
        soc[m] = whal_dev{};
    whal_hw_link_map_clear();
    whal_reset_state_forget();
    whal_xmit_state_forget();
    whal_ring_tables_forget();
    whal_hwsch_ctx_forget();
    whal_tcl_mgmt_forget();
    whal_intr_forget();
    whal_beacon_ctx_forget();
    whal_recv_state_forget();
    whal_coex_forget();
    whal_sring_hp_tp_pool_set(nullptr);
    g_hp_tp_pool_rec = nullptr;
    g_exit_hook_rec = nullptr;
    for (uint8_t &m : g_pmac_to_mac)
        m = WHAL_HW_LINK_NONE;
    g_whal_attached = false;
    g_umac_rings_set = false;
}

/* ---- the ring tables ------------------------------------------------------------------------ */

void *whal_ring_allocram(uint32_t arena, uint32_t bytes)
{
    return cmnos_allocram(arena, bytes, 0);
}

void whal_ring_tables_alloc(void)
{
    bool mlo = platform_mlo_get_mode() == WHAL_RING_MLO_MODE;
    g_ring_tbl_base = static_cast<whal_sring *>(
        whal_ring_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_RING_TABLE_MAIN * sizeof(whal_sring)));
    for (uint32_t k = 0; k < WHAL_RING_TABLE_MAIN; k++)
        g_ring_tbl[k] = &g_ring_tbl_base[k];
    g_ring2_tbl_base = static_cast<whal_sring *>(
        whal_ring_allocram(CMNOS_ALLOCRAM_SOC_ARENA, WHAL_RING2_TABLE_MAIN * sizeof(whal_sring)));
    for (uint32_t k = 0; k < WHAL_RING2_TABLE_MAIN; k++)
        g_ring2_tbl[k] = &g_ring2_tbl_base[k];
    if (!mlo)
        return;
    g_ring_tbl_mlo_base = static_cast<whal_sring *>(
        whal_ring_allocram(WHAL_RING_MLO_ARENA, WHAL_RING_TABLE_MLO * sizeof(whal_sring)));
    for (uint32_t k = 0; k < WHAL_RING_TABLE_MLO; k++)
        g_ring_tbl[WHAL_RING_TABLE_MLO_FIRST + k] = &g_ring_tbl_mlo_base[k];
    g_ring2_tbl_mlo_base = static_cast<whal_sring *>(
        whal_ring_allocram(WHAL_RING_MLO_ARENA, WHAL_RING2_TABLE_MLO * sizeof(whal_sring)));
    for (uint32_t k = 0; k < WHAL_RING2_TABLE_MLO; k++)
        g_ring2_tbl[WHAL_RING2_TABLE_MAIN + k] = &g_ring2_tbl_mlo_base[k];
}

void whal_ring2_record_init(uint32_t n, uint16_t entry_size, uint16_t num_entries, uint32_t ring_type)
{
    whal_sring *r = whal_ring2_table_get(n);
    if (r != nullptr)
        whal_sring_record_init(r, (uint8_t)n, ring_type, entry_size, num_entries, 0);
}

void whal_ring2_record_init8(uint32_t n, uint16_t num_entries, uint32_t ring_type)
{
    whal_ring2_record_init(n, 8, num_entries, ring_type);
}

void whal_ring_records_init(void)
{
    whal_ring_tables_alloc();
    for (const ring_default &d : k_ring_defaults)
        ring_default_apply(d);
    /* Without multi-link mode 3 the slots are empty and nothing is set. */
    for (const ring_default &d : k_ring_mlo_defaults)
        ring_default_apply(d);
    whal_ring2_record_init8(0, 64, 2);
    whal_ring2_record_init8(1, 1024, 3);
    whal_ring2_record_init(2, 2, 64, 2);
    whal_ring2_record_init8(3, 2048, 11);
    whal_ring2_record_init8(4, 2048, 11);
}

whal_sring *whal_ring_table_get(uint32_t ring_no)
{
    return ring_no < WHAL_RING_TABLE_SLOTS ? g_ring_tbl[ring_no] : nullptr;
}

whal_sring *whal_ring2_table_get(uint32_t ring_no)
{
    return ring_no < WHAL_RING2_TABLE_SLOTS ? g_ring2_tbl[ring_no] : nullptr;
}

void whal_ring_table_set(uint32_t ring_no, whal_sring *ring)
{
    if (ring_no < WHAL_RING_TABLE_SLOTS)
        g_ring_tbl[ring_no] = ring;
}

void whal_ring2_table_set(uint32_t ring_no, whal_sring *ring)
{
    if (ring_no < WHAL_RING2_TABLE_SLOTS)
        g_ring2_tbl[ring_no] = ring;
}

void whal_ring_tables_forget(void)
{
    for (whal_sring *&r : g_ring_tbl)
        r = nullptr;
    for (whal_sring *&r : g_ring2_tbl)
        r = nullptr;
    g_ring_tbl_base = g_ring2_tbl_base = nullptr;
    g_ring_tbl_mlo_base = g_ring2_tbl_mlo_base = nullptr;
}

/* ---- ring memory and the UMAC ring set-up ------------------------------------------------------------ */

void whal_umac_ring_mem_alloc(whal_sring *ring)
{
    const bool alt = (ring->flags & SRING_ALLOC_ALT) != 0;
    uint32_t sel, slack, align;
    switch (ring->ring_type) {
    case 1:
    case 4:
    case 5:
    case 10:
        sel = 0x101;
        slack = 0x80;
        align = 64;
        break;
    case 8:
        sel = alt ? 0x81 : 0x101;
        slack = 0x80;
        align = 64;
        break;
    case 2:
        sel = 0x105;
        slack = 8;
        align = 8;
        break;
    case 7:
        sel = alt ? 0x80 : 0x100;
        slack = 8;
        align = 8;
        break;
    case 11:
        sel = 0x10E;
        slack = 8;
        align = 8;
        break;
    default:
        sel = 0x100;
        slack = 8;
        align = 8;
        break;
    }
    const uint32_t bytes = 4u * ring->entry_size * ring->num_entries + slack;
    const uint32_t p = (uint32_t)(uintptr_t)cmnos_allocram(sel, bytes, 0);
    const uint32_t base = (p + align - 1) & ~(align - 1);
    if (ring->ring_type == 11) {
        ring->base = platform_virt_to_phys(base);
        ring->flags |= SRING_BASE_DMA_ADDR_VALID;
    } else {
        ring->base = base;
    }
}

namespace {

whal_sring *ring_no(uint32_t n)
{
    whal_sring *r = whal_ring_table_get(n);
    A_ASSERT(r != nullptr);
    return r;
}

whal_sring *ring2_no(uint32_t n)
{
    whal_sring *r = whal_ring2_table_get(n);
    A_ASSERT(r != nullptr);
    return r;
}

whal_sring *with_mem(whal_sring *r)
{
    whal_umac_ring_mem_alloc(r);
    return r;
}

void ring_done(whal_sring *r)
{
    if (whal_umac_ring_build != nullptr && whal_umac_ring_build->ring_done != nullptr)
        whal_umac_ring_build->ring_done(r);
}

void tqm_cmd(whal_sring *r)
{
    if (whal_umac_ring_build != nullptr && whal_umac_ring_build->tqm_cmd != nullptr)
        whal_umac_ring_build->tqm_cmd(r);
    else
        whal_tqm_cmd_ring_setup(r);
}

void tqm_status(whal_sring *r)
{
    if (whal_umac_ring_build != nullptr && whal_umac_ring_build->tqm_status != nullptr)
        whal_umac_ring_build->tqm_status(r);
    else
        whal_tqm_status_ring_setup(r);
}

}  // namespace

void whal_umac_ring_setup(uint32_t count)
{
    /* Once per attach; without the attach there are no records to set up. */
    if (!g_whal_attached || g_umac_rings_set)
        return;
    g_umac_rings_set = true;
    whal_tcl_ring_setup(with_mem(ring_no(0)), 0);
    whal_tcl_status_ring_setup(with_mem(ring_no(1)), 0);
    ring_done(ring_no(1));
    whal_tcl_status_ring_setup(with_mem(ring_no(2)), 1);
    ring_done(ring_no(2));
    for (uint32_t n : {3u, 4u}) {
        whal_sring *r = ring_no(n);
        r->flags |= SRING_ALLOC_ALT;
        tqm_cmd(with_mem(r));
    }
    whal_tqm_ring5_setup(with_mem(ring_no(5)));
    tqm_status(with_mem(ring_no(7)));
    tqm_status(with_mem(ring_no(6)));
    whal_tqm_attach_regs();

    whal_sring *r8 = with_mem(ring_no(8));
    r8->head_ptr = TQM_TCL2TQM_HEAD_REG;
    whal_ring_params_init(&r8->ep[0], TCL_TCL2TQM_GROUP);
    whal_sring_ensure_rw_state(r8, 0);
    r8->tail_ptr = TCL_TCL2TQM_TAIL_REG;
    whal_ring_params_init(&r8->ep[1], TQM_TCL2TQM_GROUP);
    whal_tqm_int_timer_default(&r8->ep[1]);
    whal_sring_ensure_rw_state(r8, 1);

    whal_sring *r9 = with_mem(ring_no(9));
    whal_wbm_ring_setup_a(r9);
    r9->tail_ptr = WBM_WBM2TQM_TAIL_REG;
    whal_ring_params_init(&r9->ep[1], TQM_WBM2TQM_GROUP);
    whal_sring_ensure_rw_state(r9, 1);

    whal_sring *r10 = with_mem(ring_no(10));
    r10->tail_ptr = TQM_TQM2WBM_TAIL_REG;
    whal_ring_params_init(&r10->ep[1], WBM_TQM2WBM_GROUP);
    whal_sring_ensure_rw_state(r10, 1);
    r10->head_ptr = WBM_TQM2WBM_HEAD_REG;
    whal_ring_params_init(&r10->ep[0], TQM_TQM2WBM_GROUP);
    whal_sring_ensure_rw_state(r10, 0);

    whal_sring *s2 = with_mem(ring2_no(2));
    whal_wbm_ring_setup_c(s2);
    whal_recv_ring_setup_wbm_link(s2);

    whal_sring *s0 = with_mem(ring2_no(0));
    whal_wbm_ring_setup_d(s0);
    whal_recv_ring_setup_reo_dst(s0, 1);

    whal_sring *r11 = with_mem(ring_no(11));
    whal_wbm_ring_setup_b(r11);
    r11->tail_ptr = WBM_WBM2REO_TAIL_REG;
    whal_ring_params_init(&r11->ep[1], REO_WBM2REO_GROUP);
    whal_reo_ring_ensure_rw_state(r11);

    whal_sring *r12 = with_mem(ring_no(12));
    r12->tail_ptr = REO_REO2WBM_TAIL_REG;
    whal_ring_params_init(&r12->ep[1], WBM_REO2WBM_GROUP);
    whal_sring_ensure_rw_state(r12, 1);
    r12->head_ptr = WBM_REO2WBM_HEAD_REG;
    whal_ring_params_init(&r12->ep[0], REO_REO2WBM_GROUP);
    whal_reo_ring_ensure_rw_state_src(r12);

    whal_wbm_release_ring_setup(with_mem(ring_no(13)), 0);
    ring_done(ring_no(13));
    whal_wbm_release_ring_setup(with_mem(ring_no(14)), 2);
    ring_done(ring_no(14));
    whal_wbm_fw_ring_setup(with_mem(ring_no(16)));

    whal_sring *s1 = with_mem(ring2_no(1));
    whal_reo_ring_setup_cmd(s1);
    whal_recv_ring_setup_reo_dst(s1, 0);

    if (count <= 2) {
        whal_reo_ring_setup_status(with_mem(ring_no(24)));
        ring_done(ring_no(24));
    }
    with_mem(ring_no(33));
}
