/*
 * The MAC's general timers, watchdogs and hang thresholds (see
 * whal_timer.h).  A write to a bit or a field keeps the register's other
 * bits.
 */
#include "whal/whal_timer.h"

#include <initializer_list>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "phy/phyrf_ctx.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "whal/whal_debug.h"
#include "whal/whal_dev.h"
#include "whal/whal_dmcmn.h"
#include "whal/whal_hwsch.h"

namespace {

// Stands for no register in the timer tables: a read of such an entry gives 0 and a write is
// dropped, so neither reaches address 0.
constexpr uint32_t NONE = 0;
constexpr uint32_t ENABLE = 1u << WHAL_TIMER_ENABLE_BIT;

/* Timer control registers; a pair is MAC 0 / MAC 1, NONE for a timer
 * without a register. */
struct timer_reg {
    uint32_t mac0, mac1;
};
// The position in the table is the timer index. Indices 7, 8 and 10 have no register, and only
// index 9 names a different register for each MAC; the other rows repeat one register so that the
// lookup needs no special case.
constexpr timer_reg k_host_timers[WHAL_HOST_TIMERS] = {
    {REO_DST_RING9_MISC, REO_DST_RING9_MISC},
    {REO_DST_RING1_MISC, REO_DST_RING1_MISC},
    {REO_DST_RING2_MISC, REO_DST_RING2_MISC},
    {REO_DST_RING3_MISC, REO_DST_RING3_MISC},
    {REO_DST_RING4_MISC, REO_DST_RING4_MISC},
    {REO_DST_RING5_MISC, REO_DST_RING5_MISC},
    {REO_DST_RING6_MISC, REO_DST_RING6_MISC},
    {NONE, NONE},
    {NONE, NONE},
    {LRING_SW2RXDMA_BUF_MISC, LRING_SW2RXDMA_BUF_MAC1_MISC},
    {NONE, NONE},
    {WBM_REL_PATH1_MISC, WBM_REL_PATH1_MISC},
    {WBM_REL_PATH2_MISC, WBM_REL_PATH2_MISC},
    {WBM_REL_PATH3_MISC, WBM_REL_PATH3_MISC},
    {WBM_REL_PATH4_MISC, WBM_REL_PATH4_MISC},
    {WBM_REL_PATH5_MISC, WBM_REL_PATH5_MISC},
    {WBM_REL_PATH7_MISC, WBM_REL_PATH7_MISC},
    {WBM_REL_PATH8_MISC, WBM_REL_PATH8_MISC},
    {WBM_REL_SRC3_MISC, WBM_REL_SRC3_MISC},
    {TCL_DATA1_MISC, TCL_DATA1_MISC},
    {TCL_RING19_MISC, TCL_RING19_MISC},
    {TCL_RING20_MISC, TCL_RING20_MISC},
    {TCL_RING21_MISC, TCL_RING21_MISC},
};
// Index 2 is the one firmware timer with a register per MAC, and index 4 has none. The order of
// the rows is the index the callers pass.
constexpr timer_reg k_fw_timers[WHAL_FW_TIMERS] = {
    {TQM_STATUS7_MISC, TQM_STATUS7_MISC},
    {TQM_STATUS6_MISC, TQM_STATUS6_MISC},
    {LRING_FW2RXDMA_MISC, LRING_FW2RXDMA_MAC1_MISC},
    {WBM_FW_MISC, WBM_FW_MISC},
    {NONE, NONE},
    {TCL_DATA0_MISC, TCL_DATA0_MISC},
};
// One register per timer whatever the MAC, which is why the hardware timer calls take no device
// handle.
constexpr uint32_t k_hw_timers[WHAL_HW_TIMERS] = {
    WBM_TQM2WBM_MISC, LRING_HW_TIMER1, LRING_RXDMA2REO_MISC, LRING_RXDMA2WBM_MISC};

constexpr uint32_t WHAL_TIMER_UNIT_REG = 0xC6AC;

/* Watchdog units 0 and 1 are absolute blocks; unit 2 is in the MAC
 * window. */
constexpr uint32_t WHAL_WDOG_UNIT0 = UMAC_WDG_BASE, WHAL_WDOG_UNIT1 = DMAC_BASE, WHAL_WDOG_UNIT2_OFS = 0x3000u;
// Offsets from a unit's base. The two watchdogs differ only in these three offsets, so arming
// picks one set or the other and otherwise follows the same steps.
constexpr uint32_t WDOG_A_EN = 0x154, WDOG_A_LIMIT = 0x16C, WDOG_A_CTRL = 0x170;
constexpr uint32_t WDOG_B_EN = 0x158, WDOG_B_LIMIT = 0x15C, WDOG_B_CTRL = 0x160;
// The first configuration register; the second follows 4 bytes later, at 0x10C.
constexpr uint32_t TIMER_UNIT_CFG = 0x108;

uint64_t g_hw_timer2_ms;
// The starting values equal those a restore leaves behind: A set, B clear.
whal_hang_flags g_hang_flags = {1, 0};
uint16_t g_capture_a[6];
whal_capture_rec g_capture_b[4];
uint8_t g_pd_exit_marker_done;
// Follows only the ops passed to whal_hw_trace_ctrl; it is not read back from the tracer.
uint32_t g_hw_trace_ctrl_state;
// Counts the snapshots since start. The trace words carry its low 16 bits, so the number they show
// returns to 0 at the 65536th snapshot.
uint32_t g_hang_snapshots;

// A null handle, or a PMAC id other than 1, selects MAC 0.
uint32_t pmac_of(const whal_dev *dev) { return dev != nullptr && dev->pmac_id == 1 ? 1u : 0u; }

// An index past the table gives NONE, the same answer as an entry without a register, so the
// enable helpers need just one test for both cases.
uint32_t timer_reg_of(const timer_reg *tbl, uint32_t n, uint32_t index, const whal_dev *dev)
{
    if (index >= n)
        return NONE;
    return pmac_of(dev) == 1 ? tbl[index].mac1 : tbl[index].mac0;
}

uint32_t enable_of(uint32_t reg) { return reg != NONE ? (hwio_read(reg) >> WHAL_TIMER_ENABLE_BIT) & 1u : 0u; }

void enable_set(uint32_t reg, uint32_t on)
{
    if (reg != NONE)
        hwio_write_masked(reg, ENABLE, on != 0 ? ENABLE : 0u);
}

/* The base of watchdog (and timer) unit 0-2, 0 for another unit or a
 * handle without a window. */
uint32_t unit_base(uint32_t unit, const whal_dev *dev)
{
    switch (unit) {
    case 0: return WHAL_WDOG_UNIT0;
    case 1: return WHAL_WDOG_UNIT1;
    case 2: return dev != nullptr && dev->regs != 0 ? (uint32_t)dev->regs + WHAL_WDOG_UNIT2_OFS : 0u;
    default: return 0;
    }
}

// Units 0 and 1 use bits 0 and 1. Unit 2 exists per MAC, so its bit moves with mac_id: bit 2 for
// MAC 0, bit 3 for MAC 1. A null handle counts as MAC 0.
uint8_t unit_flag(uint32_t unit, const whal_dev *dev)
{
    return (uint8_t)(unit < 2 ? 1u << unit : 1u << (2 + (dev != nullptr ? dev->mac_id : 0)));
}

void unit_cfg(uint32_t unit, uint32_t second, uint32_t enable, uint32_t count, uint32_t mode, const whal_dev *dev)
{
    const uint32_t base = unit_base(unit, dev);
    if (base == 0)
        return;
    // Oversized arguments are cut to their fields and cannot spill into a neighbour. For example
    // count 100, enable 1 and mode 2 give 0x64 | 0x10000 | 0x40000 = 0x50064. The mask covers bits
    // 0 to 19, so all three fields change in one call.
    const uint32_t v = (count & 0xFFFFu) | (enable != 0 ? 1u << 16 : 0u) | (mode & 7u) << 17;
    hwio_write_masked(base + TIMER_UNIT_CFG + 4 * second, 0xFFFFFu, v);
}

/* A hang threshold: register (MAC 0, MAC 1; window offsets for the MAC
 * window blocks), field and the two values.  bits12_13 marks block 2,
 * whose fault value also sets bits 12 and 13. */
struct hang_block {
    uint32_t mac0, mac1;
    bool window;
    uint8_t shift, width;
    uint32_t fault, normal;
    bool bits12_13;
};
// The row number is the block's bit in the caller's mask, and the two flag masks below also count
// rows, so moving a row means changing all of them. Rows 10 to 14 hold window offsets and need a
// handle; the rows above hold full addresses.
constexpr hang_block k_hang[WHAL_HANG_BLOCKS] = {
    {TCL_HANG_THRESH, TCL_HANG_THRESH, false, 0, 16, 32, 20000, false},
    {TQM_HANG_THRESH, TQM_HANG_THRESH, false, 0, 16, 32, 0, false},
    {WBM_HANG_THRESH, WBM_HANG_THRESH, false, 0, 12, 3450, 3616, true},
    {REO_HANG_THRESH, REO_HANG_THRESH, false, 0, 32, 32, 65540000, false},
    {CMAC_HANG_THRESH_MAC0, CMAC_HANG_THRESH_MAC1, false, 0, 16, 32, 26000, false},
    {DMAC_PM_TIMER(0), DMAC_PM_TIMER(1), false, 0, 16, 32, 24000, false},
    {LREO_TIMEOUT2, LREO_TIMEOUT2, false, 16, 16, 32, 24000, false},
    {RXDMA_HANG_THRESH_MAC0, RXDMA_HANG_THRESH_MAC1, false, 0, 16, 32, 26000, false},
    {LREO_HANG_THRESH, LREO_HANG_THRESH, false, 0, 32, 32, 20480, false},
    {DMCMN_HANG_THRESH, DMCMN_HANG_THRESH, false, 0, 16, 32, 32000, false},
    {0xF018, 0xF018, true, 0, 16, 32, 10000, false},
    {0xC2B0, 0xC2B0, true, 0, 16, 32, 30000, false},
    {0x7000, 0x7000, true, 0, 16, 32, 32000, false},
    {0x1024, 0x1024, true, 0, 16, 32, 28000, false},
    {0x15438, 0x15438, true, 0, 22, 32, 0x20000, false},
};
// Blocks 2 and 3, mask 0xC.
constexpr uint32_t HANG_FLAG_A_BLOCKS = 1u << 2 | 1u << 3;
// Blocks 5, 10, 12 and 13, mask 0x3420.
constexpr uint32_t HANG_FLAG_B_BLOCKS = 1u << 5 | 1u << 10 | 1u << 12 | 1u << 13;

// Walks the set bits of mask and writes each block's fault or normal value. Mask bits from 15 up
// match no row and are ignored.
void hang_write(const whal_dev *dev, uint32_t mask, bool fault)
{
    for (uint32_t n = 0; n < WHAL_HANG_BLOCKS; n++) {
        if ((mask >> n & 1u) == 0)
            continue;
        const hang_block &b = k_hang[n];
        uint32_t addr = pmac_of(dev) == 1 ? b.mac1 : b.mac0;
        if (b.window) {
            // A block in the MAC window has no address without the window, so it is skipped while
            // the remaining blocks are still written.
            if (dev == nullptr || dev->regs == 0)
                continue;
            addr += (uint32_t)dev->regs;
        }
        const uint32_t v = fault ? b.fault : b.normal;
        // A 32-bit field is the entire register and is written directly; building its mask below
        // would shift 1u by 32, which is undefined in C++.
        if (b.width == 32) {
            hwio_write(addr, v);
            continue;
        }
        // Moves the value to its field. Block 6 has shift 16 and width 16, so its fault value 32
        // becomes 0x200000 under the mask 0xFFFF0000, and the low half keeps its contents.
        uint32_t fmask = ((1u << b.width) - 1u) << b.shift;
        uint32_t fval = v << b.shift & fmask;
        // For block 2 the fault value 3450 (0xD7A) becomes 0x3D7A under the mask 0x3FFF.
        if (b.bits12_13 && fault) {
            fmask |= 3u << 12;
            fval |= 3u << 12;
        }
        hwio_write_masked(addr, fmask, fval);
    }
}

/* The thresholds of mask, then the flags: a fault setting clears A and
 * sets B, a restore does the opposite. */
void hang_apply(const whal_dev *dev, uint32_t mask, bool fault)
{
    // The flags below depend on mask alone, not on which registers were written; one matching bit
    // is enough to change a flag.
    hang_write(dev, mask, fault);
    if (mask & HANG_FLAG_A_BLOCKS)
        g_hang_flags.a = fault ? 0 : 1;
    if (mask & HANG_FLAG_B_BLOCKS)
        g_hang_flags.b = fault ? 1 : 0;
}

/* The hardware trace control's and the snapshot's tracer words. */
constexpr uint32_t WHAL_TRACER_EVT_SNAPSHOT = 30;
constexpr uint32_t WHAL_TRACER_EVT_WORD = 31;
constexpr uint32_t WHAL_PHY_CRASH_MARK_OFS = 0x48020;
constexpr uint32_t WHAL_PHY_CRASH_MARK = 0x1CAFE;
constexpr uint32_t WHAL_MAC_STATUS = MAC_STATUS_OFF;
constexpr uint32_t WHAL_DMAC_IDLE[2] = {DMAC_WLAN_STATUS(0), DMAC_WLAN_STATUS(1)};
constexpr uint32_t WHAL_DMAC_CMN_IDLE = DMAC_CMN_IDLE;
constexpr uint32_t WHAL_DMCMN_HALT = DMCMN_HALT;
constexpr uint32_t WHAL_DMCMN_HALT2 = DMCMN_HALT2;

uint32_t first_mac(void) { return whal_get_soc_ctx()[0].mac_id; }

void snapshot_trace(const uint32_t w[6])
{
    // Puts the low 5 bits of the thread id in bits 8 to 12: thread 3 gives 0x5030F. The record's
    // payload is the six words of w, 24 bytes.
    const uint32_t code = WHAL_DMAC_HANG_TRACE | (cmnos_thread_get_current_id() & 0x1Fu) << 8;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 3, w, 24);
}

}  // namespace

