/*
 * Hardware scheduler control: the per-MAC scheduler context, the set-up of
 * the two report rings, the scheduler's control registers, the settle of a
 * command ring's pending event, save and restore around a MAC reset, and
 * what the transmit completion asks of the scheduler (per-queue resume
 * commands, status reads, the recovery words).
 *
 * The WHAL attach creates the context (whal_hwsch_ctx_alloc); the
 * transmit path's scheduler start sets up the report rings; the transmit,
 * power-save and receive paths call the register controls on their
 * threads; the transmit abort and flush paths settle a ring
 * (whal_hwsch_ack_event) on the transmit-control thread; the MAC reset
 * runs whal_hwsch_save before and whal_hwsch_restore after the hardware
 * reset.  The command, enable, mask and restore steps hold the MAC's
 * register lock; the settle and the ring set-ups run without it.
 *
 * The impossible states (a ring index above 20, a pending event that is
 * not there, a ring that is not idle after a reset, a head the scheduler
 * never reaches) stop the image.  The drain wait and the block command
 * give up silently at their limits.
 */
#include "whal/whal_hwsch.h"

#include <cstring>

#include "chips/int/regs.h"
#include "core/timer/timer_client.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/hw_tracer_platform.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/mem/platform_allocram.h"
#include "whal/whal_sring.h"
#include "whal/whal_tsf.h"
#include "whal/whal_umac_cmn.h"
#include "whal/whal_xmit_control.h"

// When 0, settle never calls drain_wait, whatever the sub-ring's drain_wait byte says.
uint32_t g_whal_hwsch_drain_wait_on = 1;
// Compared with the low five bits of a ring's queue word: with 17, a count of 17 keeps drain_wait
// waiting and 16 ends the wait.
uint32_t g_whal_hwsch_drain_level = 17;
uint32_t g_whal_hwsch_drain_limit_us = 5000;
// Bit r selects ring r, so 0x5 adds rings 0 and 2 to those chosen by their queue record.
uint32_t g_whal_hwsch_ring_override_mask = 0;

namespace {

// A null entry means the MAC has no context: whal_hwsch_ctx_get hands the null out, while ctx_of
// stops the image on it.
whal_hwsch_ctx *g_hwsch_ctx[WHAL_MAX_MACS];
whal_hwsch_stats g_hwsch_stats[WHAL_MAX_MACS];

constexpr uint32_t HWSCH_ARENA_CTX = CMNOS_ALLOCRAM_SOC_ARENA;
constexpr uint32_t HWSCH_ARENA_RING = 1u;
constexpr uint32_t HWSCH_ARENA_SMALL = 0u;
constexpr uint32_t HWSCH_SCRATCH_BYTES = 40u;
// Polls of the head register done back to back before settle starts to sleep between them.
constexpr uint32_t HWSCH_SETTLE_SPINS = 20u;
// 20 spins plus 15000 sleeps of 100 us, so a head that never arrives stops the image after at
// least 1.5 s.
constexpr uint32_t HWSCH_SETTLE_POLLS = 15020u;
constexpr uint32_t HWSCH_TRACE_TIMEOUT = 0x8000Cu;
constexpr uint32_t HWSCH_TRACE_SETTLE = 0x2000Cu;
constexpr uint32_t HWSCH_EVT_SAVE = 3u;
constexpr uint32_t HWSCH_EVT_RESTORE = 4u;
constexpr uint32_t HWSCH_TRACER_PEND0 = 47u;
constexpr uint32_t HWSCH_TRACER_PEND1 = 48u;

inline uint32_t rd(const whal_dev *dev, uint32_t off) { return hwio_read((uint32_t)dev->regs + off); }
inline void wr(const whal_dev *dev, uint32_t off, uint32_t v) { hwio_write((uint32_t)dev->regs + off, v); }
inline void set_bits(const whal_dev *dev, uint32_t off, uint32_t bits) { wr(dev, off, rd(dev, off) | bits); }
inline void clr_bits(const whal_dev *dev, uint32_t off, uint32_t bits) { wr(dev, off, rd(dev, off) & ~bits); }
// Read-modify-write of one field; bits of v beyond the width are dropped, so they cannot spill
// into a neighbour. Shift 8 and width 8 give mask 0xFF00, and v = 0x140 stores 0x40. The width
// test avoids a shift by 32, which C++ leaves undefined. No lock is taken here: where other
// threads write the same register, the caller has to hold it.
inline void put_field(const whal_dev *dev, uint32_t off, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t mask = ((width >= 32 ? 0u : 1u << width) - 1u) << shift;
    wr(dev, off, (rd(dev, off) & ~mask) | ((v << shift) & mask));
}

// The hardware needs physical addresses; callers split the 64-bit result over a low and a high
// register.
uint64_t bus_of(const volatile void *p) { return platform_virt_to_phys((uint32_t)(uintptr_t)p); }

// For operations that cannot work without a context. It stops the image before
// whal_hwsch_ctx_alloc, after whal_hwsch_ctx_forget and for a MAC that was given none.
whal_hwsch_ctx *ctx_of(const whal_dev *dev)
{
    A_ASSERT(dev->mac_id < WHAL_MAX_MACS && g_hwsch_ctx[dev->mac_id] != nullptr);
    return g_hwsch_ctx[dev->mac_id];
}

void *alloc_zero(uint32_t arena, uint32_t bytes)
{
    void *p = cmnos_allocram(arena, bytes, 0);
    memset(p, 0, bytes);
    return p;
}

// Rounds up by at most 63 bytes, so the allocation must hold that much slack: 0x1004 becomes
// 0x1040, and 0x1040 stays.
void *align64(void *p) { return (void *)(((uintptr_t)p + 63u) & ~(uintptr_t)63u); }

/* The time stamp of the settle trace: the low word of the MAC's global
 * TSF, read from its registers. */
uint32_t hwsch_global_tstamp(whal_dev *dev) { return (uint32_t)whal_get_global_tsf64(dev); }

void trace(const whal_dev *dev, uint32_t code, const void *rec, uint32_t bytes)
{
    // The MAC id travels in bits 28-29 of the code: 0x2000C on MAC 1 is recorded as 0x1002000C.
    code |= (uint32_t)(dev->mac_id & 3u) << 28;
    wlan_dbg_trace_record(code & WLAN_DBG_TRACE_W0_MODULE_MASK, code, 1, rec, bytes);
}

}  // namespace

