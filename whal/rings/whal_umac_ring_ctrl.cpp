/*
 * UMAC ring control of a UMAC recovery: the stop, pointer reset and
 * restart of the UMAC SRNG rings, ring by ring and by ring set (see
 * whal_umac_cmn.h).
 *
 * The UMAC recovery runs, in its stop step, the main set's stop, the
 * multi-link set's stop (after whal_umac_ring_save_enable), the main set's
 * pointer reset, the REO drain and the multi-link set's pointer reset; in
 * its restart step the pointer reset and restart of both sets.  Everything
 * runs on the recovery's thread, one call after the other, without a lock.
 *
 * Generic rings go through the SRNG operations of their endpoints.  The
 * six multi-link rings (ring-table 34 to 37, second-table 3 and 4) have
 * two fixed register groups each, driven here directly: their enable is
 * bit 6 of the misc register, their forwarding bits 4 to 6 of the
 * forwarding control, and they are idle when misc bits 8 to 13 and
 * forwarding-control bits 7 and 8 of both groups read 0.  A ring that
 * stays busy is treated as idle after 200 tests: the recovery goes on.
 * A chip whose control words and multi-link rings sit elsewhere has its
 * own operations selected (whal_umac_ring_chip_ops_select); the ring sets,
 * the generic rings and the saved enables stay these.
 */
#include <cstddef>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_sring.h"
#include "whal/whal_umac_cmn.h"

