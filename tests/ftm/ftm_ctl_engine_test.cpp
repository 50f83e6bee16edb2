/*
 * The factory test's CTL engine commands through the host peer: the
 * exception list's writes by frequency word and its reads, the CTL
 * information record, the supported chains, the test screen's power sets
 * and the CTL-limited power of a configuration, with the refused power-set
 * and chain indices.  The exception list is emptied first, so each test
 * starts from the board image's block without entries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ftm/ftm_bdf_test.h"
#include "ftm/ftm_ctl_test.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/phyrf_util.h"
#include "tests/support/ftm_bdf_rig.h"

namespace {

using ftm_bdf_rig::parm;
using ftm_bdf_rig::parms;

class FtmCtlEngine : public ftm_bdf_rig::FtmBdfRig {
protected:
    void SetUp() override
    {
        FtmBdfRig::SetUp();
        ASSERT_NE(phyrf_ctl_GetCtlData(), nullptr);
        /* (255, 255, 255, 127) empties the list. */
        set_exc(255, 255, 255, 127);
        ASSERT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), 0u);
        memcpy(saved_modes_, hcaBbHwModeTable, sizeof saved_modes_);
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        memcpy(hcaBbHwModeTable, saved_modes_, sizeof saved_modes_);
        FtmBdfRig::TearDown();
    }
    /* The baseband's hardware-mode records: {first word, width class} per
     * mode, the others cleared (absent). */
    struct mode_rec {
        uint32_t first, width_class;
    };
    static void modes(const std::vector<mode_rec> &recs)
    {
        memset(hcaBbHwModeTable, 0, HCA_HW_MODES * HCA_HW_MODE_BYTES);
        uint32_t m = 0;
        for (const mode_rec &r : recs) {
            uint8_t *rec = hcaBbHwModeTable + HCA_HW_MODE_BYTES * m++;
            memcpy(rec, &r.first, 4);
            memcpy(rec + PHYRF_HWM_WIDTH_AT, &r.width_class, 4);
        }
    }
    uint8_t saved_modes_[sizeof hcaBbHwModeTable] = {};
    void set_exc(uint32_t region, uint32_t group, uint32_t word, int32_t value)
    {
        EXPECT_EQ(all(FTM_CMD_CTL_EXC_SET,
                      {parm(467, {region}), parm(603, {group}), parm(54, {word}), parm(604, {(uint32_t)value})}),
                  std::vector<std::string>{"13: 52=211 166=0 41=0"});
    }
    struct entry {
        uint8_t region, group;
        uint16_t freq;
        int8_t value;
    };
    static entry entry_at(uint32_t i)
    {
        entry e{};
        phyrf_ctl_GetCtlExceptionParm(i, &e.region, &e.group, &e.freq, &e.value);
        return e;
    }
    parms screen(uint32_t freq, uint32_t group = 3, uint32_t selector = 0)
    {
        return one(FTM_CMD_CTL_SCREEN,
                   {parm(467, {1}), parm(603, {group}), parm(54, {freq}), parm(229, {20}), parm(614, {selector})},
                   FTM_RSP_CTL_SCREEN);
    }
    parms tpc(std::vector<host::tlv2_parm> ps)
    {
        return one(FTM_CMD_CTL_TPC_DATA, std::move(ps), FTM_RSP_CTL_TPC_DATA);
    }
};

TEST_F(FtmCtlEngine, ExceptionWritesTakeTheSubBandOfAFlaggedFrequency)
{
    struct row {
        uint32_t word;
        uint16_t stored;
    };
    const row rows[] = {
        {0x8000u | 5500, 3},    /* 5470-5725 */
        {0x8000u | 2412, 0},    /* 2400-2483 */
        {0x8000u | 6500, 6},    /* 6425-6525 */
        {0x8000u | 5900, 5900}, /* in no sub-band: kept */
        {5500, 5500},           /* no flag: kept */
    };
    uint32_t i = 0;
    for (const row &r : rows) {
        set_exc(2, (uint32_t)(10 + i), r.word, -4);
        const entry e = entry_at(i);
        EXPECT_EQ(e.region, 2) << std::hex << r.word;
        EXPECT_EQ(e.group, 10 + i) << std::hex << r.word;
        EXPECT_EQ(e.freq, r.stored) << std::hex << r.word;
        EXPECT_EQ(e.value, -4) << std::hex << r.word;
        i++;
    }
    const auto l = logs("CTL_ENGINE setCtlExceptionValueHandler Exception");
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{(uint32_t)-4, 10, 5500, 0x8000u | 5500}));
}

