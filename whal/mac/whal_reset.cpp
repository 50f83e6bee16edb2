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
 * whal_mac_reset is the full MAC reset: it saves what survives the reset
 * (multi-link state, global TSF, latched counters, beacon timers, the
 * hardware scheduler), pulses the PMAC reset, re-initialises the MAC and
 * writes back everything the record keeps, under the MAC mutex and then
 * the register lock.  whalDmacReset resets the receive DMA side; it takes
 * no WHAL lock (its REO part has its own mutex).  Both run on the WAL
 * thread that resets the device.
 *
 * whal_reset, the call the WAL's device reset makes, and the calls of the
 * device reset's later steps (the transmit PCU pulse, the CFR notes, the
 * chain power, the post-reset hook) sit in whal_reset_calls.cpp.
 */
#include "whal/whal_dev.h"

#include <cstddef>
#include <cstring>

#include "whal/whal_chan_switch.h"

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"

namespace {

/* MAC control register of the MAC window whose bits 1 and 4 persist. */
constexpr uint32_t WHAL_MAC_CTRL_PERSIST_REG = 0xF040;
// Both bits, 0x12 together, are written as a pair, so one flag in the reset-state record is enough
// to remember them.
constexpr uint32_t WHAL_MAC_CTRL_PERSIST_BITS = (1u << 1) | (1u << 4);

/* SoC registers of the PMAC reset and SoC control pulses. */
constexpr uint32_t WHAL_SOC_PMAC0_CTRL = SOC_CFG_PMAC0_CTRL;     /* bit 1 */
constexpr uint32_t WHAL_SOC_PMAC0_RESET = SOC_RESET_PMAC0_RESET; /* bit 2 */
constexpr uint32_t WHAL_SOC_PMAC0_DONE = SOC_RESET_PMAC0_DONE;   /* bit 0 */
constexpr uint32_t WHAL_SOC_CTRL = SOC_CMN_CTRL;                 /* bits 10, 11 */
constexpr uint32_t WHAL_PMAC0_RESET_HOLD_US = 100;

constexpr uint32_t WHAL_RESET_STATE_INIT_COUNT = 160;

// Entries are null until whal_reset_state_alloc runs and again after whal_reset_state_forget. The
// records live in the soc arena and this table only points at them.
whal_reset_state *g_whal_reset_state[WHAL_MAX_MACS];

// The asserting lookup, for paths that cannot go on without a record. whal_reset_state_get is the
// counterpart that returns null instead.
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
    // reapply_kept hands this value to whal_set_mac_mode, so a freshly initialised record gives
    // mode 1 after the next reset.
    state->state = 1;
    state->state_byte = 1;
    state->count = WHAL_RESET_STATE_INIT_COUNT;
    for (uint32_t &w : state->words)
        w = 0;
    for (whal_reset_slot &slot : state->slots)
        slot = whal_reset_slot{0, 0, 0};
    // One memset clears from addr_slot to the end of the record, so a field's position decides
    // whether it is cleared here. A field placed before addr_slot keeps its value unless a line
    // above resets it.
    uint8_t *kept = reinterpret_cast<uint8_t *>(&state->addr_slot);
    memset(kept, 0, sizeof(*state) - offsetof(whal_reset_state, addr_slot));
    // Stored after the memset so that clearing the tail cannot wipe it. whal_mac_reset later
    // replaces it with the clock from the timing table.
    state->timing0 = WHAL_RESET_TIMING0_DEFAULT;
}

namespace {
whal_ftm_chan_rec g_whal_ftm_chan;
whal_dmac_rec *g_whal_dmac_rec;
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
        // The pointer is published only once the record holds its initial values.
        g_whal_reset_state[m] = s;
        whal_chan_switch_ctx_init(m);
    }
    // There is one DMAC record for the whole device, unlike the reset-state records, which are per
    // MAC.
    g_whal_dmac_rec = static_cast<whal_dmac_rec *>(cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_dmac_rec), 0));
}

