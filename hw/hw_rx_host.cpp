/*
 * The receive DMA's host data path.  See hw_rx_host.h.
 */
#include "hw/hw_rx_host.h"

#include <cstring>
#include <mutex>

#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "kora/kora_sim.h"

namespace hw_rx_host {
namespace {

// Moves received frames from the model into buffers in host memory. The firmware describes both
// rings through reg_write(); routes() then tells whether a frame belongs on this path, and
// deliver() takes a refill entry, copies the frame and publishes a destination entry. The
// registers, the two ring positions and the counters are shared between these calls under g_lock.
// Writing an entry count restarts its ring, so the firmware sets the tail word's address before
// RR_ENTRIES.
std::mutex g_lock;
uint32_t g_reg[REGS_SIZE / 4];
uint32_t g_rr_tp;  /* words */
uint32_t g_dst_hp; /* words */
// Goes into word 3 of each destination entry; restarts at 0 when DST_ENTRIES is written.
uint32_t g_count;  /* frames delivered since the path was set up */
counters_t g_cnt;
bool g_installed;

uint32_t &reg(uint32_t addr) { return g_reg[(addr - REGS) / 4]; }

/* Every word here is read by another thread or the host process while
 * it moves (the ring pointers above all): one access each. */
void wr32(uint8_t *p, uint32_t v) { hostlink::word_store(p, v); }

uint32_t rd32(const uint8_t *p) { return hostlink::word_load(p); }

uint8_t *host_at(uint64_t bus, uint32_t len)
{
    // Refill entries carry 40-bit addresses while the lookup takes 32. Without this test
    // 0x100001000 would be cut to 0x1000 and land in an unrelated place.
    if (bus > 0xFFFFFFFFull)
        return nullptr;
    return hostlink::image_host_memory().at((uint32_t)bus, len);
}

// One destination entry always stays empty to tell full from empty, so a ring of one could never
// accept a frame. The lower limit also keeps zero out of the modulo arithmetic in deliver(), and
// the upper one keeps the byte sizes far from overflow.
bool entries_ok(uint32_t n) { return n >= 2 && n <= MAX_ENTRIES; }

/* Lock held: both rings are usable. */
bool ready()
{
    // deliver() fetches these three regions again without a null test, relying on this check made
    // under the same lock.
    return entries_ok(reg(RR_ENTRIES)) && entries_ok(reg(DST_ENTRIES)) &&
           hw_model::region_mem(reg(RR_BASE), reg(RR_ENTRIES) * REFILL_ENTRY_WORDS * 4) != nullptr &&
           hw_model::region_mem(reg(RR_HP_ADDR), 4) != nullptr && hw_model::region_mem(reg(RR_TP_ADDR), 4) != nullptr;
}

bool reg_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    // A misaligned or outside access is claimed but stores nothing, which keeps reg() within its
    // array.
    if (addr < REGS || addr >= REGS + REGS_SIZE || (addr & 3u) != 0)
        return true;
    reg(addr) = value;
    if (addr == RR_ENTRIES) {
        g_rr_tp = 0;
        // The firmware's copy of the tail must restart along with the model's, or it would
        // misjudge which entries are free.
        if (uint8_t *tp = hw_model::region_mem(reg(RR_TP_ADDR), 4))
            wr32(tp, 0);
    }
    if (addr == DST_ENTRIES) {
        g_dst_hp = 0;
        g_count = 0;
    }
    return true;
}

bool reg_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    *value = addr >= REGS && addr < REGS + REGS_SIZE && (addr & 3u) == 0 ? reg(addr) : 0;
    return true;
}

const hw_model::hw_block k_regs = {"rx_host", REGS, REGS_SIZE, reg_read, reg_write, nullptr, nullptr};

}  // namespace

bool install()
{
    if (g_installed)
        return true;
    g_installed = hw_model::add_block(k_regs);
    return g_installed;
}

void uninstall()
{
    if (!g_installed)
        return;
    hw_model::remove_block(REGS);
    g_installed = false;
    // reset() takes g_lock itself, and the mutex is not recursive, so it must not be held here.
    reset();
}

void reset()
{
    std::lock_guard<std::mutex> g(g_lock);
    std::memset(g_reg, 0, sizeof(g_reg));
    g_rr_tp = g_dst_hp = g_count = 0;
    g_cnt = {};
}

