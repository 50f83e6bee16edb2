/*
 * The PCIe radio chip's coexistence block (see hw_chip_coex.h).  Registers
 * live in the chip's register file; the scripts, the peer's and the
 * modem's queues live here under one lock.
 */
#include "hw/hw_chip_coex.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "chips/pcie/coex.h"
#include "hw/hw_bt_peer.h"
#include "hw/hw_chip.h"

namespace hw_chip {
namespace {

// Guards g and the read-modify-writes of the block's registers. The helpers in this namespace
// expect it held and must not call the public functions, which take it themselves.
std::mutex g_lock;

// The raw, enable and clear offsets of one interrupt unit. The position in k_units matters:
// coex_unit values index it, and g.sticky and the bit table in sub_bits run parallel to it.
struct unit_regs {
    uint32_t raw, en, clr;
};
/* BMH's words clear at their own address. */
constexpr unit_regs k_units[] = {
    {BMH_INT_RAW, BMH_INT_EN, BMH_INT_RAW},
    {BMH_MSG_RAW, BMH_MSG_EN, BMH_MSG_RAW},
    {BMH_INT1_RAW, BMH_INT1_EN, BMH_INT1_RAW},
    {LMH_RAW, LMH_EN, LMH_CLR},
    {PMH_RAW, PMH_EN, PMH_CLR},
    {SMH_RAW, SMH_EN, SMH_CLR},
    {MCIM_RAW, MCIM_EN, MCIM_CLR},
};

// The defaults describe partners that behave: sends complete, Bluetooth is awake, syncs are
// answered and power-ups succeed at once. coex_reset relies on this by assigning a fresh state.
struct state {
    bool send_done = true;
    bool awake = true;
    bool sync_answer = true;
    uint32_t power_result[2] = {0, 0};
    // Counts the coming power-up requests that will stay in progress, per MAC.
    uint32_t power_busy_requests[2] = {0, 0};
    bool power_in_progress[2] = {false, false};
    bool power_busy[2] = {false, false};
    std::vector<coex_gpm> received;
    std::deque<uint8_t> modem;
    // Bytes the receive count reports beyond those in modem; they never come with a valid byte.
    uint32_t extra = 0;
    bool rx_armed = false;
    bool endless = false;                      /* the modem never stops sending */
    std::deque<std::array<uint32_t, 4>> sched; /* schedule-information entries waiting */
    std::vector<uint8_t> t2, t1;
    bool t2_hold = false, t1_hold = false, overflow = false;
    uint32_t fifo = 0, flushes = 0;
    // Bits that a clear cannot remove, per entry of k_units.
    uint32_t sticky[7] = {};
    bool mws_storm = false;
    hw_bt_peer::ctrl bt;
};
state g;

/* The cellular-coex status words and the clear register of each. */
constexpr uint32_t k_mws_stat[] = {MWS_STAT0, MWS_STAT1, MWS_STAT2, MWS_STAT3};
constexpr uint32_t k_mws_clr[] = {MWS_CLR0, MWS_CLR1, MWS_CLR2, MWS_CLR3};
constexpr uint32_t k_sub_mws = 1u << 6;
constexpr uint32_t k_endless_byte = 0x55u;

// Returns true for a clear register even during a storm, when the status stays as it is, so that
// the caller does not store the acknowledge as a plain register write.
bool mws_clear(uint32_t offset, uint32_t value)
{
    for (size_t i = 0; i < sizeof k_mws_clr / sizeof k_mws_clr[0]; i++)
        if (offset == k_mws_clr[i]) {
            if (!g.mws_storm)
                reg_write(k_mws_stat[i], reg_read(k_mws_stat[i]) & ~value);
            return true;
        }
    return false;
}

/* The summary's sub-bit of each unit (BMH's three words share bit 0). */
uint32_t sub_bits()
{
    // A unit contributes only where a raw bit meets its enable bit: BMH_MSG_RAW 0x20 with
    // BMH_MSG_EN 0x20 gives sub-bit 0. The cellular status words have no enable here, so any
    // nonzero one sets bit 6.
    static const uint32_t k_bit[] = {0, 0, 0, 1, 2, 3, 4};
    uint32_t s = 0;
    for (size_t i = 0; i < sizeof k_units / sizeof k_units[0]; i++)
        if (reg_read(k_units[i].raw) & reg_read(k_units[i].en))
            s |= 1u << k_bit[i];
    for (uint32_t r : k_mws_stat)
        if (reg_read(r) != 0)
            s |= k_sub_mws;
    return s;
}

// Builds the receive word; take also consumes a byte. The count is what remains afterwards: with
// two bytes queued and no extra, taking returns the first with count 1, while peeking returns it
// with count 2. Once modem is empty, each take lowers extra by one and returns no valid bit, so a
// host draining by count still reaches zero.
uint32_t rx_word(bool take)
{
    // Endless mode consumes nothing, so the queued bytes are still there when it is switched off.
    if (g.endless)
        return k_endless_byte | WCI2_RX_VALID | 1u << WCI2_RX_COUNT_SHIFT;
    uint32_t waiting = static_cast<uint32_t>(g.modem.size()) + g.extra;
    uint32_t v = 0;
    if (!g.modem.empty()) {
        v = g.modem.front() | WCI2_RX_VALID;
        if (take) {
            g.modem.pop_front();
            waiting--;
        }
    } else if (take && g.extra > 0) {
        g.extra--;
        waiting--;
    }
    return v | (waiting & WCI2_RX_COUNT_MASK) << WCI2_RX_COUNT_SHIFT;
}

// The base is a 37-bit physical address aligned to 4 bytes: five bits from the high word, and the
// low word without its two lowest bits. The result is null when the slot lies outside the memory
// lent to the chip.
uint8_t *ring_slot(uint32_t index)
{
    uint64_t base = (reg_read(GPM_ADDR_LO) & ~3u) | static_cast<uint64_t>(reg_read(GPM_ADDR_HI) & 0x1Fu) << 32;
    return sram(base + GPM_ENTRY_BYTES * index, GPM_ENTRY_BYTES);
}

/* Writes msg at the hardware index of the ring the firmware programmed
 * and moves the index on (g_lock held). */
bool ring_put(const coex_gpm &msg, bool raise_smh)
{
    uint32_t len = reg_read(GPM_LEN) & 0xFFu;
    uint32_t idx = reg_read(GPM_HW_INDEX);
    // A ring without length or enable bit takes no message; the length check also protects the
    // modulo below.
    if (len == 0 || !(idx & GPM_RING_ENABLE))
        return false;
    // With length 4 and index 3 the message goes to slot 3 and the index becomes 0. An index
    // beyond the length is wrapped first.
    uint32_t at = (idx & 0xFFu) % len;
    uint8_t *slot = ring_slot(at);
    if (slot == nullptr)
        return false;
    const hw_bt_peer::gpm bytes = hw_bt_peer::from_words(msg);
    memcpy(slot, bytes.data(), bytes.size());
    // The message is in memory before the index moves, and the index moves before the SMH bit
    // rises, so a host woken by either finds the entry complete. The bits above the index byte,
    // the enable bit among them, are kept.
    reg_write(GPM_HW_INDEX, (idx & ~0xFFu) | ((at + 1) % len));
    if (raise_smh)
        reg_write(SMH_RAW, reg_read(SMH_RAW) | 1u << 2);
    return true;
}

bool unit_clear(uint32_t offset, uint32_t value)
{
    for (size_t i = 0; i < sizeof k_units / sizeof k_units[0]; i++)
        if (offset == k_units[i].clr) {
            // Sticky bits come back in the same store: raw 0x7 with sticky 0x4, cleared with 0x7,
            // leaves 0x4.
            reg_write(k_units[i].raw, (reg_read(k_units[i].raw) & ~value) | g.sticky[i]);
            return true;
        }
    return false;
}

/* A MAC's power-up status nibble: in progress (its low bit) while its
 * last request is one of the scripted busy ones or the result is 8 and
 * above, else the result in the three bits above. */
uint32_t power_init(uint32_t mac)
{
    const uint32_t shift = mac == 0 ? MCI_PWR_INIT_MAC0 : MCI_PWR_INIT_MAC1;
    const bool busy = g.power_in_progress[mac] || g.power_result[mac] >= 8;
    return (busy ? 1u : (g.power_result[mac] & 7u) << 1) << shift;
}

/* A request bit (0 for MAC 0, 6 for MAC 1) rising in 0xA2A000 starts a
 * power-up, which stays in progress while the script says so. */
void power_requests(uint32_t old_value, uint32_t value)
{
    for (uint32_t mac = 0; mac < 2; mac++) {
        const uint32_t bit = mac == 0 ? 1u : 1u << 6;
        if (!(value & bit) || (old_value & bit))
            continue;
        g.power_in_progress[mac] = g.power_busy_requests[mac] != 0;
        if (g.power_busy_requests[mac] != 0)
            g.power_busy_requests[mac]--;
    }
}

}  // namespace

// Computes the words that depend on live state at the moment of the read. False means the offset
// is not handled here and *value was not written.
bool coex_host_read(uint32_t offset, uint32_t *value)
{
    std::lock_guard<std::mutex> l(g_lock);
    switch (offset) {
    case UMAC_COEX_SUB: *value = sub_bits(); return true;
    // The coexistence bit is worked out anew from the enabled sub-bits, so a stored copy can never
    // go stale; the other sources come from the register.
    case UMAC_SUMMARY:
        *value = (reg_read(offset) & ~UMAC_SRC_COEX) | ((sub_bits() & reg_read(UMAC_COEX_SUB_EN)) ? UMAC_SRC_COEX : 0);
        return true;
    case MCI_PWR_CTRL: *value = (reg_read(offset) & 0x00FFFFFFu) | power_init(0) | power_init(1); return true;
    case MCI_PWR_STATUS:
        *value = (reg_read(offset) & ~(MCI_PWR_BUSY_MAC0 | MCI_PWR_BUSY_MAC1)) |
                 (g.power_busy[0] ? MCI_PWR_BUSY_MAC0 : 0) | (g.power_busy[1] ? MCI_PWR_BUSY_MAC1 : 0);
        return true;
    case MCI_BT_AWAKE: *value = (reg_read(offset) & ~1u) | (g.awake ? 1u : 0u); return true;
    case WCI2_T2_STATUS:
        *value = (reg_read(offset) & ~(WCI2_T2_OVERFLOW | WCI2_T2_FIFO_MASK << WCI2_T2_FIFO_SHIFT)) |
                 (g.overflow ? WCI2_T2_OVERFLOW : 0) | (g.fifo & WCI2_T2_FIFO_MASK) << WCI2_T2_FIFO_SHIFT;
        return true;
    case WCI2_T2_RX:
        *value = rx_word(g.rx_armed);
        // Each arming write is good for one byte; further reads only peek until the host writes 0
        // again.
        g.rx_armed = false;
        return true;
    case COEX_SCHED_INFO_CTRL:
        if (g.sched.empty())
            return false;
        *value = (reg_read(offset) & ~(COEX_SCHED_INFO_COUNT_MASK << COEX_SCHED_INFO_COUNT_SHIFT)) |
                 static_cast<uint32_t>(std::min<size_t>(g.sched.size(), COEX_SCHED_INFO_COUNT_MASK))
                     << COEX_SCHED_INFO_COUNT_SHIFT;
        return true;
    // Words 0 to 2 may be read repeatedly, but reading word 3 drops the entry, so it has to come
    // last. With no entry waiting the read is left to the caller.
    case COEX_SCHED_INFO_W0:
    case COEX_SCHED_INFO_W1:
    case COEX_SCHED_INFO_W2:
    case COEX_SCHED_INFO_W3: {
        if (g.sched.empty())
            return false;
        static constexpr uint32_t k_word[] = {
            COEX_SCHED_INFO_W0, COEX_SCHED_INFO_W1, COEX_SCHED_INFO_W2, COEX_SCHED_INFO_W3};
        for (uint32_t w = 0; w < 4; w++)
            if (offset == k_word[w])
                *value = g.sched.front()[w];
        /* Word 3, read last, takes the entry off. */
        if (offset == COEX_SCHED_INFO_W3)
            g.sched.pop_front();
        return true;
    }
    default: return false;
    }
}

bool coex_host_write(uint32_t offset, uint32_t value)
{
    if (offset < COEX_BLOCK_FIRST || offset >= COEX_BLOCK_END) {
        if (offset != UMAC_COEX_SUB)
            return false;
        return true; /* the sub-bits are levels; an acknowledge changes nothing */
    }
    std::lock_guard<std::mutex> l(g_lock);
    // Clears are handled before the switch: BMH's clear address is its raw word, and the plain
    // store at the end would set the very bits being acknowledged.
    if (unit_clear(offset, value) || mws_clear(offset, value))
        return true;
    switch (offset) {
    // Runs before the store below, while the register still holds the old request bits.
    case MCI_PWR_CTRL: power_requests(reg_read(offset), value); break;
    case GPM_TX_CTRL:
        if (value & GPM_TX_REQ) {
            // The four message words must be written before the request bit, because they are
            // sampled here. The message is recorded even when the script withholds completion, but
            // then it gets no answer.
            const coex_gpm sent{reg_read(GPM_TX_W0), reg_read(GPM_TX_W1), reg_read(GPM_TX_W2), reg_read(GPM_TX_W3)};
            g.received.push_back(sent);
            if (g.send_done) {
                value = (value & ~GPM_TX_REQ) | GPM_TX_DONE;
                /* A message that reached Bluetooth gets its answers. */
                hw_bt_peer::answer(g.bt, hw_bt_peer::from_words(sent), [](const hw_bt_peer::gpm &m) {
                    // Uses ring_put, as g_lock is already held. Its result is ignored: an answer
                    // is dropped when the ring is not set up.
                    ring_put(hw_bt_peer::to_words(m), true);
                });
            } else {
                value &= ~GPM_TX_DONE;
            }
        }
        break;
    case MCIM_SYNC:
        if (value & MCIM_SYNC_REQ)
            value = g.sync_answer ? value | MCIM_SYNC_DONE : value & ~MCIM_SYNC_DONE;
        break;
    case WCI2_T2_TX:
        if (value & WCI2_TX_BUSY) {
            // The low eight bits are the byte sent, recorded even when the busy bit is held.
            // Ending the hold does not clear a busy bit already stored.
            g.t2.push_back(static_cast<uint8_t>(value));
            if (!g.t2_hold)
                value &= ~WCI2_TX_BUSY;
        }
        break;
    case WCI2_T1_TX:
        if (value & WCI2_TX_BUSY) {
            g.t1.push_back(static_cast<uint8_t>(value));
            if (!g.t1_hold)
                value &= ~WCI2_TX_BUSY;
        }
        break;
    case WCI2_T2_STATUS:
        if (value & WCI2_T2_FLUSH) {
            g.flushes++;
            g.fifo = 0;
            value &= ~WCI2_T2_FLUSH;
        }
        break;
    // Writing 0 arms the next read to take a byte, and any other value disarms it. The register
    // file is left alone.
    case WCI2_T2_RX: g.rx_armed = value == 0; return true;
    default: break;
    }
    reg_write(offset, value);
    return true;
}

// Restores the script and empties the queues; raw bits and ring registers in the register file
// stay as they are.
void coex_reset()
{
    std::lock_guard<std::mutex> l(g_lock);
    g = state{};
}

void coex_mws_storm(bool on)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.mws_storm = on;
}