namespace {

constexpr uint32_t k_wlsx_base = WLSX_BASE_ADDR, k_wlsx_size = 0x1100000u;
constexpr uint32_t k_idle_tests = 200, k_idle_wait_us = 100;
constexpr uint32_t k_misc_busy = 0x3F00u; /* bits 8-13 */
constexpr uint32_t k_fwd_busy = 0x180u;   /* bits 7 and 8 */
constexpr uint32_t k_fwd_field = 0x70u;   /* bits 4-6 */
constexpr uint32_t k_ctrl_stop = 0, k_ctrl_restart = 3;
constexpr uint32_t k_ring2_pulse_us = 5;

const whal_umac_mlo_ring k_mlo_rings[WHAL_UMAC_MLO_RINGS] = {
    {0, 34, 38, TQM_MLO0_DST_GROUP, TQM_MLO0_SRC_GROUP, {TQM_MLO0_PTR0, TQM_MLO0_PTR1, TQM_MLO0_PTR2, TQM_MLO0_PTR3}},
    {0, 35, 39, TQM_MLO1_DST_GROUP, TQM_MLO1_SRC_GROUP, {TQM_MLO1_PTR0, TQM_MLO1_PTR1, TQM_MLO1_PTR2, TQM_MLO1_PTR3}},
    {0, 36, 40, WBM_MLO0_DST_GROUP, WBM_MLO0_SRC_GROUP, {WBM_MLO0_PTR0, WBM_MLO0_PTR1, WBM_MLO0_PTR2, WBM_MLO0_PTR3}},
    {0, 37, 41, WBM_MLO1_DST_GROUP, WBM_MLO1_SRC_GROUP, {WBM_MLO1_PTR0, WBM_MLO1_PTR1, WBM_MLO1_PTR2, WBM_MLO1_PTR3}},
    {1,
     3,
     5,
     REO_MLO0_DST_GROUP,
     LRING_MLO0_SRC_GROUP,
     {LRING_MLO0_PTR0, LRING_MLO0_PTR1, REO_MLO0_PTR2, REO_MLO0_PTR3}},
    {1,
     4,
     6,
     REO_MLO1_DST_GROUP,
     LRING_MLO1_SRC_GROUP,
     {LRING_MLO1_PTR0, LRING_MLO1_PTR1, REO_MLO1_PTR2, REO_MLO1_PTR3}},
};
constexpr uint32_t k_ring2_row3 = 4, k_ring2_row4 = 5;

struct ctrl_reg {
    uint8_t ring_no;
    uint32_t reg;
};
const ctrl_reg k_ctrl_main[] = {
    {0, TCL_DATA0_CONS_CTRL},
    {3, TQM_CMD3_CONS_CTRL},
    {4, TQM_CMD4_CONS_CTRL},
    {5, TQM_CMD5_CONS_CTRL},
    {8, TQM_TCL2TQM_CONS_CTRL},
    {9, TQM_WBM2TQM_CONS_CTRL},
    {10, WBM_TQM2WBM_CONS_CTRL},
    {11, REO_WBM2REO_CONS_CTRL},
    {12, WBM_REO2WBM_CONS_CTRL},
    {16, WBM_FW_CONS_CTRL},
    {17, WBM_INTERNAL_CONS_CTRL},
    {18, TCL_DATA1_CONS_CTRL},
    {19, TCL_RING19_CONS_CTRL},
    {20, TCL_RING20_CONS_CTRL},
    {21, TCL_RING21_CONS_CTRL},
    {31, REO_RING31_CONS_CTRL},
};
const ctrl_reg k_ctrl_second[] = {
    {0, WBM_RXDMA2WBM_CONS_CTRL}, {1, REO_RXDMA2REO_CONS_CTRL}, {2, LRING_WBM2RXDMA_LINK_CONS_CTRL}};

uint32_t g_mlo_recovery_started;
const whal_umac_ring_chip_ops *g_chip_ops;

whal_sring *table_slot(uint32_t ring_no, uint32_t variant)
{
    return variant == 0 ? whal_ring_table_get(ring_no) : whal_ring2_table_get(ring_no);
}

const whal_umac_mlo_ring *mlo_row(const whal_sring *ring, uint32_t variant)
{
    return ring != nullptr ? whal_umac_mlo_ring_of(ring->ring_id, variant) : nullptr;
}

/* Writes bits 4-6 (forwarding) or bit 6 of misc of group B, then A. */
void both_groups(const whal_umac_mlo_ring &m, uint32_t off, uint32_t mask, uint32_t value)
{
    hwio_write_masked(m.group_b + off, mask, value & mask);
    hwio_write_masked(m.group_a + off, mask, value & mask);
}

/* Zeroes a pointer word: at a bus address when is_bus, else at a virtual
 * address (a register of the radio window goes through hwio).  No
 * location, or a bus address no memory region holds, writes nothing. */
void ptr_word_zero(uint64_t loc, bool is_bus)
{
    uint32_t va = (uint32_t)loc;
    if (is_bus && loc != 0)
        va = platform_phys_to_virt(loc);
    if (va == 0 || va == PLAT_PHYS_TO_VIRT_NONE)
        return;
    if (va - k_wlsx_base < k_wlsx_size)
        hwio_write(va, 0);
    else
        __atomic_store_n(reinterpret_cast<uint32_t *>((uintptr_t)va), 0u, __ATOMIC_RELEASE);
}

void ring_ptr_words_zero(const whal_sring *ring)
{
    ptr_word_zero(ring->head_ptr, (ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) != 0);
    ptr_word_zero(ring->tail_ptr, (ring->flags & SRING_TAIL_PTR_DMA_ADDR_VALID) != 0);
}

void ctrl_write(uint32_t ring_no, uint32_t value, uint32_t variant)
{
    if (g_chip_ops != nullptr && g_chip_ops->ctrl_write != nullptr)
        g_chip_ops->ctrl_write(ring_no, value, variant);
    else
        whal_umac_ring_ctrl_write(ring_no, value, variant);
}

void clear_low_half(uint32_t reg) { hwio_write_masked(reg, 0xFFFFu, 0); }

void generic_op(whal_sring *ring, uint32_t mode, uint32_t variant)
{
    switch (mode) {
    case WHAL_UMAC_RING_STOP:
        whal_sring_set_enable(ring, 0, 0, variant);
        whal_sring_set_enable(ring, 1, 0, variant);
        return;
    case WHAL_UMAC_RING_RESET_PTRS:
        whal_sring_quiesce(ring, 0, variant);
        whal_sring_quiesce(ring, 1, variant);
        if (ring->ring_id == 2) {
            hwio_write_masked(WHAL_UMAC_RING2_PULSE_REG, WHAL_UMAC_RING2_PULSE_BIT, WHAL_UMAC_RING2_PULSE_BIT);
            kora_busywait_us(k_ring2_pulse_us);
            hwio_write_masked(WHAL_UMAC_RING2_PULSE_REG, WHAL_UMAC_RING2_PULSE_BIT, 0);
        }
        return;
    case WHAL_UMAC_RING_RESTART:
        whal_sring_set_enable(ring, 1, 1, variant);
        whal_sring_set_enable(ring, 0, 1, variant);
        return;
    default: return;
    }
}

void mlo_op(whal_sring *ring, uint32_t mode, uint32_t variant)
{
    switch (mode) {
    case WHAL_UMAC_RING_STOP:
        whal_umac_ring_fwd_set(ring, variant, 0);
        whal_umac_ring_set_enable(ring, variant, 0);
        return;
    case WHAL_UMAC_RING_RESET_PTRS: whal_umac_ring_reset_ptrs(ring, variant); return;
    case WHAL_UMAC_RING_RESTART:
        whal_umac_ring_fwd_set(ring, variant, 1);
        /* The second-table rings come back with the enables saved before
         * the stop; they are not enabled otherwise. */
        if (variant == 1)
            whal_umac_ring_restore_enable();
        else
            whal_umac_ring_set_enable(ring, variant, 1);
        return;
    default: return;
    }
}

/* Mode on ring-table records [first, end) and second-table records
 * [first2, end2). */
void rings_range_op(uint32_t mode, uint32_t first, uint32_t end, uint32_t first2, uint32_t end2)
{
    for (uint32_t n = first; n < end && n < WHAL_RING_TABLE_SLOTS; n++)
        whal_umac_ring_op(whal_ring_table_get(n), mode, 0);
    for (uint32_t n = first2; n < end2 && n < WHAL_RING2_TABLE_SLOTS; n++)
        whal_umac_ring_op(whal_ring2_table_get(n), mode, 1);
}

}  // namespace

