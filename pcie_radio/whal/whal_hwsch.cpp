/*
 * The hardware scheduler's rings (see whal_hwsch.h).  Posting runs on the
 * WAL thread that owns the MAC; nothing here is locked.
 */
#include "pcie_radio/whal/whal_hwsch.h"

#include <cstring>

#include "chips/pcie/mac.h"
#include "hw/hwio.h"
#include "kora/kora.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "pcie_radio/whal/whal_dbg_sel.h"
#include "pcie_radio/whal/whal_lock.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_txq.h"

namespace {

constexpr uint32_t k_line_post = 493u, k_line_full = 506u, k_line_head = 580u, k_line_trig = 634u;
constexpr uint32_t k_line_unpause = 1709u, k_line_not_pending = 1746u, k_line_head_stuck = 1766u;
constexpr uint32_t k_line_tail = 2830u;
constexpr uint32_t k_line_tlv = 541u;
// Bytes of a command's TLV block by command type. The post writes back this many bytes from the
// cache, so too small a value would leave the block's end unseen by the hardware.
constexpr uint32_t k_tlv_bytes[WHAL_HWSCH_CMD_TYPES] = {
    1508, 1728, 1328, 1424, 1424, 1400, 1888, 1652, 1388, 1388, 1740};
// Where the schedule id's copy lies in the descriptor, counted from WHAL_HWSCH_ID_COPY_BASE. It
// has no fixed distance from k_tlv_bytes: type 5 has 1440 against 1400, type 6 has 1968 against
// 1888. A new type needs its entry in both tables, since a missing one would silently be 0.
constexpr uint32_t k_id_copy[WHAL_HWSCH_CMD_TYPES] = {1548, 1768, 1368, 1464, 1464, 1440, 1968, 1692, 1428, 1428, 1780};
constexpr uint32_t k_line_lt_cfg = 5280u, k_line_lt_off_mismatch = 5289u, k_line_lt_on_mismatch = 5296u;
constexpr uint32_t k_line_lt_query = 5344u, k_line_lt_check = 5358u, k_line_lt_set_clear = 5367u,
                   k_line_lt_clear_set = 5370u;
constexpr uint32_t k_marker_txop = 11u, k_marker_txop_base = 0x50u, k_marker_txop_on = 0x1000u;
// The two words queue_words writes to each selected queue when the queue mode goes on or off.
constexpr uint32_t k_mode_on[2] = {0u, 0xE0000u}, k_mode_off[2] = {0x1000000u, 0x60000u};
constexpr uint32_t k_unpause_fast_reads = 19u;
constexpr uint32_t k_unpause_sleep_us = 100u;
constexpr uint32_t k_queue_bits = (1u << MAC_HWSCH_QUEUES) - 1;
constexpr uint32_t k_stale_shadow = 0x20DAu;
constexpr uint32_t k_timeout_off = 0xFFFFu;
constexpr uint32_t k_timeout_force = 15u;
constexpr uint32_t k_timeout_on = 50000u;
constexpr uint32_t k_line_sched_id = 1616u;
constexpr uint32_t k_log_module = 19u;
constexpr uint32_t k_log_level_post = 5u;
constexpr uint32_t k_log_level_bkp = 5u, k_log_level_txop = 1u, k_log_level_reinject = 5u;

/* The records before the attach gives the context its own (start, tests). */
whal_hwsch_cmd_ring g_static_rings[MAC_HWSCH_QUEUES];
whal_hwsch_fes_ring g_static_fes;
/* The static context points at the static records from the start, so a
 * ring set-up before any reset finds its rings. */
whal_hwsch_ctx static_ctx()
{
    whal_hwsch_ctx c{};
    c.fes = &g_static_fes;
    c.rings = g_static_rings;
    return c;
}
whal_hwsch_ctx g_static_ctx = static_ctx();
whal_hwsch_ctx *g_ctx = &g_static_ctx;
// The software copy of each queue's lifetime bit in the TXOP select registers. The configure and
// check functions stop the image when copy and register differ, so whoever writes that bit must
// update both.
uint8_t g_lifetime[MAC_HWSCH_QUEUES];
whal_hwsch_lifetime_counts g_lt_counts;
uint32_t g_hangs;

// No range check is made here: callers test the queue number or reduce it first. The reference
// belongs to the current context, so it must not be held across a reset or an attach.
whal_hwsch_cmd_ring &ring_of(uint32_t queue) { return g_ctx->rings[queue]; }

/* The context's initial values beside its records. */
void ctx_init(whal_hwsch_ctx *c)
{
    // The fes, rings and sched_status pointers are left alone; the callers fill those in.
    c->queue_mode_enabled = c->queue_mode_mask = 0;
    c->hwsch_mode = platform_get_fw_mode() == 1 ? 0u : 1u;
    c->timeout = 0;
    c->opt[0] = 3;
    c->opt[1] = 0xFF;
    c->opt[2] = 0;
    c->opt[3] = 32;
    c->consec_fes_bkpressure_cnt = c->last_in_hys_cnt = c->last_exit_hys_cnt = 0;
    c->last_fes_tail = 0;
    c->peek_entry = nullptr;
    c->peek_header = 0;
}

[[noreturn]] void stop(const char *function, uint32_t line) { cmnos_assert_fail("whal_hwsch", function, line); }

uint32_t reg(const whal_dev *d, uint32_t off) { return d->base + off; }
uint32_t addr_of(const volatile void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

constexpr uint32_t k_evt_module = 0xCu;
constexpr uint32_t k_evt_level = 3u;
constexpr uint32_t k_no_index = 0xFFFFu;

// The low 32 bits of the global timer. They wrap, so two stamps are compared by their difference.
uint32_t stamp() { return static_cast<uint32_t>(whal_global_timer64_read_once()); }

/* One more in a counter of MAC 0's statistics record, once it exists. */
void count(uint32_t whal_mac_stats::*field)
{
    if (whal_mac_stats *st = whal_mac_stats_get())
        st->*field += 1;
}

constexpr uint32_t k_fes_tag42 = 42u;
constexpr uint32_t k_head_settle_us = 10u;

void trace(const whal_dev *dev, uint32_t type, const void *payload, uint32_t bytes)
{
    evt_trace_log(whal_hwsch_evt_id(dev, type), 0, k_evt_level, payload, bytes);
}

/* The ring is empty at the hardware's tail: every index set to it and the
 * head register written. */
uint32_t empty_at_tail(whal_dev *dev, uint32_t queue)
{
    whal_hwsch_cmd_ring &r = ring_of(queue);
    // The tail is read once so that all indices and the head register get the same value. Commands
    // not yet consumed are dropped: with head 9 and tail 6, everything becomes 6 and entries 6 to
    // 8 are forgotten. The sequence counters go on unchanged.
    const uint32_t tail = hwio_read(reg(dev, MAC_HWSCH_TAIL + 4 * queue)) & 0xFFFFu;
    r.hw_tail = r.head = r.triggered_head = tail;
    hwio_write(reg(dev, MAC_HWSCH_HEAD + 4 * queue), tail);
    return tail;
}

// Bits 2-5 hold the run of back-pressure detections after which a withheld FES tail is written;
// this starts it at 5.
constexpr uint32_t k_intr_dbg_flags_init = 5u << 2;

}  // namespace

uint32_t whal_hwsch_panic_trace_cfg;
uint32_t whal_hwsch_queue_opt_mask;
uint32_t whal_hwsch_post_log;
uint32_t whal_hwsch_intr_dbg_flags = k_intr_dbg_flags_init;

// Returns to the static context with empty records; a context from whal_hwsch_attach is no longer
// used. Ring bases are null afterwards, so a post stops the image until whal_hwsch_ring_setup has
// run again. The scheduler's registers are not written here.
void whal_hwsch_reset(void)
{
    memset(g_static_rings, 0, sizeof(g_static_rings));
    g_static_fes = whal_hwsch_fes_ring{};
    g_static_ctx = whal_hwsch_ctx{};
    g_static_ctx.fes = &g_static_fes;
    g_static_ctx.rings = g_static_rings;
    ctx_init(&g_static_ctx);
    g_ctx = &g_static_ctx;
    g_hangs = 0;
    memset(g_lifetime, 0, sizeof(g_lifetime));
    whal_txq_reset();
    g_lt_counts = whal_hwsch_lifetime_counts{};
    whal_hwsch_panic_trace_cfg = 0;
    whal_hwsch_intr_dbg_flags = k_intr_dbg_flags_init;
    whal_hwsch_queue_opt_mask = 0;
    whal_hwsch_post_log = 0;
}

whal_hwsch_ctx *whal_hwsch_attach(void)
{
    auto *c = static_cast<whal_hwsch_ctx *>(cmnos_allocram_soc_arena(WHAL_HWSCH_CTX_BYTES));
    void *sched = cmnos_allocram_soc_arena(WHAL_HWSCH_SCHED_REC_BYTES);
    auto *fes = static_cast<whal_hwsch_fes_ring *>(cmnos_allocram_soc_arena(WHAL_HWSCH_FES_REC_BYTES));
    auto *rings =
        static_cast<whal_hwsch_cmd_ring *>(cmnos_allocram_soc_arena(MAC_HWSCH_QUEUES * WHAL_HWSCH_RING_REC_BYTES));
    if (c == nullptr || sched == nullptr || fes == nullptr || rings == nullptr)
        return nullptr;
    memset(c, 0, WHAL_HWSCH_CTX_BYTES);
    memset(sched, 0, WHAL_HWSCH_SCHED_REC_BYTES);
    *fes = whal_hwsch_fes_ring{};
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++)
        rings[q] = whal_hwsch_cmd_ring{};
    c->sched_status = sched;
    c->fes = fes;
    c->rings = rings;
    ctx_init(c);
    // The context is switched after all four records are filled in, so a failed allocation leaves
    // the former one in use. Ring set-ups made in the former context are not carried over and have
    // to be repeated.
    g_ctx = c;
    return c;
}