// Returns null for an out-of-range id and also for a valid id before allocation, so callers have
// to check the result.
whal_reset_state *whal_reset_state_get(uint32_t mac_id)
{
    if (mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return g_whal_reset_state[mac_id];
}

// Only the pointers are dropped; nothing goes back to the arena here. Until whal_reset_state_alloc
// runs again, reset_state_of asserts and whal_dmac_rec_get returns null.
void whal_reset_state_forget(void)
{
    for (whal_reset_state *&s : g_whal_reset_state)
        s = nullptr;
    g_whal_dmac_rec = nullptr;
}

whal_dmac_rec *whal_dmac_rec_get(void) { return g_whal_dmac_rec; }

void whal_set_mac_ctrl_persist(uint32_t mac_id, uintptr_t regs, uint32_t on)
{
    // Looked up before the lock is taken, so a bad id asserts without the register lock held.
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

// Changes only the remembered flag; no register is written here.
void whal_set_reset_flag(uint32_t mac_id, uint32_t on)
{
    whal_reset_state *s = reset_state_of(mac_id);
    if (on)
        s->flags |= WHAL_RESET_FLAG_RESET;
    else
        s->flags &= (uint8_t)~WHAL_RESET_FLAG_RESET;
}

// Does nothing for a PMAC other than 0. The control bit brackets the pulse: it is set before the
// reset bit is raised and cleared after the reset bit has dropped. The done bit is written while
// reset is still asserted, after the 100 us hold. SoC control bit 10 is then taken low and high
// again, so it ends set.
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

// Each bit is cleared and then set, bit 10 before bit 11, so both end at 1 whatever they were
// before.
void whal_soc_ctrl_pulse(void)
{
    clear_bits(WHAL_SOC_CTRL, 1u << 10);
    set_bits(WHAL_SOC_CTRL, 1u << 10);
    clear_bits(WHAL_SOC_CTRL, 1u << 11);
    set_bits(WHAL_SOC_CTRL, 1u << 11);
}

/* ---- kept MAC timing words ------------------------------------------------------- */

namespace {
uint32_t g_whal_reset_timing[WHAL_MAX_MACS][WHAL_RESET_TIMING_WORDS];
}

// Gives the MAC's whole row of WHAL_RESET_TIMING_WORDS words, writable. whal_reset_timing_apply
// fills it through this pointer.
uint32_t *whal_reset_timing_words(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? g_whal_reset_timing[mac_id] : nullptr;
}

uint32_t whal_reset_get_timing(uint32_t mac_id, uint32_t sel)
{
    // Maps the selector to a kept word. Selector 2, for example, picks word 6, which
    // whal_reset_timing_apply copies from byte 0x08 of the timing table.
    static const uint8_t k_word[3] = {2, 1, 6};
    // A bad id or selector gives 0, which is also what a word reads before the first
    // whal_reset_timing_apply.
    if (mac_id >= WHAL_MAX_MACS || sel > 2)
        return 0;
    return g_whal_reset_timing[mac_id][k_word[sel]];
}

/* ---- MAC reset calls of the device reset --------------------------------------- */

uint32_t whal_reset_mlo_op(whal_dev *whal, uint32_t value, const whal_reset_mlo_entry *entry)
{
    // These checks come before the test of value, so a null argument or a zero cause returns 1
    // even when value is 0. A valid entry with value 0 returns 0 and starts no reset.
    if (whal == nullptr || entry == nullptr || entry->cause == 0)
        return 1;
    if (value == 0)
        return 0;
    // whal_reset gets a pointer to this local copy, so the caller's const entry stays unchanged.
    uint32_t flags = entry->flags;
    return whal_reset(whal, nullptr, 0, &flags, entry->cause);
}

/* ---- the MAC reset ------------------------------------------------------------------- */

#include "chips/int/regs.h"
#include "chips/int/reo.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_init.h"
#include "platform/platform_mlo.h"
#include "whal/whal_beacon.h"
#include "whal/whal_coex.h"
#include "whal/whal_dmcmn.h"
#include "whal/whal_error_handler.h"
#include "whal/whal_hwsch.h"
#include "whal/whal_intr.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_mac_ctrl.h"
#include "whal/whal_mac_init.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_recv.h"
#include "whal/whal_recv_recipes.h"
#include "whal/whal_rtt.h"
#include "whal/whal_sring.h"
#include "whal/whal_tsf.h"
#include "whal/whal_wbm.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_control.h"

#define WHAL_RESET_LOG_MODULE 7u
#define WHAL_RESET_LOG_INFO 2u

namespace {

/* Window registers of the reset sequence. */
constexpr uint32_t RST_TIMER_CTRL = MAC_BCN_TIMER_CTRL_OFF; /* the beacon timers, cleared after their save */
constexpr uint32_t RST_MAC_CFG = 0x17B38;    /* written 0x298E8 */
constexpr uint32_t RST_MAC_CFG_VAL = 0x298E8;
constexpr uint32_t RST_RX_CTRL = 0xC060;   /* bits 7 and 8 */
constexpr uint32_t RST_CNT_CTRL = 0x12008; /* bit 1 */
constexpr uint32_t RST_NAV = 0x17698;
constexpr uint32_t RST_WIN1B0 = 0x1B0;
/* Multi-link shared region: the link entries after a 72-byte header. */
constexpr uint32_t MLO_TABLE_HDR = 72, MLO_TABLE_ENTRY = 56;
// whal_reset_apply_chan_class programs queues 0 to 20.
constexpr uint32_t XMIT_QUEUES = 21;

struct reset_steps {
    uint8_t step[WHAL_RESET_STEPS_MAX];
    uint32_t n;
};
// The step trail of each MAC's latest reset; whal_mac_reset empties it on entry.
reset_steps g_steps[WHAL_MAX_MACS];

void step(const whal_dev *dev, whal_reset_step s)
{
    reset_steps &r = g_steps[dev->mac_id];
    // A full trail drops further steps instead of wrapping, so the earliest steps of a reset are
    // the ones kept.
    if (r.n < WHAL_RESET_STEPS_MAX)
        r.step[r.n++] = s;
}

uint32_t trace_code(uint32_t event, uint32_t mac_id)
{
    // The thread id goes to bits 8 to 12 and the MAC id to bits 28 and 29. Thread 3 on MAC 1 adds
    // 0x10000300 to the event, so event codes must leave those bits clear.
    return event | (cmnos_thread_get_current_id() & 0x1Fu) << 8 | (mac_id & 3u) << 28;
}

/* Band, rate class and phy-mode flag of a channel for the MAC timing. */
struct chan_class {
    uint32_t band, rate_class, phymode_flag;
};

chan_class class_of(const wal_channel *c)
{
    // The result for a null channel: band 1, rate class 0 and a clear phy-mode flag.
    chan_class k{1, 0, 0};
    if (c == nullptr)
        return k;
    // 2412 MHz gives band 1; 3000 MHz and above gives band 2.
    k.band = c->mhz > 2999 ? 2u : 1u;
    // Flag bit 0 wins over bit 1: flags 1 and 3 both give class 1, flags 2 gives class 2, and
    // neither bit gives 0.
    k.rate_class = (c->flags & 1u) != 0 ? 1u : (c->flags & 2u);
    const uint32_t pm = c->phy_mode;
    k.phymode_flag = pm <= 5 || pm == 8 || pm == 11 || pm == 16 || pm == 21 || pm == 24 || pm == 31;
    return k;
}

/* The channel the timing copy works on: the factory-test record in
 * firmware mode 1, else the MAC's current channel. */
wal_channel timing_chan(const whal_dev *dev)
{
    if (platform_get_fw_mode() == 1)
        return whal_ftm_chan_get()->chan;
    // Without a MAC configuration the channel stays all zero. class_of then gives band 1 and rate
    // class 0, but with the phy-mode flag set because phy mode 0 is in its list, unlike the result
    // for a null channel.
    wal_channel c{};
    if (const whal_mac_cfg *cfg = whal_mac_cfg_get(dev->mac_id))
        memcpy(&c, cfg->cur_chan, sizeof c);
    return c;
}

uint32_t win_rd(const whal_dev *dev, uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }
void win_wr(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }

/* The bus address of this link's entry in the multi-link shared table, or
 * 0 without an enabled multi-link group. */
uint32_t mlo_table_addr(const whal_dev *dev)
{
    if (platform_mlo_get_mode() == 1 || !plat_mlo_group_enabled())
        return 0;
    // Entries are packed in link order, so this link's index is the number of links in the mask
    // with a lower id. With mask 0b101 and link id 2, one link lies below, and the entry starts at
    // 72 + 56 = 128 bytes into the shared region.
    const uint32_t below = platform_mlo_link_mask() & ((1u << dev->hw_link_id) - 1u);
    const uint32_t va =
        platform_mlo_shmem_base() + MLO_TABLE_HDR + MLO_TABLE_ENTRY * (uint32_t)__builtin_popcount(below);
    return (uint32_t)platform_virt_to_phys(va);
}

void note_latch_giveup(whal_dev *dev, whal_reset_state *st, uint32_t which)
{
    // latch_giveups adds up over resets, while last_latch_giveup is cleared at the start of each
    // one. Its bits are 1 for the PN counter and 2 for counter 12, so 3 means both latches gave up
    // in the same reset.
    st->latch_giveups++;
    st->last_latch_giveup |= which;
    step(dev, which == 1u ? WHAL_RST_PN_GAVE_UP : WHAL_RST_CNT12_GAVE_UP);
    const uint32_t data = which;
    wlan_dbg_trace_record(trace_code(WHAL_RESET_TRACE_LATCH, dev->mac_id) & WLAN_DBG_TRACE_W0_MODULE_MASK,
                          trace_code(WHAL_RESET_TRACE_LATCH, dev->mac_id),
                          1,
                          &data,
                          sizeof data);
}

/* Steps 20 to 22: the configuration kept in the record, written again.  The
 * setters keep what they write, so they are handed a copy. */
void reapply_kept(whal_dev *dev, const whal_reset_state &k)
{
    whal_set_mac_addr(dev, k.mac_addr);
    whal_set_bss_ctrl(dev, k.flags & WHAL_RESET_FLAG_BSS_CTRL);
    whal_set_mac_ctrl_persist(dev->mac_id, dev->regs, (k.flags & WHAL_RESET_FLAG_MAC_CTRL_PERSIST) != 0);
    whal_set_mac_mode(dev, k.state);
    step(dev, WHAL_RST_ADDRS);
    for (uint32_t slot = 0; slot < WHAL_BSS_SLOTS; slot++) {
        whalWriteBssidAssocid(dev, slot, k.bssid[slot], k.aid[slot]);
        step(dev, WHAL_RST_BSSID_SLOTS);
        whal_set_mbssid(dev,
                        slot,
                        k.bssid[slot],
                        k.aid[slot],
                        k.ntx_slot[slot],
                        k.ntx_bssid[slot],
                        k.ntx_index[slot],
                        k.ntx_count[slot]);
        whalConfigProxyStaParams(dev, slot, k.proxy_a[slot], k.proxy_b[slot]);
        step(dev, WHAL_RST_MBSSID_PROXY);
    }
    whal_set_addr_b(dev, k.addr_b);
    step(dev, WHAL_RST_ADDR_B);
}

}  // namespace

// Returns null for a bad id and then leaves *n untouched, so the count may be used only when the
// pointer is not null.
const uint8_t *whal_mac_reset_steps(uint32_t mac_id, uint32_t *n)
{
    if (mac_id >= WHAL_MAX_MACS)
        return nullptr;
    *n = g_steps[mac_id].n;
    return g_steps[mac_id].step;
}

void whal_reset_trace(uint32_t mac_id, const wal_channel *prev_chan, const wal_channel *chan, uint32_t flags,
                      uint32_t cause, uintptr_t ra0, uintptr_t ra1)
{
    // A missing channel is traced as 0 MHz. Both return addresses are cut to 32 bits to fit the
    // trace words.
    const uint32_t data[6] = {prev_chan != nullptr ? prev_chan->mhz : 0u,
                              chan != nullptr ? chan->mhz : 0u,
                              flags,
                              cause,
                              (uint32_t)ra0,
                              (uint32_t)ra1};
    const uint32_t code = trace_code(WHAL_RESET_TRACE_REQ, mac_id);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, data, sizeof data);
}

void whal_reset_time_trace(uint32_t mac_id, uint32_t kind, uint64_t start, uint64_t end, uint32_t x)
{
    // The absolute difference, so swapped time stamps do not wrap to a huge value. It is traced
    // low word first: start 100 and end 250 give 150 and 0.
    const uint64_t d = end > start ? end - start : start - end;
    const uint32_t data[4] = {kind, (uint32_t)d, (uint32_t)(d >> 32), x};
    const uint32_t code = trace_code(WHAL_RESET_TRACE_TIME, mac_id);
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, data, sizeof data);
}

