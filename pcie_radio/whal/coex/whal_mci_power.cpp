/*
 * Power management of the MCI link (see whal_mci.h): power-up and
 * power-down of the block, link on and off per MAC, power changes, MAC
 * power events and the resynchronisation after a bus error.  Results
 * 160 to 164 say why a step did nothing.
 */
#include <cstring>

#include "chips/pcie/coex.h"
#include "pcie_radio/phyrf/phyrf_coex.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/whal/coex/whal_coex_hw.h"
#include "pcie_radio/whal/coex/whal_coex_io.h"
#include "pcie_radio/whal/coex/whal_mci.h"
#include "pcie_radio/whal/coex/whal_mws.h"
#include "pcie_radio/whal/whal_dev.h"

namespace {

whal_mci_ctx *ctx() { return g_whal_mci_ctx; }
whal_coex_state *st() { return g_whal_coex_state; }
uint32_t mac_word(uint32_t m) { return m == 0 ? COEX_MAC0_WORD : COEX_MAC1_WORD; }
// Bit 4 plus the MAC number marks a linked MAC in the power word: bit 4 for MAC 0, bit 5 for MAC
// 1. Bits 0 and 1 of the same word are link requests and say nothing about the link itself.
bool powered(uint32_t m) { return (st()->power & (1u << (4 + m))) != 0; }
bool any_powered() { return (st()->power & 0x70u) != 0; }
uint32_t wci2_on() { return g_mws_ctx != nullptr ? g_mws_ctx->wci2_enable : 0; }
void event(uint32_t v, uint32_t a, uint32_t m, uint32_t r) { whal_coex_log_event(v, a, m, r, 0, 0); }
bool ready() { return ctx() != nullptr && st() != nullptr; }

void seq_hook(uint32_t value, uint32_t state)
{
    if (ctx()->seq_hook != nullptr)
        ctx()->seq_hook(value, 0, ctx(), state);
}

void state_hook416(uint32_t second)
{
    const uint32_t pair[2] = {1, second};
    if (ctx()->state_hook416 != nullptr)
        ctx()->state_hook416(1, 2, pair);
}

// Acts for MAC 0 alone, and only once the device has a nonzero register base; otherwise the call
// is silently dropped.
void pdev_coex(uint32_t m, bool on)
{
    whal_dev *d = st()->dev;
    if (m != 0 || d == nullptr || d->base == 0)
        return;
    hwio_write(d->base + MAC_COEX_2C5C8, on ? MAC_COEX_2C5C8_ON : 0);
}

/* Marks a power request pending, waits for a send and masks everything. */
void req_pending()
{
    ctx()->req_pending = 1;
    // The wait comes before the masking, so a send in flight is waited for with the interrupts as
    // they were.
    if (ctx()->send_busy)
        whal_mci_wait_send_done();
    whal_mci_int_disable_all();
}

// Rebuilds the link requests from wlan_mask_copy and leaves the linked bits alone. Bit 2 of the
// copy requests MAC 0; bit 0 runs the coexistence setup, which makes MAC 0 the coexistence MAC.
// With a copy of 4, MAC 0 is requested, coex_mac stays at none and need_power_req becomes 1; with
// 5, coex_mac is 0 and no separate power request is needed.
void power_eval()
{
    whal_mci_ctx *m = ctx();
    whal_coex_state *s = st();
    m->need_power_req = 0;
    s->power &= ~3u;
    s->coex_mac = WHAL_COEX_MAC_NONE;
    coex_wr(MCI_PWR_CTRL, 0);
    coex_rmw(COEX_MAC0_WORD, ~COEX_MAC_WORD_KEEP, 0);
    coex_rmw(COEX_MAC1_WORD, ~COEX_MAC_WORD_KEEP, 0);
    coex_rmw(MCI_PWR_CTRL, 1u << 2 | 1u << 8 | 0x1FFu << 13, 0);
    coex_rmw(MCI_PWR_A2A024, ~(3u | 0xFFu << 3), 0);
    if (s->wlan_mask_copy & 4u) {
        s->power |= 1u;
        whal_mci_power_setup(0);
    }
    if (s->wlan_mask_copy & 1u)
        whal_mci_power_setup(1);
    else
        m->need_power_req = 1;
}

}  // namespace