uint32_t whal_host_timer_get_enable(uint32_t index, const whal_dev *dev)
{
    return enable_of(timer_reg_of(k_host_timers, WHAL_HOST_TIMERS, index, dev));
}

void whal_host_timer_set_enable(uint32_t index, uint32_t enable, const whal_dev *dev)
{
    enable_set(timer_reg_of(k_host_timers, WHAL_HOST_TIMERS, index, dev), enable);
}

uint32_t whal_fw_timer_get_enable(uint32_t index, const whal_dev *dev)
{
    return enable_of(timer_reg_of(k_fw_timers, WHAL_FW_TIMERS, index, dev));
}

void whal_fw_timer_set_enable(uint32_t index, uint32_t enable, const whal_dev *dev)
{
    enable_set(timer_reg_of(k_fw_timers, WHAL_FW_TIMERS, index, dev), enable);
}

uint32_t whal_hw_timer_get_enable(uint32_t index)
{
    return index < WHAL_HW_TIMERS ? enable_of(k_hw_timers[index]) : 0u;
}

void whal_hw_timer_set_enable(uint32_t index, uint32_t enable)
{
    if (index >= WHAL_HW_TIMERS)
        return;
    enable_set(k_hw_timers[index], enable);
    // The time is taken after the register write and for a disable as well as an enable, so it
    // tells when the timer was last set, not when it last started.
    if (index == 2)
        g_hw_timer2_ms = cmnos_time_ms();
}