whal_hwsch_ctx *whal_hwsch_ctx_get(void) { return g_ctx; }

// Sets up the software record alone, sequence counters back at 0; whal_hwsch_ring_program then
// gives base and size to the hardware. The size counts commands of WHAL_HWSCH_CMD_BYTES, not
// bytes. A queue out of range is ignored.
void whal_hwsch_ring_setup(uint32_t queue, uint8_t *base, uint32_t entries)
{
    if (queue >= MAC_HWSCH_QUEUES)
        return;
    ring_of(queue) = whal_hwsch_cmd_ring{};
    ring_of(queue).base = base;
    ring_of(queue).size = entries;
}

// The size, head and tail of this ring count 32-bit words. The shadow head is a word in memory
// that the peek reads as the ring's head, so it must stay valid as long as the ring is in use.
void whal_hwsch_fes_setup(uint32_t *base, uint32_t words, volatile uint32_t *shadow_head)
{
    *g_ctx->fes = whal_hwsch_fes_ring{};
    g_ctx->fes->base = base;
    g_ctx->fes->size = words;
    g_ctx->fes->shadow_head = shadow_head;
}

whal_hwsch_cmd_ring *whal_hwsch_ring(uint32_t queue) { return queue < MAC_HWSCH_QUEUES ? &ring_of(queue) : nullptr; }
whal_hwsch_fes_ring *whal_hwsch_fes(void) { return g_ctx->fes; }

uint32_t whal_hwsch_tlv_bytes(uint32_t type) { return type < WHAL_HWSCH_CMD_TYPES ? k_tlv_bytes[type] : 0u; }
uint32_t whal_hwsch_id_copy_offset(uint32_t type) { return type < WHAL_HWSCH_CMD_TYPES ? k_id_copy[type] : 0u; }

uint32_t whal_hwsch_sched_id_check(uint32_t x)
{
    // Only the low 26 bits count, so hashing a finished hw[0] gives the same value as hashing its
    // id, and the result can be compared with hw[0] >> 26. The arithmetic wraps at 32 bits and the
    // result is 0 to 62. For id 0 it is 2, which makes hw[0] 0x08000000.
    uint32_t k = x & 0x3FFFFFFu;
    k = k + ~(k << 3);
    k = k ^ (k >> 13);
    k = k * 0x4001u;
    k = k ^ (k >> 7);
    k = k + ~(k << 10);
    k = k ^ (k >> 10);
    return k % 63u;
}

