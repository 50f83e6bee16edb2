/*
 * MAC beacon block: the TBTT, SWBA and auxiliary timers, the beacon RSSI
 * monitor, the beacon-processing registers and the beacon register context
 * that carries them across a MAC reset; and the WAL's records of what it
 * asked for (BSS-colour slots, station beacon timers, TBTT programming, the
 * beacon-slot table).
 *
 * Everything runs on the thread that owns the MAC's beacon state (the WAL's
 * beacon and vdev code, and the MAC reset path), so nothing here takes a
 * lock.  whal_attach allocates the contexts (whal_beacon_ctx_alloc); before
 * that, or for a MAC without one, the register operations do nothing and
 * only the WAL's records are kept.  A TBTT or slot id out of range makes an
 * operation do nothing (or return 0); only the wake-timer setter asserts on
 * its arguments.  The station beacon timers, the beacon-slot table, the
 * hardware beacon option and the beacon engine's run and trace state are
 * records only; no register is written for them.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "whal_beacon"

#include "whal/whal_beacon.h"
#include "whal/whal_beacon_testing.h"

#include <cstring>

#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "whal/whal_dev.h"

namespace {

// The WAL's side of the state: what was asked for, kept per MAC and valid even when the MAC has no
// register window. The values needed to rebuild the registers after a reset are held apart from
// this, in whal_beacon_ctx.
struct whal_beacon_rec {
    whal_bss_color_slot bss[WHAL_BSS_SLOTS];
    whal_sta_bt_rec sta_bt[WHAL_STA_BT_SLOTS];
    uint32_t ctrl;
    uint32_t rssi_raw[2];
    whal_tbtt_timer_rec tbtt[WHAL_TBTT_TIMERS];
    // Kept apart from the programming, so that stopping a timer clears this word and leaves its
    // tbtt record readable.
    uint32_t tbtt_running[WHAL_TBTT_TIMERS];
    whal_ibss_entry ibss[WHAL_BSS_SLOTS];
    uint8_t sta_bcn_mode[WHAL_BSS_SLOTS];
};

whal_beacon_rec g_bcn[WHAL_MAX_MACS];
whal_beacon_engine g_engine;

// Gate for the WAL's records: null for a null handle or a MAC id outside the table. It does not
// ask for a register window, unlike ctx_of below, so the records work before the attach.
whal_beacon_rec *bcn_of(whal_dev *whal)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return &g_bcn[whal->mac_id];
}

/* -128 means "off" to the MAC and has its own code; other negatives are
 * offset into the register's unsigned range. */
uint8_t rssi_thr_byte(int32_t thr)
{
    // Tested first because the general rule would turn -128 into 0xE0. By that rule -70 becomes 26
    // and -96 becomes 0, while 0 and above pass unchanged.
    if (thr == -128)
        return 0x80;
    return (uint8_t)(thr < 0 ? thr + 96 : thr);
}

}  // namespace

// Records a slot's settings, then passes the same arguments to whal_beacon_set_rssi_thresholds for
// the registers. The record is updated even when that call finds no context and returns early.
void whal_bss_color_cfg(whal_dev *whal, uint32_t slot, uint32_t value, int32_t lo, int32_t hi)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot >= WHAL_BSS_SLOTS)
        return;
    whal_bss_color_slot &s = b->bss[slot];
    s.value = (uint8_t)(value & 0x1Fu);
    s.lo = (int8_t)lo;
    s.hi = (int8_t)hi;
    // Threshold bytes exist in the registers for slots 0 and 1 alone, so other slots get no
    // programmed form.
    if (slot <= 1) {
        s.lo_prog = rssi_thr_byte(lo);
        s.hi_prog = rssi_thr_byte(hi);
    }
    whal_beacon_set_rssi_thresholds(whal, slot, value, lo, hi);
}

const whal_bss_color_slot *whal_bss_color_get(whal_dev *whal, uint32_t slot)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && slot < WHAL_BSS_SLOTS ? &b->bss[slot] : nullptr;
}

void whal_vdev_beacon_mode_set(whal_dev *whal, uint32_t hw_vdev_id, uint32_t value)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b != nullptr && hw_vdev_id < WHAL_BSS_SLOTS)
        b->sta_bcn_mode[hw_vdev_id] = (uint8_t)value;
}

uint32_t whal_vdev_beacon_mode_get(whal_dev *whal, uint32_t hw_vdev_id)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && hw_vdev_id < WHAL_BSS_SLOTS ? b->sta_bcn_mode[hw_vdev_id] : 0u;
}

whal_sta_bt_rec *whal_sta_bt_get(whal_dev *whal, uint32_t slot)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && slot < WHAL_STA_BT_SLOTS ? &b->sta_bt[slot] : nullptr;
}

