// The RX DC offset calibration's cal DB form and decision: golden words of
// the packed form, a round trip of every 9-bit value and flag over a
// chain's 256 entries, the bits wider values lose, and the final cases and
// home-channel skip the state machine acts on.
#include <gtest/gtest.h>

#include <vector>

#include "phy/phyrf_calsm_rxdco.h"
#include "tests/support/log_records.h"

namespace {

struct chain_table {
    std::vector<uint16_t> i = std::vector<uint16_t>(PHYRF_RXDCO_ENTRIES);
    std::vector<uint16_t> q = std::vector<uint16_t>(PHYRF_RXDCO_ENTRIES);
    std::vector<uint8_t> flags = std::vector<uint8_t>(PHYRF_RXDCO_ENTRIES);
};

std::vector<uint16_t> pack(const chain_table &t)
{
    std::vector<uint16_t> w(PHYRF_RXDCO_CALDB_WORDS, 0xEEEE);
    phyrf_rxdco_PackLut(t.i.data(), t.q.data(), t.flags.data(), w.data());
    return w;
}

chain_table unpack(const std::vector<uint16_t> &w)
{
    chain_table t;
    phyrf_rxdco_UnpackLut(w.data(), t.i.data(), t.q.data(), t.flags.data());
    return t;
}

TEST(RxdcoPack, FieldsLieLeastSignificantBitFirst)
{
    chain_table t;
    t.i[0] = 0x155;
    t.q[0] = 0x0AA;
    t.flags[0] = 3;
    t.q[255] = 0x1FF;
    t.flags[255] = 2;
    const std::vector<uint16_t> w = pack(t);
    EXPECT_EQ(w[0], 0xAB55u);
    EXPECT_EQ(w[1], 0x000Au);
    EXPECT_EQ(w[318], 0x0000u);
    EXPECT_EQ(w[319], 0xFFC0u);
    for (uint32_t k = 2; k < 318; k++)
        ASSERT_EQ(w[k], 0u) << k;
}

TEST(RxdcoPack, UnpackGivesBackEveryValueAndFlagAndWiderValuesLoseTheirUpperBits)
{
    struct row {
        const char *what;
        uint16_t (*i)(uint32_t);
        uint16_t (*q)(uint32_t);
        uint32_t keep;
    };
    for (const row &c : {row{"9-bit values",
                             [](uint32_t e) { return (uint16_t)((e * 37 + 5) & 0x1FF); },
                             [](uint32_t e) { return (uint16_t)((511 - e * 3) & 0x1FF); },
                             0x1FF},
                         row{"16-bit values",
                             [](uint32_t e) { return (uint16_t)(0xFE00 | e); },
                             [](uint32_t e) { return (uint16_t)(e * 0x0101u); },
                             0x1FF}}) {
        chain_table t;
        for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
            t.i[e] = c.i(e);
            t.q[e] = c.q(e);
            t.flags[e] = (uint8_t)(e % 4 | (e & 4 ? 0xFC : 0)); /* bits above 1 are not kept */
        }
        const chain_table back = unpack(pack(t));
        for (uint32_t e = 0; e < PHYRF_RXDCO_ENTRIES; e++) {
            ASSERT_EQ(back.i[e], t.i[e] & c.keep) << c.what << " entry " << e;
            ASSERT_EQ(back.q[e], t.q[e] & c.keep) << c.what << " entry " << e;
            ASSERT_EQ(back.flags[e], t.flags[e] & 3u) << c.what << " entry " << e;
        }
    }
}

TEST(RxdcoDecide, FinalCaseFromTheCalDbForceRetryAndTheAlwaysCalibratedChannel)
{
    struct row {
        phyrf_rxdco_decide_in in;
        uint32_t want;
    };
    const row rows[] = {
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 1, 5180}, PHYRF_CAL_FC_RESTORE},
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 0, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE, 1, PHYRF_CAL_CTX_HOME, 0, 1, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_RETURN, 1, 1, 5180}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_HOME, 1, 1, 5180}, PHYRF_CAL_FC_RESTORE_HW},
        {{PHYRF_CAL_FC_RESTORE_HW, 0, PHYRF_CAL_CTX_SCAN, 1, 1, 5180}, PHYRF_CAL_FC_RESTORE_HW},
        {{PHYRF_CAL_FC_RESTORE, 0, PHYRF_CAL_CTX_HOME, 0, 1, 2447}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_FORCE_DISABLE, 0, PHYRF_CAL_CTX_SCAN, 0, 1, 2447}, PHYRF_CAL_FC_NEED_CAL},
        {{PHYRF_CAL_FC_FORCE_DISABLE, 0, PHYRF_CAL_CTX_SCAN, 0, 1, 2442}, PHYRF_CAL_FC_FORCE_DISABLE},
    };
    for (const row &c : rows)
        EXPECT_EQ(phyrf_rxdco_FinalCase(&c.in), c.want)
            << "case " << c.in.caldb_case << " force " << (int)c.in.force << " ctx " << (int)c.in.context << " retry "
            << (int)c.in.retry << " caldb " << (int)c.in.caldb_in_use << " freq " << c.in.freq1;
    EXPECT_EQ(phyrf_rxdco_FinalCase(nullptr), PHYRF_CAL_FC_NEED_CAL);
}

TEST(RxdcoDecide, ASwitchBackToTheSameHomeChannelSkipsOnlyWithItsAllowance)
{
    struct row {
        uint8_t do_cal;
        uint32_t ctx, allowance, want;
    };
    for (const row &c : {row{0, PHYRF_CAL_CTX_RETURN, 0xFFFFFFFFu, 1},
                         row{1, PHYRF_CAL_CTX_RETURN, 0xFFFFFFFFu, 0},
                         row{0, PHYRF_CAL_CTX_HOME, 0xFFFFFFFFu, 0},
                         row{0, PHYRF_CAL_CTX_RETURN, 0, 0}}) {
        const uint32_t mark = log_records::mark();
        EXPECT_EQ(phyrf_rxdco_HomeSkip(c.do_cal, c.ctx, c.allowance, 36), c.want);
        const auto logs = log_records::of(mark, "RxDCO:: Switch back to same homeChannel skip RxDCO. homeCh:%d");
        EXPECT_EQ(logs.size(), c.want);
        if (!logs.empty())
            EXPECT_EQ(logs[0], (std::vector<uint32_t>{36}));
    }
}

}  // namespace