/* ---- context ---------------------------------------------------------------------------- */

void whal_hwsch_ctx_alloc(void)
{
    // Every record starts zeroed, which later code relies on: a null status base reads as a ring
    // not set up, and reports_held and status_reset start clear. The sub-ring bases and sizes are
    // zero too and have to be filled in before whal_hwsch_ring_program uses them.
    auto *ctx = static_cast<whal_hwsch_ctx *>(alloc_zero(HWSCH_ARENA_CTX, sizeof(whal_hwsch_ctx)));
    ctx->cmd_status_ring = static_cast<whal_sring *>(alloc_zero(HWSCH_ARENA_CTX, sizeof(whal_sring)));
    ctx->status_cfg = static_cast<whal_hwsch_fes_ring *>(alloc_zero(HWSCH_ARENA_CTX, sizeof(whal_hwsch_fes_ring)));
    for (uint32_t r = 0; r < WHAL_HWSCH_RINGS; r++)
        ctx->ring_cfg[r] = static_cast<whal_hwsch_ring_cfg *>(alloc_zero(HWSCH_ARENA_CTX, sizeof(whal_hwsch_ring_cfg)));
    ctx->timeout = 0;
    ctx->timeout_pending = 0;
    // The four bytes of the priority register, lowest first; whal_hwsch_restore packs them into
    // 0x2001FF03. Byte 1 follows later calls of whal_hwsch_set_coex_byte.
    ctx->prio_bytes[0] = 3;
    ctx->prio_bytes[1] = 255;
    ctx->prio_bytes[2] = 1;
    ctx->prio_bytes[3] = 32;
    // Published only once all its records exist, so a non-null pointer means a complete context.
    g_hwsch_ctx[0] = ctx;
    g_hwsch_stats[0] = whal_hwsch_stats{};
}

whal_hwsch_ctx *whal_hwsch_ctx_get(uint32_t mac_id) { return mac_id < WHAL_MAX_MACS ? g_hwsch_ctx[mac_id] : nullptr; }

whal_hwsch_stats *whal_hwsch_stats_get(uint32_t mac_id)
{
    A_ASSERT(mac_id < WHAL_MAX_MACS);
    return &g_hwsch_stats[mac_id];
}

void whal_hwsch_ctx_forget(void)
{
    // Statistics are cleared with the pointers, so counts do not carry over to the next attach.
    for (uint32_t m = 0; m < WHAL_MAX_MACS; m++) {
        g_hwsch_ctx[m] = nullptr;
        g_hwsch_stats[m] = whal_hwsch_stats{};
    }
}

/* ---- report rings ------------------------------------------------------------------------ */

void whal_hwsch_fes_ring_init(whal_dev *dev)
{
    whal_hwsch_fes_ring *st = ctx_of(dev)->status_cfg;
    // The ring itself is 8192 * 4 = 32768 bytes; the other 128 bytes of the allocation leave room
    // for the alignment. Each call takes new arena memory and nothing here gives it back.
    auto *ring = static_cast<uint32_t *>(align64(cmnos_allocram(HWSCH_ARENA_RING, WHAL_HWSCH_FES_RING_BYTES, 0)));
    const uint64_t bus = bus_of(ring);
    wr(dev, WHAL_HWSCH_R_FES_BASE_LO, (uint32_t)bus);
    // The high register gets only address bits 32-39.
    wr(dev, WHAL_HWSCH_R_FES_BASE_HI, (uint32_t)(bus >> 32) & 0xFFu);
    wr(dev, WHAL_HWSCH_R_FES_SIZE, WHAL_HWSCH_FES_RING_WORDS);
    put_field(dev, WHAL_HWSCH_R_FES_CFG, 0, 16, 646);
    // Writes the whole register: the low half is 0x286 = 646 again, the same value as the field
    // write before it, and the high half becomes 0x00C3.
    wr(dev, WHAL_HWSCH_R_FES_CFG, 0x00C30286u);
    set_bits(dev, 0x17A50, 1u << 31);
    // Bits 15-29 take 662 and bits 0-14 take 646, two adjoining 15-bit fields that leave bit 31,
    // set just before, alone.
    put_field(dev, 0x17A50, 15, 15, 662);
    put_field(dev, 0x17A50, 0, 15, 646);

    st->scratch_a = static_cast<uint32_t *>(cmnos_allocram(HWSCH_ARENA_SMALL, HWSCH_SCRATCH_BYTES, 0));
    // One word of memory that the hardware updates with its head. It is zeroed before its address
    // goes to the hardware, so leftover arena contents cannot be taken for a head.
    st->HP = static_cast<uint32_t *>(cmnos_allocram(HWSCH_ARENA_SMALL, 4, 0));
    A_ASSERT_SRC_AT(st->HP, "whal_hwsch_control", 2838);
    *st->HP = 0;
    st->scratch_b = static_cast<uint32_t *>(cmnos_allocram(HWSCH_ARENA_SMALL, HWSCH_SCRATCH_BYTES, 0));
    // 40 bytes make ten words in each scratch buffer.
    for (uint32_t i = 0; i < HWSCH_SCRATCH_BYTES / 4; i++) {
        st->scratch_a[i] = 0xAAAAAAAAu;
        st->scratch_b[i] = 0xAAAAAAAAu;
    }
    const uint64_t hp_bus = bus_of(st->HP);
    wr(dev, WHAL_HWSCH_R_FES_HP_LO, (uint32_t)hp_bus);
    wr(dev, WHAL_HWSCH_R_FES_HP_HI, (uint32_t)(hp_bus >> 32));

    // A non-null base is what whal_hwsch_status_words takes as proof of set-up; until here it
    // reports a size of 0 and whal_hwsch_status_read copies nothing.
    st->base = ring;
    st->size = WHAL_HWSCH_FES_RING_WORDS;
    st->head = 0;
    st->sw_tail = 0;
    st->read_off = 0;
    st->tail_idx = 0;
    st->reg_head = 0;
    st->reg_read_mode = 0;
    st->setup = 1;
    // 8192 / 128 = 64 pages.
    st->pages = WHAL_HWSCH_FES_RING_WORDS / WHAL_HWSCH_FES_PAGE_WORDS;
    st->cur_page = WHAL_HWSCH_NO_PAGE;

    clr_bits(dev, 0x17908, 1u << 15 | 1u << 16 | 1u << 17 | 1u << 21 | 1u << 22 | 1u << 23);
    wr(dev, 0x17AA0, 0x70080);
}