// Fills the slot's record in place and builds the control word that would go with it; the caller
// reads both back through whal_sta_bt_get and whal_beacon_ctrl_get.
void whal_sta_bt_program(whal_dev *whal, uint32_t slot, uint64_t next_tsf, uint32_t period,
                         uint8_t flags, uint32_t count, uint32_t kind)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot >= WHAL_STA_BT_SLOTS)
        return;
    whal_sta_bt_rec &r = b->sta_bt[slot];
    r.next_tsf = next_tsf;
    r.sleep_dur = period;
    r.kind = kind;
    r.flags = flags;
    // The record keeps 16 bits of the count, whereas the control word below takes 20.
    r.sleep_count = (uint16_t)count;
    const uint32_t field = kind == 1 ? 0u : count;
    // Slot 0 uses bit 0 and every other slot bit 4; the count goes to bits 12 to 31, or zero there
    // for kind 1. Slot 0 with kind 0 and count 3 gives 0x3001, slot 1 gives 0x3010.
    r.ctrl = (slot == 0 ? 1u : 1u << 4) | (field & 0xFFFFFu) << 12;
    // One word per MAC, the same whichever slot was programmed. whal_beacon_ctrl_clear takes bits
    // out of it, and the next programming puts them back.
    b->ctrl = 0x50300u;
}

uint32_t whal_beacon_ctrl_get(whal_dev *whal)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr ? b->ctrl : 0;
}

// Clears the records of every MAC and the engine state. The register contexts and the hardware
// beacon option are separate variables and keep their contents.
void whal_beacon_reset(void)
{
    memset(g_bcn, 0, sizeof(g_bcn));
    g_engine = whal_beacon_engine{};
}

// A small state machine shared by all MACs: updates count only between a start and a stop, and
// unknown operations are ignored. A start does not zero the update count, so it carries on over a
// stop and a new start.
void whal_beacon_ctrl_op(uint32_t op)
{
    switch (op) {
    case WHAL_BCN_ENGINE_START:
        g_engine.running = 1;
        g_engine.trace = 1;
        return;
    case WHAL_BCN_ENGINE_UPDATE:
    case WHAL_BCN_ENGINE_UPDATE2:
        if (g_engine.running)
            g_engine.updates++;
        return;
    case WHAL_BCN_ENGINE_STOP:
        if (g_engine.running) {
            g_engine.running = 0;
            g_engine.trace = 0;
        }
        return;
    default: return;
    }
}

const whal_beacon_engine *whal_beacon_engine_get(void) { return &g_engine; }

int8_t whal_get_bcn_rssi(whal_dev *whal, uint32_t slot)
{
    if (bcn_of(whal) == nullptr || slot > 1)
        return 0;
    return whal_beacon_get_rssi_avg(whal, slot);
}

/* Stands for the MAC filling the average register from received beacons. */
void whal_bcn_rssi_raw_set(whal_dev *whal, uint32_t slot, uint32_t raw)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || slot > 1 || whal->regs == 0)
        return;
    // The average is 12 bits wide, in sixteenths of a dB above -96 dBm. Slot 0 lies in bits 0 to
    // 11 and slot 1 in bits 16 to 27, hence the shift of 16 per slot.
    b->rssi_raw[slot] = raw & 0xFFFu;
    hwio_write_masked((uint32_t)whal->regs + WHAL_BCN_RSSI_AVG, 0xFFFu << (16 * slot), (raw & 0xFFFu) << (16 * slot));
}

/* The TBTT timers: keeps each timer's programming and whether it runs, and
 * starts or stops the MAC's timer with it. */
void whal_tbtt_timer_program(whal_dev *whal, uint32_t tsf_id, const whal_tbtt_timer_rec *rec)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || rec == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return;
    b->tbtt[tsf_id] = *rec;
    // Set whether or not the MAC has a context, so this tells what the WAL asked for and not what
    // the hardware is doing.
    b->tbtt_running[tsf_id] = 1;
    // The order is the one whal_tbtt_start unpacks: next TBTT low and high, period low and high,
    // the SWBA lead, then the kind. The record's zero field travels as the high half of the
    // period.
    const uint32_t params[6] = {
        (uint32_t)rec->next_tbtt, (uint32_t)(rec->next_tbtt >> 32), rec->period, rec->zero, rec->pre_alert, rec->kind};
    whal_tbtt_start(whal, tsf_id, params);
}

void whal_tbtt_timer_stop(whal_dev *whal, uint32_t tsf_id)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return;
    b->tbtt_running[tsf_id] = 0;
    // This also turns off SWBA, which the two TBTT timers share. whal_tbtt_stop_keep_swba is the
    // form that leaves it running.
    whal_tbtt_stop(whal, tsf_id);
}

const whal_tbtt_timer_rec *whal_tbtt_timer_get(whal_dev *whal, uint32_t tsf_id, uint32_t *running)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return nullptr;
    // The running flag is optional; a null pointer skips it and the record is still returned.
    if (running != nullptr)
        *running = b->tbtt_running[tsf_id];
    return &b->tbtt[tsf_id];
}

/* The MAC's next TBTT when the context exists; the programmed one
 * otherwise. */
uint64_t whal_get_next_tbtt(whal_dev *whal, uint32_t tsf_id)
{
    whal_beacon_rec *b = bcn_of(whal);
    if (b == nullptr || tsf_id >= WHAL_TBTT_TIMERS)
        return 0;
    if (whal_beacon_ctx_get(whal->mac_id) != nullptr && whal->regs != 0)
        return whal_tbtt_get_next(whal, tsf_id);
    return b->tbtt[tsf_id].next_tbtt;
}

