/*
 * The coexistence blocks and the Bluetooth peer of the hardware model (see
 * hw_coex.h).  Register values live in the store (peek/poke); the hooks
 * give the composed reads, the one-to-clear acknowledges and the peer's
 * answers.  One mutex keeps a status change and the line decision after
 * it together and guards the scripts and records.
 */
#include "hw/hw_coex.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "hostlink/hostlink.h"
#include "hw/hw_model.h"
#include "kora/kora.h"

namespace hw_coex {
namespace {

// Not recursive: the helpers that change state expect it held, and the calls out to the link and
// to a test's callback are made after it is released.
std::mutex g_lock;
bool g_installed;
// The interrupt line given to install; 0 means none, and line_update then signals nothing.
uint32_t g_line;
bool g_line_up;
// What pending_sig gave at the last line decision, 0 while the line is down; line_update compares
// with it to notice a change under a line that stays up.
uint32_t g_pending_sig;

std::vector<gpm> g_rx;
std::vector<uint32_t> g_acks;
bool g_tx_hold;
bool g_sync_answer = true;
bool g_bt_awake;
bool g_wake_awakens, g_sleep_sleeps;
bool g_wake_busy, g_sleep_busy;
uint32_t g_wakes, g_sleeps;
struct mac_script {
    // How one MAC answers: answer lets a wake strobe succeed, busy and code make up its state
    // field, grant its two grant bits, and ack_busy its bit in the handshake register.
    bool answer = true;
    bool busy = false;
    uint32_t code = 0;
    uint32_t grant = 0;
    bool ack_busy = false;
};
mac_script g_mac[2];
bool g_release_hold;
std::deque<std::array<uint32_t, 4>> g_sched;
uint32_t g_timestamp;
// TSF minus clock in microseconds; signed, because a test may set a TSF behind the clock.
int64_t g_tsf_off;
bt_ctrl g_bt;
bool g_mci_ready = true;
bool g_link;
std::vector<gpm> g_to_host; /* sent to the host once g_lock is released */
std::function<void(uint32_t)> g_on_tx_word;
/* A counter register counting on the clock: its value at t0 and the
 * counts per 1000 us of its low half (the whole word for a 32-bit
 * counter) and of its high half. */
struct counting {
    uint32_t base = 0;
    uint32_t t0_us = 0;
    uint32_t rate_lo = 0, rate_hi = 0;
};
// Holds only registers given a rate by counter_rate; reads of the others are not computed.
std::map<uint32_t, counting> g_counting;

constexpr uint32_t bit(uint32_t n) { return 1u << n; }

constexpr uint32_t MCI_RING_LO = MCI_BASE + 0x00u, MCI_RING_HI = MCI_BASE + 0x04u;
constexpr uint32_t MCI_RING_SIZE = MCI_BASE + 0x08u, MCI_RING_HW = MCI_BASE + 0x0Cu;
constexpr uint32_t MCI_SYS_MSG = MCI_BASE + 0x14u, MCI_SYS_ACK = MCI_BASE + 0x1Cu;
// The addresses run in the order W0, W3, W2, W1, so W0 to W1 spans all four words, which tx_word
// depends on.
constexpr uint32_t MCI_TX_W0 = MCI_BASE + 0x28u, MCI_TX_W3 = MCI_BASE + 0x2Cu;
constexpr uint32_t MCI_TX_W2 = MCI_BASE + 0x30u, MCI_TX_W1 = MCI_BASE + 0x34u;
constexpr uint32_t MCI_TX_CTRL = MCI_BASE + 0x38u;
constexpr uint32_t MCI_STATUS = MCI_BASE + 0x20u;
constexpr uint32_t MCIM_SYNC = MCIM_BASE + 0x08u;
constexpr uint32_t PMH_MAC = PMH_BASE + 0x00u, PMH_BT = PMH_BASE + 0x04u, PMH_HS = PMH_BASE + 0x0Cu;
constexpr uint32_t PMH_STROBE = PMH_BASE + 0x18u, PMH_GRANT = PMH_BASE + 0x518u;
constexpr uint32_t CXC_SCHED = CXC_BASE + 0x00u, CXC_TS = CXC_BASE + 0x508u;
constexpr uint32_t CXC_E_START = CXC_BASE + 0x10u, CXC_E_STOP = CXC_BASE + 0x0Cu;
constexpr uint32_t CXC_E_INFO = CXC_BASE + 0x08u, CXC_E_EXTRA = CXC_BASE + 0x04u;
constexpr uint32_t CXC_CONC_CLR = CXC_BASE + 0x1DCu;
constexpr uint32_t SCHED_WINDOW_US = 40000u;
constexpr uint32_t CXC_CONC_LO = CXC_BASE + 0x62Cu, CXC_CONC_HI = CXC_BASE + 0x6C4u;
constexpr uint32_t CXC_OBSS_0 = CXC_BASE + 0x574u, CXC_OBSS_1 = CXC_BASE + 0x578u;
constexpr uint32_t CXC_BUSY_TX = CXC_BASE + 0x58Cu, CXC_BUSY_RX = CXC_BASE + 0x590u;

uint32_t clock_us() { return (uint32_t)kora_ticks_to_us(kora_timer_get_ticks()); }

/* The TSF: the clock (virtual or not) plus the offset a test set, one
 * count further than the last read at least, so it never stands still. */
uint32_t tsf_read()
{
    // For example, if the last read gave 1000 and the clock still says 1000, this read gives 1001.
    // The signed difference keeps the order right when the 32-bit count wraps.
    uint32_t v = (uint32_t)((int64_t)clock_us() + g_tsf_off);
    if ((int32_t)(v - g_timestamp) <= 0)
        v = g_timestamp + 1u;
    g_timestamp = v;
    return v;
}

/* The 32-bit counters (busy, OBSS) count in the whole word; the
 * concurrency counters in each 16-bit half. */
bool conc_counter(uint32_t addr) { return addr >= CXC_CONC_LO && addr <= CXC_CONC_HI; }
bool counter_reg(uint32_t addr)
{
    return conc_counter(addr) || addr == CXC_BUSY_TX || addr == CXC_BUSY_RX || addr == CXC_OBSS_0 || addr == CXC_OBSS_1;
}

// Computes the value from the elapsed time, so nothing has to tick: base 100 at 250 counts per
// 1000 us reads 2100 after 8000 us.
uint32_t counted(uint32_t addr, const counting &c)
{
    // The 32-bit subtraction stays right across a wrap of the clock; the product is then formed in
    // 64 bits.
    const uint64_t dt = (uint32_t)(clock_us() - c.t0_us);
    const uint64_t lo = dt * c.rate_lo / 1000u, hi = dt * c.rate_hi / 1000u;
    if (!conc_counter(addr))
        return c.base + (uint32_t)lo;
    // The halves wrap separately: 0x0001FFFF with 2 counts added to the low half reads 0x00010001,
    // with no carry into the high half.
    const uint32_t l = (c.base + (uint32_t)lo) & 0xFFFFu, h = ((c.base >> 16) + (uint32_t)hi) & 0xFFFFu;
    return h << 16 | l;
}

/* A counting register takes value at now and counts on from it. */
void counter_store(uint32_t addr, uint32_t value)
{
    const auto it = g_counting.find(addr);
    if (it != g_counting.end()) {
        it->second.base = value;
        it->second.t0_us = clock_us();
    }
    // The store gets the value in either case, so a register without a rate behaves as plain
    // storage.
    hw_model::poke(addr, value);
}

/* Status, acknowledge and enable of each summary group's sources. */
struct source {
    uint32_t group;
    uint32_t status, ack, enable;
};
// Five sources share group 0 and the rest have one group each. Where ack equals status, the host
// clears bits by writing ones to the status register itself. ack_write, raise, summary and
// pending_sig all work from this table, so a new source needs only an entry here.
const source k_sources[] = {
    {0, BMH_MAIN, BMH_MAIN, CXC_BASE + 0x510u},
    {0, BMH_SEC, BMH_SEC, CXC_BASE + 0x518u},
    {0, BMH_RXMSG, BMH_RXMSG, CXC_BASE + 0x520u},
    {0, PTA1_STATUS, PTA1_STATUS, CXC_BASE + 0x5F0u},
    {0, PTA2_STATUS, PTA2_STATUS, CXC_BASE + 0x600u},
    {1, LMH_STATUS, LMH_BASE + 0x508u, LMH_BASE + 0x504u},
    {2, PMH_STATUS, PMH_BASE + 0x508u, PMH_BASE + 0x504u},
    {3, SMH_STATUS, MCI_BASE + 0x508u, MCI_BASE + 0x504u},
    {4, MCIM_STATUS, MCIM_BASE + 0x50Cu, MCIM_BASE + 0x504u},
};

/* Called with g_lock held. */
uint32_t summary()
{
    uint32_t v = 0;
    for (const source &s : k_sources)
        if ((hw_model::peek(s.status) & hw_model::peek(s.enable)) != 0)
            v |= bit(s.group);
    return v;
}
// The second stage: any enabled group gives bit 1. SUM_TOP_ENABLE then decides in line_update
// whether the line goes up.
uint32_t top() { return (summary() & hw_model::peek(SUM_ENABLE)) != 0 ? bit(1) : 0u; }

/* What is pending, source by source, folded into one word. */
uint32_t pending_sig()
{
    uint32_t v = 0;
    for (const source &s : k_sources)
        v = (v << 5 | v >> 27) ^ (hw_model::peek(s.status) & hw_model::peek(s.enable));
    return v;
}

// Recomputes the line from the stored registers and signals only a difference. Everything that
// changes a status, an acknowledge or an enable calls it afterwards, with g_lock held.
void line_update()
{
    const bool up = (top() & hw_model::peek(SUM_TOP_ENABLE)) != 0;
    if (g_line == 0)
        return;
    /* A line that stays up while what is pending changed (new bits, or an
     * acknowledgement that left some): a chip signalling by MSI sends a
     * new one. */
    const uint32_t sig = up ? pending_sig() : 0;
    const bool changed = sig != g_pending_sig;
    // Stored before the calls into the model, and set to 0 when the line drops, so that the next
    // rise starts from a known state.
    g_pending_sig = sig;
    // Same level as before: either nothing is due or, while up with other bits pending, the model
    // is told that the line is still asserted.
    if (up == g_line_up) {
        if (up && changed)
            hw_model::line_still_asserted(g_line);
        return;
    }
    g_line_up = up;
    if (up)
        hw_model::assert_line(g_line);
    else
        hw_model::deassert_line(g_line);
}

// Sets bits without dropping those the host has not acknowledged yet. It does not update the line;
// the caller does that.
void or_status(uint32_t addr, uint32_t bits) { hw_model::poke(addr, hw_model::peek(addr) | bits); }

/* Shows the queue's head in the entry registers (zeros when empty). */
void sched_show()
{
    const std::array<uint32_t, 4> e = g_sched.empty() ? std::array<uint32_t, 4>{} : g_sched.front();
    hw_model::poke(CXC_E_START, e[0]);
    hw_model::poke(CXC_E_STOP, e[1]);
    hw_model::poke(CXC_E_INFO, e[2]);
    hw_model::poke(CXC_E_EXTRA, e[3]);
}

/* The queue's count (at most 63) in the scheduling register, its head
 * shown and BMH secondary bit 5 raised; g_lock held. */
void sched_count_update()
{
    // The count is a 6-bit field at bit 14: two entries give 0x8000, and 63 is the most it can
    // hold. The queue itself may be longer.
    const uint32_t n = g_sched.size() > 63 ? 63u : (uint32_t)g_sched.size();
    hw_model::poke(CXC_SCHED, (hw_model::peek(CXC_SCHED) & ~(0x3Fu << 14)) | (n << 14));
    sched_show();
    or_status(BMH_SEC, bit(5));
    line_update();
}

// The peer's frames carry little-endian words; going byte by byte avoids any need for alignment.
uint32_t le_get(const uint8_t *p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

bool ack_write(uint32_t addr, uint32_t value)
{
    for (const source &s : k_sources) {
        if (s.ack != addr)
            continue;
        // Bits written as ones go away and the others stay: status 0x6 acknowledged with 0x2
        // leaves 0x4.
        hw_model::poke(s.status, hw_model::peek(s.status) & ~value);
        // A separate acknowledge register keeps the written value; where it is the status
        // register, storing it would overwrite the result just computed.
        if (s.ack != s.status)
            hw_model::poke(addr, value);
        return true;
    }
    return false;
}

void le_put(uint8_t *p, uint32_t v)
{
    for (uint32_t k = 0; k < 4; k++)
        p[k] = (uint8_t)(v >> (8 * k));
}

/* Called with g_lock held. */
bool ring_put(const gpm &msg)
{
    // Bit 8 enables the ring and the low 8 bits are the next entry's index. With the ring off or
    // of size 0, the message is dropped and the caller gets false.
    const uint32_t ctl = hw_model::peek(MCI_RING_HW);
    const uint32_t size = hw_model::peek(MCI_RING_SIZE) & 0xFFu;
    if ((ctl & bit(8)) == 0 || size == 0)
        return false;
    // The low word's two lowest bits are ignored, and five bits of the high word extend the
    // address beyond 32 bits.
    const uint64_t base = (uint64_t)(hw_model::peek(MCI_RING_HI) & 0x1Fu) << 32 | (hw_model::peek(MCI_RING_LO) & ~3u);
    uint8_t *ring = hw_model::region_mem(base, size * 16u);
    if (ring == nullptr)
        return false;
    uint32_t idx = ctl & 0xFFu;
    if (idx >= size)
        idx = 0;
    // The message is in memory before the index and the status bit change, so a reader that sees
    // either one finds it there. With 4 entries and index 3, it goes to byte 48 and the index
    // returns to 0.
    memcpy(ring + idx * 16u, msg.data(), msg.size());
    hw_model::poke(MCI_RING_HW, (ctl & ~0xFFu) | ((idx + 1) % size));
    or_status(SMH_STATUS, SMH_GPM);
    return true;
}

/* The controller's answers to one GPM the firmware sent (g_lock held). */
void bt_answer(const gpm &in)
{
    hw_bt_peer::answer(g_bt, in, [](const gpm &m) { ring_put(m); });
}

// Takes the message from the four data registers, records it and lets the modelled controller
// answer. The firmware must therefore write the data words before it sets the start bit.
void tx_start(uint32_t value)
{
    gpm m{};
    le_put(m.data() + 0, hw_model::peek(MCI_TX_W0));
    le_put(m.data() + 4, hw_model::peek(MCI_TX_W1));
    le_put(m.data() + 8, hw_model::peek(MCI_TX_W2));
    le_put(m.data() + 12, hw_model::peek(MCI_TX_W3));
    g_rx.push_back(m);
    // Only queued here: any_write sends it after releasing g_lock.
    if (g_link)
        g_to_host.push_back(m);
    // Bit 0 cleared tells the firmware that the transmission is done. While a test holds it, the
    // bit stays set until tx_done, though the message is recorded and answered all the same.
    hw_model::poke(MCI_TX_CTRL, g_tx_hold ? value : value & ~1u);
    bt_answer(m);
}

/* ---- hooks ----------------------------------------------------------------------------------- */

bool any_write_locked(uint32_t addr, uint32_t value);

// Sends each message as a BT_SENT byte followed by the message bytes, then empties the list. Call
// without g_lock.
void to_host(std::vector<gpm> &out)
{
    for (const gpm &m : out) {
        uint8_t b[hostlink::BT_GPM_FRAME_BYTES];
        b[0] = hostlink::BT_SENT;
        memcpy(b + 1, m.data(), m.size());
        hostlink::image_send(hostlink::CH_BT, b, sizeof(b));
    }
    out.clear();
}

bool tx_word(uint32_t addr) { return addr >= MCI_TX_W0 && addr <= MCI_TX_W1; }

// The model's write hook: the state changes under g_lock, and the messages and the callback follow
// once it is free. The callback may therefore call functions of this model, which take the lock
// themselves.
bool any_write(uint32_t addr, uint32_t value, void *)
{
    std::vector<gpm> out;
    std::function<void(uint32_t)> after;
    bool taken;
    {
        std::lock_guard<std::mutex> g(g_lock);
        taken = any_write_locked(addr, value);
        out.swap(g_to_host);
        // Copied under the lock, so replacing the callback at the same time cannot pull it away
        // during the call.
        if (tx_word(addr))
            after = g_on_tx_word;
    }
    to_host(out);
    if (after)
        after(addr);
    return taken;
}

bool any_write_locked(uint32_t addr, uint32_t value)
{
    // Acknowledges come first, because their registers clear bits instead of storing the written
    // value.
    bool taken = ack_write(addr, value);
    if (!taken) {
        // The strobes below act on a bit going from 0 to 1, so the old value has to be read before
        // the new one is stored.
        const uint32_t old = hw_model::peek(addr);
        counter_store(addr, value);
        taken = true;
        if (addr == MCI_TX_CTRL && (value & 1u) != 0) {
            tx_start(value);
        } else if (addr == MCI_SYS_ACK) {
            g_acks.push_back(value);
        } else if (addr == PMH_MAC) {
            for (uint32_t mac = 0; mac < 2; mac++) {
                const uint32_t strobe = mac == 0 ? bit(0) : bit(6);
                // MAC 0 uses strobe bit 0 and answer bit 2, MAC 1 bits 6 and 8. An answered strobe
                // leaves the MAC not busy, with code 0 and both grant bits set; without an answer,
                // the written value is just stored.
                if ((old & strobe) == 0 && (value & strobe) != 0 && g_mac[mac].answer) {
                    hw_model::poke(PMH_MAC, hw_model::peek(PMH_MAC) | (mac == 0 ? bit(2) : bit(8)));
                    g_mac[mac].busy = false;
                    g_mac[mac].code = 0;
                    g_mac[mac].grant = 3;
                }
            }
        } else if (addr == PMH_HS) {
            // A newly set bit among 0-1 clears bit 26 at once, unless a test holds the release
            // back. Writing the same bits again has no effect.
            if ((old & 3u) != (value & 3u) && (value & ~old & 3u) != 0 && !g_release_hold)
                hw_model::poke(PMH_HS, hw_model::peek(PMH_HS) & ~bit(26));
        } else if (addr == PMH_STROBE) {
            // The strobes are counted on each rising edge, even when they are set not to change
            // the Bluetooth state.
            if ((old & bit(0)) == 0 && (value & bit(0)) != 0) {
                g_wakes++;
                if (g_wake_awakens)
                    g_bt_awake = true;
            }
            if ((old & bit(1)) == 0 && (value & bit(1)) != 0) {
                g_sleeps++;
                if (g_sleep_sleeps)
                    g_bt_awake = false;
            }
        } else if (addr == SUM_STATUS || addr == SUM_TOP) {
            // Puts the old value back: these two are computed on reading, so a write leaves no
            // trace in the store.
            hw_model::poke(addr, old);
        } else if (addr == CXC_CONC_CLR && value == 0xFFFFFFFFu) {
            // Only an all-ones write clears the concurrency counters, and each counter with a rate
            // counts on from 0.
            for (uint32_t a = CXC_CONC_LO; a <= CXC_CONC_HI; a += 4)
                counter_store(a, 0);
        }
    }
    // Done after every write, since an enable or a summary mask changes the line just as an
    // acknowledge does.
    line_update();
    return taken;
}

bool any_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    switch (addr) {
    case MCIM_SYNC: {
        // The answer in bit 1 shows only while the request in bit 0 is set, whatever was stored in
        // bit 1.
        const uint32_t v = hw_model::peek(addr) & ~bit(1);
        *value = v | ((v & 1u) != 0 && g_sync_answer ? bit(1) : 0u);
        return true;
    }
    case PMH_MAC: {
        uint32_t v = hw_model::peek(addr) & 0x00FFFFFFu;
        for (uint32_t mac = 0; mac < 2; mac++) {
            // Each MAC has a 4-bit field, at bit 24 or 28. Busy gives 1, otherwise the code sits
            // one bit up: code 3 on MAC 1 reads as 0x60000000.
            const uint32_t st = g_mac[mac].busy ? 1u : (g_mac[mac].code & 7u) << 1;
            v |= st << (24 + 4 * mac);
        }
        *value = v;
        return true;
    }
    case PMH_BT: *value = (hw_model::peek(addr) & ~1u) | (g_bt_awake ? 1u : 0u); return true;
    case PMH_HS:
        *value = (hw_model::peek(addr) & ~(bit(15) | bit(21))) | (g_mac[0].ack_busy ? bit(15) : 0u) |
                 (g_mac[1].ack_busy ? bit(21) : 0u);
        return true;
    case PMH_STROBE:
        *value = (hw_model::peek(addr) & ~(bit(31) | bit(30))) | (g_wake_busy ? bit(31) : 0u) |
                 (g_sleep_busy ? bit(30) : 0u);
        return true;
    case PMH_GRANT:
        *value = (hw_model::peek(addr) & ~0xF0u) | ((g_mac[0].grant & 3u) << 4) | ((g_mac[1].grant & 3u) << 6);
        return true;
    // Each read moves the TSF on by at least one, so two reads never give the same value.
    case CXC_TS: *value = tsf_read(); return true;
    case MCI_STATUS: *value = (hw_model::peek(addr) & ~1u) | (g_mci_ready ? 1u : 0u); return true;
    // Reading this word takes the entry off the queue. The other three words of the entry must be
    // read first, because afterwards the registers show the next entry, or zeros.
    case CXC_E_EXTRA:
        *value = hw_model::peek(addr);
        if (!g_sched.empty())
            g_sched.pop_front();
        sched_show();
        return true;
    case SUM_STATUS: *value = summary(); return true;
    case SUM_TOP: *value = top(); return true;
    default: {
        const auto it = g_counting.find(addr);
        // Returning false leaves value unset and the read to the caller.
        if (it == g_counting.end())
            return false;
        *value = counted(addr, it->second);
        return true;
    }
    }
}

// All blocks share the two hooks, which compare addr with full register addresses; a new block
// therefore needs only an entry here and its cases in the hooks.
const hw_model::hw_block k_blocks[] = {
    {"coex_cxc", CXC_BASE, 0x700u, any_read, any_write, nullptr, nullptr},
    {"coex_mcim", MCIM_BASE, 0x600u, any_read, any_write, nullptr, nullptr},
    {"coex_lmh", LMH_BASE, 0x600u, any_read, any_write, nullptr, nullptr},
    {"coex_mci", MCI_BASE, 0x600u, any_read, any_write, nullptr, nullptr},
    {"coex_pmh", PMH_BASE, 0x600u, any_read, any_write, nullptr, nullptr},
    {"coex_summary", SUM_STATUS, 0x10u, any_read, any_write, nullptr, nullptr},
};

}  // namespace

bool install(uint32_t line)
{
    // Every install puts the scripts and records back to their defaults, also when the blocks are
    // already in place. Whether a link is attached is kept.
    std::lock_guard<std::mutex> g(g_lock);
    g_rx.clear();
    g_acks.clear();
    g_tx_hold = false;
    g_sync_answer = true;
    g_bt_awake = false;
    g_wake_awakens = g_sleep_sleeps = false;
    g_wake_busy = g_sleep_busy = false;
    g_wakes = g_sleeps = 0;
    g_mac[0] = g_mac[1] = mac_script{};
    g_release_hold = false;
    g_sched.clear();
    g_timestamp = 0;
    g_tsf_off = 0;
    g_counting.clear();
    g_bt = bt_ctrl{};
    g_mci_ready = true;
    g_on_tx_word = nullptr;
    g_line = line;
    g_line_up = false;
    g_pending_sig = 0;
    if (g_installed)
        return true;
    bool ok = true;
    // The loop goes on after a failure, and g_installed is set regardless, so uninstall later goes
    // through the whole table.
    for (const hw_model::hw_block &b : k_blocks)
        ok &= hw_model::add_block(b);
    g_installed = true;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_on_tx_word = nullptr;
    if (!g_installed)
        return;
    for (const hw_model::hw_block &b : k_blocks)
        hw_model::remove_block(b.base);
    // Lowers a line that is still up, since no write can reach the blocks any more to clear its
    // cause.
    if (g_line != 0 && g_line_up)
        hw_model::deassert_line(g_line);
    g_line_up = false;
    g_pending_sig = 0;
    g_installed = false;
}

bool peer_send_gpm(const gpm &msg)
{
    std::lock_guard<std::mutex> g(g_lock);
    const bool ok = ring_put(msg);
    // A dropped message changes no status, so the line needs no new decision.
    if (ok)
        line_update();
    return ok;
}

void bt_controller(const bt_ctrl &c)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Replaces the whole controller state, including the links and capabilities that frames from
    // the host had set.
    g_bt = c;
}