// Only sets raw bits; the summary follows when the host next reads it, provided the unit's enable
// bits let them through.
void coex_raise(coex_unit u, uint32_t bits)
{
    std::lock_guard<std::mutex> l(g_lock);
    const unit_regs &r = k_units[u];
    reg_write(r.raw, reg_read(r.raw) | bits);
}

// Calling it with 0 ends the storm, but bits already raised stay until the host clears them.
void coex_storm(coex_unit u, uint32_t bits)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.sticky[u] = bits;
    reg_write(k_units[u].raw, reg_read(k_units[u].raw) | bits);
}

bool coex_peer_gpm(const coex_gpm &msg, bool raise_smh)
{
    std::lock_guard<std::mutex> l(g_lock);
    return ring_put(msg, raise_smh);
}

// Entries are queued before BMH_MSG_RAW bit 5 rises, so a host that sees the bit finds them.
void coex_sched_push(const std::vector<std::array<uint32_t, 4>> &entries)
{
    std::lock_guard<std::mutex> l(g_lock);
    for (const auto &e : entries)
        g.sched.push_back(e);
    reg_write(BMH_MSG_RAW, reg_read(BMH_MSG_RAW) | 1u << 5);
}

void coex_bt_controller(const hw_bt_peer::ctrl &c)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.bt = c;
}