/* The beacon-slot table: the MAC's copy of each entry. */
void whal_ibss_table_write(whal_dev *whal, uint32_t idx, const whal_ibss_entry *entry, uint32_t flags)
{
    (void)flags;
    whal_beacon_rec *b = bcn_of(whal);
    if (b != nullptr && entry != nullptr && idx < WHAL_BSS_SLOTS)
        b->ibss[idx] = *entry;
}

const whal_ibss_entry *whal_ibss_table_get(whal_dev *whal, uint32_t idx)
{
    whal_beacon_rec *b = bcn_of(whal);
    return b != nullptr && idx < WHAL_BSS_SLOTS ? &b->ibss[idx] : nullptr;
}

/* ---- beacon control and the hardware beacon option ---------------------------- */

void whal_beacon_ctrl_clear(whal_dev *whal, uint32_t bits)
{
    if (whal_beacon_rec *b = bcn_of(whal))
        b->ctrl &= ~bits;
}

/* The option is kept per MAC; no register is written. */
static uint32_t g_bcn_hw_option[WHAL_MAX_MACS];

void whal_beacon_hw_enable(whal_dev *whal, uint32_t on)
{
    // Any non-zero request is stored as 1, so the getter returns 0 or 1.
    if (whal != nullptr && whal->mac_id < WHAL_MAX_MACS)
        g_bcn_hw_option[whal->mac_id] = on != 0;
}

uint32_t whal_beacon_hw_enabled(whal_dev *whal)
{
    return whal != nullptr && whal->mac_id < WHAL_MAX_MACS ? g_bcn_hw_option[whal->mac_id] : 0;
}

/* ==== TSF-relative timers, beacon RSSI monitor and the beacon register context ==== */

namespace {

// Indexed by MAC id and null until whal_beacon_ctx_alloc; ctx_of turns a null entry into "do
// nothing" for the register operations.
whal_beacon_ctx *g_bcn_ctx[2];

constexpr uint32_t CTRL_TBTT0 = 1u << 0;
constexpr uint32_t CTRL_SWBA = 1u << 1;
constexpr uint32_t CTRL_AUX = 1u << 2;
constexpr uint32_t CTRL_TBTT1 = 1u << 4;
// Bits 12 to 31 of the timer control word hold the context's ctrl_high, above the enable bits.
constexpr uint32_t CTRL_HIGH_MASK = 0xFFFFF000u;
constexpr uint32_t READ_ROUNDS = 3;

// Gate for the operations that need both a context and a register window. A non-null result means
// dev and dev->regs can be used without another check.
whal_beacon_ctx *ctx_of(const whal_dev *dev)
{
    return dev != nullptr && dev->regs != 0 ? whal_beacon_ctx_get(dev->mac_id) : nullptr;
}

uint32_t r32(const whal_dev *dev, uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }
void w32(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }
// The value must already be shifted to the field's place. Bits outside the mask are dropped, so an
// oversized value is truncated and cannot reach a neighbouring field: 33 in a five-bit field is
// written as 1.
void wfield(const whal_dev *dev, uint32_t off, uint32_t mask, uint32_t v)
{
    hwio_write_masked((uint32_t)dev->regs + off, mask, v & mask);
}
// Two separate writes, low word first, so the register pair briefly holds a mix of old and new.
// whal_tbtt_start and whal_aux_timer_set therefore disable a timer before loading it.
void w64(const whal_dev *dev, uint32_t off, uint64_t v)
{
    w32(dev, off, (uint32_t)v);
    w32(dev, off + 4, (uint32_t)(v >> 32));
}
uint64_t r64_hi_first(const whal_dev *dev, uint32_t off)
{
    // Read in a statement of its own to fix the order; within one expression the compiler could
    // read either half first.
    const uint32_t hi = r32(dev, off + 4);
    return (uint64_t)hi << 32 | r32(dev, off);
}

// This and the next two helpers treat every id but 0 as timer 1, so callers bound the id to 0 or 1
// first.
uint32_t tbtt_next_off(uint32_t id) { return id == 0 ? WHAL_BCN_TBTT0_NEXT : WHAL_BCN_TBTT1_NEXT; }
uint32_t tbtt_period_off(uint32_t id) { return id == 0 ? WHAL_BCN_TBTT0_PERIOD : WHAL_BCN_TBTT1_PERIOD; }
uint32_t tbtt_enable(uint32_t id) { return id == 0 ? CTRL_TBTT0 : CTRL_TBTT1; }

/* Threshold byte from dBm: -128 stays 0x80, other negatives + 96. */
uint8_t thr_byte(int32_t dbm)
{
    if (dbm == -128)
        return 0x80;
    return (uint8_t)(dbm < 0 ? dbm + 96 : dbm);
}

/* Average field from dBm: -128 is 2048, else (dBm + 96) x 16 in 12 bits. */
uint32_t avg_field(int32_t dbm)
{
    if (dbm == -128)
        return 2048u;
    // The inverse of whal_beacon_get_rssi_avg: -70 dBm gives 26 x 16 = 416, which reads back as
    // -70.
    return (uint32_t)((dbm + 96) * 16) & 0xFFFu;
}

}  // namespace