/* The host's frames (CH_BT), on the link's thread. */
static void on_link(const uint8_t *p, size_t n)
{
    if (n == 0)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    switch (p[0]) {
    case hostlink::BT_ON:
        // Each frame's length is checked before its bytes are read. A short frame is ignored as a
        // whole, and as nothing has changed, the line decision is skipped too.
        if (n < hostlink::BT_ON_BYTES)
            return;
        g_bt.on = true;
        g_bt.major = p[1];
        g_bt.minor = p[2];
        g_bt.want_caps = (p[3] & hostlink::BT_ON_WANT_CAPS) != 0;
        memcpy(g_bt.caps.data(), p + 4, g_bt.caps.size());
        g_bt_awake = true;
        break;
    case hostlink::BT_OFF:
        g_bt.on = false;
        g_bt_awake = false;
        break;
    case hostlink::BT_LINK: {
        if (n < hostlink::BT_LINK_BYTES)
            return;
        bt_link l;
        l.remote_id = p[1];
        l.profile = p[2];
        l.state = p[3];
        l.role = p[4];
        l.interval = (uint16_t)(p[5] | p[6] << 8);
        bool replaced = false;
        // The remote id is the key: a frame for a known id replaces that link, so the list holds
        // no second entry for it. The firmware is told of the update in both cases.
        for (bt_link &k : g_bt.links)
            if (k.remote_id == l.remote_id) {
                k = l;
                replaced = true;
            }
        if (!replaced)
            g_bt.links.push_back(l);
        gpm r = hw_bt_peer::link_update(l);
        ring_put(r);
        break;
    }
    case hostlink::BT_SCHED: {
        if (n < hostlink::BT_SCHED_BYTES)
            return;
        const uint8_t id = p[1], prio = p[2];
        const uint32_t start = le_get(p + 3), len = le_get(p + 7), period = le_get(p + 11);
        /* Its scheduled activity: on with a length, off without. */
        gpm a = hw_bt_peer::sched_activity(id, start, len);
        ring_put(a);
        // Without a length the activity is only reported as off; no entry is queued, and those
        // already queued stay.
        if (len == 0)
            break;
        /* The entries of the next 40 ms on the TSF (at most 16). */
        const uint32_t now = tsf_read();
        // Start 5000 and period 10000 queue entries at 5000, 15000, 25000 and 35000; 45000 is past
        // the window. All are offset from one TSF read, so their spacing is exact.
        for (uint32_t t = start, k = 0; t <= SCHED_WINDOW_US && k < 16; t += period, k++) {
            // The third word holds the priority from bit 11 and the id from bit 3: priority 3 with
            // id 2 gives 0x1810.
            g_sched.push_back({now + t, now + t + len, (uint32_t)prio << 11 | (uint32_t)id << 3, 0});
            // An activity without a period happens once; without this stop the same entry would be
            // queued 16 times.
            if (period == 0)
                break;
        }
        sched_count_update();
        break;
    }
    case hostlink::BT_RESET:
        /* Bluetooth restarts without its links and says so. */
        g_bt.links.clear();
        ring_put(hw_bt_peer::coex_msg(hw_bt_peer::OP_BT_RESET));
        break;
    case hostlink::BT_GPM: {
        if (n < hostlink::BT_GPM_FRAME_BYTES)
            return;
        gpm m;
        memcpy(m.data(), p + 1, m.size());
        ring_put(m);
        break;
    }
    default: return;
    }
    // One decision for the whole frame. After BT_SCHED, which has already made one, it finds
    // nothing new.
    line_update();
}