uint32_t whal_hwsch_make_sched_id(whal_hwsch_cmd *cmd, whal_dev *dev, uint32_t queue, uint32_t kind, uint32_t value6,
                                  uint32_t add, bool use_add)
{
    const whal_hwsch_cmd_ring &r = ring_of(queue % MAC_HWSCH_QUEUES);
    kind &= 3u;
    // Kind 2 has no running number, kind 3 shares counter 0, and kinds 0 and 1 have their own. The
    // counter is read but not advanced: the post does that, so the id is made before its command
    // is posted. With use_add, add numbers a command further ahead.
    uint32_t seq = kind == 2 ? 0u : kind == 3 ? r.seq[0] : r.seq[kind];
    if (use_add)
        seq += add;
    // For sequence 5, queue 3, kind 1, mode 0 and value6 2 this gives 0x5 | 0x300 | 0x2000 |
    // 0x40000 = 0x42305. It stays within 26 bits, leaving bits 26-31 of hw[0] for the check value.
    const uint32_t id =
        (seq & 0xFFu) | (queue & 0x1Fu) << 8 | kind << 13 | (dev->mode & 3u) << 15 | (value6 & 0x3Fu) << 17;
    cmd->hw[0] = id | whal_hwsch_sched_id_check(id) << 26;
    const uint32_t type = kind >= 2 ? 0u : cmd->type;
    const uint32_t slot = WHAL_HWSCH_ID_COPY_BASE + whal_hwsch_id_copy_offset(type);
    // The descriptor's copy is the id without the check bits. The size is tested against 4 first
    // because the unsigned subtraction would wrap for a smaller one. When the slot does not fit,
    // the copy is skipped and the id is still returned.
    if (cmd->desc != nullptr && type < WHAL_HWSCH_CMD_TYPES && cmd->desc_bytes >= 4 && slot <= cmd->desc_bytes - 4)
        memcpy(cmd->desc + slot, &id, sizeof id);
    return id;
}

void whal_hwsch_post_cmd(whal_dev *dev, uint32_t queue, const whal_hwsch_cmd *cmd, uint32_t flags)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_post_cmd", k_line_post);
    whal_hwsch_cmd_ring &r = ring_of(queue);
    r.hw_tail = hwio_read(reg(dev, MAC_HWSCH_TAIL + 4 * queue)) & 0xFFFFu;
    // With size 8, head 2 and tail 6, 2 - 6 + 8 = 4 entries are in use. The ring counts as full at
    // size - 1, because with all entries used head would equal tail, which means empty.
    const uint32_t used = r.head >= r.hw_tail ? r.head - r.hw_tail : r.head - r.hw_tail + r.size;
    /* A ring index beyond the ring (a tail register a reset took over, or
     * one read now) leaves no slot to write: the ring counts as full. */
    if (r.base == nullptr || r.hw_tail >= r.size || r.head >= r.size || r.size - 1 <= used)
        stop("whal_hwsch_post_cmd", k_line_full);
    whal_debug_marker_write(dev, WHAL_DBG_MARK_SCHED_POST, cmd->hw[0]);
    uint8_t *entry = r.base + static_cast<size_t>(r.head) * WHAL_HWSCH_CMD_BYTES;
    // The entry is copied and then written back from the cache, since the hardware reads it from
    // memory. The hardware is not told of it until whal_hwsch_trig_cmd_ring or the kick writes the
    // head register, so several posts can share one kick.
    memcpy(entry, cmd->hw, WHAL_HWSCH_CMD_BYTES);
    // The counter moves on after its value went into this command's id. It wraps from 255 to 0, as
    // the id has 8 bits for it. Bits 1-2 of flags choose the counter, so they must agree with the
    // kind the id was made with.
    uint16_t &s = r.seq[(flags >> 1) & 3u];
    s = static_cast<uint16_t>((s + 1u) & 0xFFu);
    (void)kora_mem_cache_clean(addr_of(entry), WHAL_HWSCH_CMD_BYTES, KORA_CACHE_CLEAN);
    const uint64_t tlv = cmd->tlv_lo | static_cast<uint64_t>(cmd->tlv_hi) << 32;
    if (tlv != 0) {
        const uint32_t len = whal_hwsch_tlv_bytes(cmd->type);
        const uint32_t v = convert_phys_to_virt(tlv);
        // First and last byte are both translated, and their distance must match, so a block that
        // leaves its region or is not contiguous in virtual addresses stops the image before the
        // cache is touched. For type 0 the last byte must lie 1507 after the first.
        const uint32_t last = convert_phys_to_virt(tlv + (len != 0 ? len - 1 : 0));
        if (v == MEM_REGION_BAD_VIRT || last == MEM_REGION_BAD_VIRT || last - v != (len != 0 ? len - 1 : 0))
            stop("whal_hwsch_post_cmd", k_line_tlv);
        if (len != 0)
            (void)kora_mem_cache_clean(v, len, KORA_CACHE_CLEAN);
    }
    // The head moves on once entry and TLV block are both in memory. The event below therefore
    // shows the head after this command, with the tail read at the start of the call.
    r.head = r.head + 1 == r.size ? 0u : r.head + 1;
    if (whal_hwsch_post_log != 0)
        PCIE_LOG(k_log_module,
                 k_log_level_post,
                 "_whal_hwsch_post_cmd id 0x%X, ring_index (%lu): HW head/tail=%lu/%lu, WHAL head/tail=%lu/%lu\n",
                 cmd->hw[0],
                 queue,
                 hwio_read(reg(dev, MAC_HWSCH_HEAD + 4 * queue)) & 0xFFFFu,
                 hwio_read(reg(dev, MAC_HWSCH_TAIL + 4 * queue)) & 0xFFFFu,
                 r.head,
                 r.hw_tail);
    const uint32_t ev[7] = {queue, cmd->hw[0], cmd->hw[1] & 3u, (cmd->hw[1] >> 2) & 3u, r.head, r.hw_tail, stamp()};
    trace(dev, WHAL_HWSCH_EVT_POST, ev, sizeof ev);
}

uint32_t whal_hwsch_evt_id(const whal_dev *dev, uint32_t type)
{
    const uint32_t thread = cmnos_thread_get_current_id() & 0x1Fu;
    // Type 2 logged by thread 3 for MAC 1 gives 0x20000 | 0xC | 0x300 | 0x10000000 = 0x1002030C.
    // Thread ids above 31 and MAC ids above 3 are cut to their fields.
    return type << 16 | k_evt_module | thread << 8 | (whal_dev_mac_id(dev) & 3u) << 28;
}

