// libFuzzer target of the host's 6 GHz TPC power command and the
// regulatory database image: a command of any power mode, PSD flag, level
// count (0 to 255), levels and puncture bitmap goes through the power
// compliance on a channel of any frequency and phy mode, over regulatory
// tables of any counts and bytes, with a country or domain code of any
// value; a sub-band CTL row of any index, and an image of exactly its
// bytes asked for its LPI flags.  A count past the command's levels must
// be refused with nothing changed; every other command is taken.
//
// Input: ten table record counts (as the regulatory tables target), the
// command (mode, PSD flag, count, home flag, puncture bitmap, EIRP, 16
// levels of {frequency, power}), the channel (frequency, phy mode), the
// enabled modes, a code (16 bits), a sub-band index and row of 10 bytes,
// then the tables' bytes; what is left is the database image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf/phyrf_regulatory_v2.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"

namespace {

constexpr uint32_t kSizes[10] = {REGDB_COUNTRY_BYTES,
                                 REGDB_PAIR_BYTES,
                                 REGDB_RULE_BYTES,
                                 REGDB_DOMAIN_BYTES,
                                 REGDB_RULE_BYTES,
                                 REGDB_DOMAIN_BYTES,
                                 REGDB_RULE_6G_BYTES,
                                 REGDB_DOMAIN_6G_BYTES,
                                 REGDB_SUPER_BYTES,
                                 REGDB_MAP_BYTES};
constexpr size_t kCmdBytes = 8 + 4 * PHYRF_AFC_TPC_LEVELS;
constexpr size_t kHead = 10 + kCmdBytes + 3 + 1 + 2 + 1 + 10;

uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHead)
        return 0;
    std::vector<std::unique_ptr<uint8_t[]>> tabs;
    const uint8_t *p = data + kHead;
    size_t left = size - kHead;
    const uint8_t *ptr[10];
    for (uint32_t i = 0; i < 10; i++) {
        const size_t n = (size_t)data[i] * kSizes[i];
        tabs.emplace_back(new uint8_t[n ? n : 1]());
        const size_t take = n < left ? n : left;
        memcpy(tabs.back().get(), p, take);
        p += take, left -= take;
        ptr[i] = n ? tabs.back().get() : nullptr;
    }
    phyrf_reg_tables t{ptr[0], data[0], ptr[1],  data[1], ptr[2],  ptr[3],  ptr[4],  ptr[5],  ptr[6],  ptr[7], ptr[8],
                       ptr[9], data[2], data[3], data[4], data[5], data[6], data[7], data[8], data[9], 1};
    phyrf_regulatory_Install(&t);

    const uint8_t *c = data + 10;
    wlanTpcPowerCmd cmd{};
    cmd.power_mode = c[0];
    cmd.is_psd = c[1];
    cmd.num_pwr_levels = c[2];
    cmd.is_home = c[3];
    cmd.puncture_bitmap = rd16(c + 4);
    cmd.eirp = (int16_t)rd16(c + 6);
    for (uint32_t i = 0; i < PHYRF_AFC_TPC_LEVELS; i++)
        cmd.levels[i] = {rd16(c + 8 + 4 * i), (int16_t)rd16(c + 10 + 4 * i)};
    const uint8_t *ch = c + kCmdBytes;
    wal_channel chan{};
    chan.mhz = chan.band_center_freq1 = rd16(ch);
    chan.phy_mode = ch[2];
    phyrf_cs_state_get()->cur_chan = chan;
    const uint8_t en = ch[3];
    g_lpi_enabled = en & 1u, g_sp_enabled = (en >> 1) & 1u, g_vlp_enabled = (en >> 2) & 1u;
    phyrf_regulatory_SetCountryCode(rd16(ch + 4));

    const wlanTpcPowerCmd before = *phyrf_afc_tpc_copy();
    const int32_t r = phyrf_afc_TpcWmiCompliance(phyrf_GetPhyCtx(0), &cmd);
    if (cmd.num_pwr_levels > PHYRF_AFC_TPC_LEVELS) {
        if (r != -1 || memcmp(&before, phyrf_afc_tpc_copy(), sizeof before) != 0)
            abort();
    } else if (r != 0 || phyrf_afc_tpc_copy()->num_pwr_levels != cmd.num_pwr_levels) {
        abort();
    }

    const uint8_t *row = ch + 7;
    const int32_t s = phyrf_regulatory_SetSubBandCtl(row, ch[6]);
    if ((s == 0) != (ch[6] < PHYRF_CTL_SUBBAND_ROWS))
        abort();
    (void)phyrf_regulatory_GetCtlValue(chan.mhz);

    std::unique_ptr<uint8_t[]> img(new uint8_t[left ? left : 1]);
    memcpy(img.get(), p, left);
    for (uint32_t kind = 0; kind < 2; kind++)
        if (phyrf_regulatory_LpiFlagOfImage(left ? img.get() : nullptr, (uint32_t)left, kind) > 1)
            abort();
    phyrf_regulatory_Install(nullptr);
    return 0;
}