uint64_t whal_hw_timer2_set_ms(void) { return g_hw_timer2_ms; }

uint32_t whal_timer_unit_get(uint32_t index, const whal_dev *dev)
{
    if (index > 1 || dev == nullptr || dev->regs == 0)
        return 0;
    return (hwio_read((uint32_t)dev->regs + WHAL_TIMER_UNIT_REG) >> (7 + index)) & 1u;
}

void whal_timer_unit_set(uint32_t index, uint32_t on, const whal_dev *dev)
{
    if (index > 1 || dev == nullptr || dev->regs == 0)
        return;
    const uint32_t reg = (uint32_t)dev->regs + WHAL_TIMER_UNIT_REG;
    // Bit 0 is shared by both indices and follows the latest call for either of them, while bits 7
    // and 8 each belong to one index.
    hwio_write_masked(reg, 1u, on != 0 ? 1u : 0u);
    hwio_write_masked(reg, 1u << (7 + index), on != 0 ? 1u << (7 + index) : 0u);
}

void whal_timer_unit_cfg_a(uint32_t unit, uint32_t enable, uint32_t count, uint32_t mode, const whal_dev *dev)
{
    unit_cfg(unit, 0, enable, count, mode, dev);
}

void whal_timer_unit_cfg_b(uint32_t unit, uint32_t enable, uint32_t count, uint32_t mode, const whal_dev *dev)
{
    unit_cfg(unit, 1, enable, count, mode, dev);
}

