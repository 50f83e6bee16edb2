/*
 * The MAC's beacon RSSI threshold block (see hw_mac_bcn_rssi.h).  One lock
 * guards the slots' comparison state; the crossing statuses are raised
 * after it is released.
 */
#include "hw/hw_mac_bcn_rssi.h"

#include <mutex>

#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"

namespace hw_mac_bcn_rssi {

namespace {

constexpr uint32_t RSSI_FLOOR = 96;
constexpr uint32_t STROBE = 1u << 29;

struct slot_state {
    bool low_armed = true;
    bool high_armed = true;
    uint32_t low_raised = 0;
    uint32_t high_raised = 0;
};

std::mutex g_lock;
bool g_installed = false;
slot_state g_slot[2];

uint32_t reg(uint32_t off) { return hw_model::peek(MAC_WINDOW + off); }

uint32_t avg_field(uint32_t slot) { return (reg(AVG_OFS) >> (16 * slot)) & 0xFFFu; }

void set_avg_field(uint32_t slot, uint32_t v)
{
    const uint32_t shift = 16 * slot;
    const uint32_t w = (reg(AVG_OFS) & ~(0xFFFu << shift)) | (v & 0xFFFu) << shift;
    hw_model::poke(MAC_WINDOW + AVG_OFS, w);
}

bool no_avg(uint32_t f) { return f == AVG_NONE || f == 0; }

bool write_hook(uint32_t addr, uint32_t value, void *ctx)
{
    (void)ctx;
    const uint32_t off = addr - MAC_WINDOW;
    std::lock_guard<std::mutex> g(g_lock);
    hw_model::poke(addr, value);
    if (off == SLOT0_OFS || off == SLOT1_OFS) {
        const uint32_t slot = off == SLOT0_OFS ? 0 : 1;
        g_slot[slot].low_armed = g_slot[slot].high_armed = true;
        if (value & STROBE)
            set_avg_field(slot, AVG_NONE);
    }
    return true;
}

/* The averages read 2048 (none) in a field that holds 0: a fresh block's,
 * or one the MAC reset's clear of the window zeroed. */
bool read_hook(uint32_t addr, uint32_t *value, void *ctx)
{
    (void)ctx;
    if (addr != MAC_WINDOW + AVG_OFS)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t v = reg(AVG_OFS);
    for (uint32_t slot = 0; slot < 2; slot++)
        if (((v >> (16 * slot)) & 0xFFFu) == 0)
            v |= AVG_NONE << (16 * slot);
    *value = v;
    return true;
}

/* The BSS slot (0 or 1) whose BSSID is bssid, or -1. */
int slot_of(const uint8_t bssid[6])
{
    const uint32_t lo =
        (uint32_t)bssid[0] | (uint32_t)bssid[1] << 8 | (uint32_t)bssid[2] << 16 | (uint32_t)bssid[3] << 24;
    const uint32_t hi = (uint32_t)bssid[4] | (uint32_t)bssid[5] << 8;
    const uint32_t offs[2] = {BSSID0_OFS, BSSID1_OFS};
    for (int s = 0; s < 2; s++)
        if (reg(offs[s]) == lo && (reg(offs[s] + 4) & 0xFFFFu) == hi)
            return s;
    return -1;
}

/* Lock held: slot's average moves with the beacon's dBm. */
void average(uint32_t slot, int32_t dbm)
{
    const int32_t sample = (dbm + (int32_t)RSSI_FLOOR) * 16;
    const uint32_t f = avg_field(slot);
    const int32_t weight = (int32_t)((reg(SLOT0_OFS) >> 24) & 0x1Fu);
    int32_t next = sample;
    if (!no_avg(f) && weight != 0) {
        const int32_t old = (int32_t)f;
        next = old + (sample - old) * weight / 128;
    }
    if (next < 1)
        next = 1; /* 0 would read as no average */
    if (next > 0xFFF)
        next = 0xFFF;
    if ((uint32_t)next == AVG_NONE)
        next = (int32_t)AVG_NONE - 1;
    set_avg_field(slot, (uint32_t)next);
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        return true;
    for (slot_state &s : g_slot)
        s = slot_state{};
    g_installed = hw_model::add_block(
        {"mac_bcn_rssi", MAC_WINDOW + SLOT0_OFS, AVG_OFS + 4 - SLOT0_OFS, read_hook, write_hook, nullptr, nullptr});
    return g_installed;
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_installed)
        return;
    hw_model::remove_block(MAC_WINDOW + SLOT0_OFS);
    g_installed = false;
}

void heard(uint32_t mac, const uint8_t *frame, uint32_t len, const int8_t rssi[4])
{
    if (mac != 0 || frame == nullptr || len < 24 || frame[0] != 0x80u || rssi == nullptr)
        return;
    int32_t best = -128;
    for (uint32_t c = 0; c < 4; c++)
        if (rssi[c] != -128 && rssi[c] > best)
            best = rssi[c];
    if (best == -128)
        return;
    uint32_t low = 0, high = 0;
    {
        std::lock_guard<std::mutex> g(g_lock);
        if (!g_installed)
            return;
        const int slot = slot_of(frame + 16);
        if (slot < 0)
            return;
        const uint32_t s = (uint32_t)slot;
        average(s, best);
        const uint32_t db = (avg_field(s) + 8) / 16;
        const uint32_t thr = reg(s == 0 ? SLOT0_OFS : SLOT1_OFS);
        const uint32_t lo_thr = thr & 0xFFu, hi_thr = (thr >> 16) & 0xFFu;
        const uint32_t enable = hw_model::peek(hw_model::mac_intr_blk_enable(0, INTR_BLOCK));
        slot_state &st = g_slot[s];
        if (st.low_armed && lo_thr != THRESH_OFF && db <= lo_thr && (enable & LOW_BIT[s])) {
            st.low_armed = false;
            st.low_raised++;
            low = LOW_BIT[s];
        }
        if (st.high_armed && hi_thr != THRESH_OFF && db >= hi_thr && (enable & HIGH_BIT[s])) {
            st.high_armed = false;
            st.high_raised++;
            high = HIGH_BIT[s];
        }
    }
    if (low | high)
        hw_model::mac_intr_raise_block(0, INTR_BLOCK, low | high);
}

int32_t average_dbm(uint32_t slot)
{
    if (slot > 1)
        return -128;
    std::lock_guard<std::mutex> g(g_lock);
    const uint32_t f = avg_field(slot);
    if (no_avg(f))
        return -128;
    return (int32_t)((f + 8) / 16) - (int32_t)RSSI_FLOOR;
}

uint32_t raised(uint32_t slot, bool high)
{
    if (slot > 1)
        return 0;
    std::lock_guard<std::mutex> g(g_lock);
    return high ? g_slot[slot].high_raised : g_slot[slot].low_raised;
}

}  // namespace hw_mac_bcn_rssi
