/*
 * The radar detector's report of the PHYs (see hw_phy_radar.h).
 */
#include "hw/hw_phy_radar.h"

#include <deque>
#include <mutex>

#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_model.h"
#include "hw/hw_pcss_ipc.h"

namespace hw_phy_radar {

namespace {

// Reports radar in two ways. radar() and the test word queue a record per MAC, which the firmware
// reads at the front of the queue through read_hook and removes through write_hook. pulses()
// instead writes raw PHY-error buffers into a PCSS ring and leaves the queues alone. Both ways
// signal with RADAR_LINE after their data is in place, and g_lock guards the queues and the
// installed flag.
constexpr uint32_t MACS = 2;

struct record {
    uint32_t words[PHY_RADAR_REC_WORDS];
};

std::mutex g_lock;
bool g_installed = false;
std::deque<record> g_reports[MACS];

// The context pointer is the MAC number itself, cast by install(); it is never dereferenced.
uint32_t mac_of(void *ctx) { return (uint32_t)(uintptr_t)ctx; }

bool read_hook(uint32_t addr, uint32_t *value, void *ctx)
{
    const uint32_t mac = mac_of(ctx);
    const uint32_t off = addr - PHY_RADAR_REG(PHY_BASE(mac), 0);
    std::lock_guard<std::mutex> g(g_lock);
    // The registers show the oldest record only. With an empty queue its words read 0, as do
    // offsets outside the count and the record.
    const std::deque<record> &q = g_reports[mac];
    *value = 0;
    if (off == PHY_RADAR_COUNT_OFF)
        *value = (uint32_t)q.size();
    else if (off >= PHY_RADAR_REC_OFF && off < PHY_RADAR_REC_OFF + 4u * PHY_RADAR_REC_WORDS && !q.empty())
        *value = q.front().words[(off - PHY_RADAR_REC_OFF) / 4u];
    return true;
}

bool write_hook(uint32_t addr, uint32_t value, void *ctx)
{
    const uint32_t mac = mac_of(ctx);
    // Remembers to pulse the line once g_lock is released: the lock is not recursive, and
    // read_hook needs it to serve the record.
    bool raise = false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Any value written pops one record; on an empty queue the write does nothing.
        if (addr == PHY_RADAR_REG(PHY_BASE(mac), PHY_RADAR_POP_OFF) && !g_reports[mac].empty())
            g_reports[mac].pop_front();
        /* The test word: a record as the air's radar gives it, on the
         * MAC's own channel. */
        if (addr == PHY_RADAR_REG(PHY_BASE(mac), PHY_RADAR_TEST_OFF) && g_reports[mac].size() < MAX_RECORDS) {
            record r{};
            r.words[0] = mac;
            r.words[2] = ((value & PHY_RADAR_TEST_SEG1) != 0 ? 1u : 0u) << PHY_RADAR_SEG_SHIFT |
                         ((value & PHY_RADAR_TEST_CHIRP) != 0 ? 1u : 0u) << PHY_RADAR_CHIRP_SHIFT;
            // The low byte is a signed offset: 0xF6 is -10 and is stored as 0xFFFFFFF6.
            r.words[3] = (uint32_t)(int32_t)(int8_t)(value & 0xFFu);
            g_reports[mac].push_back(r);
            raise = true;
        }
    }
    if (raise)
        (void)hw_model::pulse_line(RADAR_LINE);
    return true; /* the other words are read-only */
}

}  // namespace

bool radar(uint32_t mhz, int32_t offset, uint8_t chirp, uint8_t segment)
{
    uint32_t mac = 0;
    // The test for 0 keeps a MAC without a channel from matching mhz 0. If both MACs are on the
    // channel, the lower one reports.
    while (mac < MACS && (hw_air::mac_mhz(mac) == 0 || hw_air::mac_mhz(mac) != mhz))
        mac++;
    if (mac == MACS)
        return false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // A refused radar leaves the queue as it is and does not pulse the line.
        if (!g_installed || g_reports[mac].size() >= MAX_RECORDS)
            return false;
        record r{};
        r.words[0] = mac;
        r.words[1] = 0;
        r.words[2] = (uint32_t)segment << PHY_RADAR_SEG_SHIFT | (uint32_t)(chirp != 0 ? 1 : 0) << PHY_RADAR_CHIRP_SHIFT;
        r.words[3] = (uint32_t)offset;
        g_reports[mac].push_back(r);
    }
    (void)hw_model::pulse_line(RADAR_LINE);
    return true;
}