void link_attach()
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_link = true;
    }
    // Called outside g_lock, which on_link takes. g_link is already set, so answers to the first
    // frame reach the host.
    hostlink::image_on(hostlink::CH_BT, on_link);
}

void link_detach()
{
    // The receiver goes first, so that no new frame is handed over while the state is cleared;
    // messages not sent yet are dropped.
    hostlink::image_on(hostlink::CH_BT, nullptr);
    std::lock_guard<std::mutex> g(g_lock);
    g_link = false;
    g_to_host.clear();
}

void mci_ready(bool ready)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_mci_ready = ready;
}

std::vector<gpm> gpms_received()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_rx;
}

void tx_hold_busy(bool busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_tx_hold = busy;
}

void tx_done()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Ends a transmission that tx_hold_busy kept busy; the hold itself stays on for the next one.
    hw_model::poke(MCI_TX_CTRL, hw_model::peek(MCI_TX_CTRL) & ~1u);
}

void on_tx_word(std::function<void(uint32_t addr)> f)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_on_tx_word = std::move(f);
}

void sys_msg(uint32_t word)
{
    std::lock_guard<std::mutex> g(g_lock);
    // The word is stored before its status bit, so that the firmware reads the new message when
    // the line goes up.
    hw_model::poke(MCI_SYS_MSG, word);
    or_status(SMH_STATUS, SMH_SYS_MSG);
    line_update();
}

