/*
 * Receive command, rings, holds, filter mode and the DMAC level test of
 * the attached chip (whal_recv_ext.h).
 */
#include "ext_radio/whal/whal_recv_ext.h"

#include "chips/ext/recv.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "ext_radio/whal/whal_err_ext.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "whal/whal_dev.h"

// Drives the attached chip's receive side: it issues commands and polls for their end, programs
// the rings, sets and clears holds, selects the filter mode and tests for a stuck DMAC level. Most
// accesses go through the run-time register base; whal_recv_reset_config also writes through the
// handle's MAC window. Per-MAC registers are picked by the handle's MAC id or by an id argument.
// The last filter choice of each MAC is kept in this array.
whal_recv_filter_state g_whal_recv_filter[2];

namespace {

constexpr uint32_t k_macs = 2;
constexpr uint32_t k_level_reads = 3;

uint32_t rd(uint32_t ofs) { return hwio_read(wlsx_reg(ofs)); }
void wr(uint32_t ofs, uint32_t v) { hwio_write(wlsx_reg(ofs), v); }
uint32_t ring(uint32_t base, uint32_t n) { return base + EXT_RX_RING_STRIDE * n; }
// A null handle and any MAC id other than 0 select MAC 1.
uint32_t mac_of(const whal_dev *h) { return h != nullptr && h->mac_id == 0 ? 0u : 1u; }

}  // namespace

uint32_t whal_pmac_status_read(uint32_t mac_id) { return mac_id < k_macs ? rd(EXT_PMAC_STATUS[mac_id]) : 0u; }

uint32_t whal_recv_cmd_issue(whal_recv_cmd_ctx *c, const whal_recv_cmd *r)
{
    if (c == nullptr || r == nullptr)
        return 0;
    // The window stays open for the whole command. The null checks come before it, so no return
    // leaves it open.
    reg_rmw_field(EXT_RX_CMD_WINDOW, EXT_RX_CMD_WINDOW_BIT, 1, 1);
    wr(EXT_RX_CMD, r->word);
    reg_rmw_field(EXT_RX_CMD_FIELDS, 16, 2, 3);
    reg_rmw_field(EXT_RX_CMD_FIELDS, 0, 16, r->field);
    wr(EXT_RX_CMD_START, EXT_RX_CMD_START_VALUE);
    // Read once before the loop, so a command that is already done costs no delay. At most
    // WHAL_RECV_CMD_POLLS further reads follow, each after a short delay.
    uint32_t st = rd(EXT_RX_CMD_STATUS);
    for (uint32_t i = 0; i < WHAL_RECV_CMD_POLLS && (st & EXT_RX_CMD_DONE) == 0; i++) {
        cmnos_delay_us(WHAL_RECV_SHORT_DELAY_US);
        st = rd(EXT_RX_CMD_STATUS);
    }
    const bool done = (st & EXT_RX_CMD_DONE) != 0;
    if (!done) {
        const uint32_t m = c->mac_id;
        // A failure counts as PMAC busy only if the busy bit is both raised and enabled. A MAC id
        // above 1 reads no register and counts as a timeout.
        if (m < k_macs && (rd(EXT_PMAC_BUSY_STATUS[m]) & rd(EXT_PMAC_BUSY_ENABLE[m]) & EXT_PMAC_BUSY_BIT) != 0)
            c->pmac_busy_fails++;
        else
            c->timeouts++;
    } else if ((st & EXT_RX_CMD_RESP) != 0) {
        // Read only when the status announces a response; otherwise resp keeps the words of an
        // earlier command.
        c->resp[0] = rd(EXT_RX_CMD_RESP0);
        c->resp[1] = rd(EXT_RX_CMD_RESP1);
    }
    // Closes the window after a timeout as well as after success.
    reg_rmw_field(EXT_RX_CMD_WINDOW, EXT_RX_CMD_WINDOW_BIT, 1, 0);
    return done ? 1u : 0u;
}

void whal_recv_hold_write(uint32_t value) { reg_rmw_field(EXT_RX_HOLD, 0, 1, value & 1u); }

void whal_recv_hold_set(const whal_dev *h)
{
    reg_rmw_field(EXT_RX_HOLD, 0, 1, 1);
    // Adds the hold of one MAC to the common one; whal_recv_hold_clear drops the common hold and
    // those of both MACs.
    reg_rmw_field(EXT_RX_HOLD_MAC[mac_of(h)], 1, 1, 1);
}

void whal_recv_hold_clear(void)
{
    reg_rmw_field(EXT_RX_HOLD, 0, 1, 0);
    reg_rmw_field(EXT_RX_HOLD_MAC[0], 1, 1, 0);
    reg_rmw_field(EXT_RX_HOLD_MAC[1], 1, 1, 0);
}

void whal_recv_cfg_opt_clear(void)
{
    if (whal_opts != nullptr && whal_opts->rx_opt != 0)
        reg_rmw_field(EXT_RX_OPT, 0, 1, 0);
}

void whal_recv_ring_set_enable(uint32_t n, uint32_t enable)
{
    if (n < EXT_RX_RINGS)
        reg_rmw_field(ring(EXT_RX_RING_CTRL, n), 6, 1, enable);
}

