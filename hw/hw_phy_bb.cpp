/*
 * The baseband readings of the PHYs (see hw_phy_bb.h).
 */
#include "hw/hw_phy_bb.h"

#include <map>
#include <mutex>

#include "chips/int/phy.h"
#include "hw/hw_air.h"
#include "hw/hw_mac_cca.h"
#include "hw/hw_model.h"

namespace hw_phy_bb {

namespace {

// Serves register reads of the per-MAC reading words from two pieces of state behind g_lock: CW
// levels keyed by channel and one override word per MAC. A read enters through read_hook, which
// turns the address into a selector and leaves the answer to reading(). Changes to the CW levels
// are passed on to hw_mac_cca once the lock is released. A repeated install() resets the state but
// claims no registers again.
constexpr uint32_t MACS = 2;
std::mutex g_lock;
bool g_installed = false;
std::map<uint32_t, int32_t> g_cw; /* MHz -> dBm */
int32_t g_nf_word[MACS];          /* 0: the air's noise floor */

bool read_hook(uint32_t addr, uint32_t *value, void *ctx)
{
    const uint32_t mac = (uint32_t)(uintptr_t)ctx;
    const uint32_t sel = (addr - PHY_BB_READING(mac, 0)) / 4u;
    *value = (uint32_t)reading(mac, sel);
    return true;
}

}  // namespace

int32_t reading(uint32_t mac, uint32_t sel)
{
    // The override comes before the channel check, so a word that was set is read even by a MAC
    // without a channel. The lock ends with this block; the CW lookup below takes it again, and a
    // std::mutex must not be locked twice by one thread.
    if (sel == PHY_BB_SEL_NF_WORD && mac < MACS) {
        std::lock_guard<std::mutex> g(g_lock);
        if (g_nf_word[mac] != 0)
            return g_nf_word[mac];
    }
    const uint32_t mhz = hw_air::mac_mhz(mac);
    if (mhz == 0 || sel >= PHY_BB_READINGS)
        return NOT_UP_DBM;
    if (sel == PHY_BB_SEL_NF_DBM)
        return hw_air::NOISE_FLOOR;
    // Two steps per dB: with the bias of 1024, a floor of -96 dBm would read 1024 - 192 = 832.
    if (sel == PHY_BB_SEL_NF_WORD)
        return PHY_BB_NF_WORD_BIAS + 2 * hw_air::NOISE_FLOOR;
    std::lock_guard<std::mutex> g(g_lock);
    const auto it = g_cw.find(mhz);
    return it != g_cw.end() ? it->second : (int32_t)hw_air::NOISE_FLOOR;
}

int32_t cw_level(uint32_t mhz)
{
    std::lock_guard<std::mutex> g(g_lock);
    const auto it = g_cw.find(mhz);
    return it != g_cw.end() ? it->second : NOT_UP_DBM;
}

void cw(uint32_t mhz, int32_t dbm)
{
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Levels at or below NOT_UP_DBM are never stored, so cw_level() can return that value to
        // mean no interferer.
        if (dbm <= NOT_UP_DBM)
            g_cw.erase(mhz);
        else
            g_cw[mhz] = dbm;
    }
    /* The MAC's busy counter follows an interferer of its channel. */
    hw_mac_cca::air_cw(mhz, dbm);
}

void nf_word(uint32_t mac, int32_t word)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (mac < MACS)
        g_nf_word[mac] = word;
}

void cw_clear()
{
    std::map<uint32_t, int32_t> was;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // Takes the whole map out under the lock, so the channels can be walked and reported after
        // it is released.
        was.swap(g_cw);
    }
    for (const auto &c : was)
        hw_mac_cca::air_cw(c.first, NOT_UP_DBM);
}

bool install()
{
    // Must run before the lock below is taken, because cw_clear() locks g_lock itself.
    cw_clear();
    std::lock_guard<std::mutex> g(g_lock);
    for (int32_t &w : g_nf_word)
        w = 0;
    if (g_installed)
        return true;
    bool ok = true;
    for (uint32_t m = 0; m < MACS; m++)
        ok &= hw_model::add_block({"phy_bb_reading",
                                   PHY_BB_READING(m, 0),
                                   4u * PHY_BB_READINGS,
                                   read_hook,
                                   nullptr,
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
    for (uint32_t m = 0; m < MACS; m++)
        hw_model::remove_block(PHY_BB_READING(m, 0));
    g_installed = false;
}

}  // namespace hw_phy_bb