// Runs in three phases: save while the old register contents are still there, pulse and
// re-initialise, then write back from the record and the saved values. prev_chan is only traced.
// Flag bit 0 starts from a re-initialised record, and flag bit 6 leaves the hardware scheduler out
// of both save and restore. reset_flags and chan may be null, but reset_cause must not be zero.
void whal_mac_reset(whal_dev *dev, const wal_channel *prev_chan, const wal_channel *chan, uint32_t *reset_flags,
                    uint32_t reset_cause)
{
    const uint8_t fw_mode = platform_get_fw_mode();
    A_ASSERT_AT((reset_cause), 1916);
    whal_reset_state *st = reset_state_of(dev->mac_id);
    g_steps[dev->mac_id].n = 0;
    const uint32_t flags = reset_flags != nullptr ? *reset_flags : 0u;
    whal_reset_trace(dev->mac_id, prev_chan, chan, flags, reset_cause, (uintptr_t)__builtin_return_address(0), 0);
    dev->reset_start = kora_timer_get_ticks();
    st->reset_count++;
    st->last_latch_giveup = 0;
    // Done before anything kept is read, so the re-apply further down writes the record's initial
    // values instead of the old configuration.
    if (flags & 1u)
        whal_reset_state_init(st);

    // The mutex is the outer lock and the register lock the inner one. Taking them in the other
    // order could deadlock against a thread that follows this order.
    whal_mac_mutex_lock_by_id(dev->mac_id);
    step(dev, WHAL_RST_MAC_MUTEX_TAKEN);
    whal_lock(dev->mac_id);
    step(dev, WHAL_RST_REG_LOCK_TAKEN);

    whal_mlo_reset_save(dev);
    step(dev, WHAL_RST_MLO_SAVE);
    // The global TSF as it stands before the pulse. The field is read afresh near the end, just
    // before the multi-link state is restored.
    dev->reset_gtsf = whal_get_global_tsf32(dev);
    step(dev, WHAL_RST_GTSF_KEPT);
    whal_coex_post_reset(dev, reset_cause, 1);
    step(dev, WHAL_RST_COEX_POST1);

    uint32_t gave_up = 0;
    // Both counters have to be read before the PMAC pulse, because the values written back after
    // the re-initialisation come from these two locals.
    const uint32_t cnt12 = whal_hw_counter12_read(dev->regs, &gave_up);
    step(dev, WHAL_RST_CNT12_LATCH);
    if (gave_up)
        note_latch_giveup(dev, st, 2u);
    const uint64_t pn = whal_pn_counter_read(dev->regs, &gave_up);
    step(dev, WHAL_RST_PN_LATCH);
    if (gave_up)
        note_latch_giveup(dev, st, 1u);

    whal_beacon_timers_save(dev);
    win_wr(dev, RST_TIMER_CTRL, 0);
    step(dev, WHAL_RST_BEACON_SAVE);
    // The restore below tests the same bit of the same local copy, so the scheduler is restored
    // only when it was saved in this reset.
    if ((flags & 0x40u) == 0) {
        whal_hwsch_save(dev);
        step(dev, WHAL_RST_HWSCH_SAVE);
    }
    // For a pmac_id other than 0 this returns without a pulse; the re-initialisation and the
    // restores still run.
    whal_pmac0_reset_pulse(dev->pmac_id);
    step(dev, WHAL_RST_PMAC_PULSE);
    // From here on the factory-test channel replaces the caller's for the channel class, the
    // scheduler restore and the transmit and receive set-up. The trace above has already recorded
    // the caller's channel.
    if (fw_mode == 1)
        chan = &whal_ftm_chan_get()->chan;
    if (reset_cause & 1u)
        dev->flags |= WHAL_DEV_F_RESET_CAUSE0;
    else
        dev->flags &= (uint8_t)~WHAL_DEV_F_RESET_CAUSE0;
    const uint32_t mlo_addr = mlo_table_addr(dev);
    const chan_class k = class_of(chan);
    whal_mac_timing *table = whal_mac_timing_get(dev->mac_id);
    whal_mac_init_build(dev, k.band, table, k.rate_class, k.phymode_flag);
    step(dev, WHAL_RST_MAC_INIT);
    if (whal_cfg_flags & 0x80u) {
        whal_xmit_apply_tx_regs(dev);
        step(dev, WHAL_RST_TX_REGS);
    }
    // True in multi-link mode 1 or with an enabled group. In mode 1 mlo_table_addr gave 0, so 0 is
    // written; in any other mode without a group the register is not touched.
    if (!(platform_mlo_get_mode() != 1 && !plat_mlo_group_enabled())) {
        whal_set_mlo_table_addr(dev, 0, mlo_addr, 0);
        step(dev, WHAL_RST_MLO_TABLE);
    }
    win_wr(dev, RST_MAC_CFG, RST_MAC_CFG_VAL);
    st->timing0 = table->clock_mhz;
    if ((flags & 0x40u) == 0) {
        whal_hwsch_restore(dev, chan != nullptr ? &chan->flags : nullptr, reset_cause);
        step(dev, WHAL_RST_HWSCH_RESTORE);
    }
    // Works on the channel from timing_chan, not on chan. Outside firmware mode 1 that is the MAC
    // configuration's current channel, whatever the caller passed.
    whal_reset_timing_apply(dev);
    step(dev, WHAL_RST_TIMING_COPY);
    if (reset_cause & (1u << 29)) {
        // The clock comes from MAC 0's table whichever MAC is being reset, with the default
        // standing in for a zero entry.
        const uint32_t c = whal_mac_timing_get(0)->clock_mhz;
        whal_dmcmn_set_clock(c != 0 ? c : WHAL_RESET_TIMING0_DEFAULT);
        step(dev, WHAL_RST_DMCMN_CLOCK);
    }
    // Bits 7 and 8 are cleared together and then bit 7 alone is set, so bit 7 goes through 0 and
    // the register ends with bit 7 set and bit 8 clear.
    hwio_write_masked((uint32_t)dev->regs + RST_RX_CTRL, 0x180u, 0);
    hwio_write_masked((uint32_t)dev->regs + RST_RX_CTRL, 0x80u, 0x80u);

    // The copy also serves the transmit PCU bit and the added IFS further down, so those two use
    // the values from before any setter ran.
    const whal_reset_state kept = *st;
    reapply_kept(dev, kept);
    // Read again from the caller's word for the interrupt, beacon, transmit and receive steps. The
    // bit tests above use the copy taken on entry.
    const uint32_t fl = reset_flags != nullptr ? *reset_flags : 0u;
    whal_intr_restore(dev, fl);
    step(dev, WHAL_RST_INTR);
    whal_beacon_ctx_restore(dev, fl);
    step(dev, WHAL_RST_BEACON_CTX);
    whalXmitReset(dev, fl, chan, reset_cause);
    step(dev, WHAL_RST_XMIT_RESET);
    whal_recv_init(dev, fl, chan);
    step(dev, WHAL_RST_RECV_INIT);
    whal_set_txpcu_bit4(dev->mac_id, dev->regs, (kept.flags & WHAL_RESET_FLAG_TXPCU_BIT4) != 0);
    whal_reset_add_ifs(dev, kept.ifs_add);
    step(dev, WHAL_RST_TXPCU_IFS);

    hwio_write_masked((uint32_t)dev->regs + RST_CNT_CTRL, 2u, 2u);
    // The PN value decides for both counters: when it is 0, counter 12 is not written back either.
    if (pn != 0) {
        whal_hw_counter12_write(dev->regs, cnt12);
        whal_pn_counter_write(dev->regs, pn);
        step(dev, WHAL_RST_COUNTERS_BACK);
    }
    whal_coex_post_reset(dev, reset_cause, 0);
    step(dev, WHAL_RST_COEX_POST0);
    // With cause bit 0 the register's present value, read after the re-initialisation, is taken
    // into the record. Other causes write the recorded value to the register instead.
    if (reset_cause & 1u)
        st->nav_override = win_rd(dev, RST_NAV);
    else
        win_wr(dev, RST_NAV, st->nav_override);
    step(dev, WHAL_RST_NAV);
    whal_reset_reapply_modes(dev);
    step(dev, WHAL_RST_MODES);
    if (dev->legacy_rate_mask != 0) {
        // Only the low 12 bits are kept, in the device as well: a mask of 0x1F0F becomes 0xF0F and
        // stays so for later resets.
        const uint32_t lo = (uint32_t)dev->legacy_rate_mask & 0xFFFu;
        whal_xmit_set_resp_fallback(dev, lo, 0);
        dev->legacy_rate_mask = lo;
        step(dev, WHAL_RST_RESP_FALLBACK);
    }
    // Refreshed before the restore call, so that whal_mlo_reset_restore finds the TSF from after
    // the reset in dev instead of the one kept before it.
    dev->reset_gtsf = whal_get_global_tsf32(dev);
    whal_mlo_reset_restore(dev);
    step(dev, WHAL_RST_MLO_RESTORE);

    // Released in the reverse of the order taken, inner lock first.
    whal_unlock(dev->mac_id);
    step(dev, WHAL_RST_REG_LOCK_RELEASED);
    whal_mac_mutex_unlock_by_id(dev->mac_id);
    step(dev, WHAL_RST_MAC_MUTEX_RELEASED);

    // A separate valid word makes it possible to remember and re-apply a value of 0. Only the low
    // nine bits of the register are written.
    if (st->win1b0_valid != 0)
        hwio_write_masked((uint32_t)dev->regs + RST_WIN1B0, 0x1FFu, st->win1b0_value);
    if (whal_cfg_flags2 & 1u)
        whal_update_time_deltas(dev);
    dev->reset_end = kora_timer_get_ticks();
    whal_reset_time_trace(dev->mac_id, 1, dev->reset_start, dev->reset_end, 0);
}

