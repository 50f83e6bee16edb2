/*
 * PHY 0's TPC block (see hw_phy_tpc.h).
 */
#include "hw/hw_phy_tpc.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "hw/hw_model.h"

namespace hw_phy_tpc {

namespace {

constexpr uint32_t START_BIT = 1u << 17;

// The calibration's script and its tallies. count is the reads since the start bit last rose and
// is compared with after; started and ended run on until the next install.
struct state {
    uint32_t after = 1, count = 0, result = 0, started = 0, ended = 0;
};

// One chain's script. next is the place in readings and stops at their end, while reads goes on
// counting, with or without a script.
struct detector {
    std::vector<uint8_t> readings;
    uint32_t next = 0, reads = 0;
};

std::mutex g_lock;
state g_st;
detector g_det[DET_CHAINS];
bool g_installed = false;
bool g_det_installed = false;

const char *const k_det_names[DET_CHAINS] = {"phy_tpc_det0", "phy_tpc_det1"};

// The subtraction is unsigned, so an address below DET_CLPC wraps to a large chain number, which
// the callers' DET_CHAINS test refuses. DET_CLPC + 0x10004 gives chain 1.
uint32_t det_chain(uint32_t addr) { return (addr - DET_CLPC) / DET_CHAIN_STEP; }

/* The PDADC register reads the chain's next scripted reading; the CLPC
 * word is a plain register. */
bool det_read(uint32_t addr, uint32_t *value, void *)
{
    const uint32_t c = det_chain(addr);
    if (c >= DET_CHAINS || addr != DET_PDADC + c * DET_CHAIN_STEP)
        return false;
    std::lock_guard<std::mutex> g(g_lock);
    detector &d = g_det[c];
    d.reads++;
    uint32_t v = 0;
    if (!d.readings.empty()) {
        // Readings {5, 9} are read as 5, 9, 9, 9 and so on.
        v = d.readings[d.next < d.readings.size() ? d.next : d.readings.size() - 1];
        if (d.next < d.readings.size())
            d.next++;
    }
    *value = v;
    return true;
}

/* The PDADC register is read-only. */
bool det_write(uint32_t addr, uint32_t, void *)
{
    const uint32_t c = det_chain(addr);
    // True without a poke drops a write to PDADC; false is the answer for the CLPC word.
    return c < DET_CHAINS && addr == DET_PDADC + c * DET_CHAIN_STEP;
}

/* "v,v,..." into out; false for anything else (an empty text is none). */
bool parse_list(const std::string &t, uint32_t max, std::vector<uint32_t> &out)
{
    out.clear();
    size_t at = 0;
    while (at < t.size()) {
        const size_t comma = t.find(',', at);
        const std::string item = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char *end = nullptr;
        if (item.empty())
            return false;
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so "0x10,3" gives 16 and 3.
        const unsigned long v = std::strtoul(item.c_str(), &end, 0);
        if (*end != '\0' || v > max)
            return false;
        out.push_back((uint32_t)v);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
        // A comma at the very end would otherwise end the loop as a good list; "1,,2" is refused
        // by the empty item test.
        if (at == t.size())
            return false;
    }
    return true;
}

bool tpc_read(uint32_t addr, uint32_t *value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    uint32_t v = hw_model::peek(addr);
    if ((v & START_BIT) != 0) {
        g_st.count++;
        // The result is stored under the same lock as the clearing of the bit, so a poller that
        // sees the bit clear finds the result in place. With after at 3, the third read is the one
        // that clears it.
        if (g_st.after != NEVER && g_st.count >= g_st.after) {
            v &= ~START_BIT;
            hw_model::poke(addr, v);
            hw_model::poke(CAL_RESULT, g_st.result);
            g_st.ended++;
        }
    }
    *value = v;
    return true;
}

bool tpc_write(uint32_t addr, uint32_t value, void *)
{
    std::lock_guard<std::mutex> g(g_lock);
    // Only a rising start bit begins a calibration; rewriting the register with the bit still set
    // keeps the read count. A write that clears the bit early adds nothing to ended, so started
    // can stay ahead of it.
    if ((value & START_BIT) != 0 && (hw_model::peek(addr) & START_BIT) == 0) {
        g_st.count = 0;
        g_st.started++;
    }
    hw_model::poke(addr, value);
    return true;
}

}  // namespace

namespace {

/* Under g_lock. */
bool det_install_locked()
{
    // Scripts and read counts are cleared on every call, even when the blocks are already claimed.
    for (detector &d : g_det)
        d = detector{};
    if (!g_det_installed) {
        // Set first so that the &= below gathers the answers of both chains. Each 8-byte block
        // covers a chain's CLPC and PDADC words.
        g_det_installed = true;
        for (uint32_t c = 0; c < DET_CHAINS; c++)
            g_det_installed &= hw_model::add_block(
                {k_det_names[c], DET_CLPC + c * DET_CHAIN_STEP, 8u, det_read, det_write, nullptr, nullptr});
    }
    return g_det_installed;
}

}  // namespace

bool install()
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st = state{};
    // Kept aside so that the calibration block is claimed whatever the detectors answer; the
    // result needs both.
    const bool det = det_install_locked();
    if (!g_installed)
        g_installed = hw_model::add_block({"phy_tpc_cal", CAL_CFG, 4u, tpc_read, tpc_write, nullptr, nullptr});
    return g_installed && det;
}