void whal_wdog_arm(whal_dev *dev, uint32_t unit, uint32_t which)
{
    const uint32_t base = unit_base(unit, dev);
    if (base == 0)
        return;
    const bool a = which != 0;
    // The limit and control values go in before the enable bit, so the watchdog does not start on
    // old settings. Both are full register writes; the enable changes bit 0 alone.
    hwio_write(base + (a ? WDOG_A_LIMIT : WDOG_B_LIMIT), WHAL_WDOG_LIMIT);
    hwio_write(base + (a ? WDOG_A_CTRL : WDOG_B_CTRL), WHAL_WDOG_CTRL);
    hwio_write_masked(base + (a ? WDOG_A_EN : WDOG_B_EN), 1u, 1u);
    // The armed flags are shared state outside this file, one byte for the A watchdogs and one for
    // the B ones. The unit's bit is added only after the hardware is enabled, and a unit without a
    // base returns earlier with no flag set.
    whal_wdog_flags *f = whal_wdog_flags_get();
    if (a)
        f->armed_a |= unit_flag(unit, dev);
    else
        f->armed_b |= unit_flag(unit, dev);
}

// Reads the enable bit from the hardware and does not consult the armed flags.
uint32_t whal_wdog_get_a(uint32_t unit, const whal_dev *dev)
{
    const uint32_t base = unit_base(unit, dev);
    return base != 0 ? hwio_read(base + WDOG_A_EN) & 1u : 0u;
}

