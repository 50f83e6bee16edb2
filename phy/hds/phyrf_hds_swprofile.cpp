/*
 * The software profile override table (phyrf_hds_swprofile.h).
 */
#include "phy/phyrf_hds_swprofile.h"

#include <cstring>

namespace {

struct sw_profile_table {
    uint8_t entry[HDS_NUM_HDT_PROFILES];
    uint32_t count;
};
sw_profile_table g_table = [] {
    sw_profile_table t{};
    memset(t.entry, HDS_SW_PROFILE_NO_OVERRIDE, sizeof t.entry);
    return t;
}();

void recount()
{
    g_table.count = 0;
    for (uint8_t e : g_table.entry)
        if (e != HDS_SW_PROFILE_NO_OVERRIDE)
            g_table.count++;
}

}  // namespace

uint32_t phyrf_hds_SetSwProfileOverride(uint8_t profile, uint8_t value)
{
    if (profile >= HDS_NUM_HDT_PROFILES || value >= HDS_NUM_HDT_PROFILES)
        return HDS_SW_PROFILE_E_INVALID;
    g_table.entry[profile] = value;
    recount();
    return HDS_SW_PROFILE_OK;
}

uint32_t phyrf_hds_ClearSwProfileOverride(uint8_t profile)
{
    if (profile == HDS_SW_PROFILE_ALL) {
        memset(g_table.entry, HDS_SW_PROFILE_NO_OVERRIDE, sizeof g_table.entry);
        g_table.count = 0;
        return HDS_SW_PROFILE_OK;
    }
    if (profile >= HDS_NUM_HDT_PROFILES)
        return HDS_SW_PROFILE_E_INVALID;
    g_table.entry[profile] = HDS_SW_PROFILE_NO_OVERRIDE;
    recount();
    return HDS_SW_PROFILE_OK;
}

uint8_t phyrf_hds_GetSwProfileOverride(uint32_t profile)
{
    return profile < HDS_NUM_HDT_PROFILES ? g_table.entry[profile] : (uint8_t)HDS_SW_PROFILE_NO_OVERRIDE;
}

uint32_t phyrf_hds_SwProfileOverrideCount(void) { return g_table.count; }

void phyrf_hds_swprofile_forget(void) { (void)phyrf_hds_ClearSwProfileOverride(HDS_SW_PROFILE_ALL); }