void whal_hwsch_cmd_status_ring_init(whal_dev *dev)
{
    whal_sring *ring = ctx_of(dev)->cmd_status_ring;
    whal_sring_record_init(ring, 0, 0, WHAL_HWSCH_CS_WORDS, WHAL_HWSCH_CS_ENTRIES, dev->mac_id);
    ring->mlo_flag = 1;
    // Counted in 32-bit words, 20 * 128 = 2560, hence the factor 4 in the allocation below.
    ring->ring_sz = WHAL_HWSCH_CS_WORDS * WHAL_HWSCH_CS_ENTRIES;
    ring->hwm = 0;
    // The two indexes live in different places: the head is a word in memory, the tail is the
    // scheduler's register. reset_reports therefore clears the head through this pointer as well
    // as in its register.
    ring->head_ptr = whal_sring_alloc_hp_tp();
    ring->tail_ptr = dev->regs + WHAL_HWSCH_R_CS_TAIL;
    // 2560 words plus 128 spare bytes, of which the alignment uses at most 63.
    void *mem = cmnos_allocram(HWSCH_ARENA_RING, 128u + 4u * ring->ring_sz, 0);
    ring->base = (uintptr_t)align64(mem);
    whal_ring_params_init(&ring->ep[SRING_ENDPOINT_HW], dev->regs + WHAL_HWSCH_R_CS_GROUP);
    whal_sring_int_defaults(&ring->ep[SRING_ENDPOINT_HW], ring, 0);
    whal_sring_fw_ep_init(&ring->ep[SRING_ENDPOINT_FW]);
    whal_sring_ensure_rw_state(ring, 1);
    whal_sring_ensure_rw_state(ring, 0);
    put_field(dev, WHAL_HWSCH_R_CS_CFG, 16, 16, 0x50);
}

/* ---- scheduler commands ------------------------------------------------------------------ */

void whal_hwsch_set_cmd_ring(whal_dev *dev, uint32_t word, uint32_t *busy_out, uint32_t *err_out)
{
    // Held from the command to the status read: whal_hwsch_send_cmd and whal_mac_peer_cmd write
    // the same command register, and one of their commands in between would make the status
    // describe the wrong one.
    whal_lock(dev->mac_id);
    wr(dev, WHAL_HWSCH_R_CMD, word);
    // The status is read once after a fixed wait, not polled, so a command still running shows up
    // as the busy bit and the caller decides what to do.
    cmnos_delay_us(50);
    const uint32_t st = rd(dev, WHAL_HWSCH_R_CMD_STATUS);
    whal_unlock(dev->mac_id);
    // Either output may be null. A status of 0x20000 gives busy 1 and error 0; 0x40000 gives the
    // reverse.
    if (busy_out != nullptr)
        *busy_out = (st >> 17) & 1u;
    if (err_out != nullptr)
        *err_out = (st >> 18) & 1u;
}

// Sends without waiting for or reading any status. The argument is cut to 16 bits so that it
// cannot alter the code above it: argument 5 with code 8 writes 0x80005.
void whal_hwsch_send_cmd(whal_dev *dev, uint32_t arg, uint32_t code)
{
    whal_lock(dev->mac_id);
    wr(dev, WHAL_HWSCH_R_CMD, code << 16 | (arg & 0xFFFFu));
    whal_unlock(dev->mac_id);
}

void whal_mac_peer_cmd(whal_dev *dev, uint32_t peer_id, uint32_t code)
{
    if (dev == nullptr)
        return;
    /* The peer id keeps to its 16 bits: a wider one would change the code. */
    whal_lock(dev->mac_id);
    wr(dev, WHAL_HWSCH_R_CMD, code << 16 | (peer_id & 0xFFFFu));
    whal_unlock(dev->mac_id);
}

void whal_hwsch_block_cmd(whal_dev *dev, const uint32_t words[2], uint32_t cmd)
{
    whal_lock(dev->mac_id);
    // Both parameter words go in before the command, whose bit 0 is set by the field write that
    // follows.
    wr(dev, 0x179C8, words[0]);
    wr(dev, 0x179CC, words[1]);
    // The four-bit field holds the command in bits 1-3 and a set bit 0: command 2 writes 5. A
    // command above 7 loses its upper bits, so 8 writes the same as 0.
    put_field(dev, WHAL_HWSCH_R_BLOCK_CMD, 0, 4, cmd * 2u + 1u);
    // Looks for bit 31 three times with 4 us after each miss, about 12 us in all. The caller is
    // not told whether the bit came up.
    for (uint32_t i = 0; i < 3; i++) {
        if (rd(dev, WHAL_HWSCH_R_BLOCK_CMD) & (1u << 31))
            break;
        cmnos_delay_us(4);
    }
    whal_unlock(dev->mac_id);
}

void whal_hwsch_enable(whal_dev *dev, uint32_t on)
{
    whal_lock(dev->mac_id);
    put_field(dev, 0x17910, 4, 1, on ? 1u : 0u);
    whal_unlock(dev->mac_id);
}

void whal_hwsch_set_ring_mask(whal_dev *dev, uint32_t mask)
{
    whal_lock(dev->mac_id);
    // The register has a 1 for each ring left out of mask: mask 0x3 writes 0x1FFFFC into bits
    // 0-20. The bits above, among them the two hold bits that save and restore use, keep their
    // values.
    put_field(dev, WHAL_HWSCH_R_RING_MASK, 0, 21, ~mask);
    clr_bits(dev, 0x178E8, 1u);
    whal_unlock(dev->mac_id);
}

void whal_hwsch_set_timeout(whal_dev *dev, uint32_t value, uint32_t rearm)
{
    // The trace takes the caller's value before conversion, so 0xFFFF can be told from a plain 0
    // there although both write 0 to the registers.
    const uint32_t rec[2] = {(rearm & 0xFFu) | (uint32_t)dev->mac_id << 8, value};
    trace(dev, HWSCH_TRACE_TIMEOUT, rec, sizeof(rec));
    const uint32_t v = value == 0xFFFFu ? 0u : value & 0xFFFFu;
    // Each register carries the value in both halves: 50000 is 0xC350 and is written as
    // 0xC350C350.
    wr(dev, 0x152D4, v | v << 16);
    wr(dev, 0x152D8, v | v << 16);
    if (rearm)
        wr(dev, 0x17534, 15);
}

