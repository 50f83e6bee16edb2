/*
 * The radio chip's clock bring-up (see platform_clk.h).  The phases run in
 * the chip's required order; the offsets and values beyond those of the
 * sequence's outline (the branch clocks, the dividers and gating fields,
 * the PLL's alternative settings) are the chip's own.  The window table's
 * registers program the chip's second PCIe window and, like every
 * register here, are reached through the main window.
 */
#include "pcie_radio/platform/platform_clk.h"

#include "hw/hwio.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "platform/cmnos/cmnos_delay.h"

namespace {

enum : uint32_t {
    GDSC = 0xB701C4,
    PORT_CTL = 0xB700E4,
    PORT_INDEX = 0xB700F8,
    PORT_VALUE = 0xB700FC,
    PORT_AUX = 0xB70014,
    BANK = 0x5C0000,
    SWITCH_CFG = 0xB7008C,
    SWITCH_A = 0xB70170,
    SWITCH_B = 0xB70080,
    PLL_CTL = 0x1E40000,
    PLL_MODE = 0x1E40004,
    CLK_BLOCK = 0xCB0040,
};
constexpr uint32_t k_port_go = 1u << 6;
constexpr uint32_t k_port_done = 1u << 31;
constexpr uint32_t k_pll_lock = 1u << 31;
constexpr uint32_t k_status = 1u << 31;
constexpr uint32_t k_poll_us = 10;
constexpr uint32_t k_settle_us = 1000;

/* {bank register, value}; a row with register 0 is a 1000 us wait. */
struct bank_row {
    uint32_t reg;
    uint32_t value;
};
constexpr bank_row k_bank[] = {
    {0x5D4828, 0xA8800080},
    {0x5D44C8, 0x32000000},
    {0x5D500C, 0x80080000},
    {0, 0},
    {0x5D40C4, 0x80010000},
    {0x5D4000, 0xDEADBEEF},
    {0x5D4858, 0x1C},
    {0x5D4484, 0},
    {0x5D4488, 0},
    {0x5D44A0, 0x089C1100},
    {0x5D44A8, 0x81446880},
    {0x5D4114, 0x00800080},
    {0x5D4118, 0x00800080},
};

/* The PLL's settings, tried in order until one locks: the enable alone,
 * then each alternative written before the enable. */
constexpr bank_row k_pll_alt[] = {{0x1E40008, 0x00004000}, {0xCB0040, 0x00000010}};

struct root_row {
    uint32_t cmd;
    uint32_t cfg;
    uint32_t div;
};
constexpr root_row k_roots[] = {
    {0xCB0040, 0xCB0044, 3},
    {0xCB01DC, 0xCB01E0, 7},
    {0xCB00F4, 0xCB00F8, 3},
    {0xCB00C8, 0xCB00CC, 1},
    {0xCB0130, 0xCB0134, 1},
};
constexpr bank_row k_root_after[] = {
    {0xCB104C, 1}, {0xCB1050, 1}, {0xCB005C, 1}, {0xCB0088, 1}, {0xCB0158, 7}, {0xCB0164, 7}};

/* Branch clocks: every eighth byte from 0x20 to 0x1B4 past the block, but
 * the registers the root update writes. */
constexpr uint32_t k_branch_first = 0x20, k_branch_last = 0x1B4, k_branch_step = 8;
/* {register, value} of the dividers and gating fields, each confirmed by
 * its status bit 31. */
constexpr bank_row k_dividers[] = {{0xCB0200, 0x3}, {0xCB0204, 0x1}, {0xCB0208, 0x1}};

constexpr bank_row k_window_table[] = {
    {0x1E100C4, 0x00FCCFFF}, {0x1E10014, 0x0FF00000}, {0x1E10018, 0x000000F0}, {0x1E1000C, 0x00000002}};

uint32_t rd(uint32_t off) { return hwio_read(plat_main_window + off); }
void wr(uint32_t off, uint32_t v) { hwio_write(plat_main_window + off, v); }

[[noreturn]] void clk_assert(const char *function, uint32_t line) { cmnos_assert_fail("platform_clk", function, line); }

/* Waits, 10 us apart, until the bits of mask read as want. */
bool poll(uint32_t off, uint32_t mask, uint32_t want, uint32_t polls)
{
    for (uint32_t i = 0; i < polls; i++) {
        if ((rd(off) & mask) == want)
            return true;
        cmnos_delay_us(k_poll_us);
    }
    return (rd(off) & mask) == want;
}

void power_switch_clear(uint32_t bit, uint32_t line)
{
    wr(GDSC, rd(GDSC) & ~bit);
    if (!poll(GDSC, bit, 0, PLAT_CLK_POLLS))
        clk_assert("plat_clk_power_switch", line);
}

void port_write(uint32_t reg, uint32_t value)
{
    wr(PORT_INDEX, (reg - BANK) / 4);
    wr(PORT_VALUE, value);
    wr(PORT_CTL, rd(PORT_CTL) | k_port_go);
    cmnos_delay_us(k_settle_us);
    if (!poll(PORT_CTL, k_port_done, k_port_done, PLAT_CLK_POLLS))
        clk_assert("plat_clk_port_write", __LINE__);
    wr(PORT_CTL, 0);
    wr(PORT_AUX, rd(PORT_AUX) & ~(1u << 13));
}

void bank_write(void)
{
    for (const bank_row &r : k_bank) {
        if (r.reg == 0)
            cmnos_delay_us(k_settle_us);
        else
            port_write(r.reg, r.value);
    }
    cmnos_delay_us(k_settle_us);
}

void power_switch_enable(void)
{
    wr(SWITCH_CFG, (rd(SWITCH_CFG) & ~0xFFFFu) | 0x690u);
    wr(SWITCH_A, rd(SWITCH_A) & ~((1u << 2) | (1u << 10)));
    wr(SWITCH_B, rd(SWITCH_B) & ~(1u << 2));
    if (!poll(GDSC, k_status, 0, PLAT_CLK_POLLS))
        clk_assert("plat_clk_power_switch", __LINE__);
    wr(GDSC, rd(GDSC) | 1u);
    cmnos_delay_us(k_settle_us);
    if (!poll(GDSC, k_status, 0, PLAT_CLK_POLLS))
        clk_assert("plat_clk_power_switch", __LINE__);
    wr(GDSC, rd(GDSC) | 1u | (1u << 4));
}

bool pll_enable(void)
{
    wr(PLL_CTL, rd(PLL_CTL) & ~1u);
    wr(PLL_CTL, rd(PLL_CTL) | 1u);
    return poll(PLL_CTL, k_pll_lock, k_pll_lock, PLAT_CLK_POLLS);
}

void pll_lock(void)
{
    if ((rd(PLL_MODE) & (7u << 8)) != 0)
        return;
    if (pll_enable())
        return;
    for (const bank_row &alt : k_pll_alt) {
        wr(alt.reg, alt.value);
        if (pll_enable())
            return;
    }
    clk_assert("plat_clk_pll_lock", __LINE__);
}

void roots_update(void)
{
    for (const root_row &r : k_roots) {
        wr(r.cfg, (1u << 8) | (r.div & 0x1Fu));
        wr(r.cmd, (rd(r.cmd) & ((1u << 1) | (1u << 4) | (1u << 31))) | 1u);
        uint32_t n = 0;
        while (rd(r.cmd) & 1u) {
            if (++n >= PLAT_CLK_ROOT_READS)
                clk_assert("plat_clk_root_update", __LINE__);
        }
    }
    for (const bank_row &w : k_root_after)
        wr(w.reg, w.value);
}

bool root_register(uint32_t reg)
{
    for (const root_row &r : k_roots)
        if (r.cmd == reg || r.cfg == reg)
            return true;
    for (const bank_row &w : k_root_after)
        if (w.reg == reg)
            return true;
    return false;
}

void branch_wait(uint32_t reg, uint32_t line)
{
    uint32_t n = 0;
    while (rd(reg) & k_status) {
        if (++n >= PLAT_CLK_BRANCH_POLLS)
            clk_assert("plat_clk_branch_wait", line);
    }
}

void branches_enable(void)
{
    for (uint32_t off = k_branch_first; off <= k_branch_last; off += k_branch_step) {
        uint32_t reg = CLK_BLOCK + off;
        if (root_register(reg))
            continue;
        uint32_t keep = (off & 0x10u) ? 0x80007FF4u : 0x80000004u;
        wr(reg, (rd(reg) & keep) | 1u);
    }
    for (const bank_row &d : k_dividers) {
        wr(d.reg, d.value);
        branch_wait(d.reg, __LINE__);
    }
}

void window_table_write(void)
{
    for (const bank_row &w : k_window_table)
        wr(w.reg, ~w.value);
}

}  // namespace

void plat_clk_init(void)
{
    power_switch_clear(1u << 4, __LINE__);
    power_switch_clear(1u, __LINE__);
    cmnos_delay_us(500);
    bank_write();
    power_switch_enable();
    pll_lock();
    roots_update();
    branches_enable();
    window_table_write();
}