// Brings a context to its power-up settings, losing whatever it held, including saved timer values
// and beacon times. Used at allocation and by whal_beacon_ctx_restore when bit 0 of its flags is
// set.
void whal_default_cfg_init(whal_beacon_ctx *ctx)
{
    memset(ctx, 0, sizeof(*ctx));
    ctx->ctrl_high = 100;
    ctx->timer_bind = 0x30;
    // Index n holds parameter n + 1, so these two are parameters 2 and 3 of whal_beacon_set_param.
    ctx->param[1] = 1;
    ctx->param[2] = 1;
    ctx->sel_index = 3;
    ctx->scale_index = 2;
    for (whal_bcn_tbtt &t : ctx->tbtt)
        t.mode = 2;
    for (whal_bcn_slot &sl : ctx->slot) {
        sl.weight = 14;
        // -128 is the "off" code for the low threshold, and 127 is the highest value the signed
        // byte can hold.
        sl.low = -128;
        sl.high = 127;
    }
    ctx->slot[0].flags = 1;
}

// Memory is taken only for an empty entry, so a repeated call resets the existing contexts and
// allocates nothing. After whal_beacon_ctx_forget the entries are empty and the next call takes
// new memory.
void whal_beacon_ctx_alloc(void)
{
    for (uint32_t m = 0; m < 2; m++) {
        if (g_bcn_ctx[m] == nullptr)
            g_bcn_ctx[m] = (whal_beacon_ctx *)cmnos_allocram(CMNOS_ALLOCRAM_SOC_ARENA, sizeof(whal_beacon_ctx), 0);
        whal_default_cfg_init(g_bcn_ctx[m]);
    }
}

whal_beacon_ctx *whal_beacon_ctx_get(uint32_t mac_id) { return mac_id < 2 ? g_bcn_ctx[mac_id] : nullptr; }

// Drops the pointers without returning the memory; from here on ctx_of yields null and the
// register operations do nothing.
void whal_beacon_ctx_forget(void)
{
    g_bcn_ctx[0] = nullptr;
    g_bcn_ctx[1] = nullptr;
}

// Starts one TBTT timer together with SWBA: disable both, bind SWBA, load times and periods, set
// the wake timer, then enable. The other TBTT timer's enable bit is preserved, but the single SWBA
// timer moves to the timer started last.
void whal_tbtt_start(whal_dev *dev, uint32_t tbtt_id, const uint32_t params[6])
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || tbtt_id > 1 || params == nullptr)
        return;
    const uint32_t en = tbtt_enable(tbtt_id);
    uint32_t ctrl = r32(dev, WHAL_BCN_TIMER_CTRL) & ~(en | CTRL_SWBA);
    w32(dev, WHAL_BCN_TIMER_CTRL, ctrl);
    uint32_t bind = r32(dev, WHAL_BCN_TIMER_BIND);
    // Bit 1 tells SWBA which TBTT timer it belongs to: set for timer 1, clear for timer 0.
    bind = tbtt_id == 1 ? bind | 2u : bind & ~2u;
    w32(dev, WHAL_BCN_TIMER_BIND, bind);
    const uint64_t next = (uint64_t)params[1] << 32 | params[0];
    const uint64_t period = (uint64_t)params[3] << 32 | params[2];
    // SWBA fires ahead of the TBTT by the lead in params[4]. With a next TBTT of 100000 and a lead
    // of 2000 it is set to 98000; both timers then advance by the same period.
    w64(dev, WHAL_BCN_SWBA_NEXT, next - params[4]);
    w64(dev, tbtt_next_off(tbtt_id), next);
    w64(dev, tbtt_period_off(tbtt_id), period);
    w64(dev, WHAL_BCN_SWBA_PERIOD, period);
    // Kind 0 switches the wake timer on, any other kind switches it off.
    whal_beacon_set_wake_timer(dev, tbtt_id, params[5] == 0 ? 1u : 0u);
    // The enables come last, once all times are in place. With the default ctrl_high of 100 and no
    // other low bits set, starting timer 0 gives 0x64003.
    ctrl = (ctrl & ~CTRL_HIGH_MASK) | (ctx->ctrl_high << 12) | en | CTRL_SWBA;
    w32(dev, WHAL_BCN_TIMER_CTRL, ctrl);
    // The control and bind copies are what whal_beacon_ctx_restore writes back. The next times are
    // not copied here; whal_beacon_timers_save must read them before the reset.
    ctx->timer_ctrl = ctrl;
    ctx->timer_bind = (uint16_t)bind;
    ctx->tbtt[tbtt_id].period = period;
}

namespace {

void tbtt_stop(whal_dev *dev, uint32_t tbtt_id, bool keep_swba)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || tbtt_id > 1)
        return;
    const uint32_t clear = tbtt_enable(tbtt_id) | (keep_swba ? 0u : CTRL_SWBA);
    const uint32_t ctrl = r32(dev, WHAL_BCN_TIMER_CTRL) & ~clear;
    w32(dev, WHAL_BCN_TIMER_CTRL, ctrl);
    whal_beacon_set_wake_timer(dev, tbtt_id, 0);
    ctx->timer_ctrl = ctrl;
    // Clears the context's copy, so whal_tbtt_get_period reports 0 for a stopped timer. The period
    // register itself is not written.
    ctx->tbtt[tbtt_id].period = 0;
}

}  // namespace

void whal_tbtt_stop(whal_dev *dev, uint32_t tbtt_id) { tbtt_stop(dev, tbtt_id, false); }