uint32_t whal_wdog_get_b(uint32_t unit, const whal_dev *dev)
{
    const uint32_t base = unit_base(unit, dev);
    return base != 0 ? hwio_read(base + WDOG_B_EN) & 1u : 0u;
}

void whal_hang_fault_set(whal_dev *dev, uint32_t mask) { hang_apply(dev, mask, true); }

void whal_hang_fault_restore(whal_dev *dev, uint32_t mask) { hang_apply(dev, mask, false); }

whal_hang_flags *whal_hang_flags_get(void) { return &g_hang_flags; }

void whal_capture_regs_a(void)
{
    // Reads six consecutive registers 4 bytes apart and keeps the low 16 bits of each. A new
    // capture overwrites the previous one.
    for (uint32_t i = 0; i < 6; i++)
        g_capture_a[i] = (uint16_t)hwio_read(TQM_HEAD_REG5 + 4 * i);
}

void whal_capture_regs_b(void)
{
    for (uint32_t i = 0; i < 4; i++) {
        // The selector decides what the two data words return, so it must be written before both
        // reads of the same pass. It is left at 3 after the loop.
        hwio_write(TQM_CAPTURE_SEL, i);
        g_capture_b[i].selector = i;
        g_capture_b[i].first = hwio_read(TQM_CAPTURE_FIRST);
        g_capture_b[i].second = hwio_read(TQM_CAPTURE_SECOND);
    }
}

const uint16_t *whal_capture_a_get(void) { return g_capture_a; }

const whal_capture_rec *whal_capture_b_get(void) { return g_capture_b; }

