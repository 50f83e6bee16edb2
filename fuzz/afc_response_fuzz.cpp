// libFuzzer target of the AFC response the host lays in the AFC memory:
// a region of any bytes (its header's counts, payload length, ranges,
// channel groups and channels the host's) parsed by the regulatory
// offload's AFC handler against the built-in country's standard-power
// rules.  No record past the region or its payload length may be read;
// a refused response leaves the database empty.
//
// Input: the region's bytes (at most 8 KB are the region).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "wlan/offload/wlan_regdb_afc.h"

namespace {

std::vector<uint8_t> g_region;

const uint8_t *region(uint32_t *size)
{
    *size = (uint32_t)g_region.size();
    return g_region.data();
}

/* The built-in tables resolved once for "US": its 6 GHz rules fill the
 * caches the checks read. */
void resolve_once()
{
    static bool done;
    if (done)
        return;
    done = true;
    phyrf_regulatory_Install(nullptr);
    uint8_t alpha2[2] = {'U', 'S'};
    uint32_t country = 0, domain = 0;
    uint8_t n2 = 0, n5 = 0, min2 = 0, max2 = 0, min5 = 0;
    uint16_t dfs = 0, phy = 0, max5 = 0, prio = 0;
    static uint8_t rules[12 * 40], ext[16 * 80];
    reg_info_outputs o{alpha2, 80,    &country, &domain, &n2, &n5, &dfs, &phy, &min2, &max2,
                       &min5,  &max5, rules,    &prio,   {},  {},  {},   {},   0,     ext};
    reg_info_request req{&o, 2, 0, 0};
    (void)phyrf_regulatory_GetRegInfoExt(nullptr, &req);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    resolve_once();
    if (size < 1)
        return 0;
    /* The region is exactly the input's bytes (its end is the end of
     * the mapping), at most the AFC memory's size. */
    g_region.assign(data, data + (size < WLAN_AFC_REGION_BYTES ? size : WLAN_AFC_REGION_BYTES));
    wlan_regdb_afc_set_region_source(region);
    phyrf_afc_reset_state();
    g_afc_reqid_check_disabled = 1;
    const int32_t rc = wlan_regdb_afc_response(0);
    const phyrf_afc_database *db = phyrf_afc_Db();
    if (db->n_freq > PHYRF_AFC_FREQ_MAX || db->n_chan > PHYRF_AFC_EIRP_MAX)
        __builtin_trap();
    if (rc != 0 && (db->n_freq != 0 || db->n_chan != 0))
        __builtin_trap();
    (void)phyrf_afc_TpcWmiPsd(6115);
    (void)phyrf_afc_GetEirpForBw(6115, 0);
    return 0;
}