void whal_reset_timing_apply(whal_dev *dev)
{
    const wal_channel c = timing_chan(dev);
    const chan_class k = class_of(&c);
    whal_mac_timing *t = whal_mac_timing_get(dev->mac_id);
    uint32_t *kept = whal_reset_timing_words(dev->mac_id);
    // Without a timing table or a row of kept words, no timing is set up and the kept words stay
    // as they were.
    if (t == nullptr || kept == nullptr)
        return;
    whal_mac_timing_ifs_setup(dev, k.band, k.rate_class, t);
    whal_mac_timing_resp_setup(dev, k.band, k.rate_class, t->clock_mhz, k.phymode_flag);
    // Byte offsets into whal_mac_timing, one for each kept word. They are plain numbers, so a
    // change to that struct's layout has to be carried over here by hand. Words 0 and 1 both come
    // from offset 0x20.
    static const uint8_t k_ofs[WHAL_RESET_TIMING_WORDS] = {0x20, 0x20, 0x04, 0x0C, 0x5C, 0x10, 0x08, 0x64, 0x60};
    for (uint32_t i = 0; i < WHAL_RESET_TIMING_WORDS; i++)
        memcpy(&kept[i], reinterpret_cast<const uint8_t *>(t) + k_ofs[i], 4);
}

