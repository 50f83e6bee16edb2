/*
 * Receive and REO ring set-up.
 *
 * The UMAC ring set-up calls the receive-side set-ups once: each fills the
 * ring record (alternative pointer word, register group, pointer
 * location) and programs the hardware endpoint.  The multi-link IPC
 * set-ups run inside the WAL's multi-link IPC initialisation: they give a
 * ring pointer words from the multi-link arena when it has none, program
 * its endpoint, and program an IPC slot of the local MAC (control value,
 * source address, enable) whose forwarding target the ring's endpoint
 * then points at.  The hardware link comes from the partner chip: when it
 * is not one of this image's MACs the slot is not programmed, the refusal
 * is counted and an error-path trace left.
 */
#include "whal/whal_reo.h"

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo.h"
#include "whal/whal_tqm.h"

// Takes each ring through the same path: pointer locations first, then whal_ring_params_init on
// endpoint 0 where hardware produces or endpoint 1 where it consumes, then that endpoint's
// read/write state. The IPC set-ups go on into ipc_fwd_setup, which notes the link in the ring
// record and programs one slot of the local MAC. whal_mlo_ipc_rings_setup drives this for four REO
// and four TQM rings, on records found in the ring tables or supplied from static storage. The
// multi-link-off flag, refusal count and consumer pointers are plain shared state that no lock
// here guards.
#define WHAL_REO_LOG_MODULE 12u
#define WHAL_REO_LOG_ERR 1u

namespace {

// Consulted only while a ring is being set up, so a later change leaves rings already programmed
// as they are.
uint32_t g_mlo_off;
uint32_t g_fwd_refusals;
whal_sring *g_ipc_consumer[2];

constexpr uint32_t k_mlo_arena = 14;
/* Second-table records of the REO's IPC rings: producers 3 and 4,
 * consumers 5 and 6 (variants 0 and 1). */
constexpr uint32_t k_ipc_producer_id = 3, k_ipc_consumer_id = 5;
/* Ring-table records of the TQM's IPC rings: sources of role 0 and 1 (34,
 * 35), destinations of channels 1 and 7 (38, 39). */
constexpr uint32_t k_tqm_src_id = 34, k_tqm_dst_id = 38;
constexpr uint32_t k_loc_flags =
    SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;

bool no_forward(const whal_sring *ring) { return ring->no_fwd != 0 || g_mlo_off != 0; }

// One forwarding slot: group is the register group of the ring endpoint, ctrl the constant part of
// the slot's control word, slot the index of its registers. Index 6 puts the control register at
// 0x21070 + 24 = 0x21088.
struct ipc_slot {
    uint32_t group;
    uint32_t ctrl;
    uint32_t slot;
};

/* Producer variants 0 and 1, consumer variants 0 and 1. */
const ipc_slot k_producer[2] = {{LRING_MLO0_SRC_GROUP, 0x71u, 0}, {LRING_MLO1_SRC_GROUP, 0x11u, 6}};
// Producers hold slots 0 and 6, consumers 1 and 7, so the four REO rings do not overwrite each
// other's slot registers.
const ipc_slot k_consumer[2] = {{REO_MLO0_DST_GROUP, 0x61u, 1}, {REO_MLO1_DST_GROUP, 0x01u, 7}};

/* Steps 1 to 3 of the IPC forwarding set-up for the ring's endpoint side. */
uint32_t ipc_fwd_setup(whal_sring *ring, uint32_t side, const ipc_slot &s, uint8_t hw_link, uint8_t ipc_ring,
                       uint32_t variant)
{
    uint8_t local = whal_get_hw_link_id(hw_link);
    // An index of WHAL_MAX_MACS or more gives a null dev and hence pmac 0xFF. Only local index 0
    // takes its real pmac_id.
    const whal_dev *dev = local < WHAL_MAX_MACS ? &whal_get_soc_ctx()[local] : nullptr;
    uint8_t pmac = local == 0 && dev != nullptr ? dev->pmac_id : 0xFFu;
    // The link details are stored before the link is judged, so a refused ring still shows which
    // link and IPC ring were asked for.
    ring->ipc[0] = (uint8_t)(variant == 0 ? 1 : 2);
    ring->ipc[1] = local;
    ring->ipc[2] = pmac;
    ring->ipc[3] = hw_link;
    ring->ipc[4] = ipc_ring;
    whal_sring_hw_state &hw = ring->ep[side].hw;
    // Bits 7, 8 and 15 survive from the earlier value and the rest is replaced: 0xFFFF becomes
    // 0x8180 | 0xA0415 = 0xA8595.
    hw.fwd_ctrl = (hw.fwd_ctrl & 0x8180u) | 0xA0415u;
    // The pmac test has to stay first: a null dev always comes with pmac 0xFF, so dev->regs is
    // then not read.
    if (pmac > 1 || dev->regs == 0) {
        g_fwd_refusals++;
        WLAN_LOG(WHAL_REO_LOG_MODULE,
                 WHAL_REO_LOG_ERR,
                 "IPC ring set-up refused: link %d is not a MAC of this image (ring %d)",
                 hw_link,
                 ipc_ring);
        cmnos_error_trace_record();
        return WHAL_FWD_FOREIGN_LINK;
    }
    const uint32_t m = (uint32_t)dev->regs;
    const uint64_t src = whal_sring_reg_bus(s.group + 0x78u);
    // The IPC ring number goes in from bit 1 up: ring 2 with control 0x11 writes 0x15. Numbers 0
    // to 7 stay in bits 1-3, below the constants' bits 4 to 6.
    hwio_write(m + WHAL_IPC_CTRL(s.slot), s.ctrl | (uint32_t)ipc_ring << 1);
    hwio_write(m + WHAL_IPC_ADDR_LO(s.slot), (uint32_t)src);
    hwio_write(m + WHAL_IPC_ADDR_HI(s.slot), (uint32_t)(src >> 32) & 0xFFu);
    if (pmac == 0)
        hwio_write(m + WHAL_IPC_ENABLE(s.slot), 1);
    // Mode and target must be in the endpoint state before the call below, which is handed only
    // the ring and side.
    hw.fwd_mode = 1;
    hw.fwd_addr = dev->regs_bus + WHAL_IPC_FWD_TARGET(s.slot);
    whal_sring_fwd_config(ring, side);
    return WHAL_FWD_OK;
}

}  // namespace

