// Shared builders of the PHY debug command tests: the PHY layer as its
// start-up leaves it (component objects made, the layer initialised, PHY 0
// up or down), or only the state the calibration, noise-floor and
// transmit-power commands read and change (lay_cal); the host's words run
// through the dispatcher, and what the dispatcher logged or handed to the
// transceiver since a mark.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_bdf_view.h"
#include "phy/phyrf_cal_stats.h"
#include "phy/phyrf_caldb.h"
#include "phy/phyrf_calsub.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_debug.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_testing.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_hm.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"

namespace phydbg_rig {

/* The PHY layer laid afresh, PHY 0 up (its channel set-up has run). */
inline void lay()
{
    hca_rig::components_lay();
    (void)phyrf_init_Init();
    phyrf_lpi_reset(); /* command 77 sets polarisation diversity */
}

inline void set_phy_up(bool up) { phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = up ? 1u : 0u; }

/* The host's words through the dispatcher, as unit-test module 67 hands
 * them on. */
inline void run(const std::vector<uint32_t> &w)
{
    phyrf_debug_HalphyDebugDispatch((uint32_t)w.size(), w.empty() ? nullptr : w.data());
}

/* The bytes of the debug record and of the other debug settings, to see
 * that a refused command changed nothing. */
struct snapshot {
    std::vector<uint8_t> bytes;
    static snapshot take()
    {
        snapshot s;
        auto add = [&s](const void *p, size_t n) {
            const uint8_t *b = static_cast<const uint8_t *>(p);
            s.bytes.insert(s.bytes.end(), b, b + n);
        };
        add(phyrf_debug_GetDebugConfig(), sizeof(phyrf_debug_config));
        add(phyrf_debug_settings_get(), sizeof(phyrf_debug_settings));
        add(ADDRVAL, sizeof ADDRVAL);
        add(g_XtalCalPPM, sizeof g_XtalCalPPM);
        add(g_phydbg_phy_disable, sizeof g_phydbg_phy_disable);
        add(g_halphy_debug_cal_mask, sizeof g_halphy_debug_cal_mask);
        add(&g_halphy_debug_mask, sizeof g_halphy_debug_mask);
        add(&phyDebugMask, sizeof phyDebugMask);
        const phyrf_reset_struct *rs = phyrf_reset_struct_get();
        add(&rs->dbgOverrideWord, sizeof rs->dbgOverrideWord);
        add(&rs->dbgOverrideByte, sizeof rs->dbgOverrideByte);
        add(&rs->enable_ldocal_otp, sizeof rs->enable_ldocal_otp);
        add(&rs->pbsMode, sizeof rs->pbsMode);
        return s;
    }
    bool operator==(const snapshot &o) const { return bytes == o.bytes; }
};

/* The formats logged since mark by the dispatcher's module. */
inline std::vector<std::string> formats_of_module(uint32_t mark, uint32_t module)
{
    std::vector<std::string> out;
    for (uint32_t s = mark; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && wlan_log_desc_at(r.desc_index)->module == module)
            out.emplace_back(wlan_log_desc_at(r.desc_index)->fmt);
    }
    return out;
}

/* The modules of the records of format fmt logged since mark. */
inline std::vector<uint32_t> modules_of(uint32_t mark, const char *fmt)
{
    std::vector<uint32_t> out;
    for (uint32_t s = mark; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.push_back(wlan_log_desc_at(r.desc_index)->module);
    }
    return out;
}

/* The state the calibration, noise-floor and transmit-power commands read
 * and change, afresh (component objects, channel and reset state,
 * calibration statistics, TPC health monitor, cal DB override); PHY 0
 * active (its calibration profile's first bit set). */
inline void lay_cal()
{
    hca_rig::components_lay();
    phyrf_cs_state_init();
    phyrf_reset_state_init();
    phyrf_reset_Init();
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 1;
    phyrf_cal_stats_forget();
    phyrf_tpc_hm_reset();
    phyrf_caldb_debug_override_set(0);
    g_periodicNFcalDisable = 0;
}

/* What a calibration command test may have changed, put back. */
inline void forget_cal()
{
    phyrf_bdf_view_override(nullptr, 0);
    phyrf_caldb_debug_override_set(0);
    lay_cal();
}

/* The formats logged from seq on, without the dispatcher's entry line. */
inline std::vector<std::string> logged(uint32_t seq)
{
    std::vector<std::string> f = log_records::formats(seq);
    f.erase(std::remove(f.begin(), f.end(), std::string("HALPHY DUMP: RADIOTOOL issued with subcommand ID %d")),
            f.end());
    return f;
}

inline bool has(const std::vector<std::string> &f, const char *fmt)
{
    return std::find(f.begin(), f.end(), std::string(fmt)) != f.end();
}

/* The command ids the transceiver object was handed since the last clear. */
inline std::vector<uint32_t> trx_cmds()
{
    std::vector<uint32_t> out;
    const hcaJournal *j = hcaJournalGet(HCA_COMP_TRX);
    for (uint32_t i = 0; i < j->n && i < HCA_JOURNAL_FRAMES; i++)
        out.push_back(j->f[i].cmdId);
    return out;
}
inline void trx_clear() { *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{}; }

class fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        lay();
        set_phy_up(true);
        mark_ = log_records::mark();
    }
    void TearDown() override { lay(); }
    uint32_t mark_ = 0;
};

}  // namespace phydbg_rig
