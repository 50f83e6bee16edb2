/*
 * The MAC's hardware scheduler (see hw_chip_hwsch.h).  The host's writes
 * come from any firmware thread; one lock orders the model's state.  The
 * transmit-completion interrupt is raised through the interrupt engine
 * after that lock is released, so the scheduler never holds it while the
 * engine takes its own.
 */
#include "hw/hw_chip_hwsch.h"

#include <cstring>
#include <mutex>

#include "chips/pcie/mac.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_ie.h"

namespace hw_chip {
namespace {

constexpr uint32_t k_entry_bytes = 52u;
// A done TLV is its header word plus its payload, counted in 32-bit words because the FES head,
// tail and size are word indexes.
constexpr uint32_t k_done_words = 1u + MAC_FES_TLV_DONE_BYTES / 4;

constexpr uint32_t at(uint32_t off) { return MAC_WINDOW + off; }

std::mutex g_lock;
// One bit per ring; a held ring still stores its head, but take is not run for it.
uint32_t g_held;
uint32_t g_waiting; /* rings whose entries wait for FES room */
// True from the first TLV refused until the next write of the FES tail, so one stretch of
// back-pressure counts once however many rings wait.
bool g_pressure;
// The scheduler's own write index into the FES ring; the head register and the shadow word are
// copies written from it and are not read back here.
uint32_t g_fes_head;
uint32_t g_taken[MAC_HWSCH_QUEUES];
uint32_t g_paused;
uint32_t g_fes_written; /* TLVs written since the last write of the host */
uint32_t g_compl_raised;

// Joins a 40-bit bus address from the low register and the low 8 bits of the one after it.
uint64_t bus_pair(uint32_t low_reg)
{
    return reg_read(at(low_reg)) | static_cast<uint64_t>(reg_read(at(low_reg + 4)) & 0xFFu) << 32;
}

uint32_t tlv_header(uint32_t tag, uint32_t bytes) { return tag << 26 | (bytes & 0xFFFFu) << 10; }

// Counts every refusal, even when the ring's pending bit is already set. The tail is the caller's
// to keep.
void pause(uint32_t q)
{
    reg_write(at(MAC_HWSCH_PENDING), reg_read(at(MAC_HWSCH_PENDING)) | 1u << q);
    g_paused++;
}

// Steps one 8-bit counter in place: 255 goes to 0 without a carry into the neighbouring field.
void hys_count(uint32_t shift)
{
    const uint32_t v = reg_read(at(MAC_HWSCH_HYS));
    reg_write(at(MAC_HWSCH_HYS), (v & ~(0xFFu << shift)) | (((v >> shift) + 1u) & 0xFFu) << shift);
}

/* One done TLV into the FES ring: false when it has no room. */
bool fes_push(uint32_t id, uint32_t q)
{
    const uint64_t base = bus_pair(MAC_HWSCH_FES_BASE);
    const uint32_t size = reg_read(at(MAC_HWSCH_FES_SIZE));
    // Without a FES ring the entry still counts as taken, but g_fes_written stays put and so no
    // interrupt follows.
    if (base == 0 || size == 0)
        return true;
    const uint32_t tail = reg_read(at(MAC_HWSCH_FES_TAIL)) & 0xFFFFu;
    if (tail >= size || g_fes_head >= size || size < k_done_words + 1)
        return false;
    // Adding size before the subtraction keeps the unsigned result right after a wrap: size 16,
    // head 2, tail 14 gives 4 words used.
    const uint32_t used = (g_fes_head + size - tail) % size;
    const uint32_t to_end = size - g_fes_head;
    // A TLV is never split across the ring's end. With size 16 and head 15 one word is left, so
    // pad is 1 and the pad header alone fills it, with a payload length of 0.
    const uint32_t pad = to_end < k_done_words ? to_end : 0u;
    // The >= keeps one word free, since a full ring would otherwise have head equal to tail and
    // look empty. Every refusal comes before the first write, so the same entry can be tried again
    // later.
    if (used + pad + k_done_words >= size)
        return false;
    uint8_t *ring = sram(base, 4 * size);
    if (ring == nullptr)
        return false;
    auto put = [&](uint32_t index, uint32_t w) { memcpy(ring + 4 * index, &w, 4); };
    if (pad != 0) {
        put(g_fes_head, tlv_header(MAC_FES_TLV_TAG_PAD, 4 * (pad - 1)));
        g_fes_head = 0;
    }
    put(g_fes_head, tlv_header(MAC_FES_TLV_TAG_DONE, MAC_FES_TLV_DONE_BYTES));
    put(g_fes_head + 1, id);
    put(g_fes_head + 2, q | MAC_FES_TLV_DONE_BIT);
    // The modulo matters when the TLV ends exactly at the ring's end: the head then becomes 0, not
    // size.
    g_fes_head = (g_fes_head + k_done_words) % size;
    // The head is published after the TLV's words, so a reader that follows it finds them written.
    reg_write(at(MAC_HWSCH_FES_HEAD), g_fes_head);
    const uint64_t shadow = bus_pair(MAC_HWSCH_FES_SHADOW);
    if (uint8_t *w = shadow != 0 ? sram(shadow, 4) : nullptr)
        memcpy(w, &g_fes_head, 4);
    g_fes_written++;
    return true;
}

/* The scheduler takes ring q's entries from its tail up to its head. */
void take(uint32_t q)
{
    const uint32_t tail_reg = at(MAC_HWSCH_TAIL + 4 * q);
    const uint32_t head = reg_read(at(MAC_HWSCH_HEAD + 4 * q)) & 0xFFFFu;
    const uint64_t base = bus_pair(MAC_HWSCH_RING_BASE + 8 * q);
    const uint32_t size = reg_read(at(MAC_HWSCH_RING_SIZE + 4 * q));
    if (base == 0 || size == 0) {
        // Entries skipped this way are not added to g_taken.
        reg_write(tail_reg, head);
        return;
    }
    uint32_t tail = reg_read(tail_reg) & 0xFFFFu;
    if (head >= size || tail >= size) {
        pause(q);
        return;
    }
    // Both indexes are below size here, so the walk ends even across the wrap: size 8, tail 6,
    // head 1 takes entries 6, 7 and 0.
    while (tail != head) {
        const uint8_t *e = sram(base + static_cast<uint64_t>(k_entry_bytes) * tail, k_entry_bytes);
        uint32_t id = 0;
        if (e != nullptr)
            memcpy(&id, e, 4);
        // The entry's first word is its schedule id; 0x305, for example, belongs to queue 3 and
        // pauses any other ring.
        if (e == nullptr || ((id >> 8) & 0x1Fu) != q) {
            pause(q);
            break;
        }
        if (!fes_push(id, q)) {
            g_waiting |= 1u << q;
            if (!g_pressure)
                hys_count(0);
            g_pressure = true;
            break;
        }
        g_taken[q]++;
        tail = tail + 1 == size ? 0u : tail + 1;
    }
    // After a break the tail still names the refused entry, so the next take of this ring starts
    // with it.
    reg_write(tail_reg, tail);
}

/* The host's write that had the scheduler write FES status raises the
 * transmit-completion interrupt once, after the scheduler's lock is let
 * go (the engine takes its own). */
void compl_raise_if_written()
{
    uint32_t written;
    {
        std::lock_guard<std::mutex> l(g_lock);
        // Reading and zeroing under one lock means each TLV is accounted to one raise, whichever
        // thread gets here first.
        written = g_fes_written;
        g_fes_written = 0;
        if (written != 0)
            g_compl_raised++;
    }
    if (written != 0)
        ie_raise(MAC_TX_COMPL_IE_SOURCE);
}

bool write_one(uint32_t offset, uint32_t value)
{
    if (offset == at(MAC_HWSCH_PENDING)) {
        std::lock_guard<std::mutex> l(g_lock);
        // Acknowledging does not retry the ring; its next head write does.
        reg_write(offset, reg_read(offset) & ~value);
        return true;
    }
    if (offset == at(MAC_HWSCH_FES_TAIL)) {
        std::lock_guard<std::mutex> l(g_lock);
        // The new tail must be stored before the retries, because fes_push reads it to work out
        // the room.
        reg_write(offset, value);
        if (g_pressure) {
            g_pressure = false;
            hys_count(8);
        }
        const uint32_t waiting = g_waiting;
        // Cleared before the loop because take sets a ring's bit again when the room runs out once
        // more. Lower-numbered rings get the room first.
        g_waiting = 0;
        for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++)
            if ((waiting & 1u << q) != 0 && (g_held & 1u << q) == 0)
                take(q);
        return true;
    }
    if (offset < at(MAC_HWSCH_HEAD) || offset >= at(MAC_HWSCH_HEAD) + 4 * MAC_HWSCH_QUEUES || (offset & 3u) != 0)
        return false;
    const uint32_t q = (offset - at(MAC_HWSCH_HEAD)) / 4;
    std::lock_guard<std::mutex> l(g_lock);
    reg_write(offset, value);
    // When held, the new head stays in the register, and the first head write after the release
    // takes everything up to the head then written.
    if ((g_held & 1u << q) == 0)
        take(q);
    return true;
}

}  // namespace