void whal_pd_exit_marker(void)
{
    /* The exit handler may run on several threads; only the first call
     * marks. */
    if (__atomic_exchange_n(&g_pd_exit_marker_done, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    // The done flag is already taken here, so a call that finds no PHY context uses up the one
    // chance and later calls do not try again.
    const phyrf_phy_ctx *phy = whal_get_soc_ctx()[0].phy_ctx;
    if (phy != nullptr && phy->regs != 0)
        hwio_write(phy->regs + WHAL_PHY_CRASH_MARK_OFS, WHAL_PHY_CRASH_MARK);
}

void whal_hw_trace_ctrl(uint32_t op)
{
    switch (op) {
    case 1:
        // The state guards against a second start or stop. The ops 1, 1, 4 give one start, one
        // stop and one configuration reset.
        if (g_hw_trace_ctrl_state == 0)
            whal_hw_trace_start();
        g_hw_trace_ctrl_state = 1;
        return;
    case 3:
    case 5:
    case 4:
        if (g_hw_trace_ctrl_state != 0)
            whal_hw_trace_stop();
        // The reset comes after the stop, so the configuration is not cleared under a running
        // trace, and it happens even when the state was already 0.
        if (op == 4)
            whal_hw_trace_cfg_reset();
        g_hw_trace_ctrl_state = 0;
        return;
    default: return;
    }
}

uint32_t whal_hw_trace_ctrl_state(void) { return g_hw_trace_ctrl_state; }

void whal_set_rx_dbg_bit(uintptr_t regs, uint32_t on)
{
    if (regs != 0)
        hwio_write_masked((uint32_t)regs + 0xC0BC, 1u << 26, on != 0 ? 1u << 26 : 0u);
}

void whal_hw_trace_word(uint32_t kind, uint32_t value)
{
    // The shift leaves 5 bits for kind, and value is cut to 27 bits so that it cannot alter the
    // kind. Kind 3 with value 0x12 gives 0x18000012.
    hw_tracer_reg_write(first_mac(), WHAL_TRACER_EVT_WORD, kind << 27 | (value & 0x7FFFFFFu));
}

// Works in two stages: it reads and records the state, then quiesces, records the result and sets
// the halt bits. The order matters, because the first record must show the engines before the
// quiesce touches them. Each stage leaves a six-word trace record and a tracer word, tied together
// by the snapshot number.
void whal_dmac_hang_snapshot(uint32_t mode)
{
    const uint32_t n = ++g_hang_snapshots;
    const whal_dev *mac0 = &whal_get_soc_ctx()[0];
    // Without a window the status counts as 0, so its bit 0 reads as clear and the kind 1 word
    // below is written with value 0.
    const uint32_t st = mac0->regs != 0 ? hwio_read((uint32_t)mac0->regs + WHAL_MAC_STATUS) : 0u;
    const uint32_t d0 = hwio_read(WHAL_DMAC_IDLE[0]), d1 = hwio_read(WHAL_DMAC_IDLE[1]);
    const uint32_t idle = hwio_read(WHAL_DMAC_CMN_IDLE) & 0xFFu;
    const uint32_t m = mode & 3u;

    // The first word holds the mode in bits 0-1, the marker 4, five idle bits in 11-15 and the
    // snapshot number from bit 16. Mode 1, idle 0x1F and snapshot 1 give 0x1F805. The time is the
    // low 32 bits of the microseconds, which wrap after about 71 minutes.
    const uint32_t rec1[6] = {m | (idle & 0x1Fu) << 11 | n << 16 | 4u, st, 0, d0, d1, (uint32_t)cmnos_time_us()};
    snapshot_trace(rec1);
    // Packs bit 0 of the three status words into bits 4, 6 and 7, with the number in bits 8-23.
    // Mode 1, all three bits set and snapshot 2 give 0x2D5.
    hw_tracer_reg_write(first_mac(),
                        WHAL_TRACER_EVT_SNAPSHOT,
                        m | (st & 1u) << 4 | (d0 & 1u) << 6 | (d1 & 1u) << 7 | (n & 0xFFFFu) << 8 | 4u);
    if ((st & 1u) == 0)
        whal_hw_trace_word(1, st);
    // The detail words are written only for a status whose bit 0 is clear; the kind 2 word between
    // the two groups is written every time and separates them.
    if ((d0 & 1u) == 0) {
        whal_hw_trace_word(3, d0);
        whal_hw_trace_word(5, idle & 0x1Fu);
    }
    whal_hw_trace_word(2, 0);
    if ((d1 & 1u) == 0) {
        whal_hw_trace_word(4, d1);
        whal_hw_trace_word(5, idle & 0x1Fu);
    }

    // The result does not steer what follows: it is only recorded, and the halt bits are set
    // whatever it is.
    const int32_t r = whal_dmcmn_quiesce(0xFFFFFFFFu);
    const uint32_t ru = (uint32_t)r;
    // The marker is 8 here and 4 in the first stage, which tells the two tracer words of one
    // snapshot apart. The low 8 bits of the result sit in bits 24-31.
    hw_tracer_reg_write(first_mac(), WHAL_TRACER_EVT_SNAPSHOT, m | (ru & 0xFFu) << 24 | (n & 0xFFFFu) << 8 | 8u);
    // Here the result's low 8 bits sit in bits 3-10, so -1 shows as 0x7F8. Bit 2 stays clear,
    // unlike in the first record.
    const uint32_t rec2[6] = {m | n << 16 | ((ru << 3) & 0x7F8u), 0, 0, 0, 0, (uint32_t)cmnos_time_us()};
    snapshot_trace(rec2);

    // Halting comes last, after both records are out. The second register's bits are set one per
    // write, in the order 17, 16, 1, 0.
    hwio_write_masked(WHAL_DMCMN_HALT, 1u, 1u);
    for (uint32_t b : {17u, 16u, 1u, 0u})
        hwio_write_masked(WHAL_DMCMN_HALT2, 1u << b, 1u << b);
}

uint32_t whal_dmac_hang_snapshots(void) { return g_hang_snapshots; }