void whal_mlo_off_set(uint32_t off) { g_mlo_off = off; }

void whal_sring_ensure_rw_state_src(whal_sring *ring) { whal_sring_ensure_rw_state(ring, 0); }

void whal_sring_ensure_rw_state_dst(whal_sring *ring) { whal_sring_ensure_rw_state(ring, 1); }

void whal_reo_ring_ensure_rw_state_src(whal_sring *ring) { whal_sring_ensure_rw_state(ring, 0); }

void whal_reo_ring_ensure_rw_state(whal_sring *ring) { whal_sring_ensure_rw_state(ring, 1); }

void whal_recv_ring_setup_reo_dst(whal_sring *ring, uint32_t sel)
{
    // A sel of 1 picks the WBM registers and any other value the REO ones, for the pointer and the
    // group alike.
    ring->alt_ptr = no_forward(ring) ? 0 : sel == 1 ? WBM_RXDMA2WBM_HEAD_REG : REO_RXDMA2REO_HEAD_REG;
    whal_ring_params_init(&ring->ep[0], sel == 1 ? LRING_RXDMA2WBM_GROUP : LRING_RXDMA2REO_GROUP);
    whal_sring_ensure_rw_state_src(ring);
}

void whal_recv_ring_setup_wbm_link(whal_sring *ring)
{
    ring->alt_ptr = no_forward(ring) ? 0 : WBM_WBM2RXDMA_LINK_TAIL_REG;
    whal_ring_params_init(&ring->ep[1], LRING_WBM2RXDMA_LINK_GROUP);
    whal_sring_ensure_rw_state_dst(ring);
    // Clears bit 0 of the link configuration once the ring is programmed; the mask leaves the
    // other bits alone.
    hwio_write_masked(LREO_WBM_LINK_CFG, 1u, 0);
}

