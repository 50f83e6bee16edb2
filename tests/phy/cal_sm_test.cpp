// The calibration state machine against a scripted transceiver: the
// records a profile builds, the commands the run sends, the statistics of
// successes, failures and records that do not run, the calling contexts
// that run nothing, profiles that are too long or name no type, the run's
// summary log and the packet-log record of each record that ran.
#include <gtest/gtest.h>

#include <vector>

#include "phy/phydev.h"
#include "phy/phyrf_cal_fcs.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_steps.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "tests/support/cal_sm_rig.h"
#include "tests/support/log_records.h"

namespace {

using cal_sm_rig::fresh;
using cal_sm_rig::scripted_trx;

const char *const k_summary =
    "CALSM: callingContext=%d, mhz=%d, freq1=%d, freq2=%d, phy_mode=%3d, chainMask=%2X, Total_cal_time=%d us";

uint32_t u16(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t u32(const uint8_t *p) { return u16(p) | u16(p + 2) << 16; }

void lay(uint32_t ctx, std::vector<uint32_t> entries)
{
    phyrf_cal_SetProfile(ctx, entries.data(), (uint32_t)entries.size());
}

TEST(CalSm, AOneEntryProfileBuildsOneRecordAndSendsItsTypesCommand)
{
    fresh f;
    scripted_trx trx;
    lay(1, {14});
    EXPECT_EQ(phyrf_cal_ProfileMask(1), 1u << 14);
    phyrf_curCallingCtx = 1;
    const phyrf_cal_seq_rec *seq = phyrf_cal_RunProfile(fresh::phy(), 1);
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq[0].type, 14u);
    EXPECT_EQ(seq[0].enable, 1u);
    EXPECT_EQ(seq[0].built, 1u);
    EXPECT_EQ(seq[0].lastIdx, 0u);
    EXPECT_EQ(seq[1].type, 0xFFu);
    ASSERT_EQ(trx.ids(), (std::vector<uint32_t>{0x11021}));
    /* The request names the PHY and the type, with the run command. */
    EXPECT_EQ(trx.cmds[0].req.pHandle, hcaPtrWord(fresh::phy()));
    EXPECT_EQ(trx.cmds[0].req.calType, 14u);
    EXPECT_EQ(trx.cmds[0].req.calCmd, 1u);
    EXPECT_EQ(fresh::counter(1, 14, PHYRF_CAL_STATS_TRIGGERED), 1u);
    EXPECT_EQ(fresh::counter(1, 14, PHYRF_CAL_STATS_FAILED), 0u);
    EXPECT_EQ(phyrf_cal_Timing(14)->result, (uint32_t)PHYRF_CAL_RESULT_OK);
    /* A board that disables calibration on the band: the sequence is
     * built and summed, nothing runs. */
    f.allow(false);
    trx.cmds.clear();
    const uint32_t mark = log_records::mark();
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    EXPECT_TRUE(trx.cmds.empty());
    ASSERT_EQ(log_records::of(mark, k_summary).size(), 1u);
    EXPECT_EQ(log_records::of(mark, k_summary)[0][6], 0u);
    EXPECT_EQ(fresh::counter(1, 14, PHYRF_CAL_STATS_TRIGGERED), 1u);
    /* Nor while the PHY's control does not ask for calibration: the run's
     * set-up asks for it. */
    f.allow(true);
    *phyrf_cal_FcsCtl(0)->doCalFlag = 0;
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    EXPECT_TRUE(trx.cmds.empty());
    phyrf_cal_SmStart(fresh::phy(), 1);
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    EXPECT_EQ(trx.ids(), (std::vector<uint32_t>{0x11021}));
    /* A fresh image's DPD context holds {14}; the others are empty. */
    fresh again;
    EXPECT_EQ(phyrf_cal_ProfileMask(PHYRF_CAL_CTX_DPD), 1u << 14);
    EXPECT_EQ(phyrf_cal_ProfileMask(1), 0u);
}

TEST(CalSm, FailuresAndRecordsThatDoNotRunAreCountedPerType)
{
    const struct {
        std::vector<uint32_t> profile;
        uint32_t failing; /* command answering 0 (0: none) */
        std::vector<uint32_t> cmds;
        std::vector<std::pair<uint32_t, uint32_t>> counts; /* per type {triggered, failed} */
    } cases[] = {
        /* Types 18 and 20 send nothing and count as failed. */
        {{18, 20}, 0, {}, {{1, 1}, {0, 1}}},
        /* A failing command counts once; the disabled noise-floor record
         * after it counts one failure and no trigger. */
        {{4, 3}, 0x11008, {0x11008}, {{1, 1}, {0, 1}}},
        /* A success after the failure ends it: the disabled record after
         * the success counts nothing. */
        {{4, 1, 3}, 0x11008, {0x11008, 0x11002}, {{1, 1}, {1, 0}, {0, 0}}},
        /* Later records run after a failure. */
        {{1, 5}, 0x11002, {0x11002, 0x11009}, {{1, 1}, {1, 0}}},
    };
    for (const auto &c : cases) {
        fresh f;
        scripted_trx trx;
        if (c.failing != 0)
            trx.answer(c.failing, 0);
        lay(2, c.profile);
        phyrf_curCallingCtx = 2;
        ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 2), nullptr);
        EXPECT_EQ(trx.ids(), c.cmds) << c.profile[0];
        for (size_t i = 0; i < c.profile.size(); i++) {
            EXPECT_EQ(fresh::counter(2, c.profile[i], PHYRF_CAL_STATS_TRIGGERED), c.counts[i].first)
                << c.profile[0] << " entry " << i;
            EXPECT_EQ(fresh::counter(2, c.profile[i], PHYRF_CAL_STATS_FAILED), c.counts[i].second)
                << c.profile[0] << " entry " << i;
        }
    }
}