// Writes the head register without noting it in triggered_head. whal_hwsch_unpause_ring waits for
// the register to equal triggered_head, so a queue that may be unpaused later should be started
// with whal_hwsch_kick_cmd_ring.
void whal_hwsch_trig_cmd_ring(whal_dev *dev, uint32_t queue)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_trig_cmd_ring", k_line_trig);
    hwio_write(reg(dev, MAC_HWSCH_HEAD + 4 * queue), ring_of(queue).head);
}

void whal_hwsch_kick_cmd_ring(whal_dev *dev, uint32_t queue)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_trig_cmd_ring", k_line_trig);
    ring_of(queue).triggered_head = ring_of(queue).head;
    whal_hwsch_trig_cmd_ring(dev, queue);
}

uint32_t whal_hwsch_get_cmd_ring_head(whal_dev *dev, uint32_t queue)
{
    (void)dev;
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_get_cmd_ring_head", k_line_head);
    // This is the software head, the slot the next post fills, which can be ahead of the head
    // register while posted commands have not been kicked.
    return ring_of(queue).head;
}

namespace {

/* The queues of mask the enable pulses set again. */
uint32_t pulsed(uint32_t mask)
{
    uint32_t out = 0;
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++)
        if ((mask & 1u << q) != 0 && whal_txq_pulsed(q))
            out |= 1u << q;
    return out;
}

}  // namespace

void whal_hwsch_requeue(whal_dev *dev, uint32_t queue_mask)
{
    const uint32_t a = reg(dev, MAC_HWSCH_ENABLE);
    const uint32_t mask = queue_mask & k_queue_bits;
    // Turns the masked queues off, then on again if whal_txq_pulsed accepts them. With queues 0-3
    // enabled, mask 0b0110 and just queue 1 accepted, the writes are 0b1001 and 0b1011, so queue 2
    // stays off. Register bits above the queues are written as 0.
    const uint32_t off = hwio_read(a) & k_queue_bits & ~mask;
    hwio_write(a, off);
    const uint32_t on = pulsed(mask);
    if (on != 0)
        hwio_write(a, off | on);
}

void whal_hwsch_requeue_one(whal_dev *dev, uint32_t queue)
{
    if (queue < MAC_HWSCH_QUEUES)
        whal_hwsch_requeue(dev, 1u << queue);
}

void whal_hwsch_enable_all_queues(whal_dev *dev)
{
    const uint32_t a = reg(dev, MAC_HWSCH_ENABLE);
    // Bits 0-19 are replaced in a single write and the higher ones kept. A queue that
    // whal_txq_pulsed refuses ends up disabled, even if it was enabled before.
    hwio_write(a, (hwio_read(a) & ~0xFFFFFu) | pulsed(k_queue_bits));
}

void whal_hwsch_unpause_ring(whal_dev *dev, uint32_t queue, uint32_t flags)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_unpause_ring", k_line_unpause);
    whal_hwsch_cmd_ring &r = ring_of(queue);
    // With bit 3 of flags set, the queue is first pulsed through the enable register. Without it,
    // the hardware must already show the queue as pending, otherwise the image stops.
    if ((flags & 8u) != 0)
        whal_hwsch_requeue(dev, 1u << queue);
    else if ((hwio_read(reg(dev, MAC_HWSCH_PENDING)) & 1u << queue) == 0)
        stop("whal_hwsch_unpause_ring", k_line_not_pending);
    const uint32_t head_reg = reg(dev, MAC_HWSCH_HEAD + 4 * queue);
    // The last kicked head must be visible in the register before the ring is emptied, or a head
    // write still on its way could follow the reset of the indices. The first reads run back to
    // back; from the 19th failed one on, 100 us pass between reads, until WHAL_HWSCH_UNPAUSE_READS
    // stops the image. A success after more than one read is counted.
    for (uint32_t reads = 1;; reads++) {
        if ((hwio_read(head_reg) & 0xFFFFu) == r.triggered_head) {
            if (reads > 1)
                count(&whal_mac_stats::hwsch_unpause_waits);
            break;
        }
        if (reads >= WHAL_HWSCH_UNPAUSE_READS)
            stop("whal_hwsch_unpause_ring", k_line_head_stuck);
        if (reads >= k_unpause_fast_reads)
            kora_busywait_us(k_unpause_sleep_us);
    }
    const uint32_t tail = empty_at_tail(dev, queue);
    // The pending register is written after the indices agree, so the ring is already empty when
    // the queue's pending bit is handled.
    hwio_write(reg(dev, MAC_HWSCH_PENDING), 1u << queue);
    // The event is built after the emptying, so its indices all show the new tail. With tail 6 the
    // fourth word is 0x00060006 if the head register took the write.
    const uint32_t ev[7] = {queue,
                            r.head,
                            r.hw_tail,
                            r.triggered_head << 16 | (hwio_read(head_reg) & 0xFFFFu),
                            tail,
                            (flags >> 3) & 1u,
                            stamp()};
    trace(dev, WHAL_HWSCH_EVT_RESET, ev, sizeof ev);
}

void whal_hwsch_flush_rings(whal_dev *dev, uint32_t queue_mask, uint32_t trace_mask)
{
    const uint32_t mask = queue_mask & k_queue_bits;
    // All the queues are pulsed in one go, then emptied one by one, and their pending bits are
    // written together at the end. Unlike the unpause, this neither waits for the last kicked head
    // nor requires the queues to be pending.
    whal_hwsch_requeue(dev, mask);
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        if ((mask & 1u << q) == 0)
            continue;
        const uint32_t tail = empty_at_tail(dev, q);
        if ((trace_mask & 1u << q) != 0) {
            // No head comparison was made for a flush, so k_no_index fills the two fields where
            // the unpause event has its register and tail values. trace_mask decides which queues
            // are traced, not which are flushed.
            const uint32_t ev[7] = {q, tail, tail, k_no_index, k_no_index, 1u, stamp()};
            trace(dev, WHAL_HWSCH_EVT_RESET, ev, sizeof ev);
        }
    }
    hwio_write(reg(dev, MAC_HWSCH_PENDING), mask);
}