// Takes the request bit down and up again, so the block sees a fresh request even when the bit was
// left set. The outcome is read afterwards with whal_mci_wait_ready.
void whal_mci_power_ctl(uint32_t mac)
{
    const uint32_t req = mac == 0 ? 1u : 1u << 6;
    coex_rmw(MCI_PWR_CTRL, 0x1FFu << 13 | req, 0);
    coex_rmw(MCI_PWR_CTRL, 0, req);
}

// Pulses bit 0 of the request word, unless bit 31 is set, in which case nothing is written. The
// full write keeps bits 1, 30 and 31 and zeroes the others. whal_mci_power_req_b does the same
// with bit 1, held back by bit 30.
void whal_mci_power_req(void)
{
    const uint32_t v = coex_rd(MCI_PWR_REQ);
    if (v & 1u << 31)
        return;
    coex_wr(MCI_PWR_REQ, (v & (2u | 3u << 30)) | 1u);
    coex_rmw(MCI_PWR_REQ, 1u, 0);
}

void whal_mci_power_req_b(void)
{
    const uint32_t v = coex_rd(MCI_PWR_REQ);
    if (v & 1u << 30)
        return;
    coex_wr(MCI_PWR_REQ, (v & (1u | 3u << 30)) | 2u);
    coex_rmw(MCI_PWR_REQ, 2u, 0);
}

void whal_mci_power_setup(uint32_t coex)
{
    if (!ready())
        return;
    if (coex) {
        coex_rmw(MCI_PWR_CTRL, 0x1FFu << 13, 3u << 2);
        coex_rmw(COEX_CTRL, 1u << 8 | 3u << 10 | 0x3Fu << 23 | 3u << 30, 1u << 25 | 1u << 28);
        coex_rmw(COEX_A20210, ~6u, 1u);
        coex_rmw(COEX_MAC0_WORD, ~COEX_MAC_WORD_KEEP, 1u << 4);
        // Must be in place before the link comes up: whal_mci_power_change compares the MAC with
        // coex_mac to choose a full link.
        st()->coex_mac = 0;
    }
    coex_rmw(MCI_PWR_CTRL, 0x1FFu << 13, 1u << 1 | 1u << 4 | 1u << 5);
    if (g_whal_coex_hw != nullptr)
        g_whal_coex_hw->power_setup_flag = 1;
    whal_mws_restore_log_add(3);
}

// Power-up passes 1 and the resynchronisation 0. The value also reaches whal_mws_wci2_config, so
// the MWS masks return to their defaults at power-up but survive a resynchronisation.
void whal_mci_hw_reinit(uint32_t full)
{
    whal_mci_gpm_ring_arm();
    whal_mci_coex_init(full);
    whal_mci_lmh_enable(full);
    whal_mci_mcim_enable(full);
    whal_mci_pmh_enable(full);
    whal_mws_wci2_config(full);
}

void whal_mci_radio_link_reset(void)
{
    uint32_t valid = 0;
    hca_radio_component *c = hca_radio_component_get(WHAL_COEX_MAC_NONE, &valid);
    if (c == nullptr || !valid)
        return;
    ftmIf_BtcoexCmd_10200(c, 1, 0);
    ftmIf_BtcoexCmd_10200(c, 1, 9);
    ftmIf_BtcoexCmd_10200(c, 0, 10);
    ftmIf_BtcoexCmd_10204(c, 0);
}

// Ends a bring-up. It uses both contexts unchecked, so the caller must have tested ready() first.
void whal_mci_mark_init_done(void)
{
    whal_mci_ctx *m = ctx();
    m->bt_awake = 0;
    m->link_off = 0;
    // The first write keeps only bit 1, which takes bit 0 low; the second raises bit 0 again. A
    // register value of 3 goes to 2 and back to 3.
    coex_rmw(GPM_IF_EN, ~2u, 0);
    coex_rmw(GPM_IF_EN, 0, 1u);
    whal_mci_hook416(3);
    whal_mci_hook416(0);
    coex_rmw(COEX_CTRL3, 0xFFFu | 0xFu << 20, COEX_CTRL3_DEFAULT);
    if (st()->wlan1_band == 0)
        state_hook416(7);
    m->init_done = 1;
}