TEST(CalSm, ContextsPastNineAndProfilesWithoutTypesRunNothingPastTheirEnd)
{
    fresh f;
    scripted_trx trx;
    const uint32_t mark = log_records::mark();
    EXPECT_EQ(phyrf_cal_RunProfile(fresh::phy(), 10), nullptr);
    EXPECT_EQ(phyrf_cal_ProfileMask(10), 0u);
    EXPECT_EQ(phyrf_cal_Profile(10), nullptr);
    EXPECT_TRUE(trx.cmds.empty());
    EXPECT_TRUE(log_records::of(mark, k_summary).empty());

    /* An entry naming no type ends the mask and the sequence, logged. */
    lay(1, {1, 26, 4});
    EXPECT_EQ(phyrf_cal_ProfileMask(1), 1u << 1);
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    EXPECT_EQ(trx.ids(), (std::vector<uint32_t>{0x11002}));
    EXPECT_EQ(phyrf_cal_Sequence()[1].type, 0xFFu);
    EXPECT_FALSE(
        log_records::of(mark, "CALSM: profile of callingContext=%d ends at entry %d: 0x%x names no calibration type")
            .empty());

    /* A profile filling all 32 slots without an end marker: 32 records,
     * the end marker in the sequence's own 33rd record. */
    trx.cmds.clear();
    uint32_t *p = phyrf_cal_Profile(1);
    for (uint32_t i = 0; i < PHYRF_CAL_PROFILE_ENTRIES; i++)
        p[i] = 1;
    EXPECT_EQ(phyrf_cal_BuildSequence(fresh::phy(), 1), 32u);
    EXPECT_EQ(phyrf_cal_Sequence()[32].type, 0xFFu);
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    EXPECT_EQ(trx.cmds.size(), 32u);
    /* Laying a profile keeps room for its end marker. */
    std::vector<uint32_t> many(40, 1);
    lay(1, many);
    EXPECT_EQ(phyrf_cal_Profile(1)[31], 0xFFu);
    EXPECT_EQ(phyrf_cal_BuildSequence(fresh::phy(), 1), 31u);
}

/* The packet log as the host's enables leave it: on or off for the
 * calibration class, the records committed kept. */
struct kept_pktlog {
    static bool &on()
    {
        static bool v;
        return v;
    }
    struct rec {
        uint32_t type, length, subtype, mac;
        std::vector<uint8_t> bytes;
    };
    static std::vector<rec> &recs()
    {
        static std::vector<rec> r;
        return r;
    }
    static uint8_t *room()
    {
        static uint8_t b[64];
        return b;
    }
    static bool class_on(uint32_t c) { return on() && c == PHYRF_CAL_PKTLOG_CLASS; }
    static uint32_t reserve(void **d, uint32_t, uint32_t length)
    {
        if (length > 64)
            return 0;
        *d = room();
        return 1;
    }
    static void commit(void **d, uint32_t type, uint32_t length, uint32_t, uint32_t subtype, uint32_t mac)
    {
        const uint8_t *b = static_cast<const uint8_t *>(*d);
        recs().push_back({type, length, subtype, mac, std::vector<uint8_t>(b, b + length)});
    }
};