// Moves the index without writing a message. The value is not reduced by the ring length here;
// ring_put does that at its next use.
void coex_peer_hw_index(uint32_t index)
{
    std::lock_guard<std::mutex> l(g_lock);
    reg_write(GPM_HW_INDEX, (reg_read(GPM_HW_INDEX) & ~0xFFu) | (index & 0xFFu));
}

std::vector<coex_gpm> coex_peer_received()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.received;
}

// Defines a setter that stores one script field under the lock. The new value shows at the next
// host access that consults it; no register is changed.
#define COEX_SET(fn, type, field)                                                                                      \
    void fn(type v)                                                                                                    \
    {                                                                                                                  \
        std::lock_guard<std::mutex> l(g_lock);                                                                         \
        g.field = v;                                                                                                   \
    }
COEX_SET(coex_peer_send_done, bool, send_done)
COEX_SET(coex_peer_awake, bool, awake)
COEX_SET(coex_mcim_sync_answer, bool, sync_answer)
COEX_SET(coex_modem_extra_count, uint32_t, extra)
COEX_SET(coex_modem_endless, bool, endless)
COEX_SET(coex_t2_hold_busy, bool, t2_hold)
COEX_SET(coex_t1_hold_busy, bool, t1_hold)
COEX_SET(coex_t2_overflow, bool, overflow)
COEX_SET(coex_t2_fifo_count, uint32_t, fifo)
#undef COEX_SET

void coex_power_result(uint32_t mac, uint32_t result, uint32_t busy_requests)
{
    std::lock_guard<std::mutex> l(g_lock);
    // The index is masked to 0 or 1, so it stays inside the two-element arrays.
    g.power_result[mac & 1] = result;
    g.power_busy_requests[mac & 1] = busy_requests;
    // Ends a power-up still in progress, so the new result is readable without another request.
    g.power_in_progress[mac & 1] = false;
}

void coex_power_busy(uint32_t mac, bool busy)
{
    std::lock_guard<std::mutex> l(g_lock);
    g.power_busy[mac & 1] = busy;
}

void coex_modem_send(const std::vector<uint8_t> &bytes)
{
    std::lock_guard<std::mutex> l(g_lock);
    // Bytes join behind those not yet taken, so the host receives them in sending order.
    g.modem.insert(g.modem.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> coex_modem_type2()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.t2;
}

std::vector<uint8_t> coex_modem_type1()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.t1;
}

uint32_t coex_t2_flushes()
{
    std::lock_guard<std::mutex> l(g_lock);
    return g.flushes;
}

}  // namespace hw_chip