// Returns the 3-bit result field (0 to 7), or 8 while the start is in progress and 9 for a bad
// MAC, so the codes cannot collide. Shifted register bits of 0100 give result 2; 0001 gives 8.
// Callers here take only 0 as ready.
uint32_t whal_mci_power_status(uint32_t mac)
{
    if (mac > 1) {
        PCIE_LOG(0, 5, "COEX_POWER_CHANGE: WMAC is not right! wmac(%d)", mac);
        return WHAL_MCI_STATUS_BAD_MAC;
    }
    const uint32_t v = coex_rd(MCI_PWR_CTRL) >> (mac == 0 ? MCI_PWR_INIT_MAC0 : MCI_PWR_INIT_MAC1);
    const uint32_t in_progress = v & 1u, result = (v >> 1) & 7u;
    PCIE_LOG(0, 5, "COEX_POWER_CHANGE: INIT_STATUS(%d) INIT_RESULT(%d) wmac(%d)", in_progress, result, mac);
    return in_progress ? WHAL_MCI_STATUS_BUSY : result;
}

// Reads once, then up to retry_count more times with a delay before each: a count of 3 gives at
// most four reads. A link still busy at the end returns 8, and a count of 0 means a single read.
uint32_t whal_mci_wait_ready(uint32_t mac)
{
    uint32_t r = whal_mci_power_status(mac);
    for (uint32_t i = 0; r == WHAL_MCI_STATUS_BUSY && ctx() != nullptr && i < ctx()->retry_count; i++) {
        kora_busywait_us(ctx()->retry_delay_us);
        r = whal_mci_power_status(mac);
    }
    return r;
}

// Both results are nonzero, 8 while busy and 9 when idle, so compare with 8 rather than testing
// for true.
uint32_t whal_mci_mac_busy(uint32_t mac)
{
    const uint32_t bit = mac == 0 ? MCI_PWR_BUSY_MAC0 : MCI_PWR_BUSY_MAC1;
    return (coex_rd(MCI_PWR_STATUS) & bit) ? WHAL_MCI_STATUS_BUSY : WHAL_MCI_STATUS_BAD_MAC;
}

void whal_mci_powerdown(void)
{
    if (!ready())
        return;
    PCIE_LOG(0, 5, "BTCOEX_DBG_MCI_2: Calling cxc power down\n");
    // Cleared before the link goes off, so whal_mci_link_off enters its coexistence branch only
    // when WCI-2 is on.
    st()->coex_mac = WHAL_COEX_MAC_NONE;
    // Reason 7 does not force the step: with MAC 0 unpowered this returns at once, and the masking
    // and the hook below still run.
    whal_mci_link_off(0, 7);
    whal_mci_int_disable_all();
    if (ctx()->power_down != nullptr)
        ctx()->power_down(0, 0, ctx());
}

// Returns 1 when the link is up and 0 otherwise. It does not set the MAC's power bit; the caller
// does that on success.
uint32_t whal_mci_link_on(uint32_t mac, uint32_t full)
{
    if (!ready() || mac > 1)
        return 0;
    coex_rmw(COEX_CTRL, COEX_CTRL_ENABLE, st()->enable ? COEX_CTRL_ENABLE : 0);
    coex_rmw(COEX_CTRL, 7u << 9 | 3u << 30, 0);
    whal_mci_power_ctl(mac);
    if (whal_mci_wait_ready(mac) != 0) {
        // Reason 4 lets the link-off run although the MAC has no power bit yet. After this cleanup
        // the start is tried once more, and a second failure powers the whole block down.
        whal_mci_link_off(mac, 4);
        whal_mci_int_clear_all();
        whal_mci_power_ctl(mac);
        if (whal_mci_wait_ready(mac) != 0) {
            whal_mci_powerdown();
            return 0;
        }
    }
    // MAC 1 uses the upper half of the select word and MAC 0 the lower half, so linking one leaves
    // the other's fields as they are.
    if (mac == 1) {
        coex_rmw(COEX_MAC_SEL, 0xFFu << 16, 1u << 17);
        coex_rmw(COEX_MAC_SEL, 0xFFu << 24, 0);
    } else {
        coex_field(COEX_MAC_SEL, 0, 7, 1);
        coex_rmw(COEX_MAC_SEL, 0xFFu << 8, 0);
    }
    coex_rmw(mac_word(mac), 0, 1u << 3);
    if (full || wci2_on()) {
        coex_rmw(mac_word(mac), 1u, 0);
        // Bit 12 needs both context flag bit 0 and this MAC's bit in mac_coex_mask: a mask of 2
        // sets it for MAC 1 but not for MAC 0.
        const bool b12 =
            (ctx()->flags & 1u) && g_whal_coex_hw != nullptr && (g_whal_coex_hw->mac_coex_mask >> mac & 1u);
        coex_rmw(mac_word(mac), 1u << 12, b12 ? 1u << 12 : 0);
        pdev_coex(mac, true);
        whal_coex_sched_cfg_init(mac);
    }
    coex_rmw(COEX_CTRL, 1u << 9 | 3u << 10 | 3u << 30, ctx()->ctrl_bit9 ? 1u << 9 : 0);
    return 1;
}

