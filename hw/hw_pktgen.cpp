/*
 * The packet generator's MAC path.  See hw_pktgen.h.
 */
#include "hw/hw_pktgen.h"

#include <array>
#include <cstring>
#include <deque>
#include <mutex>

#include "kora/kora_sim.h"

#include "hw/hw_air.h"
#include "hw/hw_model.h"

namespace hw_pktgen {
namespace {

constexpr uint32_t k_regs = TCL_PKTGEN_CNT_BASE - TCL_PKTGEN_BASE;
constexpr uint32_t k_macs = TCL_PKTGEN_CNT_MACS;
constexpr uint32_t k_cnt_words = TCL_PKTGEN_CNT_STEP / 4u;
constexpr uint32_t k_status_bad = 1u;
constexpr uint32_t k_bw_max = 4u;
constexpr uint8_t k_fc0_rts = 0xB4u, k_fc0_cts = 0xC4u;

// Guards all the state below. It is not held across calls into hw_air: the air calls in with its
// own lock held, so taking the two locks in the other order could deadlock.
std::mutex g_lock;
bool g_installed;
std::array<uint32_t, k_regs / 4u> g_reg;
std::array<std::array<uint32_t, k_cnt_words>, k_macs> g_cnt;
// Completions in the order their descriptors were taken, waiting for the air to let go or for room
// in the ring.
std::deque<std::array<uint32_t, TCL_PKTGEN_CMPL_WORDS>> g_pending;
// Raw words of every descriptor taken since install, refused ones included.
std::vector<uint32_t> g_taken;
uint32_t g_peak;

// For control registers only: addr must lie below TCL_PKTGEN_CNT_BASE, or the subscript runs past
// g_reg.
uint32_t &reg(uint32_t addr) { return g_reg[(addr - TCL_PKTGEN_BASE) / 4u]; }

// A 40-bit address: only the low byte of hi counts, so lo 0x80000000 with hi 0x12 gives
// 0x1280000000.
uint64_t bus_of(uint32_t lo, uint32_t hi) { return (uint64_t)(hi & 0xFFu) << 32 | lo; }

// off is a byte offset within one MAC's counters. A MAC out of range is ignored, and the counts
// wrap at 2^32.
void cnt_add(uint32_t mac, uint32_t off, uint32_t v)
{
    if (mac < k_macs)
        g_cnt[mac][off / 4u] += v;
}

/* Lock held: writes what fits into the completion ring unless the air
 * holds its frames (asked before the lock: hw_air calls in with its own
 * lock held); true when any went in. */
bool drain_pending(bool air_held)
{
    const uint32_t n = reg(TCL_PKTGEN_CMPL_ENTRIES);
    const uint64_t base = bus_of(reg(TCL_PKTGEN_CMPL_BASE_LO), reg(TCL_PKTGEN_CMPL_BASE_HI));
    if (n == 0)
        return false;
    bool any = false;
    while (!g_pending.empty() && !air_held) {
        uint32_t head = reg(TCL_PKTGEN_CMPL_HEAD) % n;
        const uint32_t tail = reg(TCL_PKTGEN_CMPL_TAIL) % n;
        // One slot stays empty so that a full ring differs from an empty one, where head equals
        // tail. With 4 entries, head 3 and tail 0 is full, holding three completions.
        if ((head + 1u) % n == tail)
            break;
        uint8_t *e = hw_model::region_mem(base + head * TCL_PKTGEN_CMPL_WORDS * 4u, TCL_PKTGEN_CMPL_WORDS * 4u);
        // The completion stays at the front of g_pending for a later drain.
        if (e == nullptr)
            break;
        memcpy(e, g_pending.front().data(), TCL_PKTGEN_CMPL_WORDS * 4u);
        g_pending.pop_front();
        reg(TCL_PKTGEN_CMPL_HEAD) = (head + 1u) % n;
        any = true;
    }
    return any;
}

hostlink::air_phy phy_of(uint32_t rate_word)
{
    hostlink::air_phy p;
    // Rate code 0x0327 is preamble 3, MCS 7 and two streams, the stream field holding the number
    // less one.
    const uint32_t rc = rate_word & 0xFFFFu;
    p.preamble = (uint8_t)((rc >> 8) & 0x7u);
    p.mcs = (uint8_t)(rc & 0x1Fu);
    p.nss = (uint8_t)(((rc >> 5) & 0x7u) + 1u);
    const uint32_t bw = (rate_word >> TCL_PKTGEN_DESC_BW_SHIFT) & TCL_PKTGEN_DESC_BW_MASK;
    // The clamp also keeps the bandwidth histogram offset in take within its first five words.
    p.bw = (uint8_t)(bw > k_bw_max ? k_bw_max : bw);
    return p;
}

/* Lock held: the descriptors from the tail up to head; the frames to put
 * on the air go to *out. */
void take(uint32_t head, std::vector<hw_air::tx_frame> *out)
{
    const uint32_t n = reg(TCL_PKTGEN_TX_ENTRIES);
    if (n == 0)
        return;
    const uint64_t base = bus_of(reg(TCL_PKTGEN_TX_BASE_LO), reg(TCL_PKTGEN_TX_BASE_HI));
    // Both indices are reduced to the ring, so a head equal to the tail takes nothing and one
    // write takes at most n - 1 descriptors.
    head %= n;
    uint32_t tail = reg(TCL_PKTGEN_TX_TAIL) % n;
    while (tail != head) {
        const uint8_t *m = hw_model::region_mem(base + tail * TCL_PKTGEN_DESC_WORDS * 4u, TCL_PKTGEN_DESC_WORDS * 4u);
        // The tail stays on a descriptor that cannot be reached, so the next write of the head
        // tries it again.
        if (m == nullptr)
            break;
        uint32_t d[TCL_PKTGEN_DESC_WORDS];
        memcpy(d, m, sizeof d);
        g_taken.insert(g_taken.end(), d, d + TCL_PKTGEN_DESC_WORDS);
        tail = (tail + 1u) % n;
        const uint32_t len = d[TCL_PKTGEN_DESC_LEN] & TCL_PKTGEN_DESC_LEN_MASK;
        const uint32_t mac = (d[TCL_PKTGEN_DESC_LEN] >> TCL_PKTGEN_DESC_MAC_SHIFT) & TCL_PKTGEN_DESC_MAC_MASK;
        const uint8_t *buf =
            len != 0 && len <= PKT_MAX
                ? hw_model::region_mem(bus_of(d[TCL_PKTGEN_DESC_BUF_LO], d[TCL_PKTGEN_DESC_BUF_HI]), len)
                : nullptr;
        // Bad until proven good: a length of 0 or above PKT_MAX, a buffer outside the model's
        // memory or an unknown MAC leaves it so. Such a descriptor is still consumed and gets its
        // completion, so its cookie comes back to the sender.
        uint32_t status = k_status_bad;
        if (buf != nullptr && mac < k_macs) {
            hw_air::tx_frame f;
            f.mac = mac;
            f.sched = true;
            f.phy = phy_of(d[TCL_PKTGEN_DESC_RATE]);
            /* The chains the descriptor names (none: not known). */
            f.phy.tx_chains = (uint8_t)(d[TCL_PKTGEN_DESC_FLAGS] & TCL_PKTGEN_DESC_CHAINS_MASK);
            /* The descriptor's power, signed half dB: the frame goes out
             * at it (dBm, rounded down). */
            f.phy.tx_power_known = true;
            // The shift keeps the sign and rounds towards minus infinity: 0x29 is 20.5 dBm and
            // gives 20, 0xFD is -1.5 dBm and gives -2.
            f.phy.tx_power_dbm = (int8_t)((int8_t)(d[TCL_PKTGEN_DESC_POWER] & 0xFFu) >> 1);
            f.bytes.assign(buf, buf + len);
            cnt_add(mac, TCL_PKTGEN_CNT_TX_MPDU, 1);
            cnt_add(mac, TCL_PKTGEN_CNT_TX_BYTES, len);
            cnt_add(mac, TCL_PKTGEN_CNT_TX_MCS_HIST + 4u * (f.phy.mcs % TCL_PKTGEN_CNT_HIST), 1);
            cnt_add(mac, TCL_PKTGEN_CNT_TX_BW_HIST + 4u * f.phy.bw, 1);
            out->push_back(std::move(f));
            status = 0;
        } else {
            cnt_add(mac, TCL_PKTGEN_CNT_TX_FAIL, 1);
        }
        g_pending.push_back({(d[TCL_PKTGEN_DESC_COOKIE] & TCL_PKTGEN_CMPL_COOKIE_MASK) |
                                 (mac & TCL_PKTGEN_CMPL_MAC_MASK) << TCL_PKTGEN_CMPL_MAC_SHIFT,
                             status});
    }
    reg(TCL_PKTGEN_TX_TAIL) = tail;
    // Measured before on_write drains the queue, so the peak includes the completions this call
    // has just made.
    const uint32_t in_flight = (uint32_t)g_pending.size();
    if (in_flight > g_peak)
        g_peak = in_flight;
}

// Each bit acts alone. Ring bases and sizes survive a reset, but resetting the completion ring
// also drops the completions still waiting for it.
void reset_regs(uint32_t bits)
{
    if (bits & TCL_PKTGEN_RESET_TX)
        reg(TCL_PKTGEN_TX_HEAD) = reg(TCL_PKTGEN_TX_TAIL) = 0;
    if (bits & TCL_PKTGEN_RESET_CMPL) {
        reg(TCL_PKTGEN_CMPL_HEAD) = reg(TCL_PKTGEN_CMPL_TAIL) = 0;
        g_pending.clear();
    }
    if (bits & TCL_PKTGEN_RESET_CNT)
        for (auto &c : g_cnt)
            c.fill(0);
}

bool on_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (addr >= TCL_PKTGEN_CNT_BASE) {
        const uint32_t rel = addr - TCL_PKTGEN_CNT_BASE;
        // A MAC number past the last one reads 0 instead of indexing g_cnt.
        const uint32_t mac = rel / TCL_PKTGEN_CNT_STEP;
        *value = mac < k_macs ? g_cnt[mac][(rel % TCL_PKTGEN_CNT_STEP) / 4u] : 0u;
        return true;
    }
    *value = addr == TCL_PKTGEN_RESET ? 0u : reg(addr);
    return true;
}

bool on_write(uint32_t addr, uint32_t value, void *)
{
    if (addr >= TCL_PKTGEN_CNT_BASE)
        return true; /* the counters are read only */
    // Frames are gathered under the lock and sent after it is released, since the air can call
    // back into this file.
    std::vector<hw_air::tx_frame> frames;
    bool compl_ready = false, room = false;
    const bool air_held = hw_air::holding();
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (addr == TCL_PKTGEN_RESET) {
            reset_regs(value);
            return true;
        }
        reg(addr) = value;
        if (addr == TCL_PKTGEN_TX_HEAD) {
            take(value, &frames);
            // Worked out before the drain, which may empty g_pending. The second test covers a
            // batch in which every descriptor was refused: no frames, but completions to report.
            room = !frames.empty() || !g_pending.empty();
            compl_ready = drain_pending(air_held);
        } else if (addr == TCL_PKTGEN_CMPL_TAIL) {
            // Moving the tail frees ring slots, so completions that found the ring full can go in
            // now.
            compl_ready = drain_pending(air_held);
        }
    }
    // Outside the lock the frames go to the air first, then the completion line is pulsed, then
    // the room line.
    for (hw_air::tx_frame &f : frames)
        hw_air::transmitted(std::move(f));
    if (compl_ready)
        (void)hw_model::pulse_line(COMPL_LINE);
    if (room)
        (void)hw_model::pulse_line(ROOM_LINE);
    return true;
}

}  // namespace