std::vector<uint32_t> sys_msg_acks()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_acks;
}

void link_sync_answer(bool answer)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_sync_answer = answer;
}

void bt_awake(bool awake)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_bt_awake = awake;
}

void strobes_set_awake(bool wake_awakens, bool sleep_sleeps)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_wake_awakens = wake_awakens;
    g_sleep_sleeps = sleep_sleeps;
}

void strobe_busy(bool wake, bool sleep)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_wake_busy = wake;
    g_sleep_busy = sleep;
}

uint32_t wake_strobes()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_wakes;
}

uint32_t sleep_strobes()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_sleeps;
}

void mac_wake_answer(uint32_t mac, bool answer)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac < 2)
        g_mac[mac].answer = answer;
}

void mac_state(uint32_t mac, bool busy, uint32_t code, uint32_t grant)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac >= 2)
        return;
    // Sets what the status reads show until a wake strobe that is answered overwrites it. Only 3
    // bits of the code and 2 of the grant are shown.
    g_mac[mac].busy = busy;
    g_mac[mac].code = code;
    g_mac[mac].grant = grant;
}

void release_hold(bool hold)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_release_hold = hold;
}

void power_ack_busy(uint32_t mac, bool busy)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac < 2)
        g_mac[mac].ack_busy = busy;
}