const whal_umac_mlo_ring *whal_umac_mlo_rings(void) { return k_mlo_rings; }

const whal_umac_mlo_ring *whal_umac_mlo_ring_of(uint32_t ring_no, uint32_t variant)
{
    for (const whal_umac_mlo_ring &m : k_mlo_rings)
        if (m.variant == variant && m.ring_no == ring_no)
            return &m;
    return nullptr;
}

void whal_mlo_recovery_started_set(uint32_t started) { g_mlo_recovery_started = started != 0 ? 1u : 0u; }

uint32_t whal_mlo_recovery_started(void) { return g_mlo_recovery_started; }

void whal_umac_ring_op(whal_sring *ring, uint32_t mode, uint32_t variant)
{
    if (ring == nullptr || (ring->head_ptr == 0 && (ring->flags & SRING_HEAD_PTR_DMA_ADDR_VALID) == 0))
        return;
    if (mode == WHAL_UMAC_RING_STOP)
        ctrl_write(ring->ring_id, k_ctrl_stop, variant);
    else if (mode == WHAL_UMAC_RING_RESTART)
        ctrl_write(ring->ring_id, k_ctrl_restart, variant);
    if (mlo_row(ring, variant) == nullptr)
        generic_op(ring, mode, variant);
    else if (g_chip_ops != nullptr && g_chip_ops->mlo_op != nullptr)
        g_chip_ops->mlo_op(ring, mode, variant);
    else
        mlo_op(ring, mode, variant);
}

void whal_umac_ring_chip_ops_select(const whal_umac_ring_chip_ops *ops) { g_chip_ops = ops; }

void whal_umac_ring_ptr_words_zero(const whal_sring *ring)
{
    if (ring != nullptr)
        ring_ptr_words_zero(ring);
}

void whal_umac_rings_op_main(uint32_t mode)
{
    rings_range_op(mode, 0, g_whal_umac_reset.ring_last + 1, 0, g_whal_umac_reset.ring2_last + 1);
}

void whal_umac_rings_op_mlo(uint32_t mode)
{
    const whal_umac_reset_cfg &c = g_whal_umac_reset;
    rings_range_op(mode, c.mlo_ring_first, c.mlo_ring_end, c.mlo_ring2_first, c.mlo_ring2_end);
}

void whal_umac_rings_op(uint32_t steps, uint32_t set)
{
    void (*const op)(uint32_t) = set == 0 ? whal_umac_rings_op_main : whal_umac_rings_op_mlo;
    if (steps & WHAL_UMAC_STEP_STOP)
        op(WHAL_UMAC_RING_STOP);
    if (steps & WHAL_UMAC_STEP_RESET_PTRS)
        op(WHAL_UMAC_RING_RESET_PTRS);
    if (steps & WHAL_UMAC_STEP_RESTART)
        op(WHAL_UMAC_RING_RESTART);
}

void whal_umac_rings_main(uint32_t steps) { whal_umac_rings_op(steps, 0); }

void whal_umac_rings_mlo(uint32_t steps) { whal_umac_rings_op(steps, 1); }