uint32_t whal_mci_link_off(uint32_t mac, uint32_t reason)
{
    if (!ready() || mac > 1)
        return 0;
    event(0, reason, mac, 0);
    // Set before the power check, so it stays set even when the call returns 162.
    // whal_mci_mark_init_done clears it.
    ctx()->link_off = 1;
    // Reasons 1, 4 and 8 go through for an unpowered MAC; the others stop here with 162.
    if (reason != 1 && reason != 4 && reason != 8 && !powered(mac)) {
        event(1, reason, mac, WHAL_MCI_ERR_UNPOWERED);
        return WHAL_MCI_ERR_UNPOWERED;
    }
    if (mac == st()->coex_mac || wci2_on()) {
        coex_rmw(MCI_PWR_STATUS, 1u << 5 | 0x1Fu << 27, 1u << 26);
        pdev_coex(mac, false);
    }
    // The bit is dropped first to find out whether this was the last link. If so, it is put back
    // while the closing power request runs, then dropped for good. Power 0x10 with MAC 0 goes
    // 0x00, 0x10, 0x00; power 0x30 goes straight to 0x20 and sends no request.
    st()->power &= ~(1u << (4 + mac));
    if (!any_powered() && ctx()->seq_state == WHAL_MCI_SEQ_UP) {
        whal_mci_hook416(2);
        st()->power |= 1u << (4 + mac);
        req_pending();
        whal_mci_power_req_b();
        kora_busywait_us(40);
        st()->power &= ~(1u << (4 + mac));
    }
    kora_busywait_us(1);
    coex_rmw(mac_word(mac), 1u << 12, 1u);
    if (mac == 1) {
        coex_rmw(COEX_MAC_SEL, 0xFFu << 16, 0);
        coex_rmw(COEX_MAC_SEL, 0xFFu << 24, 0);
    } else {
        coex_field(COEX_MAC_SEL, 0, 7, 0);
        coex_rmw(COEX_MAC_SEL, 0xFFu << 8, 0);
    }
    coex_rmw(mac_word(mac), 1u << 3, 0);
    const uint32_t b = 1u << mac;
    // The MAC's bit is cleared and then raised to start the shutdown, and the loop below waits for
    // its busy bit to fall. The wait ends after retry_count polls at the latest.
    coex_rmw(MCI_PWR_STATUS, b | 0x1Fu << 27, 0);
    coex_rmw(MCI_PWR_STATUS, 0, b);
    for (uint32_t i = 0; ctx()->retry_count != 0 && i < ctx()->retry_count && whal_mci_mac_busy(mac) == 8; i++)
        kora_busywait_us(ctx()->retry_delay_us);
    event(1, reason, mac, 0);
    return 0;
}

// Value 1 sets bit 0 of the MAC word. Other values clear it, but only for the coexistence MAC or
// with WCI-2 on; for another powered MAC they just log and return 0. An unpowered or unknown MAC
// gives 164.
uint32_t whal_mci_mac_power_event(uint32_t mac, uint32_t value)
{
    if (!ready())
        return 0;
    event(8, 3, mac, value);
    uint32_t r = WHAL_MCI_ERR_EVENT_UNPOWERED;
    if (mac <= 1 && powered(mac)) {
        if (value == 1) {
            coex_rmw(mac_word(mac), 0, 1u);
        } else if (mac == st()->coex_mac || wci2_on()) {
            coex_rmw(mac_word(mac), 1u, 0);
            pdev_coex(mac, true);
        } else {
            event(9, 3, mac, value);
            return 0;
        }
        r = 0;
    }
    whal_coex_log_event(9, 3, mac, value, r, 0);
    return r;
}

// The order matters. Links go off first, while coex_mac still describes the old setup; power_eval
// then resets coex_mac and the requests. Links left on would also make whal_mci_power_change
// answer 161 for any arg but 1.
void whal_mci_power_update(uint32_t arg)
{
    if (!ready())
        return;
    if (powered(0))
        whal_mci_link_off(0, arg);
    if (powered(1))
        whal_mci_link_off(1, arg);
    power_eval();
    if (st()->power & 1u)
        whal_mci_power_change(0, arg);
    if (st()->power & 2u)
        whal_mci_power_change(1, arg);
    if (ctx()->need_power_req)
        whal_mci_power_req();
}