void whal_tbtt_stop_keep_swba(whal_dev *dev, uint32_t tbtt_id) { tbtt_stop(dev, tbtt_id, true); }

// Programs the auxiliary timer relative to a TBTT timer, or stops it when the 64-bit period is 0.
// The timer is disabled first in both cases, and a stop leaves the bind, start and period
// registers as they were.
void whal_aux_timer_set(whal_dev *dev, uint32_t tbtt_id, uint32_t start_lo, uint32_t start_hi, uint32_t period_lo,
                        uint32_t period_hi)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || tbtt_id > 1)
        return;
    uint32_t ctrl = r32(dev, WHAL_BCN_TIMER_CTRL) & ~CTRL_AUX;
    w32(dev, WHAL_BCN_TIMER_CTRL, ctrl);
    const uint64_t start = (uint64_t)start_hi << 32 | start_lo;
    const uint64_t period = (uint64_t)period_hi << 32 | period_lo;
    if (period != 0) {
        uint32_t bind = r32(dev, WHAL_BCN_TIMER_BIND);
        // Bit 2 is the auxiliary timer's binding, chosen like SWBA's bit 1.
        bind = tbtt_id == 1 ? bind | 4u : bind & ~4u;
        w32(dev, WHAL_BCN_TIMER_BIND, bind);
        w64(dev, WHAL_BCN_AUX_START, start);
        w64(dev, WHAL_BCN_AUX_PERIOD, period);
        ctrl |= CTRL_AUX;
        w32(dev, WHAL_BCN_TIMER_CTRL, ctrl);
    }
    ctx->timer_ctrl = ctrl;
    // Read back from the register because the bind word was changed only if the period was
    // non-zero.
    ctx->timer_bind = (uint16_t)r32(dev, WHAL_BCN_TIMER_BIND);
    ctx->aux_start = start;
    ctx->aux_period = period;
}

uint64_t whal_tbtt_get_next(whal_dev *dev, uint32_t tbtt_id)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || tbtt_id > 1)
        return 0;
    const uint32_t lo_off = tbtt_next_off(tbtt_id);
    uint32_t hi = r32(dev, lo_off + 4);
    uint32_t lo = r32(dev, lo_off);
    // Guards against a carry between the two reads. If the high word was 1 and the timer passes to
    // 0x2_00000005 before the low read, the second high read gives 2, the low word is read again,
    // and the next round finds 2 unchanged and stops. The bound keeps a constantly changing
    // register from holding the caller.
    for (uint32_t round = 0; round < READ_ROUNDS; round++) {
        const uint32_t hi2 = r32(dev, lo_off + 4);
        if (hi2 == hi)
            break;
        hi = hi2;
        lo = r32(dev, lo_off);
    }
    const uint64_t next = (uint64_t)hi << 32 | lo;
    // Refreshes the value that whal_beacon_timers_restore would write.
    ctx->tbtt[tbtt_id].next = next;
    return next;
}

uint32_t whal_tbtt_get_period(whal_dev *dev, uint32_t tbtt_id)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    // Comes from the context without a register access, and gives the low 32 bits of the period.
    return ctx != nullptr && tbtt_id <= 1 ? (uint32_t)ctx->tbtt[tbtt_id].period : 0u;
}

void whal_tbtt_set_mode(whal_dev *dev, uint32_t tbtt_id, uint32_t mode)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || tbtt_id > 1)
        return;
    ctx->tbtt[tbtt_id].mode = (uint16_t)mode;
    ctx->tbtt[tbtt_id].reserved = 0;
}

// Sets one timer's wake bit and keeps the other's. The asserts stand before the context check, so
// bad arguments are caught even on a MAC with no context.
void whal_beacon_set_wake_timer(whal_dev *dev, uint32_t tbtt_id, uint32_t wl_tm_val)
{
    A_ASSERT((tbtt_id == 0 || tbtt_id == 1));
    A_ASSERT((wl_tm_val == 0 || wl_tm_val == 1));
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    // The two wake bits are bits 22 and 23, one per TBTT timer. With timer 0 on (binary 01),
    // switching on timer 1 gives 11.
    uint32_t bits = (r32(dev, WHAL_BCN_WAKE) >> 22) & 3u;
    bits = (bits & ~(1u << tbtt_id)) | (wl_tm_val << tbtt_id);
    ctx->wake_bits = bits;
    whal_beacon_apply_wake_timer(dev);
}

// Writes wake_bits from the context, so it serves both the setter and the restore after a reset.
void whal_beacon_apply_wake_timer(whal_dev *dev)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    // Both bits go on, then off, then to the wanted value. Keep all three writes in this order: a
    // single write would produce no transition when the value is unchanged.
    wfield(dev, WHAL_BCN_WAKE, 3u << 22, 3u << 22);
    wfield(dev, WHAL_BCN_WAKE, 3u << 22, 0);
    wfield(dev, WHAL_BCN_WAKE, 3u << 22, (ctx->wake_bits & 3u) << 22);
}

/* ---- beacon RSSI monitor ---------------------------------------------------------- */

void whal_beacon_set_rssi_weight(whal_dev *dev, uint32_t slot, uint32_t weight)
{
    // A weight of 0 is ignored and leaves the field as it is.
    if (dev == nullptr || dev->regs == 0 || weight == 0 || slot > 1)
        return;
    wfield(dev, slot == 0 ? WHAL_BCN_SLOT0 : WHAL_BCN_SLOT1, 0x1Fu << 24, weight << 24);
}