namespace {

void put32(std::vector<uint8_t> &b, uint32_t off, uint32_t v)
{
    for (uint32_t i = 0; i < 4; i++)
        b[off + i] = (uint8_t)(v >> (8 * i));
}

// Returns MACS when no MAC is on the channel, so callers must check before using the result as an
// index.
uint32_t mac_on(uint32_t mhz)
{
    uint32_t mac = 0;
    while (mac < MACS && (hw_air::mac_mhz(mac) == 0 || hw_air::mac_mhz(mac) != mhz))
        mac++;
    return mac;
}

}  // namespace

std::vector<uint8_t> phyerr_buffer(uint32_t ts, const pulse_train &t, uint32_t bytes)
{
    // Built with at least 44 bytes so that the fixed offsets below fit even when a shorter buffer
    // is asked for; the resize at the end cuts it to the requested size.
    std::vector<uint8_t> b(bytes < 44u ? 44u : bytes, 0);
    constexpr uint32_t summary_len = 24, tag_summary = 250, tag_fft = 251;
    put32(b, 0, ts);
    put32(b, 4, tag_summary << 24 | summary_len);
    put32(b, 8, (t.chirp ? 3u << 15 : 0u) | (uint32_t)t.rssi << 22);
    // The index is stored as 11-bit two's complement: -3 becomes 0x7FD.
    put32(b, 12, ((uint32_t)t.sidx & 0x7FFu) << 12);
    // The duration has 10 bits, so 1500 is held at 1023 instead of losing its top bits in the
    // shift.
    put32(b, 16, (t.dur > 0x3FFu ? 0x3FFu : t.dur) << 22);
    put32(b, 24, ts);
    put32(b, 28, tag_fft << 24);
    put32(b, 32, ((uint32_t)t.sidx & 0x7FFu) << 19);
    b.resize(bytes);
    return b;
}

uint32_t pulses(uint32_t mhz, const pulse_train &t)
{
    const uint32_t mac = mac_on(mhz);
    if (mac == MACS)
        return 0;
    const uint32_t t0 = (uint32_t)hw_air::air_tsf();
    uint32_t n = 0;
    // Stops at the first buffer the ring does not take, so n is the number written; for MAC 1 it
    // stays 0. With pri 1428 the timestamps are t0, t0 + 1428, t0 + 2856, wrapping at 32 bits.
    while (mac == 0 && n < t.count &&
           hw_pcss_ipc::produce(PHYERR_RING, phyerr_buffer(t0 + n * t.pri, t), PHYERR_BUF_BYTES))
        n++;
    // One pulse covers the whole train, and there is none if nothing was written.
    if (n != 0)
        (void)hw_model::pulse_line(RADAR_LINE);
    return n;
}

uint32_t waiting(uint32_t mac)
{
    if (mac >= MACS)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    return (uint32_t)g_reports[mac].size();
}

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Old records are dropped on each call, even when the registers are already claimed.
    for (std::deque<record> &q : g_reports)
        q.clear();
    if (g_installed)
        return true;
    bool ok = true;
    for (uint32_t m = 0; m < MACS; m++)
        ok &= hw_model::add_block({"phy_radar",
                                   PHY_RADAR_REG(PHY_BASE(m), 0),
                                   PHY_RADAR_SIZE,
                                   read_hook,
                                   write_hook,
                                   (void *)(uintptr_t)m,
                                   nullptr});
    g_installed = ok;
    return ok;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    for (uint32_t m = 0; m < MACS; m++) {
        hw_model::remove_block(PHY_RADAR_REG(PHY_BASE(m), 0));
        g_reports[m].clear();
    }
    g_installed = false;
}

}  // namespace hw_phy_radar