bool detector_install()
{
    std::lock_guard<std::mutex> g(g_lock);
    return det_install_locked();
}

void uninstall()
{
    std::lock_guard<std::mutex> g(g_lock);
    if (g_installed)
        hw_model::remove_block(CAL_CFG);
    if (g_det_installed)
        for (uint32_t c = 0; c < DET_CHAINS; c++)
            hw_model::remove_block(DET_CLPC + c * DET_CHAIN_STEP);
    // The GLUT words live in the model's store, not in g_det, so they are cleared separately.
    for (uint32_t c = 0; c < DET_CHAINS; c++)
        hw_model::poke(DET_CLPC + c * DET_CHAIN_STEP, 0);
    for (detector &d : g_det)
        d = detector{};
    g_installed = false;
    g_det_installed = false;
}

void cal_polls(uint32_t reads)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st.after = reads;
}

void cal_result(uint32_t value)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_st.result = value;
}

uint32_t cals_started()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st.started;
}

uint32_t cals_ended()
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_st.ended;
}

void pdadc_script(uint32_t chain, const std::vector<uint8_t> &readings)
{
    if (chain >= DET_CHAINS)
        return;
    std::lock_guard<std::mutex> g(g_lock);
    // A new script starts at its first reading; the chain's read count carries on.
    g_det[chain].readings = readings;
    g_det[chain].next = 0;
}

uint32_t pdadc_reads(uint32_t chain)
{
    std::lock_guard<std::mutex> g(g_lock);
    return chain < DET_CHAINS ? g_det[chain].reads : 0u;
}

void glut_word(uint32_t chain, uint16_t word)
{
    if (chain >= DET_CHAINS)
        return;
    const uint32_t a = DET_CLPC + chain * DET_CHAIN_STEP;
    // Only bits 19 to 28 change. Word 0x3FC, which is -4 quarter dB or -1 dB, lands as 0x1FE00000.
    hw_model::poke(a, (hw_model::peek(a) & ~(0x3FFu << DET_GLUT_SHIFT)) | (uint32_t)(word & 0x3FFu) << DET_GLUT_SHIFT);
}

// Both variables are parsed before anything is applied, so a malformed second one leaves the first
// unused. Run it after install or detector_install, which clear the scripts.
bool from_env()
{
    std::vector<uint32_t> per[DET_CHAINS], glut;
    bool split = false;
    if (const char *v = std::getenv("HW_TPC_PDADC")) {
        const std::string t(v);
        const size_t semi = t.find(';');
        split = semi != std::string::npos;
        if (!parse_list(t.substr(0, semi), 0xFFu, per[0]) || (split && !parse_list(t.substr(semi + 1), 0xFFu, per[1])))
            return false;
    }
    if (const char *v = std::getenv("HW_TPC_GLUT"))
        if (!parse_list(v, 0x3FFu, glut) || glut.size() > DET_CHAINS)
            return false;
    for (uint32_t c = 0; c < DET_CHAINS; c++) {
        // Without a semicolon both chains get the one list. An unset variable leaves the lists
        // empty, and the detectors then read 0.
        const std::vector<uint32_t> &src = split ? per[c] : per[0];
        pdadc_script(c, std::vector<uint8_t>(src.begin(), src.end()));
        // A single GLUT word sets chain 0 only.
        if (c < glut.size())
            glut_word(c, (uint16_t)glut[c]);
    }
    return true;
}

}  // namespace hw_phy_tpc