void whal_recv_ring_program(uint32_t n, uint32_t enable, uint32_t value)
{
    if (n >= EXT_RX_RINGS)
        return;
    // The value goes in before the enable bit, so a ring that is being switched on starts with the
    // new value.
    wr(ring(EXT_RX_RING_VALUE, n), value);
    whal_recv_ring_set_enable(n, enable);
}

void whal_recv_ring_clear_ptrs(uint32_t n)
{
    if (n >= EXT_RX_RINGS)
        return;
    // Each ring has two words, 8 bytes apart from the next ring's: ring 2 uses offsets 16 and 20.
    // Only the low halves are cleared.
    reg_rmw_field(EXT_RX_RING_PTRS + 8 * n, 0, 16, 0);
    reg_rmw_field(EXT_RX_RING_PTRS + 8 * n + 4, 0, 16, 0);
}

uint32_t whal_recv_ring_status(uint32_t n, uint32_t selector)
{
    if (n >= EXT_RX_RINGS)
        return 0;
    // Selector 1 returns the 16-bit count; any other selector returns bit 7 of the control word. A
    // ring out of range also gives 0, which a caller cannot tell from an empty one.
    if (selector == 1)
        return reg_read_field(ring(EXT_RX_RING_COUNT, n), 8, 16);
    return reg_read_field(ring(EXT_RX_RING_CTRL, n), 7, 1);
}

uint32_t whal_recv_ring_pending(uint32_t n) { return whal_recv_ring_status(n, 1); }

void whal_recv_set_filter_mode(const whal_dev *h, uint32_t mode, uint32_t value)
{
    const uint32_t m = mac_of(h);
    // The value is only remembered here; no register below receives it.
    g_whal_recv_filter[m] = {mode, value};
    reg_rmw_field(EXT_RX_FILTER_CTRL[m], 2, 1, 1);
    reg_rmw_field(EXT_RX_FILTER_MODE[m], 16, 1, 1);
    // Mode 2 writes both low bits, mode 1 writes bit 0 alone, and other modes leave the two bits
    // as they are.
    if (mode == 2)
        reg_rmw_field(EXT_RX_FILTER_MODE[m], 0, 2, 3);
    else if (mode == 1)
        reg_rmw_field(EXT_RX_FILTER_MODE[m], 0, 1, 1);
    wr(EXT_RX_FILTER_BASE[m], EXT_RX_FILTER_BASE_VALUE);
}

void whal_recv_mode_bit6_clear(uint32_t mac_id) { reg_rmw_field(EXT_RX_FILTER_MODE[mac_id == 0 ? 0 : 1], 6, 1, 0); }

uint32_t whal_recv_dmac_level_hung(uint32_t mac_id)
{
    if (mac_id >= k_macs)
        return 0;
    uint32_t v[k_level_reads];
    for (uint32_t i = 0; i < k_level_reads; i++) {
        if (i != 0)
            cmnos_delay_us(WHAL_RECV_SHORT_DELAY_US);
        v[i] = reg_read_field(EXT_DMAC_LEVEL[mac_id], 0, EXT_DMAC_LEVEL_BITS);
    }
    // Hung means the same non-zero level in all three reads: 5, 5, 5 gives 1, while 5, 4, 5 and 0,
    // 0, 0 give 0. An empty or moving level is thus not reported.
    return v[0] != 0 && v[0] == v[1] && v[1] == v[2] ? 1u : 0u;
}

void whal_recv_reset_config(const whal_dev *h, uint32_t flags)
{
    if (h == nullptr || h->regs == 0)
        return;
    const uint32_t w = (uint32_t)h->regs;
    // Flag bit 0 asks for the error masks and configuration words; the timers and the option below
    // are handled on each call with a valid handle.
    if ((flags & 1u) != 0) {
        for (uint32_t i = 0; i < EXT_WIN_RX_ERR_MASKS; i++)
            hwio_write(w + EXT_WIN_RX_ERR_MASK + 4 * i, 0xFFFFFFFFu);
        wr(EXT_RX_ERR_MASK, 0xFFFFFFFFu);
        hwio_write(w + EXT_WIN_RX_CFG_A, hwio_read(w + EXT_WIN_RX_CFG_A) | EXT_WIN_RX_CFG_A_BITS);
        hwio_write(w + EXT_WIN_RX_CFG_B, hwio_read(w + EXT_WIN_RX_CFG_B) | EXT_WIN_RX_CFG_B_BITS);
        // Only the bits in the keep mask survive from the old word; the rest come from the fixed
        // value.
        hwio_write(w + EXT_WIN_RX_CFG_C,
                   EXT_WIN_RX_CFG_C_VALUE | (hwio_read(w + EXT_WIN_RX_CFG_C) & EXT_WIN_RX_CFG_KEEP));
        hwio_write(w + EXT_WIN_RX_CFG_D,
                   EXT_WIN_RX_CFG_D_VALUE | (hwio_read(w + EXT_WIN_RX_CFG_D) & EXT_WIN_RX_CFG_KEEP));
        hwio_write(w + EXT_WIN_RX_CFG_E, hwio_read(w + EXT_WIN_RX_CFG_E) | EXT_WIN_RX_CFG_E_BITS);
    }
    hwio_write(w + EXT_WIN_RX_TIMER_A, EXT_WIN_RX_TIMER_VALUE);
    hwio_write(w + EXT_WIN_RX_TIMER_B, EXT_WIN_RX_TIMER_VALUE);
    whal_recv_cfg_opt_clear();
}