namespace {

/* The FES ring's configuration as the hardware and the shadow hold it, as
 * 16-bit values. */
void trace_fes_cfg(whal_dev *dev)
{
    // Reads through shadow_head without a null test; the peek, its caller, has already made that
    // test.
    const uint16_t ev[9] = {static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_FES_HEAD))),
                            static_cast<uint16_t>(*g_ctx->fes->shadow_head),
                            static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_FES_TAIL))),
                            static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_FES_CFG0))),
                            static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_FES_CFG1))),
                            static_cast<uint16_t>(g_ctx->fes->head),
                            static_cast<uint16_t>(g_ctx->fes->tail),
                            static_cast<uint16_t>(g_ctx->fes->size),
                            static_cast<uint16_t>(g_ctx->fes->waiting_for_head)};
    trace(dev, WHAL_HWSCH_EVT_FES_CFG, ev, sizeof ev);
}

}  // namespace

uint32_t whal_hwsch_fes_status_peek(whal_dev *dev, uint32_t **tlv)
{
    *tlv = nullptr;
    // The peek hands out the TLV at the software tail without consuming it: a second call returns
    // the same one until whal_hwsch_fes_status_advance moves the tail. An empty ring or one not
    // set up gives 0 with *tlv null, so callers have to test the pointer as well as the result.
    whal_hwsch_fes_ring &f = *g_ctx->fes;
    if (f.base == nullptr || f.shadow_head == nullptr)
        return 0;
    const uint32_t hw_head = hwio_read(reg(dev, MAC_HWSCH_FES_HEAD)) & 0xFFFFu;
    if (f.waiting_for_head != 0) {
        // A register head that changed since the last look gets 10 us to settle before it is
        // compared with the shadow. The wait ends once both agree; until then, and in that call
        // too, the head is taken from the register.
        if (hw_head != f.last_hw_head)
            kora_busywait_us(k_head_settle_us);
        f.last_hw_head = hw_head;
        if (hw_head == *f.shadow_head) {
            f.waiting_for_head = 0;
            trace_fes_cfg(dev);
        }
        f.head = hw_head;
    } else {
        const uint32_t shadow = *f.shadow_head;
        if ((shadow & 0xFFFFu) == k_stale_shadow && hw_head == 0) {
            /* A stale shadow: wait for the hardware's head, reporting
             * nothing meanwhile (the head set to the tail, so that words
             * behind a tail past 0 are not taken for TLVs). */
            f.waiting_for_head = 1;
            f.head = f.tail;
            trace_fes_cfg(dev);
            count(&whal_mac_stats::fes_stale_head);
        } else {
            f.head = shadow;
        }
    }
    // A head or tail outside the ring is refused before it is used as an index. A head equal to
    // the size is accepted and means that the words run up to the ring's end.
    if (f.head > f.size || f.tail >= f.size)
        return WHAL_HWSCH_ERR;
    const uint32_t avail = f.head >= f.tail ? f.head - f.tail : f.head + f.size - f.tail;
    if (avail == 0)
        return 0;
    // With size 100, tail 90 and head 10, 20 words are available but just 10 lie before the end,
    // so the invalidation stops there. Without it the CPU could read old cache contents instead of
    // what the hardware wrote.
    const uint32_t to_end = f.size - f.tail;
    (void)kora_mem_cache_clean(addr_of(&f.base[f.tail]), 4 * (avail < to_end ? avail : to_end), KORA_CACHE_INVALIDATE);
    const uint32_t header = f.base[f.tail];
    const uint32_t len = (header >> 10) & 0xFFFFu;
    // Noted before the length is checked, so the context still shows the entry and header of a TLV
    // that is refused next.
    g_ctx->peek_entry = &f.base[f.tail];
    g_ctx->peek_header = header;
    if (header >> 26 == k_fes_tag42)
        count(&whal_mac_stats::fes_tag42_tlvs);
    // The header has the body's bytes in bits 10-25 and the tag in bits 26-31. A length of 8 means
    // (8 + 4) / 4 = 3 words with the header. A TLV longer than the available words is an error,
    // since its end has not been written yet.
    if ((len + 4) / 4 > avail)
        return WHAL_HWSCH_ERR;
    (void)kora_mem_cache_clean(addr_of(&f.base[f.tail]), len + 4, KORA_CACHE_INVALIDATE);
    *tlv = &f.base[f.tail];
    return 0;
}

uint32_t whal_hwsch_fes_status_advance(uint32_t mac_id, const uint32_t *header)
{
    (void)mac_id;
    whal_hwsch_fes_ring &f = *g_ctx->fes;
    const uint32_t len = (*header >> 10) & 0xFFFFu;
    // With size 100 and tail 96, a length of 12 takes 4 words and the tail wraps to 0. A length of
    // 16 would reach 101, so it is refused and the tail stays. This moves the software tail alone;
    // whal_hwsch_fes_status_set_tail_idx tells the hardware.
    const uint32_t tail = f.tail + (len + 4) / 4;
    if (tail > f.size)
        return WHAL_HWSCH_ERR;
    f.tail = tail == f.size ? 0u : tail;
    return 0;
}

void whal_hwsch_set_timeout(whal_dev *dev, uint32_t value, bool force)
{
    const uint8_t ev[8] = {static_cast<uint8_t>(force ? 1 : 0),
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(whal_dev_mac_id(dev)),
                           0,
                           static_cast<uint8_t>(value),
                           static_cast<uint8_t>(value >> 8)};
    trace(dev, WHAL_HWSCH_EVT_TIMEOUT, ev, sizeof ev);
    // 0xFFFF stands for no timeout and is written as 0, while the event above carries the value as
    // given. The upper half of the register is kept.
    const uint32_t v = (value & 0xFFFFu) == k_timeout_off ? 0u : value & 0xFFFFu;
    const uint32_t a = reg(dev, MAC_HWSCH_TIMEOUT);
    hwio_write(a, (hwio_read(a) & 0xFFFF0000u) | v);
    if (force)
        hwio_write(reg(dev, MAC_HWSCH_TIMEOUT_FORCE), k_timeout_force);
}