void whal_beacon_set_rssi_thresholds(whal_dev *dev, uint32_t slot, uint32_t weight, int32_t low_dbm, int32_t high_dbm)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || slot > 3)
        return;
    // Slots 2 and 3 have no threshold registers, so their thresholds live in the context alone.
    // For slots 0 and 1 the low byte is in bits 0 to 7 and the high one in bits 16 to 23; -70 and
    // -60 dBm are written as 26 and 36.
    if (slot <= 1) {
        const uint32_t off = slot == 0 ? WHAL_BCN_SLOT0 : WHAL_BCN_SLOT1;
        wfield(dev, off, 0xFFu, thr_byte(low_dbm));
        wfield(dev, off, 0xFFu << 16, (uint32_t)thr_byte(high_dbm) << 16);
    }
    wfield(dev, WHAL_BCN_SLOT0, 0x1Fu << 24, weight << 24);
    ctx->slot[slot].weight = weight;
    ctx->slot[slot].low = (int8_t)low_dbm;
    ctx->slot[slot].high = (int8_t)high_dbm;
}

/* The slot records are software only: no register window is needed. */
void whalSetLastBeaconTsf(whal_dev *dev, uint32_t slot, uint64_t tsf)
{
    whal_beacon_ctx *ctx = dev != nullptr ? whal_beacon_ctx_get(dev->mac_id) : nullptr;
    if (ctx == nullptr || slot > 3)
        return;
    ctx->slot[slot].last_bcn_tsf = tsf;
}

uint64_t whal_beacon_last_tsf(whal_dev *dev, uint32_t slot)
{
    const whal_beacon_ctx *ctx = dev != nullptr ? whal_beacon_ctx_get(dev->mac_id) : nullptr;
    return ctx != nullptr && slot <= 3 ? ctx->slot[slot].last_bcn_tsf : 0u;
}

int8_t whal_beacon_get_rssi_avg(whal_dev *dev, uint32_t slot)
{
    if (slot > 3 || dev == nullptr || dev->regs == 0)
        return 0;
    // Slots 2 and 3 have no average register and report a fixed -96, the bottom of the scale.
    if (slot > 1)
        return -96;
    const uint32_t f = (r32(dev, WHAL_BCN_RSSI_AVG) >> (16 * slot)) & 0xFFFu;
    // Rounds sixteenths to the nearest dB by adding bit 3, the half. 416 gives 26 and so -70 dBm;
    // 424 is 26.5, rounds to 27 and gives -69.
    const uint32_t d = (f >> 4) + ((f >> 3) & 1u);
    // 128 is the rounded form of the "off" code 2048 and must not go through the subtraction,
    // which would make it 32.
    if (d == 128)
        return -128;
    return (int8_t)(uint8_t)(d - 96u);
}

void whal_beacon_set_rssi_avg(whal_dev *dev, uint32_t slot, int32_t dbm)
{
    if (dev == nullptr || dev->regs == 0 || slot > 1)
        return;
    wfield(dev, WHAL_BCN_RSSI_AVG, 0xFFFu << (16 * slot), avg_field(dbm) << (16 * slot));
}

void whal_beacon_reset_rssi_avg(whal_dev *dev, uint32_t slot)
{
    if (dev == nullptr || dev->regs == 0 || slot > 1)
        return;
    const uint32_t off = slot == 0 ? WHAL_BCN_SLOT0 : WHAL_BCN_SLOT1;
    // Bit 29 is raised and lowered again to restart the average; it must not be left set.
    wfield(dev, off, 1u << 29, 1u << 29);
    wfield(dev, off, 1u << 29, 0);
}

/* ---- beacon parameters and beacon-processing registers ------------------------------ */

void whal_beacon_set_param(whal_dev *dev, uint32_t param, uint32_t value)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || param < 1 || param > 5)
        return;
    switch (param) {
    case 1: wfield(dev, WHAL_BCN_PARAM, 1u << 1, value << 1); break;
    case 2: wfield(dev, WHAL_BCN_PARAM, 3u << 3, value << 3); break;
    case 3: wfield(dev, WHAL_BCN_PARAM, 3u << 5, value << 5); break;
    case 4: wfield(dev, WHAL_BCN_WAKE, 1u << 21, value << 21); break;
    default: wfield(dev, WHAL_BCN_PARAM5, 0xFu << 24, value << 24); break;
    }
    // The context keeps the low byte before field masking. Parameter 2 with value 5 writes 1 to
    // its two-bit field and stores 5, and a replay masks it to 1 again.
    ctx->param[param - 1] = (uint8_t)value;
}

void whal_beacon_set_slot0_value(whal_dev *dev, uint32_t value, uint32_t form)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    ctx->slot[0].value = value;
    ctx->slot[0].value_form = form;
    // Form 1 puts a 14-bit value in the second register, with bit 31 selecting it. Other forms
    // clear that bit and put 8 bits in the slot register. A value of 300 becomes 0x8000012C in
    // form 1 and 0x2C in the slot register otherwise.
    if (form == 1) {
        w32(dev, WHAL_BCN_SLOT0_VALUE2, (value & 0x3FFFu) | (1u << 31));
        return;
    }
    wfield(dev, WHAL_BCN_SLOT0_VALUE2, 1u << 31, 0);
    wfield(dev, WHAL_BCN_SLOT0, 0xFFu << 8, value << 8);
}