TEST(CalSm, EachRecordThatRanIsSummedInTheLogAndPostedToThePacketLog)
{
    fresh f;
    scripted_trx trx;
    static const phyrf_tpc_pktlog_ops ops = {kept_pktlog::class_on, kept_pktlog::reserve, kept_pktlog::commit};
    const phyrf_tpc_pktlog_ops *held = phyrf_cal_pktlog_register(&ops);
    trx.spend(0x11002, 700);
    trx.spend(0x11008, 1300);
    trx.answer(0x11008, 0);
    lay(4, {1, 4, 3});
    for (bool on : {false, true}) {
        kept_pktlog::on() = on;
        kept_pktlog::recs().clear();
        phyrf_curCallingCtx = 4;
        const uint32_t mark = log_records::mark();
        ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 4), nullptr);
        const auto sum = log_records::of(mark, k_summary);
        ASSERT_EQ(sum.size(), 1u);
        EXPECT_EQ(sum[0][0], 4u);
        EXPECT_EQ(sum[0][1], 2437u);
        EXPECT_EQ(sum[0][6], 2000u);
        if (!on) {
            EXPECT_TRUE(kept_pktlog::recs().empty());
            continue;
        }
        /* One record per record that ran: the disabled noise floor has none. */
        ASSERT_EQ(kept_pktlog::recs().size(), 2u);
        const struct {
            uint8_t type;
            uint32_t us;
            uint8_t result;
        } want[] = {{1, 700, 8}, {4, 1300, 4}};
        for (size_t i = 0; i < 2; i++) {
            const auto &r = kept_pktlog::recs()[i];
            EXPECT_EQ(r.type, 29u);
            EXPECT_EQ(r.subtype, 3u);
            EXPECT_EQ(r.length, 12u);
            EXPECT_EQ(r.mac, 0u);
            EXPECT_EQ(r.bytes[0], want[i].type);
            EXPECT_EQ(r.bytes[1], 4u);
            EXPECT_EQ(u16(r.bytes.data() + 2), 2437u);
            EXPECT_EQ(u32(r.bytes.data() + 4), want[i].us);
            EXPECT_EQ(r.bytes[8], 3u);
            EXPECT_EQ(r.bytes[9], want[i].result);
            EXPECT_EQ(u16(r.bytes.data() + 10), 2437u);
        }
    }
    /* Durations per type and context. */
    const phyrf_cal_run_stats *s = phyrf_cal_RunStats(4, 1);
    EXPECT_EQ(s, nullptr);
    phyrf_curCallingCtx = 1;
    lay(1, {1, 1});
    ASSERT_NE(phyrf_cal_RunProfile(fresh::phy(), 1), nullptr);
    s = phyrf_cal_RunStats(1, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->runs, 2u);
    EXPECT_EQ(s->total_us, 1400u);
    EXPECT_EQ(s->min_us, 700u);
    EXPECT_EQ(s->below, 2u);
    (void)phyrf_cal_pktlog_register(held);
}

}  // namespace

namespace {

TEST(CalSmFcs, AFullSwitchBackToTheCalibratedChannelRunsNothingElseEverythingCalibrates)
{
    cal_sm_rig::fresh f;
    cal_sm_rig::scripted_trx trx;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const phyrf_reset_struct saved = *rs;
    rs->curTxMask = rs->curRxMask = 3;
    rs->cur_tbl_idx = 0;
    phyrf_fcs_ctl *ctl = phyrf_cal_FcsCtl(0);
    const auto run = [&](uint32_t ctx) {
        trx.cmds.clear();
        phyrf_curCallingCtx = (uint8_t)ctx;
        phyrf_cal_SmStart(fresh::phy(), ctx);
        (void)phyrf_cal_RunProfile(fresh::phy(), ctx);
        return trx.cmds.size();
    };
    lay(1, {4});
    lay(2, {4});
    EXPECT_EQ(run(1), 1u) << "first visit";
    EXPECT_EQ(run(1), 0u) << "back on the same channel";
    EXPECT_EQ(*ctl->doCalFlagRxDCO, 0u);
    EXPECT_EQ(run(2), 1u) << "a scan calibrates";
    phyrf_cs_state_get()->cur_chan.band_center_freq1 = 2442;
    EXPECT_EQ(run(1), 1u) << "another segment centre";
    EXPECT_EQ(run(1), 0u);
    rs->curRxMask = 1;
    EXPECT_EQ(run(1), 1u) << "other chains";
    EXPECT_EQ(*ctl->doCalFlagPdet, 0u) << "the power detector keeps its run";
    *rs = saved;
}

}  // namespace

