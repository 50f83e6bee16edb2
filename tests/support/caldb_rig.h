// Shared builders of the calibration database tests: a frequency table of
// two group B and two group A rows (2.4 GHz and 5170-5330 MHz, remapped to
// sub-bands 0 and 1) with group-0 rows of the same ranges, and a host area
// laid for it, sealed with its checksum and handed to the database in
// place of the firmware service's download; the current channel, table
// index, chain masks and the database's state restored at the end.
#pragma once

#include <cstdint>
#include <vector>

#include "phy/phyrf/phyrf_caldb_v3.h"
#include "phy/phyrf_caldb_v3_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_reset.h"

namespace caldb_rig {

constexpr uint32_t kNB = 2, kNA = 2;

inline caldb_freq_table freq_table()
{
    caldb_freq_table t{};
    auto row = [&](uint32_t r, uint32_t lo, uint32_t hi, uint32_t remap) {
        t.row[r][0] = lo, t.row[r][1] = hi, t.row[r][2] = r, t.row[r][3] = remap;
    };
    row(0, 2400, 2484, 0);
    row(1, 5170, 5330, 1);
    row(2, 2400, 2484, 0);
    row(3, 5170, 5330, 1);
    t.firstA = 2, t.nA = kNA, t.nB = kNB;
    for (uint32_t b = 0; b < CALDB_BW_INDEXES; b++) {
        t.range[CALDB_GROUP0][b][0] = 0, t.range[CALDB_GROUP0][b][1] = 1;
        t.range[CALDB_GROUP_B][b][0] = 0, t.range[CALDB_GROUP_B][b][1] = 1;
        t.range[CALDB_GROUP_A][b][0] = 2, t.range[CALDB_GROUP_A][b][1] = 3;
    }
    return t;
}

class rig {
public:
    rig()
        : saved_freq_(*phyrf_caldb_freq_table()), saved_chan_(phyrf_cs_state_get()->cur_chan),
          saved_rs_(*phyrf_reset_struct_get())
    {
        *phyrf_caldb_freq_table() = freq_table();
        phyrf_caldb_Forget();
        area.assign(phyrf_caldb_LayoutBytes(kNB, kNA), 0);
        on(5180);
        phyrf_reset_struct *rs = phyrf_reset_struct_get();
        rs->cur_tbl_idx = 0;
        rs->curRxMask = rs->curTxMask = 3;
    }
    ~rig()
    {
        phyrf_caldb_area_override(nullptr, 0);
        phyrf_caldb_Forget();
        phyrf_caldb_fcsOverride = 0;
        *phyrf_caldb_freq_table() = saved_freq_;
        phyrf_cs_state_get()->cur_chan = saved_chan_;
        *phyrf_reset_struct_get() = saved_rs_;
    }
    rig(const rig &) = delete;
    rig &operator=(const rig &) = delete;

    static void on(uint16_t mhz)
    {
        wal_channel &c = phyrf_cs_state_get()->cur_chan;
        c = wal_channel{};
        c.mhz = c.band_center_freq1 = mhz;
        c.phy_mode = 0; /* 20 MHz: channel class 0 */
    }
    /* The valid word of a table. */
    void valid(caldb_table t, uint32_t group, uint32_t sub, uint32_t chain, uint32_t v)
    {
        const uint32_t off = phyrf_caldb_TableOff(t, group, sub, chain, 0, kNB, kNA);
        for (uint32_t i = 0; i < 4; i++)
            area[off + i] = (uint8_t)(v >> (8 * i));
    }
    uint32_t addr(caldb_table t, uint32_t group, uint32_t sub, uint32_t chain) const
    {
        return (uint32_t)(uintptr_t)(area.data() + phyrf_caldb_TableOff(t, group, sub, chain, 0, kNB, kNA));
    }
    /* Seals the area and hands it over (len bytes of it). */
    void lend(uint32_t len = 0)
    {
        phyrf_caldb_UpdateChecksum(area.data(), (uint32_t)area.size());
        phyrf_caldb_area_override(area.data(), len != 0 ? len : (uint32_t)area.size());
    }
    std::vector<uint8_t> area;

private:
    caldb_freq_table saved_freq_;
    wal_channel saved_chan_;
    phyrf_reset_struct saved_rs_;
};

}  // namespace caldb_rig