void whal_hwsch_timeout_enable(whal_dev *dev, uint32_t on)
{
    whal_hwsch_ctx *ctx = ctx_of(dev);
    // Kept in the context because whal_hwsch_restore programs it again after a reset. 0xFFFF is
    // stored as such and turned into 0 only on its way to the registers.
    ctx->timeout = on ? 50000u : 0xFFFFu;
    whal_hwsch_set_timeout(dev, ctx->timeout, 0);
}

void whal_hwsch_timeout_resume(whal_dev *dev)
{
    whal_hwsch_ctx *ctx = ctx_of(dev);
    // One-shot: the pending word is cleared before the timeout is written and rearmed, so a second
    // call does nothing until it is set again.
    if (ctx->timeout_pending != 1)
        return;
    ctx->timeout_pending = 0;
    whal_hwsch_set_timeout(dev, ctx->timeout, 1);
}

// The two registers move in opposite directions: gating on sets bits 11 and 13-17 of 0xF030 and
// clears bits 0-2 and 19 of 0xC5B0; gating off does the reverse. Both belong to the registers
// whal_hwsch_save keeps.
void whal_hwsch_set_queue_gating(whal_dev *dev, uint32_t on)
{
    if (on) {
        set_bits(dev, 0xF030, 0x3E800);
        clr_bits(dev, 0xC5B0, 0x80007);
    } else {
        clr_bits(dev, 0xF030, 0x3E800);
        set_bits(dev, 0xC5B0, 0x80007);
    }
}

void whal_hwsch_unpause_all_queues(whal_dev *dev)
{
    // Collected first and written once. The write only adds bits, so a queue that stays paused
    // keeps whatever enable bit it had.
    uint32_t bits = 0;
    for (uint32_t q = 0; q < WHAL_HWSCH_RINGS; q++)
        if (!whal_hwsch_queue_stays_paused(dev->mac_id, q))
            bits |= 1u << q;
    set_bits(dev, WHAL_HWSCH_R_TXQ_EN, bits);
}

/* The record's first enable word is its configuration word, the second its
 * enable word; bit 0 of the enable word carries on. */
uint32_t whal_hwsch_ring_enable_all(whal_dev *dev, uint32_t on)
{
    whal_xmit_state *st = whal_xmit_state_get(dev->mac_id);
    if (st == nullptr)
        return 0;
    uint32_t written = 0;
    for (uint32_t r = 0; r < WHAL_HWSCH_RINGS; r++) {
        const whal_xmit_queue &q = st->queue[r];
        const bool chosen = (q.type == 1u && q.param0 == 1u) || ((g_whal_hwsch_ring_override_mask >> r) & 1u);
        if (!chosen)
            continue;
        // Only bit 0 changes, and only in the word written: with enable_b 0x15, off writes 0x14
        // while the queue record still says 0x15.
        const uint32_t en = (q.enable_b & ~1u) | (on ? 1u : 0u);
        whal_xmit_queue_enable_write(dev->mac_id, dev->regs, r, q.enable_a, en);
        written = 1;
    }
    return written;
}

// Hands a ring's memory and sizes to the hardware and empties it. The sub-ring records need their
// base and size beforehand. Only sub-ring 0's base is written; with both set, sub-ring 1 gets its
// size and zeroed indexes. Commands still queued in a sub-ring programmed here are forgotten.
void whal_hwsch_ring_program(whal_dev *dev, uint32_t r, uint32_t both)
{
    A_ASSERT(r < WHAL_HWSCH_RINGS);
    whal_hwsch_ring_cfg *cfg = ctx_of(dev)->ring_cfg[r];
    const uint64_t bus = bus_of(cfg->sub_ring_info[0].base);
    wr(dev, WHAL_HWSCH_R_BASE_LO(r), (uint32_t)bus);
    wr(dev, WHAL_HWSCH_R_BASE_HI(r), (uint32_t)(bus >> 32) & 0xFFu);
    // Sub-ring 0's size sits in bits 0-7 and sub-ring 1's in bits 8-15, which this write keeps:
    // sizes 32 and 16 read back as 0x1020. A size above 255 would lose its upper bits.
    wr(dev, WHAL_HWSCH_R_SIZE(r), (rd(dev, WHAL_HWSCH_R_SIZE(r)) & 0xFF00u) | (cfg->sub_ring_info[0].size & 0xFFu));
    /* The hardware's indexes start at 0, and so do the firmware's copies:
     * a ring programmed again is empty on both sides. */
    wr(dev, WHAL_HWSCH_R_TAIL(r, 0), 0);
    wr(dev, WHAL_HWSCH_R_HEAD(r, 0), 0);
    cfg->sub_ring_info[0].head = cfg->sub_ring_info[0].tail = 0;
    if (both) {
        put_field(dev, WHAL_HWSCH_R_SIZE(r), 8, 8, cfg->sub_ring_info[1].size & 0xFFu);
        wr(dev, WHAL_HWSCH_R_TAIL(r, 1), 0);
        wr(dev, WHAL_HWSCH_R_HEAD(r, 1), 0);
        cfg->sub_ring_info[1].head = cfg->sub_ring_info[1].tail = 0;
    }
    // 0x602 has bits 1, 9 and 10 set, so only rings 1, 9 and 10 get their bit in 0x17734.
    if ((0x602u >> r) & 1u)
        set_bits(dev, 0x17734, 1u << r);
}

void whal_hwsch_read_status(whal_dev *dev, uint32_t out[3])
{
    // Not in address order: callers depend on 0xA004 coming first and 0xA000 second.
    out[0] = rd(dev, 0xA004);
    out[1] = rd(dev, 0xA000);
    out[2] = rd(dev, 0xA01C);
}

