/*
 * The firmware receive ring of the receive DMA.  See hw_fw_rx_ring.h.
 */
#include "hw/hw_fw_rx_ring.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "hw/hw_model.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_srng.h"
#include "kora/kora_sim.h"

namespace hw_fw_rx_ring {
namespace {

// Models the receive DMA's path of frames to the firmware: a frame is split over posted status
// buffers, chained through link descriptors and announced by one ring entry that names the first
// descriptor. Nothing is routed until the firmware's register writes have set the descriptor base
// and then the count, which fills the free list and raises g_ready. Descriptors then circulate:
// taken from the front of g_free, handed back on the release ring, checked and appended at the
// back. g_lock covers the list, options and counters; the two atomics are read without it.
std::mutex g_lock;
frame_opts g_opts;
counters_t g_cnt;
std::deque<uint64_t> g_free; /* free descriptors' bus addresses */
uint64_t g_ldesc_base;
uint32_t g_ldesc_count;
uint32_t g_data_off;
bool g_installed;
std::atomic<bool> g_ready{false};
std::atomic<bool> g_route_all{false};

void wr32(uint8_t *p, uint32_t v)
{
    for (uint32_t i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t rd32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* Lock held: the descriptor block the firmware announced. */
void ldesc_setup(uint32_t count)
{
    // The old list goes first, so a repeated count write starts again with the whole block free,
    // and a refused one leaves no descriptor to hand out.
    g_free.clear();
    g_ldesc_count = 0;
    // A count of 0 takes the ring down through this branch too. The largest block is 256
    // descriptors of 128 bytes, 32 KiB.
    if (count == 0 || count > 256 || hw_model::region_mem(g_ldesc_base, count * DESC_BYTES) == nullptr) {
        if (kora_sim::trace_on())
            kora_sim::trace("hw_fw_rx_ring: link descriptors at 0x%llx refused", (unsigned long long)g_ldesc_base);
        g_ready = false;
        return;
    }
    g_ldesc_count = count;
    if (kora_sim::trace_on())
        kora_sim::trace("hw_fw_rx_ring: %u link descriptors at 0x%llx", count, (unsigned long long)g_ldesc_base);
    for (uint32_t i = 0; i < count; ++i)
        g_free.push_back(g_ldesc_base + (uint64_t)i * DESC_BYTES);
    // Raised last, because routes() and ready() read it without the lock.
    g_ready = true;
}

/* Lock held: takes the descriptors the firmware released. */
void released(uint32_t head)
{
    std::vector<uint32_t> words;
    const uint32_t n = hw_srng::consume(REL_GROUP, head, &words);
    if (n == 0)
        return;
    const uint32_t esz = static_cast<uint32_t>(words.size()) / n;
    if (n > g_cnt.max_released_run)
        g_cnt.max_released_run = n;
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t bus = words[i * esz] | (uint64_t)(words[i * esz + 1] & RX_FW_BUS_HI_MASK) << 32;
        uint8_t *d = hw_model::region_mem(bus, DESC_BYTES);
        // An address belongs to the block only when it falls on a descriptor boundary inside it:
        // with a base of 0x1000 and 4 descriptors, 0x1080 is the second, while 0x1090 and 0x1200
        // fail.
        const bool ours = d != nullptr && bus >= g_ldesc_base && (bus - g_ldesc_base) % DESC_BYTES == 0 &&
                          (bus - g_ldesc_base) / DESC_BYTES < g_ldesc_count;
        bool ok = ours && rd32(d + RX_LDESC_STATE_OFS) == RX_LDESC_RETURNED;
        for (uint32_t s = 0; ok && s < DESC_MSDUS; ++s) {
            const uint8_t *e = d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BYTES * s;
            // Slots with zero flags were unused and are skipped. In a used slot the mark lies over
            // bits 16-31 of the buffer address, so filling the slot destroys it and the firmware
            // has to put it back.
            if (rd32(e + RX_MSDU_ENTRY_FLAGS_OFS) != 0 &&
                (e[RX_MSDU_ENTRY_MARK_OFS] | e[RX_MSDU_ENTRY_MARK_OFS + 1] << 8) != UNWRITTEN)
                ok = false;
        }
        g_cnt.released++;
        if (!ok)
            g_cnt.released_bad++;
        // A descriptor in the wrong state is counted as bad yet still goes back into circulation;
        // an address outside the block is not queued.
        if (ours)
            g_free.push_back(bus);
    }
}

bool reg_write(uint32_t addr, uint32_t value, void *)
{
    hw_model::poke(addr, value);
    {
        std::lock_guard<std::mutex> g(g_lock);
        switch (addr) {
        // Each half leaves the other alone, so the two may come in either order, but both before
        // the count that uses them.
        case LDESC_BASE_LO: g_ldesc_base = (g_ldesc_base & ~0xFFFFFFFFull) | value; break;
        case LDESC_BASE_HI: g_ldesc_base = (g_ldesc_base & 0xFFFFFFFFull) | (uint64_t)(value & 0xFFu) << 32; break;
        case LDESC_COUNT: ldesc_setup(value); break;
        case DATA_OFFSET: g_data_off = value & 0xFFu; break;
        case REL_HEAD_REG: released(value); break;
        default: break;
        }
    }
    /* Descriptors given back or entries consumed: a frame waiting for
     * them in the receive FIFO goes (the status writer's lock is taken
     * before this model's, so not under it). */
    if (addr == REL_HEAD_REG || addr == FWRX_TAIL_REG)
        hw_rx_status::fifo_kick();
    return true;
}

const hw_model::hw_block k_regs = {"fw_rx_ring", REGS, REGS_SIZE, nullptr, reg_write, nullptr, nullptr};

}  // namespace

void set_opts(const frame_opts &o)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_opts = o;
}

frame_opts opts()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_opts;
}

