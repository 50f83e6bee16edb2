/*
 * The MAC reset module's per-MAC state and its small register helpers.
 *
 * whal_reset_state_alloc runs once from whal_attach, before any WLAN
 * thread uses WHAL: for each MAC it initialises the MAC mutex and then the
 * register lock, and allocates the MAC's reset-state record from the soc
 * arena.  The record carries what must survive a MAC reset; the MAC reset
 * re-applies the remembered flags after every reset.
 *
 * The pulse helpers are called by the MAC reset with the MAC mutex and the
 * register lock held.  whal_set_mac_ctrl_persist may also come from the
 * receive-chain path without either, so it takes the register lock itself
 * (the lock is recursive).
 *
 * The MAC reset the device reset asks for (whal_reset), the transmit PCU
 * pulse and the CFR re-arm record what they
 * are given; their register sequences are not run here.
 */
#include "whal/whal_dev.h"

#include <cstddef>
#include <cstring>

#include "whal/whal_chan_switch.h"
#include "whal/whal_reset_testing.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

/* MAC control register of the MAC window whose bits 1 and 4 persist. */
constexpr uint32_t WHAL_MAC_CTRL_PERSIST_REG = 0xF040;
constexpr uint32_t WHAL_MAC_CTRL_PERSIST_BITS = (1u << 1) | (1u << 4);

/* SoC registers of the PMAC reset and SoC control pulses. */
constexpr uint32_t WHAL_SOC_PMAC0_CTRL = 0xE5B68028;   /* bit 1 */
constexpr uint32_t WHAL_SOC_PMAC0_RESET = 0xE5B60140;  /* bit 2 */
constexpr uint32_t WHAL_SOC_PMAC0_DONE = 0xE5B601E4;   /* bit 0 */
constexpr uint32_t WHAL_SOC_CTRL = 0xE5B500CC;         /* bits 10, 11 */
constexpr uint32_t WHAL_PMAC0_RESET_HOLD_US = 100;

constexpr uint32_t WHAL_RESET_STATE_INIT_COUNT = 160;

whal_reset_state *g_whal_reset_state[WHAL_MAX_MACS];

whal_reset_state *reset_state_of(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    whal_reset_state *s = g_whal_reset_state[mac_id];
    /* Only reachable by calling before whal_attach. */
    A_ASSERT(s != nullptr);
    return s;
}

void set_bits(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, bits); }
void clear_bits(uint32_t addr, uint32_t bits) { hwio_write_masked(addr, bits, 0); }

}  // namespace

/* The flags are left alone: they are the remembered settings that the MAC
 * reset re-applies, and a fresh record comes zeroed from the arena.  The
 * kept addresses, BSSIDs and MAC settings after them are cleared: a reset
 * that re-initialises the record re-applies none of them. */
void whal_reset_state_init(whal_reset_state *state)
{
    state->state = 1;
    state->state_byte = 1;
    state->count = WHAL_RESET_STATE_INIT_COUNT;
    for (uint32_t &w : state->words)
        w = 0;
    for (whal_reset_slot &slot : state->slots)
        slot = whal_reset_slot{0, 0, 0};
    uint8_t *kept = reinterpret_cast<uint8_t *>(&state->addr_slot);
    memset(kept, 0, sizeof(*state) - offsetof(whal_reset_state, addr_slot));
    state->timing0 = WHAL_RESET_TIMING0_DEFAULT;
}

namespace {
whal_ftm_chan_rec g_whal_ftm_chan;
}

whal_ftm_chan_rec *whal_ftm_chan_get(void) { return &g_whal_ftm_chan; }

void whal_reset_state_alloc(void)
{
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        /* The MAC mutex first: it is the outer one of the pair. */
        cmnos_mutex_init(whal_mac_mutex_get(m));
        cmnos_mutex_init(whal_reg_lock_get(m));
        /* The arena hands out zeroed memory, so the flags start clear. */
        auto *s = static_cast<whal_reset_state *>(
            cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_reset_state), 0));
        whal_reset_state_init(s);
        g_whal_reset_state[m] = s;
        whal_chan_switch_ctx_init(m);
    }
}