void whal_hwsch_set_mode(whal_dev *dev, uint32_t a, uint32_t b)
{
    whal_hwsch_ctx *ctx = ctx_of(dev);
    // Remembered so that whal_hwsch_restore can apply the same mode after a reset, when
    // mode_active is set and the channel flags ask for it.
    ctx->mode_a = a;
    ctx->mode_b = b;
    uint32_t v = rd(dev, WHAL_HWSCH_R_MODE);
    if (a == 0 && b == 0) {
        ctx->mode_active = 0;
        v &= ~(1u << 1 | 1u << 5 | 1u << 30 | 1u << 31);
        v = (v & ~(7u << 9)) | 3u << 9;
    } else {
        ctx->mode_active = 1;
        // With both on, the pattern is the union of the single ones: 0x40000002 for a and
        // 0xA0000020 for b give 0xE0000022. The field in bits 9-11 is separate: 4 whenever b is
        // on, otherwise 3.
        const uint32_t pattern = (a && b) ? 0xE0000022u : (b ? 0xA0000020u : 0x40000002u);
        v = (v & ~(1u << 1 | 1u << 5 | 7u << 29)) | pattern;
        v = (v & ~(7u << 9)) | (b ? 4u : 3u) << 9;
    }
    wr(dev, WHAL_HWSCH_R_MODE, v);
}

// Kinds other than 1 to 3 are ignored. The bits lie in registers that whal_hwsch_save keeps and
// clears, so they return after a reset unless the restore's cause has bit 0 set.
void whal_hwsch_set_feature(whal_dev *dev, uint32_t kind, uint32_t on)
{
    const uint32_t b = on ? 1u : 0u;
    if (kind == 1)
        put_field(dev, 0x17908, 28, 1, b);
    else if (kind == 2)
        put_field(dev, 0x17908, 29, 1, b);
    else if (kind == 3)
        put_field(dev, 0x1790C, 4, 1, b);
}

void whal_hwsch_set_feature30(whal_dev *dev, uint32_t on) { put_field(dev, 0x17908, 30, 1, on ? 1u : 0u); }

void whal_hwsch_set_coex_weights(whal_dev *dev, uint32_t a, uint32_t b)
{
    set_bits(dev, 0x15034, 0xF00u);
    wr(dev, 0x17948, a);
    wr(dev, 0x1794C, b);
}

void whal_hwsch_set_coex_byte(whal_dev *dev, uint32_t v)
{
    put_field(dev, WHAL_HWSCH_R_PRIO, 8, 8, v);
    // The copy keeps restore from putting the old byte back, since it rewrites all four. Mask and
    // cast both keep the low eight bits, so register and copy agree.
    ctx_of(dev)->prio_bytes[1] = (uint8_t)v;
}

// Looks up where a command's two-bit priority lives and writes it there. A priority above 3 is cut
// to two bits, and a command not in the table changes nothing. Example: priority 2 for command 95
// sets bits 22-23 of 0x1797C to binary 10.
void whal_hwsch_set_cmd_prio(whal_dev *dev, uint32_t prio, uint32_t cmd)
{
    struct prio_field {
        uint8_t cmd;
        uint8_t hi; /* 0: 0x17978, 1: 0x1797C */
        uint8_t shift;
    };
    static const prio_field k_fields[] = {{13, 1, 0},
                                          {14, 0, 2},
                                          {15, 1, 2},
                                          {24, 1, 4},
                                          {25, 1, 6},
                                          {31, 0, 6},
                                          {37, 0, 16},
                                          {38, 0, 14},
                                          {42, 0, 10},
                                          {43, 0, 12},
                                          {53, 1, 24},
                                          {67, 0, 8},
                                          {69, 0, 4},
                                          {72, 0, 0},
                                          {95, 1, 22}};
    for (const prio_field &f : k_fields) {
        if (f.cmd == cmd) {
            put_field(dev, f.hi ? 0x1797Cu : 0x17978u, f.shift, 2, prio);
            return;
        }
    }
}

/* ---- pending-event settle ---------------------------------------------------------------- */

namespace {

/* Waits for the ring's queue to drain below the level threshold, then for
 * the other sub-ring's pending bit; both give up at the time limit. */
void drain_wait(whal_dev *dev, uint32_t r, uint32_t s)
{
    const uint64_t start = cmnos_time_us();
    // Both waits measure from the same start, so the second gets only what the first left of the
    // limit.
    auto expired = [&]() { return cmnos_time_us() - start > g_whal_hwsch_drain_limit_us; };
    uint32_t q = rd(dev, WHAL_HWSCH_R_QUEUE(r));
    whal_hwsch_trace_schedule_id(dev, q);
    // Goes on while bits 7 and 8 are both set and the low five bits reach the level: at level 17,
    // 0x191 keeps waiting and 0x190 ends it. The clock is consulted from the fifth round on, so at
    // least four 10 us delays are granted even with a tiny limit.
    for (uint32_t n = 1; (q & 0x180u) == 0x180u && (q & 0x1Fu) >= g_whal_hwsch_drain_level; n++) {
        if (n >= 5 && expired())
            break;
        cmnos_delay_us(10);
        q = rd(dev, WHAL_HWSCH_R_QUEUE(r));
        whal_hwsch_trace_schedule_id(dev, q);
    }
    // s ^ 1 picks the sub-ring that is not being settled.
    const uint32_t other = WHAL_HWSCH_R_PENDING(s ^ 1u);
    for (uint32_t n = 1;; n++) {
        const uint32_t v = rd(dev, other);
        hw_tracer_reg_write(dev->mac_id, s == 0 ? HWSCH_TRACER_PEND1 : HWSCH_TRACER_PEND0, v & 0xFFFFFu);
        if ((v >> r) & 1u)
            return;
        // Also checked only from the fifth read, so this wait still gets five reads after the
        // first one has used up the time.
        if (n >= 5 && expired())
            return;
        cmnos_delay_us(10);
    }
}

// Takes back the commands the hardware has not read, then writes v to the pending register. With
// head 9 and tail 6, entries 6 to 8 are dropped and both indexes end at 6. v holds at most ring
// r's bit and may be 0 on the unpause path. It can sleep, so the caller must be on a thread that
// may block.
void settle(whal_dev *dev, uint32_t r, uint32_t s, uint32_t v)
{
    whal_hwsch_sub_ring *sr = &ctx_of(dev)->ring_cfg[r]->sub_ring_info[s];
    uint32_t polls = 0;
    // The last posted head must have reached the register before it is pulled back; otherwise that
    // late value could overwrite the new head. The register's low eight bits are compared with the
    // firmware's copy.
    while ((rd(dev, WHAL_HWSCH_R_HEAD(r, s)) & 0xFFu) != sr->head) {
        polls++;
        if (polls > HWSCH_SETTLE_POLLS) {
            if (s == 0)
                A_ASSERT_SRC_AT(0, "whal_hwsch_control", 3074);
            else
                A_ASSERT_SRC_AT(0, "whal_hwsch_control", 3138);
        }
        if (polls > HWSCH_SETTLE_SPINS)
            timer_client_sleep(100, T_USEC, false);
    }
    // Counts settles that had to wait, not the number of polls.
    if (polls != 0)
        whal_hwsch_stats_get(dev->mac_id)->head_waits++;
    const uint32_t t = rd(dev, WHAL_HWSCH_R_TAIL(r, s)) & 0xFFu;
    // Firmware copies and the head register all move to the tail, leaving the sub-ring empty on
    // both sides.
    sr->head = t;
    sr->tail = t;
    wr(dev, WHAL_HWSCH_R_HEAD(r, s), t);
    if (g_whal_hwsch_drain_wait_on && sr->drain_wait)
        drain_wait(dev, r, s);
    // Written after the head is moved back and the drain wait is over, so the event stays pending
    // for the whole settle.
    wr(dev, WHAL_HWSCH_R_PENDING(s), v);
    if ((v >> r) & 1u) {
        const uint32_t rec[7] = {r, v, t, 0xFFFF, 0xFFFF, 0, hwsch_global_tstamp(dev)};
        trace(dev, HWSCH_TRACE_SETTLE, rec, sizeof(rec));
    }
}

}  // namespace