TEST_F(FtmCtlEngine, ExceptionReadsFlagFrequenciesAndCountEntries)
{
    set_exc(1, 4, 2412, 6);            /* a frequency */
    set_exc(1, 5, 0x8000u | 5500, -2); /* stored as sub-band 3 */
    struct row {
        uint32_t index, region, group;
        int32_t value;
        uint32_t freq;
    };
    const row rows[] = {{0, 1, 4, 6, 0x8000u | 2412}, {1, 1, 5, -2, 3}, {7, 0, 0, 0, 0}};
    for (const row &r : rows) {
        const parms p = one(FTM_CMD_CTL_EXC_GET, {parm(602, {r.index})}, FTM_RSP_CTL_EXC_GET);
        EXPECT_EQ(val(p, 41), 0u);
        EXPECT_EQ(val(p, 467), r.region) << r.index;
        EXPECT_EQ(val(p, 603), r.group) << r.index;
        EXPECT_EQ(sval(p, 604), r.value) << r.index;
        EXPECT_EQ(val(p, 54), r.freq) << r.index;
    }
    /* Index 3 is written after 2412, so the list is not sorted. */
    const parms s = one(FTM_CMD_CTL_EXC_SIZE, {}, FTM_RSP_CTL_EXC_SIZE);
    EXPECT_EQ(val(s, 41), 0u);
    EXPECT_EQ(val(s, 601), 2u);
    EXPECT_EQ(val(s, 600), 0u);
    set_exc(1, 4, 2412, 0); /* value 0 frees the entry */
    const parms s2 = one(FTM_CMD_CTL_EXC_SIZE, {}, FTM_RSP_CTL_EXC_SIZE);
    EXPECT_EQ(val(s2, 601), 1u);
    EXPECT_EQ(val(s2, 600), 1u);
}