counters_t counters()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_cnt;
}

bool routes(const uint8_t *frame, uint32_t len)
{
    // Works on the first 802.11 frame control byte: type bits 0x0C must read 0x08 (data) and 0x40
    // marks a frame without a body. So 0x08 and 0x88 pass while 0x48 and 0xC8 do not; 24 bytes is
    // the shortest data header.
    if (frame == nullptr || len < 24 || (frame[0] & 0x0Cu) != 0x08u || (frame[0] & 0x40u) != 0)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    return ready();
}

bool deliver(const uint8_t *frame, uint32_t len, uint32_t mhz)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Checked again because the lock was released after routes() and the firmware may have stopped
    // a ring since.
    if (!ready())
        return false;
    const uint32_t rr_n = reg(RR_ENTRIES), rr_words = rr_n * REFILL_ENTRY_WORDS;
    const uint32_t dst_n = reg(DST_ENTRIES), dst_words = dst_n * (DST_ENTRY_BYTES / 4);
    uint8_t *dst = host_at(reg(DST_BASE), dst_n * DST_ENTRY_BYTES);
    uint8_t *dst_hp = host_at(reg(DST_HP_ADDR), 4);
    if (dst == nullptr || dst_hp == nullptr) {
        g_cnt.no_buffer++;
        return false;
    }
    if (len > reg(BUF_LEN)) {
        g_cnt.too_long++;
        return false;
    }
    // Positions are in words, 8 per entry. With 4 entries (32 words) and the head at 24 the next
    // head is 0; a tail of 0 then means full, so at most 3 entries are outstanding. This is
    // settled before any refill entry is taken.
    const uint32_t next_hp = (g_dst_hp + DST_ENTRY_BYTES / 4) % dst_words;
    if (next_hp == reg(DST_TP) % dst_words) {
        g_cnt.dest_full++;
        return false;
    }
    uint8_t *ring = hw_model::region_mem(reg(RR_BASE), rr_words * 4);
    uint8_t *rr_tp = hw_model::region_mem(reg(RR_TP_ADDR), 4);
    const uint32_t rr_hp = rd32(hw_model::region_mem(reg(RR_HP_ADDR), 4));
    // The loop below ends only when the tail meets the head exactly. The tail steps by 2 within
    // the ring, so with 4 entries only 0, 2, 4 and 6 can be met; any other head would keep it
    // going round.
    if (rr_hp >= rr_words || (rr_hp % REFILL_ENTRY_WORDS) != 0) {
        g_cnt.bad_heads++;
        g_cnt.no_buffer++;
        return false;
    }
    for (;;) {
        if (g_rr_tp == rr_hp) {
            g_cnt.no_buffer++;
            return false;
        }
        const uint32_t w0 = rd32(ring + g_rr_tp * 4), w1 = rd32(ring + g_rr_tp * 4 + 4);
        // The entry is consumed before its address is judged, so a refused buffer is not met again
        // on the next frame. Both words are already copied, so the firmware may reuse the slot as
        // soon as the tail is published.
        g_rr_tp = (g_rr_tp + REFILL_ENTRY_WORDS) % rr_words;
        wr32(rr_tp, g_rr_tp);
        const uint64_t bus = w0 | (uint64_t)(w1 & 0xFFu) << 32;
        uint8_t *buf = host_at(bus, reg(BUF_LEN));
        if (buf == nullptr) {
            g_cnt.bad_buffers++;
            kora_sim::trace("hw_rx_host: refill buffer 0x%llx outside host memory, refused", (unsigned long long)bus);
            continue;
        }
        // Fits because len was checked against BUF_LEN and host_at() was asked for that many
        // bytes.
        std::memcpy(buf, frame, len);
        uint8_t *e = dst + g_dst_hp * 4;
        // Clears what an earlier lap left, since only words 0 to 4 are filled below.
        std::memset(e, 0, DST_ENTRY_BYTES);
        wr32(e, w0);
        wr32(e + 4, w1);
        wr32(e + 8, len & 0xFFFFu);
        wr32(e + 12, g_count++);
        wr32(e + 16, mhz);
        g_dst_hp = next_hp;
        __atomic_thread_fence(__ATOMIC_RELEASE); /* the entry before the head */
        wr32(dst_hp, g_dst_hp);
        g_cnt.delivered++;
        return true;
    }
}

}  // namespace hw_rx_host