void install()
{
    std::lock_guard<std::mutex> g(g_lock);
    // A repeated install leaves registers, counters and records as they are; only a fresh claim
    // clears them.
    if (g_installed)
        return;
    g_reg.fill(0);
    for (auto &c : g_cnt)
        c.fill(0);
    g_pending.clear();
    g_taken.clear();
    g_peak = 0;
    g_installed = hw_model::add_block({"tcl-pktgen", TCL_PKTGEN_BASE, TCL_PKTGEN_SIZE, on_read, on_write, nullptr});
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(TCL_PKTGEN_BASE);
    // Registers and records are kept, so taken() and peak_in_flight() still answer until the next
    // install.
    g_installed = false;
}

std::vector<uint32_t> taken()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_taken;
}

uint32_t peak_in_flight()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_peak;
}

bool complete_raw(uint32_t w0, uint32_t w1)
{
    bool ready;
    const bool air_held = hw_air::holding();
    {
        std::lock_guard<std::mutex> g(g_lock);
        // The words go in exactly as given, behind any completions already waiting. True means the
        // drain wrote something, which may be an older completion and not this one.
        g_pending.push_back({w0, w1});
        ready = drain_pending(air_held);
    }
    if (ready)
        (void)hw_model::pulse_line(COMPL_LINE);
    return ready;
}