// An arg of 1 links a MAC again even if it is already powered. The power bit is set only after
// whal_mci_link_on succeeds, and a successful change reports SEQ_UP to the hook.
uint32_t whal_mci_power_change(uint32_t mac, uint32_t arg)
{
    if (!ready() || mac > 1)
        return 0;
    event(2, arg, mac, 0);
    uint32_t r = 0;
    if (ctx()->seq_state != WHAL_MCI_SEQ_UP || st()->enable == 1) {
        PCIE_LOG(0, 4, "BTCOEX_DBG_MCI_2: Trying to power up. due to POWERUP_FAILURE, return \n");
        r = WHAL_MCI_ERR_NOT_UP;
    } else if (arg != 1 && powered(mac)) {
        r = WHAL_MCI_ERR_POWERED;
    } else if (!whal_mci_link_on(mac, mac == st()->coex_mac)) {
        // A failed link takes the sequence out of UP, so later power changes stop at result 160
        // while it stays there.
        ctx()->seq_state = WHAL_MCI_SEQ_DOWN;
        seq_hook(1, WHAL_MCI_SEQ_DOWN);
        r = WHAL_MCI_ERR_LINK_ON;
    } else {
        // Sampled before the new bit is set: the interrupt enable, the reconnect and the state
        // hooks run only for the first link, not when a second MAC joins.
        const bool was = any_powered();
        st()->power |= 1u << (4 + mac);
        if (!was) {
            if (mac != st()->coex_mac) {
                whal_mci_power_req();
                kora_busywait_us(ctx()->retry_delay_us);
            }
            // With arg 0 or 2 the interrupts already pending are not cleared here before the
            // enable.
            if (arg != 0 && arg != 2)
                whal_mci_int_clear_all();
            whal_mci_int_enable_all();
            ctx()->req_pending = 0;
            if (ctx()->reconnect != nullptr && g_whal_coex_hw != nullptr && g_whal_coex_hw->reconnect_flag == 1)
                ctx()->reconnect();
            whal_mci_hook416(3);
            whal_mci_hook416(0);
            state_hook416(9);
        }
        ctx()->seq_state = WHAL_MCI_SEQ_UP;
        seq_hook(0, WHAL_MCI_SEQ_UP);
        whal_coex_set_2a030(mac == 0 ? st()->coex_mac : WHAL_COEX_MAC_NONE);
    }
    event(3, arg, mac, r);
    return r;
}

void _whal_mci_powerup(void)
{
    if (!ready())
        return;
    whal_mci_ctx *m = ctx();
    whal_coex_state *s = st();
    // A failed sequence stays failed: the hardware is still set up below, but the function ends
    // without moving to SEQ_UP.
    if (m->seq_state != WHAL_MCI_SEQ_FAILED)
        m->seq_state = WHAL_MCI_SEQ_DOWN;
    s->coex_mac = WHAL_COEX_MAC_NONE;
    if (s->enable != 0)
        return;
    event(6, 4, 255, 0);
    // The masks are loaded before the reinitialisation and the interrupt enable that follow.
    s->bmh_int_mask = 0;
    s->bmh_int1_mask = 2;
    s->bmh_msg_mask = 160;
    m->mask_smh = 910;
    m->mask_pmh = 387;
    m->mask_lmh = 256;
    m->mask_mcim = 2303;
    m->act_smh = m->mask_smh;
    whal_mci_hw_reinit(1);
    whal_mci_int_clear_all();
    m->need_power_req = 0;
    m->loop_bound = 255;
    whal_mci_int_enable_all();
    whal_mci_radio_link_reset();
    // Both MAC words and the power words are brought to a known state first, because
    // whal_mci_power_setup and whal_mci_link_on change only selected bits.
    coex_rmw(COEX_MAC0_WORD, ~COEX_MAC_WORD_KEEP, 0);
    coex_rmw(COEX_MAC1_WORD, ~COEX_MAC_WORD_KEEP, 0);
    coex_wr(MCI_PWR_CTRL, 0);
    coex_wr(MCI_PWR_A2A024, 0);
    // Without a current band no link is tried, and with no power bit set the function returns
    // below with the sequence still down. Band 0 makes MAC 0 the coexistence MAC and asks for a
    // full link.
    if (s->cur_band != WHAL_COEX_BAND_NONE) {
        whal_mci_power_setup(s->cur_band == 0);
        if (whal_mci_link_on(0, s->cur_band == 0)) {
            s->power |= 1u << 4;
            PCIE_LOG(0,
                     1,
                     "BTCOEX_DBG_MCI_2: _whal_mci_powerup Power up wmac%d, and band is %dG\n",
                     0u,
                     s->cur_band == 0 ? 2u : 5u);
        } else {
            event(7, 4, 0, 0);
        }
    }
    if (m->seq_state != WHAL_MCI_SEQ_FAILED) {
        if (!any_powered())
            return;
        if (m->need_power_req)
            whal_mci_power_req();
        if (m->power_done != nullptr)
            m->power_done(1, 0, 0, m);
        m->seq_state = WHAL_MCI_SEQ_UP;
        seq_hook(0, WHAL_MCI_SEQ_UP);
        whal_mci_mark_init_done();
    }
    event(7, 4, 255, 0);
}