void whal_reset_apply_chan_class(whal_dev *dev, uint32_t value)
{
    const wal_channel c = timing_chan(dev);
    // Only these phy modes take the new class value. For others the call returns before the
    // record, the timing or a queue is touched.
    switch (c.phy_mode) {
    case 1:
    case 3:
    case 5:
    case 7:
    case 11:
    case 12:
    case 13:
    case 21:
    case 22:
    case 23:
    case 31:
    case 32: break;
    default: return;
    }
    // Kept as one byte, so only the low 8 bits of value survive. The timing, the modes and then
    // the transmit queues are programmed again after it.
    reset_state_of(dev->mac_id)->class_value = (uint8_t)value;
    whal_reset_timing_apply(dev);
    whal_reset_reapply_modes(dev);
    for (uint32_t q = 0; q < XMIT_QUEUES; q++)
        whal_xmit_program_queue(dev, q);
}

void whal_reset_reapply_modes(whal_dev *dev)
{
    const whal_reset_state *st = reset_state_of(dev->mac_id);
    // Both fields are read before the first set call, so nothing that call stores can change the
    // second. A zero field means there is no mode to re-apply.
    const uint32_t m1 = st->mode_field[0], m2 = st->mode_field[1];
    if (m1 != 0)
        whal_reset_set_mode(dev, 1, m1);
    if (m2 != 0)
        whal_reset_set_mode(dev, 2, m2);
}