whal_reset_state *whal_reset_state_get(uint32_t mac_id)
{
    if (mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return g_whal_reset_state[mac_id];
}

void whal_reset_state_forget(void)
{
    for (whal_reset_state *&s : g_whal_reset_state)
        s = nullptr;
}

void whal_set_mac_ctrl_persist(uint32_t mac_id, uintptr_t regs, uint32_t on)
{
    whal_reset_state *s = reset_state_of(mac_id);
    whal_lock(mac_id);
    hwio_write_masked((uint32_t)(regs + WHAL_MAC_CTRL_PERSIST_REG), WHAL_MAC_CTRL_PERSIST_BITS,
                      on ? WHAL_MAC_CTRL_PERSIST_BITS : 0u);
    whal_unlock(mac_id);
    if (on)
        s->flags |= WHAL_RESET_FLAG_MAC_CTRL_PERSIST;
    else
        s->flags &= (uint8_t)~WHAL_RESET_FLAG_MAC_CTRL_PERSIST;
}

void whal_set_reset_flag(uint32_t mac_id, uint32_t on)
{
    whal_reset_state *s = reset_state_of(mac_id);
    if (on)
        s->flags |= WHAL_RESET_FLAG_RESET;
    else
        s->flags &= (uint8_t)~WHAL_RESET_FLAG_RESET;
}

void whal_pmac0_reset_pulse(uint32_t pmac_id)
{
    if (pmac_id != 0)
        return;
    set_bits(WHAL_SOC_PMAC0_CTRL, 1u << 1);
    set_bits(WHAL_SOC_PMAC0_RESET, 1u << 2);
    cmnos_delay_us(WHAL_PMAC0_RESET_HOLD_US);
    set_bits(WHAL_SOC_PMAC0_DONE, 1u << 0);
    clear_bits(WHAL_SOC_PMAC0_RESET, 1u << 2);
    clear_bits(WHAL_SOC_PMAC0_CTRL, 1u << 1);
    clear_bits(WHAL_SOC_CTRL, 1u << 10);
    set_bits(WHAL_SOC_CTRL, 1u << 10);
}

void whal_soc_ctrl_pulse(void)
{
    clear_bits(WHAL_SOC_CTRL, 1u << 10);
    set_bits(WHAL_SOC_CTRL, 1u << 10);
    clear_bits(WHAL_SOC_CTRL, 1u << 11);
    set_bits(WHAL_SOC_CTRL, 1u << 11);
}

/* ---- post-reset hook -------------------------------------------------------------- */

/* Counted per MAC; no post-reset PHY/RF work runs. */
static uint32_t g_whal_reset_hook_calls[WHAL_MAX_MACS];

void whal_reset_hook(whal_dev *whal)
{
    if (whal != nullptr && whal->mac_id < WHAL_MAX_MACS)
        g_whal_reset_hook_calls[whal->mac_id]++;
}

uint32_t whal_reset_hook_count(const whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? g_whal_reset_hook_calls[whal->mac_id] : 0;
}

/* ---- kept MAC timing words ------------------------------------------------------- */

namespace {
uint32_t g_whal_reset_timing[WHAL_MAX_MACS][WHAL_RESET_TIMING_WORDS];
}

uint32_t *whal_reset_timing_words(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_whal_reset_timing[mac_id] : nullptr;
}

uint32_t whal_reset_get_timing(uint32_t mac_id, uint32_t sel)
{
    static const uint8_t k_word[3] = {2, 1, 6};
    if (mac_id >= WHAL_MAX_MACS || sel > 2)
        return 0;
    return g_whal_reset_timing[mac_id][k_word[sel]];
}

/* ---- MAC reset calls of the device reset --------------------------------------- */

namespace {
whal_reset_rec g_whal_reset_last;
whal_reset_post_rec g_whal_reset_post;
}  // namespace

uint32_t whal_reset(whal_dev *whal, const wal_channel *chan, uint32_t chan_change_flag, uint32_t *flags, uint32_t cause)
{
    const uint32_t reset_cause = cause;
    A_ASSERT(reset_cause);
    whal_reset_rec *r = &g_whal_reset_last;
    r->count++;
    r->whal = whal;
    r->mhz = chan != nullptr ? chan->mhz : 0;
    r->chan_change_flag = chan_change_flag;
    r->flags = flags != nullptr ? *flags : 0;
    r->cause = cause;
    if (whal_reset_observer != nullptr)
        whal_reset_observer(whal, cause);
    return 0;
}

void (*whal_reset_observer)(whal_dev *whal, uint32_t cause);

const whal_reset_rec *whal_reset_last(void) { return &g_whal_reset_last; }

uint32_t whalRxBufLeakDetect(void)
{
    constexpr uint32_t sel = 0xE5944564u, status = 0xE594455Cu;
    hwio_write(sel, 0x24u);
    const uint32_t a = hwio_read(status);
    hwio_write(sel, 0x2Fu);
    const uint32_t b = hwio_read(status);
    return 0x7Fu ^ ((a & 0x1Fu) | ((b << 5) & 0x60u));
}

void whal_tx_mon_txpcu_config(whal_dev *whal, uint32_t enable)
{
    (void)whal;
    if (enable == 0)
        g_whal_reset_post.txpcu_pulses++;
    g_whal_reset_post.txpcu_last_enable = enable;
}

void whal_cfir_capture_cfg(whal_dev *whal, const void *rec, uint32_t slot)
{
    (void)whal;
    (void)rec;
    if (slot < 32)
        g_whal_reset_post.cfir_slot_mask |= 1u << slot;
}

void whal_cfir_enable(whal_dev *whal)
{
    (void)whal;
    g_whal_reset_post.cfir_enables++;
}

void whal_reset_chain_power_set(whal_dev *whal, uint32_t tx_chainmask, uint32_t chain2, int8_t split_qdb)
{
    (void)whal;
    const uint8_t b = (uint8_t)split_qdb;
    g_whal_reset_post.chain_power_writes++;
    g_whal_reset_post.tx_chainmask = tx_chainmask;
    g_whal_reset_post.chain2 = chain2;
    g_whal_reset_post.chain_power_reg = (uint16_t)(b | b << 8);
}

const whal_reset_post_rec *whal_reset_post_last(void) { return &g_whal_reset_post; }

void whal_reset_post_rec_clear(void) { g_whal_reset_post = whal_reset_post_rec{}; }