void whal_beacon_set_timing1(whal_dev *dev, uint32_t a, uint32_t b)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    wfield(dev, WHAL_BCN_TIMING1, 0x3FFu << 16, b << 16);
    wfield(dev, WHAL_BCN_TIMING1, 0x3FFFu, a);
    // The control fields are constants, written on every call so that replaying the two stored
    // values after a reset brings them back as well.
    wfield(dev, WHAL_BCN_TIMING_CTRL, 7u << 28, 4u << 28);
    wfield(dev, WHAL_BCN_TIMING_CTRL, 0x3FFu, 5u);
    wfield(dev, WHAL_BCN_TIMING_CTRL, 0x3FFu << 18, 64u << 18);
    ctx->timing1[0] = (uint16_t)a;
    ctx->timing1[1] = (uint16_t)b;
}

void whal_beacon_set_timing2(whal_dev *dev, uint32_t a, uint32_t b)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    wfield(dev, WHAL_BCN_TIMING2, 0x3FFu << 16, b << 16);
    // The register counts in units of 128, rounded down: 1000 is written as 7. The context keeps
    // the unshifted value, since the restore comes through here and shifts it again.
    wfield(dev, WHAL_BCN_TIMING2, 0xFFFu, a >> 7);
    ctx->timing2[0] = (uint16_t)a;
    ctx->timing2[1] = (uint16_t)b;
}

void whal_beacon_set_sleep_window(whal_dev *dev, uint32_t a, uint32_t b)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    // The field holds eight times a in eight bits, so a fits up to 31; 32 would be masked to 0.
    // The context keeps a itself, for the same reason as in whal_beacon_set_timing2.
    wfield(dev, WHAL_BCN_SLEEP_WIN, 0xFFu, a * 8u);
    wfield(dev, WHAL_BCN_SLEEP_WIN, 0x1FFu << 11, b << 11);
    ctx->sleep_win[0] = (uint16_t)a;
    ctx->sleep_win[1] = (uint16_t)b;
}

void whal_beacon_thr_table_enable(uint32_t mac_id, uintptr_t regs, uint32_t on)
{
    whal_beacon_ctx *ctx = whal_beacon_ctx_get(mac_id);
    if (ctx == nullptr || regs == 0)
        return;
    hwio_write_masked((uint32_t)regs + WHAL_BCN_THR_TABLE, 3u << 30, 0);
    // whal_beacon_ctx_restore replays the eight table entries when this is non-zero and skips them
    // otherwise.
    ctx->thr_enable = on;
}

void whal_beacon_thr_table_set(whal_dev *dev, uint32_t k, uint32_t low, uint32_t high)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || k > 7)
        return;
    // One 32-bit word per entry, so entry 3 is 12 bytes in. The two fields written leave bits 24
    // to 31 alone, which keeps bits 30 and 31 of the first word as whal_beacon_thr_table_enable
    // left them.
    const uint32_t off = WHAL_BCN_THR_TABLE + 4u * k;
    wfield(dev, off, 0xFFu << 16, high << 16);
    wfield(dev, off, 0xFFFFu, low);
    ctx->thr[k].low = (uint16_t)low;
    ctx->thr[k].high = (uint8_t)high;
}

void whal_beacon_sel_config(whal_dev *dev, const uint32_t sel[2])
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || sel == nullptr)
        return;
    // Each index is taken only in the range 0 to 3; a larger one keeps the earlier setting, so a
    // caller can change one and leave the other.
    if (sel[0] <= 3)
        ctx->sel_index = sel[0];
    if (sel[1] <= 3)
        ctx->scale_index = sel[1];
    // While disabled, the indexes are stored but no register is touched.
    if (ctx->sel_enable == 0)
        return;
    // The index is at most 3, so the shift is 1 to 4 to the right. The defaults, index 3 and scale
    // 2, give 128 >> 1 = 64; the largest result, 256 >> 1 = 128, still fits the eight-bit field.
    const int32_t shift = 4 - (int32_t)ctx->sel_index;
    const uint32_t base = 32u << ctx->scale_index;
    const uint32_t scaled = shift >= 0 ? base >> shift : base << -shift;
    wfield(dev, WHAL_BCN_SEL, 0xFFu, scaled);
    uint32_t onehot = 0;
    // Indexes 0, 1 and 2 select bits 21, 22 and 23. Index 3 would land above the field and selects
    // none.
    if (21u + ctx->sel_index <= 23u)
        onehot = 1u << (21u + ctx->sel_index);
    wfield(dev, WHAL_BCN_SEL, 0xFFu << 16, onehot);
    // Bit 3 is held on while the index is written and bit 2 set, and is released after a 1
    // microsecond wait. The order and the wait belong together.
    wfield(dev, WHAL_BCN_SEL_CTRL, 1u << 3, 1u << 3);
    wfield(dev, WHAL_BCN_SEL_CTRL, 3u, ctx->sel_index);
    wfield(dev, WHAL_BCN_SEL_CTRL, 1u << 2, 1u << 2);
    cmnos_delay_us(1);
    wfield(dev, WHAL_BCN_SEL_CTRL, 1u << 3, 0);
}