// Does not consult no_forward: the alternative pointer is set even with multi-link off. Every call
// allocates a new head pointer word, so it is meant to run once per ring.
void whal_reo_ring_setup_status(whal_sring *ring)
{
    ring->alt_ptr = REO_STATUS_TAIL_REG;
    ring->head_ptr = whal_sring_alloc_hp_tp();
    A_ASSERT(ring->head_ptr != 0);
    whal_ring_params_init(&ring->ep[0], REO_STATUS_GROUP);
    whal_sring_int_defaults(&ring->ep[0], ring, 0);
    ring->rx_byte = 8;
    whal_reo_ring_ensure_rw_state_src(ring);
}

void whal_reo_ring_setup_cmd(whal_sring *ring)
{
    ring->alt_ptr = LRING_RXDMA2REO_TAIL_REG;
    // Here the forwarding test selects the register group, with 0 passed when forwarding is off,
    // while the alternative pointer is set either way.
    whal_ring_params_init(&ring->ep[1], no_forward(ring) ? 0 : REO_RXDMA2REO_GROUP);
    whal_reo_ring_ensure_rw_state(ring);
}

void *whal_ipc_ptr_alloc(uint32_t arena) { return cmnos_allocram(arena, 4, 0); }

// A nonzero address counts as present, so a repeated call keeps the pointer words the ring already
// has and allocates nothing.
void whal_reo_ipc_ptrs_alloc(whal_sring *ring)
{
    if (ring->head_ptr == 0)
        ring->head_ptr = whal_sring_loc_bus((uint32_t)(uintptr_t)whal_ipc_ptr_alloc(k_mlo_arena), false);
    if (ring->tail_ptr == 0)
        ring->tail_ptr = whal_sring_loc_bus((uint32_t)(uintptr_t)whal_ipc_ptr_alloc(k_mlo_arena), false);
    ring->flags |= k_loc_flags;
}

uint32_t whal_reo_ipc_producer_setup(whal_sring *ring, uint8_t hw_link, uint8_t ipc_ring, uint32_t variant)
{
    const ipc_slot &s = k_producer[variant == 1 ? 1 : 0];
    whal_reo_ipc_ptrs_alloc(ring);
    whal_ring_params_init(&ring->ep[0], s.group);
    whal_reo_ring_ensure_rw_state_src(ring);
    uint32_t r = ipc_fwd_setup(ring, 0, s, hw_link, ipc_ring, variant);
    // Bits 30 and 31 of the ring configuration are set only after forwarding was accepted; a
    // refused link leaves them untouched.
    if (r == WHAL_FWD_OK)
        hwio_write_masked(LREO_RING_CFG, 3u << 30, 3u << 30);
    return r;
}

// Unlike the producer set-up, this allocates no pointer words: both must exist already or it
// asserts, so whal_reo_ipc_ptrs_alloc comes first for a new ring. The ring is remembered before
// the checks, so whal_reo_ipc_consumer_ring returns it even when its link is refused.
uint32_t whal_reo_ipc_consumer_setup(whal_sring *ring, uint8_t hw_link, uint8_t ipc_ring, uint32_t variant)
{
    const uint32_t v = variant == 1 ? 1 : 0;
    g_ipc_consumer[v] = ring;
    if (ring->head_ptr == 0 || ring->tail_ptr == 0)
        cmnos_assert_fail(
            "Assertion cfg->head_ptr.addr && cfg->tail_ptr.addr failed", "whal_reo_control", v == 0 ? 580 : 819);
    whal_ring_params_init(&ring->ep[1], k_consumer[v].group);
    whal_reo_ring_ensure_rw_state(ring);
    ring->rx_byte = 1;
    return ipc_fwd_setup(ring, 1, k_consumer[v], hw_link, ipc_ring, v);
}

whal_sring *whal_reo_ipc_consumer_ring(uint32_t variant) { return variant < 2 ? g_ipc_consumer[variant] : nullptr; }

uint32_t whal_reo_fwd_refusals(void) { return g_fwd_refusals; }