uint32_t whal_hwsch_hang_check(uint32_t window_base)
{
    // Takes a window base instead of a handle. Both registers must show their pattern before the
    // queues are looked at.
    if ((hwio_read(window_base + MAC_HWSCH_HANG_A) & 0x80u) == 0 ||
        (hwio_read(window_base + MAC_HWSCH_HANG_B) & 0x1807u) != 0x1802u)
        return 0;
    for (uint32_t i = 0; i < MAC_HWSCH_QUEUES; i++) {
        const uint32_t s = hwio_read(window_base + MAC_HWSCH_HANG_STATE + 0x20u * i);
        // The whole state word is compared, so a set bit above bit 3 rules the queue out. The
        // first match ends the search, which means that a call adds at most one to the count
        // however many queues are stuck.
        if (s >= 7 && s <= 15) {
            g_hangs++;
            return 1;
        }
    }
    return 0;
}

uint32_t whal_hwsch_hang_count(void) { return g_hangs; }

void whal_hwsch_fes_status_set_tail_idx(whal_dev *dev, uint32_t index)
{
    if (index == k_no_index)
        stop("whal_hwsch_fes_status_set_tail_idx", k_line_tail);
    // Bit 0 of whal_hwsch_panic_trace_cfg withholds the tail from the hardware, which then sees no
    // freed space in the ring. The index is remembered in either case, so the back-pressure
    // detection can write it later.
    if ((whal_hwsch_panic_trace_cfg & 1u) == 0)
        hwio_write(reg(dev, MAC_HWSCH_FES_TAIL), index);
    g_ctx->fes->tail_written = index;
}

uint32_t whal_hwsch_detect_fes_back_pressure(whal_dev *dev)
{
    whal_hwsch_ctx &c = *g_ctx;
    const uint32_t hys = hwio_read(reg(dev, MAC_HWSCH_HYS));
    const uint32_t in_hys = hys & 0xFFu, exit_hys = (hys >> 8) & 0xFFu;
    const uint32_t tail = hwio_read(reg(dev, MAC_HWSCH_FES_TAIL)) & 0xFFFFu;
    // Back pressure means that entries and exits differ while neither count nor the hardware tail
    // has moved since the last call. One call can't show this on its own, so the function has to
    // be called repeatedly, and any movement starts the run again from 0.
    if (exit_hys != in_hys && in_hys == c.last_in_hys_cnt && exit_hys == c.last_exit_hys_cnt &&
        tail == c.last_fes_tail) {
        c.consec_fes_bkpressure_cnt++;
        if (c.consec_fes_bkpressure_cnt == ((whal_hwsch_intr_dbg_flags >> 2) & 0xFu) &&
            (whal_hwsch_panic_trace_cfg & 1u) != 0) {
            // The bit is cleared first, because whal_hwsch_fes_status_set_tail_idx would otherwise
            // skip the register write. This releases the withheld tail when the run reaches the
            // threshold, by default on the fifth detection in a row.
            whal_hwsch_panic_trace_cfg &= ~1u;
            whal_hwsch_fes_status_set_tail_idx(dev, c.fes->tail_written);
        }
    } else {
        c.consec_fes_bkpressure_cnt = 0;
    }
    PCIE_LOG(k_log_module,
             k_log_level_bkp,
             "detect_fes_back_pressure: in_hys_cnt (last:0x%x curr: 0x%x), exit_hys_cnt (last:0x%x curr: 0x%x) "
             "fes_status_ring_tail_idx (last:0x%x curr: 0x%x) consec_fes_bkpressure_cnt %d",
             static_cast<uint32_t>(c.last_in_hys_cnt),
             in_hys,
             static_cast<uint32_t>(c.last_exit_hys_cnt),
             exit_hys,
             static_cast<uint32_t>(c.last_fes_tail),
             tail,
             static_cast<uint32_t>(c.consec_fes_bkpressure_cnt));
    // Saved after the log line, which prints the last and the current values side by side.
    c.last_in_hys_cnt = static_cast<uint8_t>(in_hys);
    c.last_exit_hys_cnt = static_cast<uint8_t>(exit_hys);
    c.last_fes_tail = static_cast<uint16_t>(tail);
    return c.consec_fes_bkpressure_cnt;
}

namespace {

// Four queues share a register, one byte each: queue 6 uses the second register, at offset 4, with
// its bit shifted up by 16.
uint32_t txop_reg(const whal_dev *dev, uint32_t queue) { return reg(dev, MAC_HWSCH_TXOP_SEL + 4 * (queue / 4)); }
uint32_t txop_bit(uint32_t queue) { return MAC_HWSCH_TXOP_SEL_LIFETIME << (8 * (queue % 4)); }

}  // namespace

uint32_t whal_hwsch_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue)
{
    (void)dev;
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_lifetime_exp_in_txop_sel", k_line_lt_query);
    // Answers from the software copy without reading the register;
    // whal_hwsch_check_lifetime_exp_in_txop_sel is the one that compares the two.
    return g_lifetime[queue];
}

const whal_hwsch_lifetime_counts *whal_hwsch_lifetime_counts_get(void) { return &g_lt_counts; }

void whal_hwsch_config_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue, uint32_t enable)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_config_lifetime_exp_in_txop_sel", k_line_lt_cfg);
    const uint32_t on = enable != 0 ? 1u : 0u;
    const uint32_t a = txop_reg(dev, queue);
    uint32_t v = hwio_read(a);
    // Asking for the state already held changes nothing and is neither counted nor traced. The
    // register is still compared with the copy, and a difference stops the image.
    if (on == g_lifetime[queue]) {
        if (((v & txop_bit(queue)) != 0) != (on != 0))
            stop("whal_hwsch_config_lifetime_exp_in_txop_sel", on ? k_line_lt_on_mismatch : k_line_lt_off_mismatch);
        return;
    }
    PCIE_LOG(k_log_module,
             k_log_level_txop,
             "config_txop_sel (pdev=%d,q=%d): reg=0x%x, lifetime_exp=%d, txop_sel=%d",
             static_cast<uint32_t>((dev->id_bits >> 6) & 3u),
             queue,
             v,
             on,
             static_cast<uint32_t>(g_lifetime[queue]));
    whal_debug_marker_write(
        dev, k_marker_txop, ((dev->id_bits >> 6) & 3u) | k_marker_txop_base | (on ? k_marker_txop_on : 0u));
    g_lifetime[queue] = static_cast<uint8_t>(on);
    if (on) {
        g_lt_counts.enabled++;
        v |= txop_bit(queue);
    } else {
        g_lt_counts.disabled++;
        v &= ~txop_bit(queue);
    }
    hwio_write(a, v);
    // Queue 2 with head 4 and tail 3, switched on, gives 0x2 | 0x80 | 0x6000 | 0x200000 =
    // 0x206082. Head and tail keep their low 8 bits here and the two counts below their low 16, so
    // they wrap in the trace.
    const uint32_t ev[5] = {(queue & 0x1Fu) | (ring_of(queue).head & 0xFFu) << 5 |
                                (ring_of(queue).hw_tail & 0xFFu) << 13 | on << 21,
                            stamp(),
                            (g_lt_counts.enabled & 0xFFFFu) | g_lt_counts.disabled << 16,
                            a,
                            (v & 0x0FFFFFFFu) | on << 28};
    trace(dev, WHAL_HWSCH_EVT_RING_CFG, ev, sizeof ev);
}