namespace {

/* A full switch back to an unchanged channel runs only what its channel
 * slot asks for; any change of the channel's mode index, a forced
 * calibration or another chain mask calibrates everything, and the
 * puncture bitmap decides the power detector alone. */
TEST(CalSmFcs, TheChannelSlotsRequestsPickWhatASwitchBackToAnUnchangedChannelRuns)
{
    cal_sm_rig::fresh f;
    cal_sm_rig::scripted_trx trx;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const phyrf_reset_struct saved = *rs;
    const uint32_t saved_mode = phyRfMode;
    phyrf_cs_state *cs = phyrf_cs_state_get();
    const uint8_t saved_force = cs->force_cal;
    phyrf_cca_puncture punct_saved{};
    phyrf_reset_GetCcaPuncture(fresh::phy(), &punct_saved);
    rs->curTxMask = rs->curRxMask = 3;
    lay(1, {4});
    enum change { none, rxdco, comb, spur, chain, other_slot, forced, mode, punct, rx_mask };
    /* flags: doCalFlag, CombIQ, RxDCO, Pdc, RxSpur, Pdet; cmds: the RxDCO
     * profile's commands, which run whenever doCalFlag asks. */
    const struct {
        change c;
        uint32_t tbl_idx;
        uint8_t flags[6];
        uint32_t cmds;
    } cases[] = {
        {none, 0, {0, 0, 0, 0, 0, 0}, 0},
        {rxdco, 0, {1, 0, 1, 0, 0, 0}, 1},
        {comb, 0, {1, 1, 0, 0, 0, 0}, 1},
        {spur, 0, {1, 0, 0, 0, 1, 0}, 1},
        {chain, 0, {0, 0, 0, 0, 0, 0}, 0},
        {other_slot, 0, {0, 0, 0, 0, 0, 0}, 0},
        {rxdco, 1, {1, 0, 1, 0, 0, 0}, 1},
        {forced, 0, {1, 1, 1, 1, 1, 1}, 1},
        {mode, 0, {1, 1, 1, 1, 1, 1}, 1},
        {punct, 0, {0, 0, 0, 0, 0, 1}, 0},
        {rx_mask, 0, {1, 1, 1, 1, 1, 0}, 1},
    };
    for (const auto &k : cases) {
        phyrf_cal_InitFcsCtl(0);
        phyRfMode = 0;
        cs->force_cal = 0;
        rs->curRxMask = 3;
        rs->cur_tbl_idx = (uint8_t)k.tbl_idx;
        phyrf_cca_puncture p{};
        phyrf_reset_cca_puncture_set(0, &p);
        /* The first visit calibrates and records the channel. */
        phyrf_curCallingCtx = 1;
        phyrf_cal_SmStart(fresh::phy(), 1);
        (void)phyrf_cal_RunProfile(fresh::phy(), 1);
        phyrf_fcs_req *req = phyrf_cal_FcsRequest(phyrf_cal_FcsRequestSlot(0, k.tbl_idx, 1));
        ASSERT_NE(req, nullptr);
        switch (k.c) {
        case rxdco: req->rxdco = 1; break;
        case comb: req->combIQ = 2; break;
        case spur: req->rxspur = 1; break;
        case chain: req->chain = 1; break;
        case other_slot: phyrf_cal_FcsRequest(phyrf_cal_FcsRequestSlot(0, k.tbl_idx + 1, 1))->rxdco = 1; break;
        case forced: cs->force_cal = 1; break;
        case mode: phyRfMode = 1; break;
        case punct:
            p.cca_puncture_bitmap = 0x4;
            phyrf_reset_cca_puncture_set(0, &p);
            break;
        case rx_mask: rs->curRxMask = 1; break;
        default: break;
        }
        trx.cmds.clear();
        phyrf_cal_SmStart(fresh::phy(), 1);
        (void)phyrf_cal_RunProfile(fresh::phy(), 1);
        const phyrf_fcs_ctl *ctl = phyrf_cal_FcsCtl(0);
        const uint8_t got[6] = {*ctl->doCalFlag,
                                *ctl->doCalFlagCombIQ,
                                *ctl->doCalFlagRxDCO,
                                *ctl->doCalFlagPdc,
                                *ctl->doCalFlagRxSpur,
                                *ctl->doCalFlagPdet};
        EXPECT_EQ(std::vector<uint8_t>(got, got + 6), std::vector<uint8_t>(k.flags, k.flags + 6)) << k.c;
        EXPECT_EQ(trx.cmds.size(), k.cmds) << k.c;
        if (k.c == chain)
            EXPECT_EQ(req->chain, 0u) << "the chain request is cleared";
    }
    phyrf_cal_InitFcsCtl(0);
    phyrf_reset_cca_puncture_set(0, &punct_saved);
    cs->force_cal = saved_force;
    phyRfMode = saved_mode;
    *rs = saved;
}

/* Each update logs the channel a table index was calibrated on and the
 * current one, the flags, and the context a scan keeps. */
TEST(CalSmFcs, TheUpdateLogsThePreviousAndTheCurrentChannelAndAScanKeepsTheContextItInterrupted)
{
    cal_sm_rig::fresh f;
    cal_sm_rig::scripted_trx trx;
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const phyrf_reset_struct saved = *rs;
    rs->curTxMask = 3;
    rs->curRxMask = 1;
    rs->cur_tbl_idx = 0;
    phyrf_cca_puncture punct_saved{};
    phyrf_reset_GetCcaPuncture(fresh::phy(), &punct_saved);
    phyrf_cca_puncture p{};
    p.cca_puncture_bitmap = 0x6;
    phyrf_reset_cca_puncture_set(0, &p);
    const char *prev_fmt = "Previous: PhyId=%d, rCM=%x, tCM=%x, TalIdx=%d, PwrMask=%d, RFmode=%d, "
                           "FcsCtl->previousChan.previousChan[phyIdIs][currentTalIdx].band_center_freq1=%d "
                           ",puncture_bitmap = %d\n";
    const char *cur_fmt = "current : PhyId=%d, rCM=%x, tCM=%x, TalIdx=%d, PwrMask=%d, RFmode=%d, "
                          "curChan->band_center_freq1=%d puncture_bitmap = %d\n";
    const char *scan_fmt = ":::: preProfileExcludeScan = %d, txloCorrupted = %d, currentRFmode = %d\n";
    uint32_t mark = log_records::mark();
    phyrf_cal_SmStart(fresh::phy(), 1);
    using rows = std::vector<std::vector<uint32_t>>;
    EXPECT_EQ(log_records::of(mark, prev_fmt), (rows{{0, 0, 0, 0, 0, 0, 0, 0}})) << "nothing recorded yet";
    const uint32_t pwr = phyDevGetGlobalInput()->pwrMask & 7u;
    EXPECT_EQ(log_records::of(mark, cur_fmt), (rows{{0, 1, 3, 0, pwr, 0, 2437, 6}}));
    EXPECT_EQ(log_records::of(mark, scan_fmt), (rows{{0, 0, 0}}));
    /* The next update shows what this one recorded, then the context. */
    phyrf_cs_state_get()->cur_chan.band_center_freq1 = 2442;
    mark = log_records::mark();
    phyrf_cal_SmStart(fresh::phy(), 1);
    EXPECT_EQ(log_records::of(mark, prev_fmt), (rows{{0, 1, 3, 0, pwr, 0, 2437, 6}}));
    EXPECT_EQ(log_records::of(mark, cur_fmt), (rows{{0, 1, 3, 0, pwr, 0, 2442, 6}}));
    EXPECT_EQ(log_records::of(mark, scan_fmt), (rows{{1, 0, 0}}));
    /* A scan keeps it; another context takes its place. */
    phyrf_cal_SmStart(fresh::phy(), 2);
    EXPECT_EQ(phyrf_cal_FcsCtl(0)->preProfileExcludeScan, 1u);
    phyrf_cal_SmStart(fresh::phy(), 4);
    EXPECT_EQ(phyrf_cal_FcsCtl(0)->preProfileExcludeScan, 4u);
    phyrf_reset_cca_puncture_set(0, &punct_saved);
    *rs = saved;
}

}  // namespace

namespace {

/* The run's set-up line names the database size and whether the PHY runs
 * in the split mode (mode index 5). */
TEST(CalSm, TheSetUpLineSaysWhetherThePhyRunsSplit)
{
    cal_sm_rig::fresh f;
    const uint32_t saved = phyRfMode;
    const char *fmt = "CALSM: %p,  callingContext=%d, dB size = %d, masterCalDbExist()=%d, isSBS=%d\n";
    for (const uint32_t mode : {0u, 5u, 4u, 9u}) {
        phyRfMode = mode;
        const uint32_t mark = log_records::mark();
        phyrf_cal_SmStart(fresh::phy(), 4);
        const auto rows = log_records::of(mark, fmt);
        ASSERT_EQ(rows.size(), 1u) << mode;
        ASSERT_EQ(rows[0].size(), 5u);
        EXPECT_EQ(rows[0][1], 4u);
        EXPECT_EQ(rows[0][2], 1889348u);
        EXPECT_EQ(rows[0][4], mode == 5 ? 1u : 0u) << mode;
    }
    phyRfMode = saved;
}

}  // namespace