// Sets the hardware up again with the MWS masks kept, then asks for a synchronisation and polls
// for its done bit. Success ends in whal_mci_mark_init_done; failure leaves the sequence FAILED,
// which _whal_mci_powerup does not undo.
void whal_mci_resync(void)
{
    if (!ready())
        return;
    whal_mci_ctx *m = ctx();
    whal_mci_hw_reinit(0);
    whal_mci_radio_link_reset();
    whal_mci_int_clear_all();
    whal_mci_int_enable_all();
    // Cleared before the request, so that an old error does not end the wait; the loop reads it
    // again on each pass.
    m->mcim_error = 0;
    m->init_done = 0;
    coex_rmw(MCIM_SYNC, ~MCIM_SYNC_DONE, MCIM_SYNC_REQ);
    uint32_t n = 0;
    bool done = (coex_rd(MCIM_SYNC) & MCIM_SYNC_DONE) != 0;
    if (m->retry_count != 0 && !done) {
        while (!m->mcim_error && n < m->retry_count) {
            kora_busywait_us(m->retry_delay_us);
            n++;
            if (coex_rd(MCIM_SYNC) & MCIM_SYNC_DONE) {
                done = true;
                break;
            }
        }
    }
    coex_rmw(MCIM_SYNC, ~MCIM_SYNC_DONE, 0);
    uint32_t valid = 0;
    hca_radio_component *c =
        st()->coex_mac != WHAL_COEX_MAC_NONE ? hca_radio_component_get(st()->coex_mac, &valid) : nullptr;
    // A retry_count of 0 counts as failure even if the done bit was already seen.
    if (!done || m->retry_count == 0 || m->mcim_error) {
        if (c != nullptr && valid)
            ftmIf_BtcoexCmd_10204(c, 1);
        // The override flag keeps the block powered, but the sequence is marked failed either way.
        if (!st()->override_flag)
            whal_mci_powerdown();
        m->seq_state = WHAL_MCI_SEQ_FAILED;
        seq_hook(1, WHAL_MCI_SEQ_FAILED);
        return;
    }
    whal_mci_power_req();
    whal_mci_mark_init_done();
    if (c != nullptr && valid)
        ftmIf_BtcoexCmd_10200(c, 1, 10);
}

void whal_mci_coex_off(void)
{
    for (uint32_t b : {1u, 4u, 5u})
        coex_rmw(COEX_CTRL, 1u << b | COEX_CTRL_ALWAYS_CLEARED, 0);
    coex_rmw(COEX_CTRL2, 0xFu << 5 | 1u << 11 | 1u << 31, 0);
    // The control words above are cleared even without contexts; the MAC words need them to tell
    // which links are powered.
    if (!ready())
        return;
    for (uint32_t m = 0; m < 2; m++) {
        if (!powered(m))
            continue;
        if (m == st()->coex_mac)
            coex_rmw(mac_word(m), 1u << 10, 0);
        coex_rmw(mac_word(m), 1u << 1 | 1u << 2 | 7u << 5 | 1u << 11 | 0x7FFFFu << 13, 0);
    }
}

uint32_t whal_coex_bb_reset_cfg(void)
{
    hca_radio_component *c = hca_radio_component_get(WHAL_COEX_MAC_NONE, nullptr);
    if (c == nullptr)
        return 255;
    const uint32_t cfg = 0;
    // Turns the radio's result round: its 1 becomes 0 for success and anything else becomes 1. 255
    // stands for no component.
    return hca_radio_bb_reset(c, cfg == 0 ? 16u : cfg) == 1 ? 0u : 1u;
}