void whal_hwsch_check_lifetime_exp_in_txop_sel(whal_dev *dev, uint32_t queue)
{
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_check_lifetime_exp_in_txop_sel", k_line_lt_check);
    // Reads the register afresh. The two directions of a mismatch stop with different codes, which
    // tells whether the register lost the bit or gained it.
    const bool bit = (hwio_read(txop_reg(dev, queue)) & txop_bit(queue)) != 0;
    if (g_lifetime[queue] != 0 && !bit)
        stop("whal_hwsch_check_lifetime_exp_in_txop_sel", k_line_lt_set_clear);
    if (g_lifetime[queue] == 0 && bit)
        stop("whal_hwsch_check_lifetime_exp_in_txop_sel", k_line_lt_clear_set);
}

namespace {

void queue_words(whal_dev *dev, uint32_t mask, bool on)
{
    const uint32_t *v = on ? k_mode_on : k_mode_off;
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        if ((mask & 1u << q) == 0)
            continue;
        whal_txq_write_regs(dev, q, v[0], v[1]);
    }
}

}  // namespace

void whal_hwsch_set_queue_mode(whal_dev *dev, uint32_t enable, uint32_t queue_mask)
{
    const bool on = enable != 0;
    g_ctx->queue_mode_enabled = on ? 1u : 0u;
    // The mask is remembered so that whal_hwsch_update_queue_mode can later take these queues out
    // of the mode. Bits beyond the last queue are stored but have no effect in queue_words.
    g_ctx->queue_mode_mask = queue_mask;
    queue_words(dev, queue_mask, on);
    hwio_write(reg(dev, MAC_HWSCH_MODE_A), on ? 0xFFFFFEFFu : 0xFF000000u);
    hwio_write(reg(dev, MAC_HWSCH_MODE_B), on ? 0xFFFFFFFEu : 0u);
    const uint32_t pair[2] = {on ? 0xF0F0AAAAu : 0xF0008888u, on ? 0xF0F0AAAAu : 0xF0000000u};
    for (uint32_t i = 0; i < 3; i++) {
        hwio_write(reg(dev, MAC_HWSCH_MODE_PAIRS + 8 * i), pair[0]);
        hwio_write(reg(dev, MAC_HWSCH_MODE_PAIRS + 8 * i + 4), pair[1]);
    }
}

void whal_hwsch_update_queue_mode(whal_dev *dev, uint32_t queue_mask)
{
    // The old queues get the off words before the new ones get the on words, so a queue in both
    // masks ends up on. The mode registers and queue_mode_enabled are not touched;
    // whal_hwsch_set_queue_mode sets those.
    queue_words(dev, g_ctx->queue_mode_mask, false);
    g_ctx->queue_mode_mask = queue_mask;
    queue_words(dev, queue_mask, true);
}

bool whal_hwsch_is_lifetime_exp_in_txop_sel_configured(whal_dev *dev, uint32_t queue)
{
    return whal_hwsch_lifetime_exp_in_txop_sel(dev, queue) != 0;
}

uint32_t whal_hwsch_get_schedule_id(uint32_t mac_id, uint32_t queue, uint32_t index)
{
    (void)mac_id;
    if (queue >= MAC_HWSCH_QUEUES)
        stop("whal_hwsch_get_schedule_id", k_line_sched_id);
    const whal_hwsch_cmd_ring &r = ring_of(queue);
    if (r.base == nullptr || index >= r.size)
        stop("whal_hwsch_get_schedule_id", k_line_sched_id);
    uint32_t id;
    memcpy(&id, r.base + static_cast<size_t>(index) * WHAL_HWSCH_CMD_BYTES, sizeof id);
    // Bits 8-12 of the id hold the queue it was made for. An entry from another queue stops the
    // image, as does a zeroed one in any queue but 0.
    if (((id >> 8) & 0x1Fu) != queue)
        stop("whal_hwsch_get_schedule_id", k_line_sched_id);
    return id;
}

uint32_t whal_hwsch_queue_status(whal_dev *dev, uint32_t queue, uint16_t *head, uint16_t *tail)
{
    if (queue >= MAC_HWSCH_QUEUES)
        return 0;
    // These are the hardware's indices, not the ring record's. Either pointer may be null, and for
    // a queue out of range neither is written.
    if (head != nullptr)
        *head = static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_HEAD + 4 * queue)));
    if (tail != nullptr)
        *tail = static_cast<uint16_t>(hwio_read(reg(dev, MAC_HWSCH_TAIL + 4 * queue)));
    return (hwio_read(reg(dev, MAC_HWSCH_PENDING)) >> queue) & 1u;
}

uint32_t whal_hwsch_set_queue_opt(whal_dev *dev, uint32_t on)
{
    whal_txq_table *t = whal_txq_table_get();
    uint32_t wrote = 0;
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        const uint32_t type = t->q[q].type;
        // Applies to queues of type 1 or WHAL_TXQ_TYPE_8 and to those named in
        // whal_hwsch_queue_opt_mask. The result is 1 if at least one queue was written.
        if (type != 1 && type != WHAL_TXQ_TYPE_8 && (whal_hwsch_queue_opt_mask & 1u << q) == 0)
            continue;
        const uint32_t a = reg(dev, MAC_HWSCH_QUEUE_WORDS + 8 * q + 4);
        const uint32_t v = (hwio_read(a) & ~MAC_HWSCH_QUEUE_OPT) | (on != 0 ? MAC_HWSCH_QUEUE_OPT : 0u);
        hwio_write(a, v);
        // The table's copy follows the register, so that writing saved_second back does not undo
        // the option.
        t->q[q].saved_second = v;
        wrote = 1;
    }
    return wrote;
}