bool install()
{
    if (g_installed)
        return true;
    // Each later failure undoes the steps before it, so a false return leaves nothing registered
    // and install() can be tried again.
    if (!hw_srng::add_group(FWRX_GROUP))
        return false;
    if (!hw_srng::add_group(REL_GROUP)) {
        hw_srng::remove_group(FWRX_GROUP);
        return false;
    }
    if (!hw_model::add_block(k_regs)) {
        hw_srng::remove_group(REL_GROUP);
        hw_srng::remove_group(FWRX_GROUP);
        return false;
    }
    for (uint32_t a = REGS; a < REGS + REGS_SIZE; a += 4)
        hw_model::poke(a, 0);
    g_installed = true;
    return true;
}

void uninstall()
{
    if (!g_installed)
        return;
    hw_model::remove_block(REGS);
    hw_srng::remove_group(REL_GROUP);
    hw_srng::remove_group(FWRX_GROUP);
    g_installed = false;
    g_ready = false;
    std::lock_guard<std::mutex> g(g_lock);
    g_free.clear();
    g_opts = frame_opts{};
    g_cnt = counters_t{};
}

bool routes(const uint8_t *frame, uint32_t len)
{
    if (!g_ready || frame == nullptr || len < 2)
        return false;
    // Bits 2-3 of the first byte are the 802.11 frame type, and 2 means data: 0x80, a beacon,
    // gives 0 and is routed, while 0x88, QoS data, gives 2 and needs route_all().
    return g_route_all || ((frame[0] >> 2) & 3u) != 2u;
}

bool ready() { return g_ready; }

void route_all(bool on) { g_route_all = on; }

