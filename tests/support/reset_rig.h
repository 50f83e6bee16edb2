// Shared builders of the PHY reset tests: the settings-sequence engine with
// recording profiles (each run notes its profile and answers the status a
// test chooses), a baseband object that answers per command id, the
// recording transceiver, and channel records.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_hds_engine.h"
#include "phy/phyrf_reset.h"
#include "tests/support/hds_rig.h"
#include "tests/support/trx_rec_rig.h"

namespace reset_rig {

/* The profiles run, in order, and the status each profile answers (1
 * unless chosen; a status may be chosen for one run only). */
struct runs {
    std::vector<uint32_t> profiles;
    std::map<uint32_t, std::vector<uint32_t>> status; /* profile -> statuses of its next runs */
};
inline runs &ran()
{
    static runs r;
    return r;
}

template <uint32_t P>
uint32_t profile_op(phyrf_phy_ctx *, phyInput *)
{
    ran().profiles.push_back(P);
    auto it = ran().status.find(P);
    if (it == ran().status.end() || it->second.empty())
        return 1;
    const uint32_t s = it->second.front();
    it->second.erase(it->second.begin());
    return s;
}
template <uint32_t... P>
void record_profiles(std::integer_sequence<uint32_t, P...>)
{
    ((phyrf_hds_hdtOverrides[P] = &profile_op<P>, phyrf_hds_hdtProfiles[P].overrideOn = 1), ...);
}

/* A baseband object that notes each command id and answers the value
 * chosen for it (0 otherwise). */
class bb_answers final : public HcaHwComponent {
public:
    std::vector<uint32_t> ids;
    std::map<uint32_t, uint32_t> answer;
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        hcaJournalNote(HCA_COMP_BB, f);
        ids.push_back(f->cmdId);
        auto it = answer.find(f->cmdId);
        return it != answer.end() ? it->second : 0u;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 1; }
    uint32_t count(uint32_t id) const
    {
        uint32_t n = 0;
        for (uint32_t i : ids)
            n += i == id ? 1u : 0u;
        return n;
    }
};

/* The engine laid afresh with every profile recording, the reset state
 * initialised, the recording transceiver and bb in the baseband's slot
 * (for the life of the returned swap). */
inline void lay()
{
    hds_rig::lay();
    record_profiles(std::make_integer_sequence<uint32_t, HDS_NUM_HDT_PROFILES>{});
    ran() = runs{};
    trx_rec_rig::install();
    phyrf_reset_Init();
    phyrf_reset_state_get(phyrf_GetPhyCtx(0))->cal_profile = 1;
}

inline wal_channel chan(uint16_t mhz, uint8_t mode = 0, uint16_t cf1 = 0, uint32_t flags = 0, uint16_t cf2 = 0)
{
    wal_channel c = {};
    c.mhz = mhz;
    c.band_center_freq1 = cf1 != 0 ? cf1 : mhz;
    c.band_center_freq2 = cf2;
    c.phy_mode = mode;
    c.flags = flags;
    return c;
}

/* The transceiver frames of id sent since the recorder was installed. */
inline uint32_t trx_count(uint32_t id)
{
    uint32_t n = 0;
    const auto &s = trx_rec_rig::g_script;
    for (uint32_t i = 0; i < s.n_sent && i < trx_rec_rig::k_log_cmds; i++)
        n += s.c[i].cmd == id ? 1u : 0u;
    return n;
}

}  // namespace reset_rig