void whal_umac_ring_save_enable(void)
{
    const uint32_t r3 = hwio_read(k_mlo_rings[k_ring2_row3].group_b + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK;
    const uint32_t r4 = hwio_read(k_mlo_rings[k_ring2_row4].group_b + SRNG_R_MISC) & SRNG_MISC_ENABLE_MASK;
    uint32_t opt = g_whal_umac_reset.opt & ~(WHAL_UMAC_OPT_RING3_ENABLE | WHAL_UMAC_OPT_RING4_ENABLE);
    opt |= r3 != 0 ? WHAL_UMAC_OPT_RING3_ENABLE : 0u;
    opt |= r4 != 0 ? WHAL_UMAC_OPT_RING4_ENABLE : 0u;
    g_whal_umac_reset.opt = opt;
}

void whal_umac_ring_restore_enable(void)
{
    const uint32_t opt = g_whal_umac_reset.opt;
    hwio_write_masked(k_mlo_rings[k_ring2_row3].group_b + SRNG_R_MISC,
                      SRNG_MISC_ENABLE_MASK,
                      (opt & WHAL_UMAC_OPT_RING3_ENABLE) != 0 ? SRNG_MISC_ENABLE_MASK : 0u);
    hwio_write_masked(k_mlo_rings[k_ring2_row4].group_b + SRNG_R_MISC,
                      SRNG_MISC_ENABLE_MASK,
                      (opt & WHAL_UMAC_OPT_RING4_ENABLE) != 0 ? SRNG_MISC_ENABLE_MASK : 0u);
}

void whal_umac_ring_ctrl_write(uint32_t ring_no, uint32_t value, uint32_t variant)
{
    const whal_umac_mlo_ring *m = whal_umac_mlo_ring_of(ring_no, variant);
    if (m != nullptr) {
        hwio_write(m->group_a + 0x40u, value);
        return;
    }
    const ctrl_reg *tbl = variant == 0 ? k_ctrl_main : k_ctrl_second;
    const size_t n =
        variant == 0 ? sizeof(k_ctrl_main) / sizeof(k_ctrl_main[0]) : sizeof(k_ctrl_second) / sizeof(k_ctrl_second[0]);
    for (size_t i = 0; i < n; i++)
        if (tbl[i].ring_no == ring_no) {
            hwio_write(tbl[i].reg, value);
            return;
        }
}

void whal_umac_ring_fwd_set(whal_sring *ring, uint32_t variant, uint32_t value)
{
    const whal_umac_mlo_ring *m = mlo_row(ring, variant);
    if (m != nullptr)
        both_groups(*m, SRNG_R_FWD_CTRL, k_fwd_field, value << 4);
}

uint32_t whal_umac_ring_is_idle(whal_sring *ring, uint32_t variant)
{
    const whal_umac_mlo_ring *m = mlo_row(ring, variant);
    if (m == nullptr)
        return 0;
    const uint32_t misc = hwio_read(m->group_a + SRNG_R_MISC) | hwio_read(m->group_b + SRNG_R_MISC);
    const uint32_t fwd = hwio_read(m->group_a + SRNG_R_FWD_CTRL) | hwio_read(m->group_b + SRNG_R_FWD_CTRL);
    return (misc & k_misc_busy) == 0 && (fwd & k_fwd_busy) == 0 ? 1u : 0u;
}

void whal_umac_ring_wait_idle(whal_sring *ring, uint32_t variant)
{
    for (uint32_t i = 0; i < k_idle_tests; i++) {
        if (whal_umac_ring_is_idle(ring, variant))
            return;
        kora_busywait_us(k_idle_wait_us);
    }
}

void whal_umac_ring_set_enable(whal_sring *ring, uint32_t variant, uint32_t enable)
{
    const whal_umac_mlo_ring *m = mlo_row(ring, variant);
    if (m == nullptr)
        return;
    if (enable)
        whal_umac_ring_wait_idle(ring, variant);
    both_groups(*m, SRNG_R_MISC, SRNG_MISC_ENABLE_MASK, enable != 0 ? SRNG_MISC_ENABLE_MASK : 0u);
}

void whal_umac_ring_reset_ptrs(whal_sring *ring, uint32_t variant)
{
    const whal_umac_mlo_ring *m = mlo_row(ring, variant);
    if (m == nullptr)
        return;
    whal_umac_ring_wait_idle(ring, variant);
    ring_ptr_words_zero(ring);
    clear_low_half(m->group_b + WHAL_UMAC_FWD_PTR_VALUE);
    clear_low_half(m->group_a + WHAL_UMAC_FWD_PTR_VALUE);
    for (uint32_t reg : m->ptr_reg)
        clear_low_half(reg);
    whal_umac_ring_clear_ptr_words(m->partner_slot, variant);
}

void whal_umac_ring_clear_ptr_words(uint32_t ring_no, uint32_t variant)
{
    if (g_mlo_recovery_started == 0)
        return;
    const whal_sring *partner = table_slot(ring_no, variant);
    if (partner != nullptr)
        ring_ptr_words_zero(partner);
}