// Returns 0 with the status in out, or 3 with out untouched when there is no context, the
// selection is disabled or out is null. The buffer must hold 36 bytes: bytes 0 and 1, then eight
// words from byte 4; bytes 2 and 3 are not written.
uint32_t whal_beacon_sel_status(whal_dev *dev, uint8_t *out)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr || ctx->sel_enable == 0 || out == nullptr)
        return 3;
    const uint32_t v = r32(dev, WHAL_BCN_SEL);
    out[0] = (uint8_t)(v >> 24);
    out[1] = (uint8_t)(v >> 8);
    for (uint32_t i = 0; i < 8; i++) {
        const uint32_t w = r32(dev, WHAL_BCN_SEL_STATUS + 4u * i);
        // Copied as bytes because out need not be aligned for a 32-bit store.
        memcpy(out + 4 + 4 * i, &w, 4);
    }
    return 0;
}

/* ---- context save and restore around a MAC reset ---------------------------------- */

void whal_beacon_timers_save(whal_dev *dev)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    for (uint32_t id = 0; id < 2; id++) {
        ctx->tbtt[id].next = r64_hi_first(dev, tbtt_next_off(id));
        ctx->tbtt[id].period = r64_hi_first(dev, tbtt_period_off(id));
    }
    ctx->swba_next = r64_hi_first(dev, WHAL_BCN_SWBA_NEXT);
    ctx->swba_period = r64_hi_first(dev, WHAL_BCN_SWBA_PERIOD);
    ctx->aux_start = r64_hi_first(dev, WHAL_BCN_AUX_START);
    ctx->aux_period = r64_hi_first(dev, WHAL_BCN_AUX_PERIOD);
}

void whal_beacon_timers_restore(whal_dev *dev)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    for (uint32_t id = 0; id < 2; id++) {
        w64(dev, tbtt_next_off(id), ctx->tbtt[id].next);
        w64(dev, tbtt_period_off(id), ctx->tbtt[id].period);
    }
    w64(dev, WHAL_BCN_SWBA_NEXT, ctx->swba_next);
    w64(dev, WHAL_BCN_SWBA_PERIOD, ctx->swba_period);
    w64(dev, WHAL_BCN_AUX_START, ctx->aux_start);
    w64(dev, WHAL_BCN_AUX_PERIOD, ctx->aux_period);
}

// Rebuilds the beacon registers from the context by replaying the setters, which store the same
// values again. Without bit 0 of flags it relies on an earlier whal_beacon_timers_save for the
// times.
void whal_beacon_ctx_restore(whal_dev *dev, uint32_t flags)
{
    whal_beacon_ctx *ctx = ctx_of(dev);
    if (ctx == nullptr)
        return;
    // With bit 0 set the saved state is dropped first, so the timers come back with zero times and
    // their enable bits off.
    if (flags & 1u)
        whal_default_cfg_init(ctx);
    // Times and, further down, the bind word are written before the control word, so that no timer
    // is enabled with stale contents.
    whal_beacon_timers_restore(dev);
    for (uint32_t slot = 0; slot < 2; slot++)
        whal_beacon_set_rssi_thresholds(dev, slot, ctx->slot[slot].weight, ctx->slot[slot].low, ctx->slot[slot].high);
    whal_beacon_set_slot0_value(dev, ctx->slot[0].value, ctx->slot[0].value_form);
    w32(dev, WHAL_BCN_TIMER_BIND, ctx->timer_bind);
    // Parameter numbers in the order they are replayed; each reads its value from index p - 1.
    const uint32_t order[] = {3, 2, 1, 4, 5};
    for (uint32_t p : order)
        whal_beacon_set_param(dev, p, ctx->param[p - 1]);
    /* The control copy with the context's high field in bits 12 to 31. */
    w32(dev, WHAL_BCN_TIMER_CTRL, (ctx->timer_ctrl & ~CTRL_HIGH_MASK) | (ctx->ctrl_high << 12));
    whal_beacon_set_timing1(dev, ctx->timing1[0], ctx->timing1[1]);
    whal_beacon_set_timing2(dev, ctx->timing2[0], ctx->timing2[1]);
    if (ctx->thr_enable != 0) {
        whal_beacon_thr_table_enable(dev->mac_id, dev->regs, 1);
        for (uint32_t k = 0; k < 8; k++)
            whal_beacon_thr_table_set(dev, k, ctx->thr[k].low, ctx->thr[k].high);
    } else {
        whal_beacon_thr_table_enable(dev->mac_id, dev->regs, 0);
    }
    whal_beacon_set_sleep_window(dev, ctx->sleep_win[0], ctx->sleep_win[1]);
    // Passing the stored indexes back leaves them unchanged and repeats the register sequence if
    // the selection is enabled.
    const uint32_t sel[2] = {ctx->sel_index, ctx->scale_index};
    whal_beacon_sel_config(dev, sel);
    w32(dev, WHAL_BCN_CFG_WORD, ctx->cfg_word);
    // Uses the stored wake_bits. whal_beacon_set_wake_timer would not do here, since it takes the
    // other timer's bit from the register, which the reset may have changed.
    whal_beacon_apply_wake_timer(dev);
}