// Chooses which sub-ring to settle. The unpause flag wins over the request: the queue is unpaused
// and sub-ring 0 settled even with no event pending, and sub-ring 1 too if asked. Without the
// flag, bit 31 of request word 13 picks sub-ring 1; a null request means sub-ring 0, and the event
// must be pending.
void whal_hwsch_ack_event(whal_dev *dev, uint32_t ring_idx, uint32_t flags, const whal_hwsch_req *req)
{
    A_ASSERT_AT((ring_idx < 21), 3194);
    const uint32_t r = ring_idx;
    const bool req_sub1 = req != nullptr && (req->w[13] >> 31) != 0;
    uint32_t val = 0;
    if (!(flags & WHAL_HWSCH_ACK_UNPAUSE) && req_sub1) {
        val = rd(dev, WHAL_HWSCH_R_PENDING(1)) & (1u << r);
        if (val) {
            settle(dev, r, 1, val);
            return;
        }
    } else if (flags & WHAL_HWSCH_ACK_UNPAUSE) {
        whal_hwsch_unpause_queue(dev, r);
        val = rd(dev, WHAL_HWSCH_R_PENDING(0)) & (1u << r);
        settle(dev, r, 0, val);
        if (flags & WHAL_HWSCH_ACK_SUB1)
            settle(dev, r, 1, val);
        return;
    } else {
        val = rd(dev, WHAL_HWSCH_R_PENDING(0)) & (1u << r);
        if (val) {
            settle(dev, r, 0, val);
            return;
        }
    }
    // Only reached with val at 0, since the branches that found an event have returned.
    A_ASSERT_AT(val, 3224);
}

/* ---- save and restore around a MAC reset --------------------------------------------------- */

void whal_hwsch_save(whal_dev *dev)
{
    whal_hwsch_ctx *ctx = ctx_of(dev);
    ctx->saved_17a40 = rd(dev, WHAL_HWSCH_R_MODE);
    clr_bits(dev, WHAL_HWSCH_R_MODE, 3u << 30);
    ctx->saved_17908 = rd(dev, 0x17908);
    clr_bits(dev, 0x17908, 0xFu << 28);
    ctx->saved_1790c = rd(dev, 0x1790C);
    wr(dev, 0x1790C, 0);
    ctx->saved_f030 = rd(dev, 0xF030);
    clr_bits(dev, 0xF030, 0x7Fu << 11);
    ctx->saved_c5b0 = rd(dev, 0xC5B0);
    wr(dev, 0xC5B0, 0x3FFFF);

    // Two holds: restore_rings drops bit 28 once the command indexes are zero, and
    // whal_hwsch_restore drops bit 27 once the report rings are back.
    set_bits(dev, WHAL_HWSCH_R_RING_MASK, 3u << 27);
    clr_bits(dev, 0x176CC, 1u << 6);
    whal_sring_hw_snapshot(ctx->cmd_status_ring);

    for (uint32_t i = 0; i < 3; i++)
        ctx->saved_cfg[i] = rd(dev, 0x1526C + 4 * i);
    for (uint32_t i = 0; i < 8; i++)
        ctx->saved_qcfg[i] = rd(dev, 0x1782C + 4 * i);
    // Stored inverted, in the form whal_hwsch_set_ring_mask takes. Forcing the top 11 bits keeps
    // the hold bits just set out of it: register bits 0x5 are saved as 0xFFFFFFFA, and inverting
    // that on restore gives 5 again.
    ctx->saved_mask = ~rd(dev, WHAL_HWSCH_R_RING_MASK) | 0xFFE00000u;
    ctx->saved_178e8 = rd(dev, 0x178E8) & 1u;

    whal_hwsch_fes_ring *st = ctx->status_cfg;
    // In register-read mode the head is fetched now, while the register still holds its value from
    // before the reset.
    if (st->reg_read_mode)
        st->reg_head = rd(dev, WHAL_HWSCH_R_FES_HEAD);
    wr(dev, 0x178FC, st->head);
    whal_hwsch_fes_state(dev, HWSCH_EVT_SAVE, nullptr);
}