// Finds the source by its status register; an address that is not in k_sources gives false and
// changes nothing.
bool raise(uint32_t status_addr, uint32_t bits)
{
    std::lock_guard<std::mutex> g(g_lock);
    for (const source &s : k_sources) {
        if (s.status != status_addr)
            continue;
        or_status(s.status, bits);
        line_update();
        return true;
    }
    return false;
}

void sched_push(const std::vector<std::array<uint32_t, 4>> &entries)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Appends behind the entries still waiting, then updates the count and raises the scheduling
    // status once for the whole batch.
    for (const auto &e : entries)
        g_sched.push_back(e);
    sched_count_update();
}

void tsf_set(uint32_t us)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_tsf_off = (int64_t)us - (int64_t)clock_us();
    // One less than the new time, so a read at the same instant gives exactly us instead of us +
    // 1.
    g_timestamp = us - 1u;
}

void reg_set(uint32_t addr, uint32_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    counter_store(addr, value);
}

bool counter_rate(uint32_t addr, uint32_t per_mille, uint32_t hi_per_mille)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!counter_reg(addr))
        return false;
    const auto it = g_counting.find(addr);
    // Takes the value reached under the old rate first, so a change of rate makes no jump in the
    // counter.
    const uint32_t now_value = it != g_counting.end() ? counted(addr, it->second) : hw_model::peek(addr);
    // Two zero rates stop the counter: its value is frozen in the store and reads are plain again.
    if (per_mille == 0 && hi_per_mille == 0) {
        g_counting.erase(addr);
        hw_model::poke(addr, now_value);
        return true;
    }
    counting c;
    c.base = now_value;
    c.t0_us = clock_us();
    c.rate_lo = per_mille;
    // A 32-bit counter has no high half, so the second rate is ignored for it.
    c.rate_hi = conc_counter(addr) ? hi_per_mille : 0u;
    g_counting[addr] = c;
    return true;
}

bool line_asserted()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_line_up;
}

}  // namespace hw_coex