bool write_frame(const frame &f)
{
    std::lock_guard<std::mutex> g(g_lock);
    const frame_opts o = g_opts;
    const uint32_t n = o.msdus == 0 ? 1u : (o.msdus > 64 ? 64u : o.msdus);
    // Rounds up: at six MSDUs per descriptor, 7 MSDUs need 2 descriptors and the maximum of 64
    // needs 11.
    const uint32_t ndesc = (n + DESC_MSDUS - 1) / DESC_MSDUS;
    // The subtraction is unsigned and wraps when the data offset leaves no space for the header
    // and TLV area; the last test of the condition below refuses that case.
    const uint32_t room = hw_rx_status::BUF_LEN - BUF_HDR - g_data_off - FRAME_AT;
    const uint32_t len = static_cast<uint32_t>(f.bytes.size());
    /* Without room for the entry no buffer is taken: a buffer written and
     * named by no entry would stay the firmware's next status buffer while
     * the MAC went on with the ones after it. */
    const bool entry_room = o.addr_override || hw_srng::room(FWRX_GROUP, hw_model::peek(FWRX_TAIL_REG)) >= 1;
    // Everything is tested before anything is taken, so a refusal here leaves buffers and
    // descriptors where they were. The lock stays held, which keeps the free count valid for the
    // pops below.
    if (!g_ready || g_free.size() < ndesc || hw_rx_status::posted() < n || len > room * n || !entry_room ||
        g_data_off + BUF_HDR + FRAME_AT > hw_rx_status::BUF_LEN) {
        g_cnt.refused++;
        if (kora_sim::trace_on())
            kora_sim::trace("hw_fw_rx_ring: frame of %u bytes refused", len);
        return false;
    }
    uint32_t w[ENTRY_WORDS] = {};
    w[RX_FW_ENTRY_MPDU_FLAGS_WORD] = o.mpdu_flags;
    w[RX_FW_ENTRY_PPDU_ID_WORD] = f.ppdu_id;
    /* A frame the MAC found in error goes with its error code and the
     * error kind, which has the firmware read that code. */
    const bool err = f.rxdma_err != NO_RXDMA_ERR;
    // Both values are masked to their field widths so that an odd test value cannot spill into
    // neighbouring bits. RXDMA_ERR_DECRYPT gives kind 0 and 3 << 2, a word of 0x0C.
    w[RX_FW_ENTRY_KIND_WORD] =
        ((err ? KIND_ERROR : o.kind) & ((1u << RX_FW_ENTRY_KIND_WIDTH) - 1u)) << RX_FW_ENTRY_KIND_SHIFT |
        ((err ? f.rxdma_err : o.rxdma_err) & ((1u << RX_FW_ENTRY_DMA_ERR_WIDTH) - 1u)) << RX_FW_ENTRY_DMA_ERR_SHIFT;
    if (o.addr_override) {
        /* An entry naming a descriptor of the test's choice: no MSDU is
         * written. */
        w[RX_FW_ENTRY_DESC_LO_WORD] = (uint32_t)o.addr;
        w[RX_FW_ENTRY_DESC_HI_WORD] = (uint32_t)(o.addr >> 32) & RX_FW_BUS_HI_MASK;
        // A full ring shows up only here, since entry_room skips the lookup for an overridden
        // address. No descriptor was taken, so a failure has nothing to give back.
        const bool ok = hw_srng::produce(FWRX_GROUP, w, 1, hw_model::peek(FWRX_TAIL_REG)) == 1;
        ok ? g_cnt.written++ : g_cnt.refused++;
        return ok;
    }
    std::vector<uint64_t> descs;
    for (uint32_t i = 0; i < ndesc; ++i) {
        descs.push_back(g_free.front());
        g_free.pop_front();
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < n; ++i) {
        hw_rx_status::posted_buf b{};
        (void)hw_rx_status::take_buffer(&b);
        uint8_t *mem = hw_model::region_mem(b.bus, hw_rx_status::BUF_LEN);
        const uint32_t part = i + 1 == n ? len - at : (len / n < room ? len / n : room);
        if (mem != nullptr) {
            uint8_t *t = mem + BUF_HDR + g_data_off;
            memset(t, 0, FRAME_AT);
            wr32(t + RX_TLV_AREA_ERR_OFS, (o.err_code & ((1u << RX_TLV_AREA_ERR_WIDTH) - 1u)) << RX_TLV_AREA_ERR_SHIFT);
            t[RX_TLV_AREA_AST_OFS] = static_cast<uint8_t>(f.ast_index);
            t[RX_TLV_AREA_AST_OFS + 1] = static_cast<uint8_t>(f.ast_index >> 8);
            // The transmitter address is bytes 10-15 of the 802.11 header. A shorter frame, such
            // as an ACK, has none, and the memset above leaves its valid bit at 0.
            if (len >= 16) {
                t[RX_TLV_AREA_INFO_OFS] = 1u << RX_TLV_AREA_TA_VALID_BIT;
                memcpy(t + RX_TLV_AREA_TA_OFS, f.bytes.data() + 10, 6);
            }
            t[RX_TLV_AREA_MHZ_OFS] = static_cast<uint8_t>(f.mhz);
            t[RX_TLV_AREA_MHZ_OFS + 1] = static_cast<uint8_t>(f.mhz >> 8);
            wr32(t + RX_TLV_AREA_ATTENTION_OFS, o.attention);
            memcpy(t + FRAME_AT, f.bytes.data() + at, part);
        }
        uint8_t *d = hw_model::region_mem(descs[i / DESC_MSDUS], DESC_BYTES);
        uint8_t *e = d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BYTES * (i % DESC_MSDUS);
        wr32(e + RX_MSDU_ENTRY_BUF_LO_OFS, (uint32_t)b.bus);
        wr32(e + RX_MSDU_ENTRY_BUF_HI_OFS, (uint32_t)(b.bus >> 32) & RX_FW_BUS_HI_MASK);
        // A lone MSDU gets both the first and the last bit: 100 bytes make 100 << 3 | 2 | 4, or
        // 0x326.
        uint32_t fl = (part & ((1u << RX_MSDU_ENTRY_LEN_WIDTH) - 1u)) << RX_MSDU_ENTRY_LEN_SHIFT | o.msdu_flags;
        if (i == 0)
            fl |= 1u << RX_MSDU_ENTRY_FIRST_BIT;
        if (i + 1 == n)
            fl |= 1u << RX_MSDU_ENTRY_LAST_BIT;
        wr32(e + RX_MSDU_ENTRY_FLAGS_OFS, fl);
        wr32(e + 12, 0);
        at += part;
    }
    // Clearing the state word removes the returned mark of the previous round. With 8 MSDUs the
    // first descriptor links to the second, whose next address is 0 and whose slots 2 to 5 are
    // zeroed, so that released() skips them.
    for (uint32_t k = 0; k < ndesc; ++k) {
        uint8_t *d = hw_model::region_mem(descs[k], DESC_BYTES);
        wr32(d + RX_LDESC_STATE_OFS, 0);
        const uint64_t next = k + 1 < ndesc ? descs[k + 1] : 0;
        wr32(d + RX_LDESC_NEXT_LO_OFS, (uint32_t)next);
        wr32(d + RX_LDESC_NEXT_HI_OFS, (uint32_t)(next >> 32) & RX_FW_BUS_HI_MASK);
        /* MSDU slots past the last stay empty. */
        for (uint32_t s = (k + 1 == ndesc ? (n - 1) % DESC_MSDUS + 1 : DESC_MSDUS); s < DESC_MSDUS; ++s)
            memset(d + RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_BYTES * s, 0, RX_MSDU_ENTRY_BYTES);
    }
    // Puts the mark back over the address bits just written, so the first slot looks as if it had
    // not been filled in.
    if (o.desc_unwritten) {
        uint8_t *d = hw_model::region_mem(descs[0], DESC_BYTES);
        d[RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_MARK_OFS] = UNWRITTEN & 0xFF;
        d[RX_LDESC_MSDU_OFS + RX_MSDU_ENTRY_MARK_OFS + 1] = UNWRITTEN >> 8;
    }
    w[RX_FW_ENTRY_DESC_LO_WORD] = (uint32_t)descs[0];
    w[RX_FW_ENTRY_DESC_HI_WORD] = (uint32_t)(descs[0] >> 32) & RX_FW_BUS_HI_MASK;
    // Buffers and descriptors must be visible before the entry that points at them, because the
    // firmware reads them from other threads.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    if (hw_srng::produce(FWRX_GROUP, w, 1, hw_model::peek(FWRX_TAIL_REG)) != 1) {
        g_cnt.refused++;
        for (uint64_t d : descs)
            g_free.push_back(d);
        return false;
    }
    g_cnt.written++;
    if (kora_sim::trace_on())
        kora_sim::trace("hw_fw_rx_ring: frame of %u bytes, %u MSDUs, ppdu %u", len, n, f.ppdu_id);
    return true;
}

bool room_for_frame()
{
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t n = g_opts.msdus == 0 ? 1u : (g_opts.msdus > 64 ? 64u : g_opts.msdus);
    const uint32_t ndesc = (n + DESC_MSDUS - 1) / DESC_MSDUS;
    // Without a ring the answer is true, so that no frame is held up for it. The MSDU clamp has to
    // match the one in write_frame(), or a frame let through here could find too few descriptors
    // there. Status buffers are not looked at.
    return !g_ready || (g_free.size() >= ndesc && hw_srng::room(FWRX_GROUP, hw_model::peek(FWRX_TAIL_REG)) >= 1);
}

counters_t counters()
{
    std::lock_guard<std::mutex> g(g_lock);
    counters_t c = g_cnt;
    c.desc_free = static_cast<uint32_t>(g_free.size());
    return c;
}

void reset_counters()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_cnt = counters_t{};
}

}  // namespace hw_fw_rx_ring