TEST_F(FtmCtlEngine, TheInformationRecordComesBackAsWritten)
{
    const parms fresh = one(FTM_CMD_CTL_INFO_GET, {}, FTM_RSP_CTL_INFO_GET);
    EXPECT_EQ(val(fresh, 609), 1u);
    EXPECT_EQ(val(fresh, 605), 1u);
    EXPECT_EQ(all(FTM_CMD_CTL_INFO_SET,
                  {parm(605, {7}),
                   parm(606, {0x7D}),
                   parm(607, {(uint32_t)-3, 2, 1}),
                   parm(608, {5, 6, 7}),
                   parm(650, {9}),
                   parm(651, {0, 8}, 8)}),
              std::vector<std::string>{"13: 52=212 166=0 41=0"});
    const parms p = one(FTM_CMD_CTL_INFO_GET, {}, FTM_RSP_CTL_INFO_GET);
    EXPECT_EQ(val(p, 41), 0u);
    EXPECT_EQ(val(p, 605), 7u);
    /* Bits 0, 2, 3 and 4-6 are kept; bit 1 is not part of the record. */
    EXPECT_EQ(val(p, 606), 0x7Du);
    ASSERT_EQ(p.at(607).values.size(), 10u);
    EXPECT_EQ((int32_t)p.at(607).values[0], -3);
    EXPECT_EQ(p.at(608).values, (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(p.at(650).values[0], 9u);
    EXPECT_EQ(p.at(651).values[9], 8u);
    EXPECT_EQ(all(FTM_CMD_CTL_INFO_SET, {parm(606, {0x02})}), std::vector<std::string>{"13: 52=212 166=0 41=0"});
    EXPECT_EQ(val(one(FTM_CMD_CTL_INFO_GET, {}, FTM_RSP_CTL_INFO_GET), 606), 0u);
}

TEST_F(FtmCtlEngine, TheSupportedInfoReportsTheWidestModeTheBoardHas)
{
    /* Width classes 0 20, 1 40, 2 80, 3 160 MHz, above 320; a first word
     * of 255 is the board's absent mode, whose flags byte has bit 0 set;
     * without a present mode the answer stays 160 MHz. */
    const struct {
        const char *name;
        std::vector<mode_rec> recs;
        uint32_t max_bw;
    } cases[] = {
        {"20 and 80 MHz modes", {{1, 0}, {1, 2}}, 80},
        {"an absent 320 MHz mode is not counted", {{1, 0}, {1, 2}, {255, 5}}, 80},
        {"a cleared mode is not counted", {{1, 1}, {0, 3}}, 40},
        {"a 160 MHz mode", {{1, 0}, {1, 3}}, 160},
        {"a class above 160 MHz", {{1, 7}}, 320},
        {"no present mode: 160 MHz", {{255, 2}, {0, 1}}, 160},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        modes(c.recs);
        seq_ = wlan_log_mem_written();
        const parms s = one(FTM_CMD_CTL_SUPPORTED, {}, FTM_RSP_CTL_SUPPORTED);
        EXPECT_EQ(val(s, 41), 0u);
        EXPECT_EQ(val(s, 610), c.max_bw);
        EXPECT_EQ(val(s, 611), 514u) << "the fixed chain word";
        const auto l = logs("CTL_ENGINE getCtlSupportedInfoHandler");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args, (std::vector<uint32_t>{514, c.max_bw, 0}));
    }
}

TEST_F(FtmCtlEngine, TheScreenHasPowerSetsOnlyAfterTheSupportedChainsAreKnown)
{
    EXPECT_EQ(val(screen(5500), 617), 0u);
    modes({{1, 3}}); /* one present mode, 160 MHz wide */
    const parms s = one(FTM_CMD_CTL_SUPPORTED, {}, FTM_RSP_CTL_SUPPORTED);
    EXPECT_EQ(val(s, 41), 0u);
    EXPECT_EQ(val(s, 610), 160u);
    EXPECT_EQ(val(s, 611), 514u);
    struct row {
        uint32_t freq;
        uint32_t sets;
    };
    for (const row &r : {row{5500, 4}, row{2412, 4}, row{6100, 4}}) {
        const parms p = screen(r.freq);
        EXPECT_EQ(val(p, 41), 0u);
        EXPECT_EQ(val(p, 617), r.sets) << r.freq;
    }
    const ftm_ctl_screen *sc = ftm_ctl_screen_get();
    EXPECT_EQ(sc->sets[0].chains, 1);
    EXPECT_EQ(sc->sets[1].chains, 2);
    EXPECT_EQ(sc->sets[1].streams, 2);
    EXPECT_EQ(sc->sets[3].bf, 1);
}

TEST_F(FtmCtlEngine, TpcDataOfAPowerSetAndRefusedIndices)
{
    (void)one(FTM_CMD_CTL_SUPPORTED, {}, FTM_RSP_CTL_SUPPORTED);
    ASSERT_EQ(val(screen(5500), 617), 4u);
    struct row {
        const char *name;
        std::vector<host::tlv2_parm> ps;
        uint32_t chains, mask;
    };
    const row rows[] = {
        {"set 0", {parm(618, {0}), parm(619, {1})}, 1, 1},
        {"set 1", {parm(618, {1}), parm(619, {1})}, 2, 3},
        {"own three chains", {parm(619, {0}), parm(6, {3}), parm(351, {1})}, 3, 0},
    };
    for (const row &r : rows) {
        const parms p = tpc(r.ps);
        EXPECT_EQ(val(p, 41), 0u) << r.name;
        EXPECT_EQ(val(p, 6), r.chains) << r.name;
        EXPECT_EQ(val(p, 55), r.mask) << r.name;
        const int32_t per = sval(p, 620), total = sval(p, 621);
        EXPECT_LE(per, 126) << r.name;
        /* The array gain of n chains: 10 log10(n) dB in quarter dB. */
        const int32_t gain = (int32_t)std::lround(40.0 * std::log10((double)r.chains));
        EXPECT_EQ(total, std::min(per + gain, 126)) << r.name;
        EXPECT_EQ(p.size(), 19u) << r.name;
    }
    /* A set beyond the stored ones, or chains beyond the array-gain
     * table, is refused. */
    EXPECT_EQ(all(FTM_CMD_CTL_TPC_DATA, {parm(618, {4}), parm(619, {1})}),
              std::vector<std::string>{"13: 52=221 166=0 41=81"});
    EXPECT_EQ(all(FTM_CMD_CTL_TPC_DATA, {parm(618, {600}), parm(619, {1})}),
              std::vector<std::string>{"13: 52=221 166=0 41=81"});
    EXPECT_EQ(all(FTM_CMD_CTL_TPC_DATA, {parm(619, {0}), parm(6, {8})}),
              std::vector<std::string>{"13: 52=221 166=0 41=81"});
}

TEST_F(FtmCtlEngine, TheAppliedExceptionIsTheFrequencysThenTheSubBands)
{
    (void)one(FTM_CMD_CTL_SUPPORTED, {}, FTM_RSP_CTL_SUPPORTED);
    ASSERT_EQ(val(screen(5500, 3), 617), 4u);
    const auto at = [&] { return tpc({parm(618, {0}), parm(619, {1})}); };
    const parms none = at();
    EXPECT_EQ(sval(none, 625), 0);
    /* By sub-band (3) only. */
    set_exc(1, 3, 0x8000u | 5500, 8);
    parms p = at();
    EXPECT_EQ(sval(p, 604), 0);
    EXPECT_EQ(sval(p, 624), 8);
    EXPECT_EQ(sval(p, 625), 8);
    EXPECT_EQ(sval(p, 620), std::min(sval(none, 620) - 8, 126));
    /* An exact frequency wins. */
    set_exc(1, 3, 5500, 4);
    p = at();
    EXPECT_EQ(sval(p, 604), 4);
    EXPECT_EQ(sval(p, 625), 4);
}

TEST_F(FtmCtlEngine, SixGigahertzExceptionsFollowThePowerTypeOfTheGroupByte)
{
    // The group byte's bits 5-6 hold the 6 GHz power type + 1: entries of
    // LPI (1) and standard power (2) at 5955 MHz, none of VLP (3).
    (void)one(FTM_CMD_CTL_SUPPORTED, {}, FTM_RSP_CTL_SUPPORTED);
    set_exc(1, 3 | 1u << 5, 5955, 7);
    set_exc(1, 3 | 2u << 5, 5955, 5);
    const struct {
        const char *name;
        uint32_t group;
        int32_t want;
    } rows[] = {
        {"LPI", 3 | 1u << 5, 7},
        {"standard power", 3 | 2u << 5, 5},
        {"very low power has no entry", 3 | 3u << 5, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_GT(val(screen(5955, r.group), 617), 0u);
        const parms p = tpc({parm(618, {0}), parm(619, {1})});
        EXPECT_EQ(sval(p, 604), r.want);
        EXPECT_EQ(sval(p, 625), r.want);
    }
}

TEST_F(FtmCtlEngine, AStandaloneConfigurationTakesTheFrequencysOrTheGroupsException)
{
    const auto alone = [&](uint32_t chains) {
        return one(FTM_CMD_CTL_STANDALONE,
                   {parm(467, {1}), parm(603, {3}), parm(54, {5500}), parm(229, {20}), parm(6, {chains})},
                   FTM_RSP_CTL_STANDALONE);
    };
    const parms none = alone(1);
    EXPECT_EQ(val(none, 41), 0u);
    EXPECT_EQ(sval(none, 625), 0);
    EXPECT_TRUE(logs("FTM->CtlEngine used exception").empty());
    /* The group's first entry, whatever its frequency field. */
    set_exc(1, 3, 0x8000u | 2412, 6);
    parms p = alone(1);
    EXPECT_EQ(sval(p, 604), 0);
    EXPECT_EQ(sval(p, 624), 6);
    EXPECT_EQ(sval(p, 625), 6);
    EXPECT_EQ(sval(p, 620), std::min(sval(none, 620) - 6, 126));
    EXPECT_EQ(logs("FTM->CtlEngine used exception").size(), 1u);
    set_exc(1, 3, 5500, 2);
    p = alone(2);
    EXPECT_EQ(sval(p, 604), 2);
    EXPECT_EQ(sval(p, 625), 2);
    EXPECT_GE(sval(p, 621), sval(p, 620));
    EXPECT_LE(sval(p, 621), 126);
    EXPECT_EQ(all(FTM_CMD_CTL_STANDALONE, {parm(6, {8})}), std::vector<std::string>{"13: 52=229 166=0 41=81"});
}

TEST_F(FtmCtlEngine, VersionTextNamesTheChip)
{
    const parms p = one(FTM_CMD_VERSION_TEXT, {}, FTM_RSP_VERSION_TEXT);
    ASSERT_EQ(p.count(331), 1u);
    const std::string text(reinterpret_cast<const char *>(p.at(331).blob.data()));
    EXPECT_EQ(text, "ravel : bdf_ver =: 0x1, ini_ver =: 0x2, halphy_ver =: 0x3\n");
}

TEST_F(FtmCtlEngine, TheSupportedChannelsAreAnEmptyListOfAHundred)
{
    const parms p = one(FTM_CMD_CTL_CHANNS, {parm(615, {1}), parm(613, {5180, 5200})}, FTM_RSP_CTL_CHANNS);
    EXPECT_EQ(val(p, 41), 0u);
    EXPECT_EQ(val(p, 612), 14u);
    EXPECT_EQ(val(p, 492), 0u);
    ASSERT_EQ(p.count(613), 1u);
    EXPECT_EQ(p.at(613).values, std::vector<uint32_t>(FTM_CTL_CHANNS_MAX, 0u));
    const auto l = logs("CTL_ENGINE: getCtlSupportedChannsHandler  phyId");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 5180, 1, 0}));
}

TEST_F(FtmCtlEngine, EveryAnswerLogsWithTheEnginePrefix)
{
    const uint32_t codes[] = {FTM_CMD_CTL_EXC_SIZE,
                              FTM_CMD_CTL_EXC_GET,
                              FTM_CMD_CTL_INFO_GET,
                              FTM_CMD_CTL_SUPPORTED,
                              FTM_CMD_CTL_CHANNS,
                              FTM_CMD_CTL_SCREEN,
                              FTM_CMD_CTL_TPC_DATA};
    for (uint32_t c : codes) {
        const uint32_t before = (uint32_t)logs("CTL_ENGINE").size();
        const auto r = all(c);
        ASSERT_EQ(r.size(), 1u) << c;
        EXPECT_NE(r[0].find("41=0"), std::string::npos) << r[0];
        EXPECT_GT(logs("CTL_ENGINE").size(), before) << c;
    }
}

}  // namespace