void whal_hwsch_set_queue_cfg(whal_dev *dev, uint32_t a, uint32_t b)
{
    const uint32_t mac = whal_dev_mac_id(dev);
    whal_lock(mac);
    // Both halves are replaced in one write, a in the low half and b in the high one; bits of
    // either above 15 are dropped.
    hwio_write(reg(dev, MAC_HWSCH_QUEUE_CFG), b << 16 | (a & 0xFFFFu));
    whal_unlock(mac);
}

void whal_hwsch_indirect_cmd(whal_dev *dev, const uint32_t args[2])
{
    const uint32_t mac = whal_dev_mac_id(dev);
    whal_lock(mac);
    // Both arguments are in place before bit 0 of the control register starts the command. The
    // lock keeps another holder's arguments from mixing with these. Bit 31 is kept, the other
    // control bits become 0, and nothing waits for completion.
    hwio_write(reg(dev, MAC_HWSCH_INDIRECT_ARG0), args[0]);
    hwio_write(reg(dev, MAC_HWSCH_INDIRECT_ARG1), args[1]);
    const uint32_t c = reg(dev, MAC_HWSCH_INDIRECT_CTRL);
    hwio_write(c, (hwio_read(c) & 1u << 31) | 1u);
    whal_unlock(mac);
}

void whal_hwsch_set_all_queues(whal_dev *dev, uint32_t value)
{
    // Writes the first word of each queue's pair; the second, where whal_hwsch_set_queue_opt keeps
    // its bit, stays as it is.
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++)
        hwio_write(reg(dev, MAC_HWSCH_QUEUE_WORDS + 8 * q), value);
}

void whal_hwsch_clear_options(whal_dev *dev)
{
    for (uint32_t r : {MAC_HWSCH_OPT_A, MAC_HWSCH_OPT_B, MAC_HWSCH_OPT_D1, MAC_HWSCH_OPT_D3})
        hwio_write(reg(dev, r), 0);
    const uint32_t c = reg(dev, MAC_HWSCH_OPT_C);
    // The two writes together clear bits 18-19 and 26-31. Bit 26 stays until the second write,
    // after bit 27 has gone.
    hwio_write(c, hwio_read(c) & ~(3u << 18 | 0x1Fu << 27));
    hwio_write(c, hwio_read(c) & ~(3u << 18 | 1u << 26 | 0xFu << 28));
}

void whal_hwsch_set_options(whal_dev *dev, uint32_t a, uint32_t b)
{
    // Clearing comes first, so no earlier option stays beside the new ones. D0 and D2 are not
    // among the registers cleared, hence a clear alone leaves the values written here.
    whal_hwsch_clear_options(dev);
    hwio_write(reg(dev, MAC_HWSCH_OPT_D0), a);
    hwio_write(reg(dev, MAC_HWSCH_OPT_D2), b);
}

void whal_hwsch_enable_timeout(whal_dev *dev, uint32_t on)
{
    // Off is stored as 0xFFFF, which whal_hwsch_set_timeout turns into a register value of 0;
    // 50000 still fits the 16-bit field.
    g_ctx->timeout = static_cast<uint16_t>(on != 0 ? k_timeout_on : k_timeout_off);
    whal_hwsch_set_timeout(dev, g_ctx->timeout, false);
}

uint32_t whal_hwsch_fes_status_tail(uint32_t mac_id)
{
    (void)mac_id;
    return g_ctx->fes->tail;
}

uint32_t whal_hwsch_err_reinject(uint32_t window_base)
{
    const uint32_t on = hwio_read(window_base + MAC_HWSCH_ERR_REINJECT) >> 31;
    PCIE_LOG(k_log_module,
             k_log_level_reinject,
             " HW_ERR_REINJECTION : PDG Latency Error : ENABLE_LATENCY_MITIGATION : %d",
             on);
    return on;
}

namespace {

void write_bus_pair(whal_dev *dev, uint32_t low_reg, uint64_t bus)
{
    hwio_write(reg(dev, low_reg), static_cast<uint32_t>(bus));
    // The high register takes bits 32-39 of the address: bus address 0x1234567890 is written as
    // 0x34567890 and 0x12.
    hwio_write(reg(dev, low_reg + 4), static_cast<uint32_t>(bus >> 32) & 0xFFu);
}

bool bus_of(const volatile void *p, uint64_t *bus)
{
    return p != nullptr && plat_virt_to_phys_find(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), bus);
}

}  // namespace

bool whal_hwsch_ring_program(whal_dev *dev, uint32_t queue)
{
    if (queue >= MAC_HWSCH_QUEUES)
        return false;
    const whal_hwsch_cmd_ring &r = ring_of(queue);
    uint64_t bus = 0;
    // The address is translated before any register is written, so a ring not yet set up, or one
    // without a bus address, returns false and leaves the hardware as it was.
    if (!bus_of(r.base, &bus))
        return false;
    write_bus_pair(dev, MAC_HWSCH_RING_BASE + 8 * queue, bus);
    hwio_write(reg(dev, MAC_HWSCH_RING_SIZE + 4 * queue), r.size);
    return true;
}

bool whal_hwsch_fes_program(whal_dev *dev)
{
    const whal_hwsch_fes_ring &f = *g_ctx->fes;
    uint64_t bus = 0, shadow = 0;
    // Both addresses are looked up before the first write, so a missing shadow word can't leave
    // the hardware with a new base and an old shadow address.
    if (!bus_of(f.base, &bus) || !bus_of(f.shadow_head, &shadow))
        return false;
    write_bus_pair(dev, MAC_HWSCH_FES_BASE, bus);
    hwio_write(reg(dev, MAC_HWSCH_FES_SIZE), f.size);
    write_bus_pair(dev, MAC_HWSCH_FES_SHADOW, shadow);
    return true;
}