uint32_t (*whal_mlo_ipc_rings_build)(uint8_t hw_link);

whal_sring *whal_mlo_ipc_ring_rec(uint32_t ring_id)
{
    static whal_sring s_rec[WHAL_RING2_TABLE_SLOTS];
    if (ring_id >= WHAL_RING2_TABLE_SLOTS)
        return nullptr;
    whal_sring *r = whal_ring2_table_get(ring_id);
    if (r == nullptr) {
        // The static record is entered in the table, so later lookups of this id find the same
        // one.
        r = &s_rec[ring_id];
        whal_ring2_table_set(ring_id, r);
    }
    whal_mlo_ipc_ring_claim(r, ring_id);
    return r;
}

whal_sring *whal_mlo_ipc_ring_rec_a(uint32_t ring_id)
{
    static whal_sring s_rec[WHAL_MLO_RING_TBL_A_IDS];
    if (ring_id < WHAL_MLO_RING_TBL_A_FIRST || ring_id >= WHAL_MLO_RING_TBL_A_FIRST + WHAL_MLO_RING_TBL_A_IDS)
        return nullptr;
    whal_sring *r = whal_ring_table_get(ring_id);
    if (r == nullptr) {
        // Static records are indexed from the first id: id 38 uses element 4 when the range starts
        // at 34.
        r = &s_rec[ring_id - WHAL_MLO_RING_TBL_A_FIRST];
        whal_ring_table_set(ring_id, r);
    }
    whal_mlo_ipc_ring_claim(r, ring_id);
    return r;
}

void whal_mlo_ipc_ring_claim(whal_sring *ring, uint32_t ring_id)
{
    // An entry size of 0 marks a record without a geometry; one already initialised keeps its own.
    // The id and flag are written after the init call, so they hold whatever it stored.
    if (ring->entry_size == 0)
        whal_sring_record_init(ring, (uint8_t)ring_id, 0, WHAL_MLO_IPC_ENTRY_WORDS, WHAL_MLO_IPC_ENTRIES, 0);
    ring->ring_id = (uint8_t)ring_id;
    ring->mlo_flag = 1;
}

uint32_t whal_mlo_ipc_rings_setup(uint8_t hw_link)
{
    if (whal_mlo_ipc_rings_build != nullptr)
        return whal_mlo_ipc_rings_build(hw_link);
    uint32_t n = 0;
    // Each comparison adds 1 on success. A refusal does not stop the loop, so the total can be
    // anything from 0 to 8.
    for (uint32_t v = 0; v < 2; v++)
        n += whal_reo_ipc_producer_setup(whal_mlo_ipc_ring_rec(k_ipc_producer_id + v), hw_link, hw_link, v) ==
             WHAL_FWD_OK;
    for (uint32_t v = 0; v < 2; v++) {
        whal_sring *r = whal_mlo_ipc_ring_rec(k_ipc_consumer_id + v);
        // Has to come before the consumer set-up, which asserts on missing pointer words.
        whal_reo_ipc_ptrs_alloc(r);
        n += whal_reo_ipc_consumer_setup(r, hw_link, hw_link, v) == WHAL_FWD_OK;
    }
    for (uint32_t sel = 0; sel < 2; sel++)
        n += whal_tqm_mlo_ring_setup(whal_mlo_ipc_ring_rec_a(k_tqm_src_id + sel), hw_link, hw_link, sel) == WHAL_FWD_OK;
    whal_sring *dst0 = whal_mlo_ipc_ring_rec_a(k_tqm_dst_id);
    whal_reo_ipc_ptrs_alloc(dst0);
    n += whal_tqm_mlo_dst_ring_setup(dst0, hw_link, hw_link) == WHAL_FWD_OK;
    whal_sring *dst1 = whal_mlo_ipc_ring_rec_a(k_tqm_dst_id + 1);
    whal_reo_ipc_ptrs_alloc(dst1);
    n += whal_tqm_mlo_dst_ring_setup_b(dst1, hw_link, hw_link) == WHAL_FWD_OK;
    return n;
}