bool hwsch_host_write(uint32_t offset, uint32_t value)
{
    if (!write_one(offset, value))
        return false;
    compl_raise_if_written();
    return true;
}

void hwsch_hold(uint32_t queue, bool held)
{
    std::lock_guard<std::mutex> l(g_lock);
    if (queue >= MAC_HWSCH_QUEUES)
        return;
    // Releasing a ring takes nothing by itself.
    if (held)
        g_held |= 1u << queue;
    else
        g_held &= ~(1u << queue);
}

uint32_t hwsch_taken(uint32_t queue)
{
    std::lock_guard<std::mutex> l(g_lock);
    return queue < MAC_HWSCH_QUEUES ? g_taken[queue] : 0u;
}

uint32_t hwsch_paused(void)
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_paused;
}

uint32_t hwsch_compl_raised(void)
{
    std::lock_guard<std::mutex> l(g_lock);
    return g_compl_raised;
}

void hwsch_reset(void)
{
    // The registers are cleared directly, not through write_one, so no ring is taken on the way;
    // the lock keeps host writes from seeing a half-reset state.
    std::lock_guard<std::mutex> l(g_lock);
    for (uint32_t q = 0; q < MAC_HWSCH_QUEUES; q++) {
        reg_write(at(MAC_HWSCH_RING_BASE + 8 * q), 0);
        reg_write(at(MAC_HWSCH_RING_BASE + 8 * q + 4), 0);
        reg_write(at(MAC_HWSCH_RING_SIZE + 4 * q), 0);
        reg_write(at(MAC_HWSCH_HEAD + 4 * q), 0);
        reg_write(at(MAC_HWSCH_TAIL + 4 * q), 0);
    }
    for (uint32_t r : {MAC_HWSCH_FES_BASE,
                       MAC_HWSCH_FES_BASE + 4,
                       MAC_HWSCH_FES_SIZE,
                       MAC_HWSCH_FES_SHADOW,
                       MAC_HWSCH_FES_SHADOW + 4,
                       MAC_HWSCH_FES_HEAD,
                       MAC_HWSCH_FES_TAIL,
                       MAC_HWSCH_PENDING,
                       MAC_HWSCH_HYS})
        reg_write(at(r), 0);
    g_held = g_waiting = 0;
    g_pressure = false;
    g_fes_head = 0;
    memset(g_taken, 0, sizeof g_taken);
    g_paused = 0;
    g_fes_written = g_compl_raised = 0;
}

}  // namespace hw_chip