uint32_t waiting()
{
    std::lock_guard<std::mutex> g(g_lock);
    return (uint32_t)g_pending.size();
}

void air_released()
{
    bool ready;
    const bool air_held = hw_air::holding();
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Completions held back while the air kept its frames enter the ring here, as far as it
        // has room.
        ready = drain_pending(air_held);
    }
    if (ready)
        (void)hw_model::pulse_line(COMPL_LINE);
}

void rx_counted(uint32_t mac, bool fcs_ok, const int8_t rssi[4], uint8_t fc0)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac >= k_macs)
        return;
    // A frame with a bad FCS adds to the two failure counts only; its type and signal levels are
    // not used.
    if (!fcs_ok) {
        cnt_add(mac, TCL_PKTGEN_CNT_RX_FCS_FAIL, 1);
        cnt_add(mac, TCL_PKTGEN_CNT_RX_USER_FAIL, 1);
        return;
    }
    cnt_add(mac, TCL_PKTGEN_CNT_RX_FCS_OK, 1);
    cnt_add(mac, TCL_PKTGEN_CNT_RX_USER_OK, 1);
    if (fc0 == k_fc0_rts)
        cnt_add(mac, TCL_PKTGEN_CNT_RX_RTS, 1);
    else if (fc0 == k_fc0_cts)
        cnt_add(mac, TCL_PKTGEN_CNT_RX_CTS, 1);
    // Sign-extended before the unsigned add, so the sum reads back as a signed number: -60 and -50
    // leave 0xFFFFFF92, which is -110, and a count of 2 gives a mean of -55.
    cnt_add(mac, TCL_PKTGEN_CNT_RX_RSSI_SUM, (uint32_t)(int32_t)rssi[0]);
    cnt_add(mac, TCL_PKTGEN_CNT_RX_RSSI_CNT, 1);
    for (uint32_t c = 0; c < TCL_PKTGEN_CNT_RX_CHAINS; c++) {
        // A chain without a reading is left out of both its sum and its count, so its mean is not
        // pulled off. rssi has four values, so TCL_PKTGEN_CNT_RX_CHAINS must not exceed four.
        if (rssi[c] == hw_air::RSSI_NONE)
            continue;
        cnt_add(mac, TCL_PKTGEN_CNT_RX_CHAIN_RSSI_SUM + 4u * c, (uint32_t)(int32_t)rssi[c]);
        cnt_add(mac, TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT + 4u * c, 1);
    }
}

}  // namespace hw_pktgen