namespace {

void restore_rings(whal_dev *dev, whal_hwsch_ctx *ctx)
{
    // All indexes are zeroed before bit 28 is released below, so the scheduler cannot resume on a
    // stale index. Commands queued before the reset are not replayed.
    for (uint32_t r = 0; r < WHAL_HWSCH_RINGS; r++) {
        for (uint32_t s = 0; s < 2; s++) {
            wr(dev, WHAL_HWSCH_R_TAIL(r, s), 0);
            wr(dev, WHAL_HWSCH_R_HEAD(r, s), 0);
            ctx->ring_cfg[r]->sub_ring_info[s].head = 0;
            ctx->ring_cfg[r]->sub_ring_info[s].tail = 0;
        }
    }
    clr_bits(dev, WHAL_HWSCH_R_RING_MASK, 1u << 28);
    // Reads back what the hardware holds after the release; a head that differs from its tail
    // means the ring is not idle and stops the image.
    for (uint32_t r = 0; r < WHAL_HWSCH_RINGS; r++) {
        whal_hwsch_ring_cfg *cfg = ctx->ring_cfg[r];
        for (uint32_t s = 0; s < 2; s++) {
            cfg->sub_ring_info[s].head = rd(dev, WHAL_HWSCH_R_HEAD(r, s)) & 0xFFu;
            cfg->sub_ring_info[s].tail = rd(dev, WHAL_HWSCH_R_TAIL(r, s)) & 0xFFu;
        }
        A_ASSERT_AT(cfg->sub_ring_info[0].head == cfg->sub_ring_info[0].tail, 634);
        A_ASSERT_AT(cfg->sub_ring_info[1].head == cfg->sub_ring_info[1].tail, 635);
    }
}

void reset_reports(whal_dev *dev, whal_hwsch_ctx *ctx)
{
    whal_hwsch_fes_ring *st = ctx->status_cfg;
    // Tells whal_hwsch_restore to leave bit 27 of the ring mask register and bit 6 of 0x176CC as
    // they are, so the reports stay held.
    ctx->reports_held = 1;
    if (st->HP != nullptr)
        *st->HP = 0;
    st->head = 0;
    st->sw_tail = 0;
    st->read_off = 0;
    st->tail_idx = 0;
    st->reg_head = 0;
    st->reg_read_mode = 0;
    st->cur_page = WHAL_HWSCH_NO_PAGE;
    wr(dev, 0x178FC, 0);
    wr(dev, WHAL_HWSCH_R_FES_TAIL, 0);
    wr(dev, WHAL_HWSCH_R_CS_HEAD, 0);
    wr(dev, WHAL_HWSCH_R_CS_TAIL, 0);
    whal_sring *cs = ctx->cmd_status_ring;
    if (cs->head_ptr != 0)
        *(volatile uint32_t *)(uintptr_t)cs->head_ptr = 0;
    whal_sring_fw_ep_init(&cs->ep[SRING_ENDPOINT_FW]);
    // Taken again because the snapshot from whal_hwsch_save predates the zeroing, and
    // whal_hwsch_restore runs whal_sring_hw_restore on this ring next.
    whal_sring_hw_snapshot(cs);
    // The request is used up; the next restore keeps the report positions unless it is raised
    // again.
    ctx->status_reset = 0;
}

}  // namespace

// Brings the scheduler back after the reset, in order: queue enables off, saved configuration,
// empty command rings, report rings, then the saved control registers and the fixed settings on
// top. Needs the values from whal_hwsch_save.
void whal_hwsch_restore(whal_dev *dev, const uint32_t *chan_flags, uint32_t cause)
{
    whal_hwsch_ctx *ctx = ctx_of(dev);
    whal_hwsch_stats *stats = whal_hwsch_stats_get(dev->mac_id);

    clr_bits(dev, WHAL_HWSCH_R_TXQ_EN, 0xFFFFu);
    for (uint32_t i = 0; i < 3; i++)
        wr(dev, 0x1526C + 4 * i, ctx->saved_cfg[i]);
    for (uint32_t i = 0; i < 8; i++)
        wr(dev, 0x1782C + 4 * i, ctx->saved_qcfg[i]);
    whal_lock(dev->mac_id);
    put_field(dev, WHAL_HWSCH_R_RING_MASK, 0, 21, ~ctx->saved_mask);
    put_field(dev, 0x178E8, 0, 1, ctx->saved_178e8);
    whal_unlock(dev->mac_id);
    whal_lock(dev->mac_id);
    set_bits(dev, 0x17910, 1u << 4);
    whal_unlock(dev->mac_id);

    restore_rings(dev, ctx);

    // A non-zero global state word forces the report rings to start from zero; status_reset may
    // also have been set already.
    if (whal_get_global_state_word() != 0) {
        ctx->status_reset = 1;
        stats->restores_state_change++;
    }
    // Cleared first, so a hold from an earlier restore does not outlast it; reset_reports sets it
    // again if needed.
    ctx->reports_held = 0;
    if (ctx->status_reset)
        reset_reports(dev, ctx);

    whal_hwsch_fes_ring *st = ctx->status_cfg;
    whal_sring_hw_restore(ctx->cmd_status_ring);
    whal_hwsch_fes_status_get_head(dev->mac_id);
    wr(dev, 0x178FC, st->head);
    whal_hwsch_fes_status_set_tail_idx(dev, st->tail_idx);
    /* A head the hardware left outside the ring is not taken as the read
     * offset: the reader refuses it until a sound head arrives. */
    if (st->size != 0 && st->head < st->size) {
        // Distances are measured from the tail so that a wrap does not matter. With size 8192,
        // tail 8000, read offset 100 and head 50, they are 292 and 242: the reader is past the
        // head, so it is moved back to 50 and an overrun is counted.
        const uint32_t d_read = (st->read_off + st->size - st->tail_idx % st->size) % st->size;
        const uint32_t d_head = (st->head + st->size - st->tail_idx % st->size) % st->size;
        if (d_read > d_head) {
            st->read_off = st->head;
            stats->fes_overruns++;
        }
    }
    whal_hwsch_fes_state(dev, HWSCH_EVT_RESTORE, nullptr);
    if (ctx->reports_held == 0) {
        clr_bits(dev, WHAL_HWSCH_R_RING_MASK, 1u << 27);
        set_bits(dev, 0x176CC, 1u << 6);
    }

    // With bit 0 of cause set, the five saved control registers are not written back.
    if (!(cause & 1u)) {
        wr(dev, 0x17908, ctx->saved_17908);
        wr(dev, 0x1790C, ctx->saved_1790c);
        wr(dev, 0xF030, ctx->saved_f030);
        wr(dev, 0xC5B0, ctx->saved_c5b0);
        wr(dev, WHAL_HWSCH_R_MODE, ctx->saved_17a40);
    }

    stats->restores++;
    /* Control word 0x177B0: count 1 in bits 16-31, bits 0-2 set. */
    auto write_restore_ctrl = [&]() {
        put_field(dev, 0x177B0, 16, 16, 1);
        set_bits(dev, 0x177B0, 7u);
    };
    write_restore_ctrl();
    wr(dev, 0x17828, 14);
    set_bits(dev, 0x178F0, 1u);
    wr(dev, 0x1778C, 0);
    wr(dev, 0x17790, 0x10000);
    wr(dev, 0x17798, 0);
    wr(dev, 0x1779C, 0x20000);
    // Rearms as well, using the value last stored by whal_hwsch_timeout_enable, or 0 if it was
    // never called.
    whal_hwsch_set_timeout(dev, ctx->timeout, 1);
    write_restore_ctrl();
    // These bits must come after the saved values: 0x17908 and 0x1790C were rewritten whole above,
    // and that would undo them.
    set_bits(dev, 0x17908, 1u << 2);
    set_bits(dev, 0x1790C, 3u);
    clr_bits(dev, 0xF064, 1u << 25);
    set_bits(dev, 0x1790C, 0x1Fu << 7);
    set_bits(dev, 0xC2CC, 1u << 3);

    // Comes after the mode register's own restore, because whal_hwsch_set_mode changes only some
    // of its bits and builds on the rest.
    if (ctx->mode_active && chan_flags != nullptr && (*chan_flags & 8u))
        whal_hwsch_set_mode(dev, ctx->mode_a, ctx->mode_b);
    wr(dev,
       WHAL_HWSCH_R_PRIO,
       (uint32_t)ctx->prio_bytes[0] | (uint32_t)ctx->prio_bytes[1] << 8 | (uint32_t)ctx->prio_bytes[2] << 16 |
           (uint32_t)ctx->prio_bytes[3] << 24);
    // Shifts 16 and 14 here and shift 4 of 0x1797C are the fields of commands 37, 38 and 24 in
    // whal_hwsch_set_cmd_prio; shifts 24 and 28 have no table entry there, so these fields are
    // written directly.
    put_field(dev, 0x17978, 16, 2, 2);
    put_field(dev, 0x17978, 14, 2, 2);
    put_field(dev, 0x17978, 24, 2, 2);
    put_field(dev, 0x1797C, 4, 2, 2);
    put_field(dev, 0x17978, 28, 2, 2);
    whal_hwsch_set_cmd_prio(dev, 2, 95);
}