void whal_reset_set_byte5(uint32_t mac_id, uint32_t value) { reset_state_of(mac_id)->byte5 = (uint8_t)value; }

// A pdev without a WHAL device is ignored.
void whal_reset_relink(wal_pdev *pdev)
{
    if (whal_dev *dev = whal_pdev_whal(pdev)) {
        // A link id outside 0 to WHAL_HW_LINKS - 1 leaves the old one in place, and the registers
        // are still written. The new id is stored first so that both init calls find it in dev.
        if (const int link = platform_ftm_mlo_link_id(dev->pmac_id); link >= 0 && link < (int)WHAL_HW_LINKS)
            dev->hw_link_id = (uint8_t)link;
        whal_mac_init_misc(dev);
        whal_mac_init_link_regs(dev);
    }
}

/* ---- UMAC soft reset ------------------------------------------------------------------- */

namespace {
constexpr uint32_t UMAC_SOFT_RESET = UMAC_INTR_SOFT_RESET;
constexpr uint32_t UMAC_SOFT_CTRL = TQM_BASE;
uint32_t g_umac_soft_resets;
}  // namespace

void whal_umac_soft_reset(void)
{
    const uint32_t soft_reset_reg_value = hwio_read(UMAC_SOFT_RESET);
    // The register must read 0 on entry. This function writes 0 back at its end, which lets the
    // next call pass.
    A_ASSERT_AT(!soft_reset_reg_value, 3640);
    // The soft-reset value stays in place while the two control bits are cleared, bit 3 first, and
    // for 5 us more before it is taken back.
    hwio_write(UMAC_SOFT_RESET, 0x8F0u);
    clear_bits(UMAC_SOFT_CTRL, 1u << 3);
    clear_bits(UMAC_SOFT_CTRL, 1u << 0);
    cmnos_delay_us(5);
    hwio_write(UMAC_SOFT_RESET, 0);
    g_umac_soft_resets++;
}

uint32_t whal_umac_soft_reset_count(void) { return g_umac_soft_resets; }