/* ---- MAC watchdog units ------------------------------------------------------------- */

static whal_wdog_flags g_whal_wdog_flags;

whal_wdog_flags *whal_wdog_flags_get(void) { return &g_whal_wdog_flags; }

uint32_t whal_wdog_disarm(whal_dev *dev, uint32_t unit)
{
    if (dev == nullptr || (unit != 1 && unit != 2))
        return 0;
    const uint32_t base = unit == 1 ? DMAC_BASE : (uint32_t)dev->regs + 0x3000u;
    // Unit 1 uses bit 1; unit 2 has a bit for each MAC: 0x4 for MAC 0 and 0x8 for MAC 1.
    const uint8_t flag = (uint8_t)(unit == 1 ? 1u << 1 : 1u << (2 + dev->mac_id));
    whal_wdog_flags *f = &g_whal_wdog_flags;
    uint32_t a = 0, b = 0;
    // A and B are handled independently, and a watchdog not marked armed has its register left
    // alone. A second call therefore returns 0 and writes nothing, while the disarmed byte stays
    // set.
    if (f->armed_a & flag) {
        hwio_write_masked(base + 0x154u, 1u, 0u);
        f->armed_a &= (uint8_t)~flag;
        f->disarmed = 1;
        a = 1;
    }
    if (f->armed_b & flag) {
        hwio_write_masked(base + 0x158u, 1u, 0u);
        f->armed_b &= (uint8_t)~flag;
        f->disarmed = 1;
        b = 1;
    }
    return b != 0 ? 1u : a;
}

/* ---- transmit completion's operations ------------------------------------------------------- */

static whal_hwsch_recovery g_hwsch_recovery[WHAL_MAX_MACS];
// One count for all MACs.
static uint32_t g_mac_halt_requests;

void whal_hwsch_queue_cmd(whal_dev *dev, uint32_t q, uint32_t cmd, uint32_t zero)
{
    (void)zero;
    if (dev == nullptr || q >= WHAL_HWSCH_RINGS)
        return;
    // The queue index becomes the command's low half: queue 4 with the resume-and-flush command 9
    // writes 0x90004. The register lock is taken inside, so the caller must not already hold it
    // unless it nests.
    whal_hwsch_send_cmd(dev, q, cmd);
}

uint32_t whal_hwsch_status_words(whal_dev *dev)
{
    // Only a null device is tolerated here; a device without a context stops the image in ctx_of.
    const whal_hwsch_ctx *ctx = dev != nullptr ? ctx_of(dev) : nullptr;
    const whal_hwsch_fes_ring *st = ctx != nullptr ? ctx->status_cfg : nullptr;
    return st != nullptr && st->base != nullptr ? st->size : 0u;
}

uint32_t whal_hwsch_status_read(whal_dev *dev, uint32_t start, uint32_t end, uint32_t *out, uint32_t max)
{
    const uint32_t size = whal_hwsch_status_words(dev);
    // An end equal to the size is refused; a range that runs to the ring's last word has to pass
    // end 0.
    if (start == 0xFFFFu || size == 0 || start >= size || end >= size || out == nullptr)
        return 0;
    const uint32_t *ring = ctx_of(dev)->status_cfg->base;
    uint32_t n = 0;
    // The word at end is not copied, and start equal to end copies nothing. With size 8192, start
    // 8190 and end 2, the words 8190, 8191, 0 and 1 are copied and 4 is returned. A result equal
    // to max may mean the range was cut short.
    for (uint32_t i = start; i != end && n < max; i = i + 1 == size ? 0 : i + 1) {
        // The hardware writes this memory behind the cache, so each word's cached copy is dropped
        // before it is read.
        cmnos_cache_inval_range(&ring[i], 4);
        out[n++] = ring[i];
    }
    return n;
}

whal_hwsch_recovery *whal_hwsch_recovery_get(uint32_t mac_id)
{
    return mac_id < WHAL_MAX_MACS ? &g_hwsch_recovery[mac_id] : nullptr;
}

// Does not wait or touch the hardware: callers get 1 at once, whatever mask and timeout they pass.
uint32_t whal_mac_halt_wait(whal_dev *dev, uint32_t mask, uint32_t flag, uint32_t timeout)
{
    (void)dev, (void)mask, (void)flag, (void)timeout;
    g_mac_halt_requests++;
    return 1;
}

uint32_t whal_mac_halt_requests(void) { return g_mac_halt_requests; }