/* ---- the DMAC reset ------------------------------------------------------------------------ */

namespace {

kora_mutex_t g_reo_enable_mutex;
bool g_reo_enable_mutex_ready;

constexpr uint32_t RXDMA_IDLE0 = DMAC_WLAN_STATUS(0), RXDMA_IDLE1 = DMAC_WLAN_STATUS(1); /* bit 5 */
constexpr uint32_t RXDMA_IDLE2 = DMAC_CMN_IDLE;                                          /* bit 4 */
constexpr uint32_t DMAC_PULSE_CTRL = SOC_RESET_DMAC_PULSE_CTRL;
constexpr uint32_t DMAC_RESET_HOLD_US = 100;
constexpr uint32_t REO_ENABLE_REG = REO_BASE; /* bits 9-11 */
constexpr uint32_t REO_BUSY_POLLS = 80, REO_BUSY_WAIT_US = 50;

/* The receive DMA ring groups the DMAC reset stops and starts (ring-table
 * numbers and the side of the firmware's endpoint). */
struct dmac_ring {
    uint8_t ring;
    uint8_t side;
};
// The two groups are handled separately because reset flag 0x10 leaves out this one and 0x20
// leaves out the second.
constexpr dmac_ring k_dmac_group1[] = {{25, 1}, {27, 1}, {28, 1}, {18, 0}};
constexpr dmac_ring k_dmac_group2[] = {{31, 1}, {32, 1}, {33, 0}};

void dmac_group(const dmac_ring *g, uint32_t n, bool start)
{
    for (uint32_t i = 0; i < n; i++) {
        whal_sring *r = whal_ring_table_get(g[i].ring);
        // A ring that is not in the ring table is skipped, so the group lists may name rings that
        // are not set up.
        if (r == nullptr)
            continue;
        if (start)
            whal_sring_ep_start(r, g[i].side);
        else
            whal_sring_ep_stop(r, g[i].side);
    }
}

void dmac_ring_groups(uint32_t reset_flags, bool start)
{
    // A set bit means leave the group alone: flags 0x10 touches only group 2, 0x30 touches
    // neither, and 0 touches both.
    if ((reset_flags & 0x10u) == 0) {
        dmac_group(k_dmac_group1, sizeof k_dmac_group1 / sizeof k_dmac_group1[0], start);
        // Stopping group 1 also puts the receive DMA mode of receive state 0 back to 0; starting
        // the group does not set it again.
        if (!start)
            if (whal_recv_state *rs = whal_recv_state_get(0))
                rs->rxdma_mode = 0;
    }
    if ((reset_flags & 0x20u) == 0)
        dmac_group(k_dmac_group2, sizeof k_dmac_group2 / sizeof k_dmac_group2[0], start);
}

uint32_t g_reo_status_reg = REO_BUSY_REG;

}  // namespace

// Address 0 goes back to the default register. The choice affects only the busy poll in
// whal_reo_flush_ctrl, not the enable writes.
void whal_reo_status_reg_select(uint32_t addr) { g_reo_status_reg = addr != 0 ? addr : REO_BUSY_REG; }

// Switches the REO flush enables and the hardware-owned command ring together under one mutex.
// Unless enable is exactly 1, it then waits for the REO to go idle, so the caller can go on to
// reset the hardware behind it.
void whal_reo_flush_ctrl(uint32_t enable)
{
    if (!g_reo_enable_mutex_ready) {
        cmnos_mutex_init(&g_reo_enable_mutex);
        g_reo_enable_mutex_ready = true;
    }
    kora_rmutex_lock(&g_reo_enable_mutex);
    // The enable bits are written only when the command ring's size field is not zero.
    if (((hwio_read(REO_RING_SIZE_REG) >> REO_CMD_RING_SIZE_SHIFT) & ((1u << REO_CMD_RING_SIZE_WIDTH) - 1u)) != 0)
        hwio_write_masked(REO_ENABLE_REG, REO_FLUSH_ENABLE_MASK, enable != 0 ? REO_FLUSH_ENABLE_MASK : 0u);
    whal_sring *cmd = whal_ring2_table_get(1);
    // The ring is switched only when its endpoint 0 belongs to the hardware.
    if (cmd != nullptr && cmd->ep[0].type == SRING_ENDPOINT_HW)
        whal_sring_src_hw_enable(cmd, enable);
    // At most 80 waits of 50 us, 4 ms in all. Running out of polls is not reported to the caller.
    if (enable != 1)
        for (uint32_t i = 0; i < REO_BUSY_POLLS && (hwio_read(g_reo_status_reg) & REO_STATUS_BUSY) != 0; i++)
            cmnos_delay_us(REO_BUSY_WAIT_US);
    kora_rmutex_unlock(&g_reo_enable_mutex);
}

uint32_t whalRxBufLeakDetect(void)
{
    constexpr uint32_t sel = LREO_BUF_RETURN_SEL, status = LREO_BUF_RETURN_STATUS;
    // The select write decides what the status register shows, so each read has to follow its own
    // select directly.
    hwio_write(sel, 0x24u);
    const uint32_t a = hwio_read(status);
    hwio_write(sel, 0x2Fu);
    const uint32_t b = hwio_read(status);
    // The low five bits of the first read and the low two of the second form a 7-bit map, inverted
    // so that 0 means every bit was set. Reads of 0x1F and 3 give 0x7F and a result of 0; reads of
    // 0x1D and 3 give 0x7D and a result of 0x02.
    return 0x7Fu ^ ((a & 0x1Fu) | ((b << 5) & 0x60u));
}

// Idle requires the status bit in all three registers; a single clear bit gives 0.
uint32_t whalRxdmaCheckIdle(void)
{
    return (hwio_read(RXDMA_IDLE0) & 0x20u) != 0 && (hwio_read(RXDMA_IDLE1) & 0x20u) != 0 &&
           (hwio_read(RXDMA_IDLE2) & 0x10u) != 0;
}

void whal_dmac_rings_enable(uint32_t on)
{
    whal_dmac_rec *d = whal_dmac_rec_get();
    // The REO is enabled first and disabled last, so the two WBM release paths run only while it
    // is on.
    if (on) {
        whal_reo_flush_ctrl(1);
        whal_wbm_release_enable(1);
        whal_wbm_release2_enable(1);
    } else {
        whal_wbm_release2_enable(0);
        whal_wbm_release_enable(0);
        whal_reo_flush_ctrl(0);
    }
    // Before the record is allocated, the rings are still switched and only the time stamps and
    // counts are left out.
    if (d == nullptr)
        return;
    if (on) {
        d->last_start_ms = cmnos_time_ms();
        d->starts++;
    } else {
        d->last_stop_ms = cmnos_time_ms();
        d->stops++;
    }
}

// Stops the receive side, pulses the DMAC reset, sets the common clock and starts the rings again.
// Bit 0 of ring_sel decides whether the ring groups are stopped and started. Cause bit 0 skips the
// idle check and adds the common DMAC initialisation, and cause bit 28 returns with the rings
// still stopped.
void whalDmacReset(uint32_t reset_cause, uint32_t reset_flags, uint32_t ring_sel)
{
    WLAN_LOG(WHAL_RESET_LOG_MODULE,
             WHAL_RESET_LOG_INFO,
             "whalDmacReset reset_cause=0x%x reset_flags = 0x%x",
             reset_cause,
             reset_flags);
    if ((reset_cause & 1u) == 0)
        A_ASSERT_SRC_AT(whalRxdmaCheckIdle() || !whalRxBufLeakDetect(), "whal_recv_recipes", 1679);
    whal_dmac_rings_enable(0);
    if (ring_sel & 1u)
        dmac_ring_groups(reset_flags, false);
    // Same shape as the PMAC pulse: control bit on, reset bit on, 100 us hold, done bit, then
    // reset and control released in reverse order.
    set_bits(WHAL_SOC_PMAC0_CTRL, 1u << 5);
    set_bits(DMAC_PULSE_CTRL, 1u << 2);
    cmnos_delay_us(DMAC_RESET_HOLD_US);
    set_bits(DMAC_PULSE_CTRL, 1u << 0);
    clear_bits(DMAC_PULSE_CTRL, 1u << 2);
    clear_bits(WHAL_SOC_PMAC0_CTRL, 1u << 5);
    if (whal_dmac_rec *d = whal_dmac_rec_get()) {
        d->last_pulse_ms = cmnos_time_ms();
        d->pulses++;
    }
    whal_soc_ctrl_pulse();
    if (reset_cause & 1u)
        (void)whal_dmcmn_init();
    // Set after the pulse and the optional initialisation, and before the early return, so the
    // clock is in place when the rings are started later.
    const uint32_t c = whal_mac_timing_get(0)->clock_mhz;
    whal_dmcmn_set_clock(c != 0 ? c : WHAL_RESET_TIMING0_DEFAULT);
    if (reset_cause & (1u << 28))
        return;
    // The start mirrors the stop: the ring groups come back first and the REO and WBM enables
    // follow.
    if (ring_sel & 1u)
        dmac_ring_groups(reset_flags, true);
    whal_dmac_rings_enable(1);
    if (reset_cause & 1u) {
        clear_bits(LREO_CTRL, 1u << 0);
        clear_bits(LREO_MON_KICK_MAC0, 1u << 1);
        clear_bits(LREO_MON_KICK_MAC1, 1u << 1);
    }
}

// Makes up for the restart that whalDmacReset leaves out with cause bit 28. Flags 0 start both
// ring groups, whatever flags the reset was given.
void whal_dmac_post_reset(void)
{
    dmac_ring_groups(0, true);
    whal_dmac_rings_enable(1);
}

/* ---- the MAC's readiness after a sleep reset ----------------------------------------- */

static uint32_t g_whal_sleep_busy;
static uint32_t g_whal_sleep_polls;

uint32_t whal_mac_sleep_poll(whal_dev *whal)
{
    // Counted before the null check, so polls without a device are included.
    g_whal_sleep_polls++;
    if (whal == nullptr)
        return 0;
    // Each poll uses up one busy answer: after whal_mac_sleep_poll_busy(2) the next three polls
    // return 0, 0 and 1.
    if (g_whal_sleep_busy != 0) {
        g_whal_sleep_busy--;
        return 0;
    }
    return 1;
}

void whal_mac_sleep_poll_busy(uint32_t polls) { g_whal_sleep_busy = polls; }

uint32_t whal_mac_sleep_poll_count(void) { return g_whal_sleep_polls; }
