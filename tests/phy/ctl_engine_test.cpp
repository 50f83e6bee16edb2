/*
 * The CTL engine: the host's push of a CTL block and what the engine does
 * with the fragments it refuses, the rule search and the exceptions over
 * blocks built with the host's builder, the channel visits of the limit
 * table and the per-packet lookup of a cell.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/bdf_image.h"
#include "phy/ctl/phyrf_ctl.h"
#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_init.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_trx.h"
#include "platform/platform_init.h"
#include "tests/support/ctl_rig.h"
#include "tests/support/log_records.h"

namespace {

using ctl_rig::CtlEngine;
using ctl_rig::one_rule;

const char *const k_phy_log = "CTL_BLOB:: phyId %d \n";
const char *const k_bad_size = "CTL_BLOB::Invalid CTL data size. Access denied to copy this fragment. Please copy "
                               "CTL blob from beginning with right size.";
const char *const k_not_nv = "CTL_BLOB::CTL data size is not same as BDF NvSection. Please copy CTL blob from "
                             "beginning with right size";
const char *const k_mismatch = "CTL_BLOB:: checksum mismatched .Hence CTL data is not copied to BDF memory";
const char *const k_skip_push = "SKIPPING CTL_ENGINE CTL_BLOB:: CTL_BLOB_PUSH_IN_PROGRESS regDmn %d";
const char *const k_not_found = "CTL_ENGINE: Rule NOT FOUND!\n";

size_t count(uint32_t seq, const char *fmt) { return log_records::of(seq, fmt).size(); }

/* ---- the push -------------------------------------------------------------------------------- */

TEST_F(CtlEngine, AValidPushBecomesTheCtlDataAndTheNextComputationUsesIt)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    const std::vector<uint8_t> pushed = one_rule(0, 0, 14).bytes();
    const uint32_t seq = log_records::mark();
    push(pushed);
    const size_t frags = host::ctl_fragments(pushed).size();
    EXPECT_EQ(count(seq, k_phy_log), frags);
    EXPECT_GT(frags, 1u);
    phyrf_ctl_engine *e = phyrf_ctl_engine_get();
    EXPECT_EQ(e->push_state, PHYRF_CTL_PUSH_DONE);
    EXPECT_EQ(e->push_active, 1u);
    ASSERT_NE(phyrf_ctl_GetCtlData(), nullptr);
    EXPECT_EQ(memcmp(phyrf_ctl_GetCtlData(), pushed.data(), pushed.size()), 0);
    /* The next computation reads the pushed limit (14 dB, not the
     * image's 20 dB) and ends the push. */
    const wal_channel c = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_ctl_ComputeCtlPowerTable(&c);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 14 * 4);
    EXPECT_EQ(e->push_state, PHYRF_CTL_PUSH_IDLE);
    EXPECT_EQ(e->push_allocs, 1u);
    /* A second push reuses the buffer. */
    push(one_rule(0, 0, 12).bytes());
    EXPECT_EQ(e->push_allocs, 1u);
}

TEST_F(CtlEngine, RefusedFragmentsStopThePushWithoutCopyingPastTheBuffer)
{
    image_with(one_rule(0, 0, 20));
    const std::vector<uint8_t> block = one_rule(0, 0, 14).bytes();
    const std::vector<uint8_t> full(PHYRF_CTL_FRAG_DATA, 0xA5);
    const uint32_t total = (uint32_t)block.size();
    const uint32_t last_seq = (total + PHYRF_CTL_FRAG_DATA - 1) / PHYRF_CTL_FRAG_DATA - 1;
    struct {
        const char *name;
        std::vector<uint8_t> frag;
        uint32_t len; /* 0: the fragment's size */
        const char *log;
    } cases[] = {
        {"total one short of the block", host::ctl_fragment(0, 0, 0, total - 1, full), 0, k_not_nv},
        {"fragment past the total", host::ctl_fragment(0, last_seq, 1, total, full), 0, k_bad_size},
        {"sequence that wraps the offset", host::ctl_fragment(0, 0xFFFFFFFFu, 0, total, full), 0, k_bad_size},
        {"sequence whose offset wraps to a small one", host::ctl_fragment(0, 0xAC083Bu, 0, total, full), 0, k_bad_size},
        {"length shorter than the header", host::ctl_fragment(0, 0, 0, total, {}), 8, k_bad_size},
        {"length above one fragment's data",
         host::ctl_fragment(0, 0, 0, total, std::vector<uint8_t>(PHYRF_CTL_FRAG_DATA + 1, 1)),
         0,
         k_bad_size},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t seq = log_records::mark();
        phyrf_ctl_SetCtlTable(c.len != 0 ? c.len : (uint32_t)c.frag.size(), c.frag.data());
        EXPECT_EQ(count(seq, c.log), 1u);
        EXPECT_EQ(count(seq, "CTL_BLOB::Size copied: %d"), 0u);
        EXPECT_EQ(phyrf_ctl_engine_get()->push_state, PHYRF_CTL_PUSH_IDLE);
        EXPECT_EQ(phyrf_ctl_engine_get()->push_active, 0u);
    }
    /* A null fragment is refused the same way. */
    phyrf_ctl_SetCtlTable(64, nullptr);
    EXPECT_EQ(phyrf_ctl_engine_get()->push_state, PHYRF_CTL_PUSH_IDLE);
}

TEST_F(CtlEngine, ABadChecksumLeavesTheImagesBlockInUse)
{
    image_with(one_rule(0, 0, 20));
    std::vector<uint8_t> pushed = one_rule(0, 0, 14).bytes();
    pushed[0] ^= 1;
    const uint32_t seq = log_records::mark();
    push(pushed);
    EXPECT_EQ(count(seq, k_mismatch), 1u);
    EXPECT_EQ(phyrf_ctl_engine_get()->push_state, PHYRF_CTL_PUSH_IDLE);
    EXPECT_EQ(phyrf_ctl_GetCtlData(), img_.data() + PHYRF_CTL_BLOCK_AT);
    regions(1, 1);
    const wal_channel c = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_ctl_ComputeCtlPowerTable(&c);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 20 * 4);
}

TEST_F(CtlEngine, ComputationsWaitForAPushInProgressAndForARegion)
{
    image_with(one_rule(0, 0, 20));
    const wal_channel c = chan(5180, ctl_rig::k_mode_5g20);
    /* No CTL region yet. */
    uint32_t seq = log_records::mark();
    phyrf_ctl_ComputeCtlPowerTable(&c);
    EXPECT_EQ(log_records::of(seq, k_skip_push), (std::vector<std::vector<uint32_t>>{{0}}));
    regions(1, 1);
    const std::vector<uint8_t> block = one_rule(0, 0, 14).bytes();
    const std::vector<std::vector<uint8_t>> f = host::ctl_fragments(block);
    phyrf_ctl_SetCtlTable((uint32_t)f[0].size(), f[0].data());
    seq = log_records::mark();
    phyrf_ctl_ComputeCtlPowerTable(&c);
    EXPECT_EQ(log_records::of(seq, k_skip_push), (std::vector<std::vector<uint32_t>>{{0x10}}));
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, 0u);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), PHYRF_CTL_NO_LIMIT);
    for (size_t i = 1; i < f.size(); i++)
        phyrf_ctl_SetCtlTable((uint32_t)f[i].size(), f[i].data());
    phyrf_ctl_ComputeCtlPowerTable(&c);
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, 1u);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 14 * 4);
}

/* ---- rules ----------------------------------------------------------------------------------- */

TEST_F(CtlEngine, RuleSearchOverBuiltBlocks)
{
    struct {
        const char *name;
        host::ctl_block block;
        uint16_t mhz;
        uint8_t region;
        int32_t want; /* the one-chain limit of OCB id 0 */
        bool not_found;
    } cases[] = {
        {"one rule", one_rule(0, 0, 20), 5180, 1, 80, false},
        {"two rules for one region and frequency",
         one_rule(0, 0, 20).rule(1, 0, 1, 0, 0, 0),
         5180,
         1,
         PHYRF_CTL_NO_LIMIT,
         true},
        {"a rule of another region group", one_rule(0, 1, 20), 5180, 1, PHYRF_CTL_NO_LIMIT, true},
        {"a rule of a type not allowed",
         host::ctl_block().rule(0, 0, 0, 0, 0, 0).power_rule(0, 0, 255, 20, 0, 0),
         5180,
         1,
         PHYRF_CTL_NO_LIMIT,
         true},
        {"5845 MHz takes the range-4 rule after an earlier allowed rule",
         one_rule(3, 0, 10).rule(1, 4, 1, 0, 1, 0).power_rule(1, 0, 255, 15, 0, 0),
         5845,
         1,
         60,
         false},
        {"5845 MHz without an earlier allowed rule",
         host::ctl_block().rule(0, 4, 1, 0, 0, 0).power_rule(0, 0, 255, 15, 0, 0),
         5845,
         1,
         PHYRF_CTL_NO_LIMIT,
         true},
        {"5845 MHz in another region group uses its range",
         one_rule(3, 1, 10).rule(1, 4, 1, 1, 1, 0).power_rule(1, 0, 255, 15, 0, 0),
         5845,
         3,
         40,
         false},
        {"a power-rule index past its table",
         host::ctl_block().rule(0, 0, 1, 0, 64, 0),
         5180,
         1,
         PHYRF_CTL_NO_LIMIT,
         true},
        {"an array-gain index past its table",
         one_rule(0, 0, 20).rule(0, 0, 1, 0, 0, 8),
         5180,
         1,
         PHYRF_CTL_NO_LIMIT,
         true},
        {"the margin lowers the limit", one_rule(0, 0, 20).margin(host::bdf_band::b5g, 6), 5180, 1, 74, false},
        {"a margin out of range counts as none",
         one_rule(0, 0, 20).margin(host::bdf_band::b5g, 13),
         5180,
         1,
         80,
         false},
        {"an EIRP limit below the total", one_rule(0, 0, 20).power_rule(0, 0, 17, 20, 0, 0), 5180, 1, 68, false},
        {"region 8 is never limited", one_rule(0, 0, 20), 5180, 8, PHYRF_CTL_NO_LIMIT, false},
        {"a limit below a cell's range is its lowest value, not wrapped",
         one_rule(0, 0, 20).power_rule(0, 0, 255, 255, static_cast<uint8_t>(-128), 1),
         5180,
         1,
         INT8_MIN,
         false},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        image_with(c.block);
        const uint32_t seq = log_records::mark();
        const wal_channel ch = chan(c.mhz, ctl_rig::k_mode_5g20);
        EXPECT_EQ(phyrf_ctl_GetCtlCellPower(1, ch, c.region, 0, 1, 0, 0, 1), c.want);
        EXPECT_EQ(count(seq, k_not_found), c.not_found ? 1u : 0u);
    }
}

TEST_F(CtlEngine, TheCtlIgnoreDebugBitLiftsEveryLimit)
{
    image_with(one_rule(0, 0, 20));
    const wal_channel ch = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_reset_GetDebugConfig()->flags |= 1u << 17;
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(phyrf_ctl_GetCtlCellPower(1, ch, 1, 0, 1, 0, 0, 1), PHYRF_CTL_NO_LIMIT);
    EXPECT_EQ(count(seq, "Ignore CTL calculation"), 1u);
}

TEST_F(CtlEngine, MoreChainsLowerThePerChainLimit)
{
    image_with(one_rule(0, 0, 20));
    const wal_channel ch = chan(5180, ctl_rig::k_mode_5g20);
    const int32_t one = phyrf_ctl_GetCtlCellPower(1, ch, 1, 1, 1, 0, 0, 1);
    const int32_t two = phyrf_ctl_GetCtlCellPower(2, ch, 1, 1, 1, 0, 0, 1);
    EXPECT_EQ(one, 80);
    EXPECT_LT(two, one);
    /* Full array gain on the total limit lowers two streams' beamformed
     * cell further than antenna gain alone. */
    host::ctl_block b = one_rule(0, 0, 20);
    b.ag_rule(0, 0x00, 0x11, 0x00);
    image_with(b);
    EXPECT_LT(phyrf_ctl_GetCtlCellPower(2, ch, 1, 1, 1, 1, 0, 1), two);
    EXPECT_EQ(phyrf_ctl_GetCtlCellPower(1, ch, 1, 1, 1, 1, 0, 1), one);
}

TEST_F(CtlEngine, AntennaAndStreamCountsAboveTheArrayGainTableCountAsEight)
{
    /* A 20 dB total rule at 5180 MHz with full array gain: a factory
     * request's count of nine antennas or nine streams reads the table's
     * last row or column (never past it), so its limit is that of eight,
     * not the higher one of no array gain. */
    host::ctl_block with_ag = one_rule(0, 0, 20);
    with_ag.ag_rule(0, 0x00, 0x11, 0x00);
    image_with(with_ag);
    const auto limit = [](uint32_t nant, uint32_t nss) {
        return phyrf_ctl_GetCtlRegulatoryPower(phyrf_ctl_req{5180, 1, nant, nss, 0, 1, 0, 1});
    };
    const int32_t eight = limit(8, 1);
    EXPECT_LT(eight, limit(4, 1));
    EXPECT_EQ(limit(9, 1), eight);
    EXPECT_EQ(limit(0xFFFFFFFFu, 1), eight);
    EXPECT_EQ(limit(8, 9), limit(8, 8));
    EXPECT_EQ(limit(8, 0xFFFFFFFFu), limit(8, 8));
}

/* One 6 GHz rule (range 5925-6425 MHz, a standard-power type) for region
 * group 0 with EIRP eirp_db, no total limit and the PSD psd_db of kind
 * psd_kind (0: none). */
host::ctl_block sp_rule(uint8_t eirp_db, uint8_t psd_db, uint8_t psd_kind)
{
    host::ctl_block b;
    b.rule(0, 5, 9, 0, 0, 0).power_rule(0, 0, eirp_db, 255, psd_db, psd_kind);
    return b;
}

TEST_F(CtlEngine, StandardPowerLimitsFollowTheHomeChannelsAfcLimits)
{
    /* OCB id 2 (20 MHz) at 5955 MHz, one chain: the rule's EIRP or PSD
     * (with the id's bandwidth column) in quarter dB, bounded by the AFC
     * limits of the 20 MHz class while they are valid and the power type
     * is a standard-power one. */
    constexpr int16_t none_psd = PHYRF_CTL_AFC_NO_PSD, none_eirp = PHYRF_CTL_AFC_NO_EIRP;
    const auto six = [this](const host::ctl_block &b) {
        use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g).ctl(b.bytes()).build());
    };
    /* The id's bandwidth column: the limit of a PSD of 0 dB alone. */
    six(sp_rule(255, 0, 1));
    const int32_t column = phyrf_ctl_GetCtlRegulatoryPower({5955, 0, 1, 1, 2, 1, 1, 1});
    ASSERT_GT(column, 0);
    ASSERT_LT(column, PHYRF_CTL_NO_LIMIT);
    struct {
        const char *name;
        host::ctl_block block;
        uint32_t power_type, valid;
        int16_t psd, eirp;
        int32_t want;
        bool overridden;
    } cases[] = {
        {"no AFC limits: the rule's EIRP", sp_rule(30, 0, 0), 1, 1, none_psd, none_eirp, 120, false},
        {"a lower AFC EIRP", sp_rule(30, 0, 0), 1, 1, none_psd, 20, 80, true},
        {"an absent AFC PSD with an EIRP limits by the EIRP alone", sp_rule(30, 0, 0), 1, 1, none_psd, 22, 88, true},
        {"an AFC PSD where the rule has none", sp_rule(30, 0, 0), 1, 1, 5, none_eirp, 5 * 4 + column, true},
        {"an AFC PSD below the rule's", sp_rule(30, 9, 1), 1, 1, 4, none_eirp, 4 * 4 + column, true},
        {"an AFC PSD above the rule's never raises it", sp_rule(30, 3, 1), 1, 1, 20, 25, 3 * 4 + column, true},
        {"an AFC EIRP above the rule's never raises it", sp_rule(18, 0, 0), 1, 1, none_psd, 25, 72, false},
        {"power type 3 is standard power", sp_rule(30, 0, 0), 3, 1, none_psd, 20, 80, true},
        {"VLP ignores the AFC limits", sp_rule(30, 0, 0), 2, 1, none_psd, 20, PHYRF_CTL_NO_LIMIT, false},
        {"AFC limits not valid", sp_rule(30, 0, 0), 1, 0, none_psd, 20, 120, false},
    };
    const int8_t saved_payload = g_AFC_payload_status;
    g_AFC_payload_status = 1;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        six(c.block);
        int16_t psd[PHYRF_CTL_AFC_CLASSES], eirp[PHYRF_CTL_AFC_CLASSES];
        for (uint32_t k = 0; k < PHYRF_CTL_AFC_CLASSES; k++)
            psd[k] = none_psd, eirp[k] = none_eirp;
        psd[0] = c.psd;
        eirp[0] = c.eirp;
        phyrf_ctl_SetAfcLimits(1, c.valid, psd, eirp);
        const phyrf_ctl_req r{5955, 0, 1, 1, 2, 1, c.power_type, 1};
        EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower(r), c.want);
        EXPECT_EQ(phyrf_ctl_engine_get()->afc_override[1][2], c.overridden ? 1u : 0u);
    }
    /* Without a valid AFC payload the limits do not apply. */
    const int16_t low_eirp[PHYRF_CTL_AFC_CLASSES] = {20, 20, 20, 20, 20};
    phyrf_ctl_SetAfcLimits(1, 1, nullptr, low_eirp);
    EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower({5955, 0, 1, 1, 2, 1, 1, 1}), 80);
    g_AFC_payload_status = 0;
    EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower({5955, 0, 1, 1, 2, 1, 1, 1}), 120);
    g_AFC_payload_status = saved_payload;
}

TEST_F(CtlEngine, StandardPowerLimitsOfAnotherChannelFollowTheAfcEirpOfIts20MHzChannel)
{
    /* A channel other than the home channel: its 20 MHz ids take the AFC
     * response's EIRP of the 20 MHz channel at the frequency, with a PSD 13
     * dB below it; wider ids and invalid limits keep the rule's. */
    const auto six = [this](const host::ctl_block &b) {
        use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g).ctl(b.bytes()).build());
    };
    six(sp_rule(255, 0, 1));
    const int32_t col20 = phyrf_ctl_GetCtlRegulatoryPower({5955, 0, 1, 1, 2, 1, 1, 0});
    const int32_t col40 = phyrf_ctl_GetCtlRegulatoryPower({5965, 0, 1, 1, 3, 1, 1, 0});
    ASSERT_LT(col20, PHYRF_CTL_NO_LIMIT);
    ASSERT_LT(col40, PHYRF_CTL_NO_LIMIT);
    const auto lim = [](int32_t eirp_db, int32_t psd_db, int32_t column) {
        return std::min(eirp_db * 4, psd_db * 4 + column);
    };
    /* The rule: EIRP 30 dBm, PSD 9 dB/MHz. */
    struct {
        const char *name;
        uint32_t entry_mhz; /* 0: no channel entry */
        int32_t entry_eirp; /* hundredths of dBm */
        uint32_t ocb, freq, valid;
        int32_t want;
        bool overridden;
    } cases[] = {
        {"no channel in the response", 0, 0, 2, 5955, 1, lim(30, 9, col20), false},
        {"a lower EIRP, its PSD above the rule's", 5955, 2400, 2, 5955, 1, lim(24, 9, col20), true},
        {"a lower EIRP and a lower PSD", 5955, 2000, 2, 5955, 1, lim(20, 7, col20), true},
        {"an EIRP and PSD above the rule's", 5955, 3500, 2, 5955, 1, lim(30, 9, col20), false},
        {"the EIRP of another channel", 5975, 2000, 2, 5955, 1, lim(30, 9, col20), false},
        {"a 40 MHz id keeps the rule's", 5965, 2000, 3, 5965, 1, lim(30, 9, col40), false},
        {"the other channel's AFC limits not valid", 5955, 2000, 2, 5955, 0, lim(30, 9, col20), false},
    };
    const int8_t saved_payload = g_AFC_payload_status;
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        phyrf_afc_reset_state();
        six(sp_rule(30, 9, 1));
        phyrf_afc_database *db = phyrf_afc_Db();
        if (c.entry_mhz != 0) {
            db->chan[0] = afc_eirp_entry{131, 1, static_cast<uint16_t>(c.entry_mhz), 0, 0, c.entry_eirp};
            db->n_chan = 1, db->first[0] = 0, db->count[0] = 1;
        }
        phyrf_afc_SetPayloadValid();
        ASSERT_GT(g_AFC_payload_status, 0);
        phyrf_ctl_SetAfcLimits(0, c.valid, nullptr, nullptr);
        const phyrf_ctl_req r{c.freq, 0, 1, 1, c.ocb, 1, 1, 0};
        EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower(r), c.want);
        EXPECT_EQ(phyrf_ctl_engine_get()->afc_override[0][c.ocb], c.overridden ? 1u : 0u);
        /* The home channel's limits are not touched. */
        EXPECT_EQ(phyrf_ctl_engine_get()->afc_override[1][c.ocb], 0u);
    }
    phyrf_afc_reset_state();
    g_AFC_payload_status = saved_payload;
}

TEST_F(CtlEngine, TheFactoryPowerModeReplacesARequestsPowerTypeWhileItsBitIsSet)
{
    /* A standard-power rule: a limit for power type 1, none for VLP (2). */
    use(host::bdf_builder(bdf_board_rig::k_2g | bdf_board_rig::k_5g | bdf_board_rig::k_6g)
            .ctl(sp_rule(30, 0, 0).bytes())
            .build());
    const phyrf_ctl_req sp{5955, 0, 1, 1, 2, 1, 1, 1}, vlp{5955, 0, 1, 1, 2, 1, 2, 1};
    const int32_t as_sp = phyrf_ctl_GetCtlRegulatoryPower(sp), as_vlp = phyrf_ctl_GetCtlRegulatoryPower(vlp);
    ASSERT_NE(as_sp, as_vlp);
    uint32_t &flags = phyrf_reset_GetDebugConfig()->flags;
    const uint32_t saved = flags;
    flags |= PHYRF_DBG_F_CTL_POWER_MODE;
    phyrf_ctl_engine_get()->ftm_power_mode = 2;
    EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower(sp), as_vlp);
    const uint32_t seq = log_records::mark();
    phyrf_ctl_engine_get()->ftm_power_mode = 1;
    EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower(vlp), as_sp);
    const auto l = log_records::of(seq, "6G CTL powerMode = %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], std::vector<uint32_t>{1});
    /* Without the bit each request keeps its own type. */
    flags = saved;
    EXPECT_EQ(phyrf_ctl_GetCtlRegulatoryPower(vlp), as_vlp);
}

TEST_F(CtlEngine, ExtendedArrayGainCapsBoundTheArrayGainBySetAndSubBand)
{
    /* Two antennas, one stream at 5180 MHz (sub-band 1), full array gain on
     * the total limit of 20 dB: total - (antenna gain + min(cap, array
     * gain)) - the per-chain share of the array gain. */
    constexpr size_t caps = 15174, map1 = caps + 164;
    const size_t set0 = caps + 126 + 2 * 1 + 1, set1 = set0 + 18;
    const phyrf_ctl_req r{5180, 0, 2, 1, 0, 1, 0, 1};
    auto block = [](std::initializer_list<std::pair<size_t, uint8_t>> bytes) {
        host::ctl_block b = one_rule(0, 0, 20);
        b.ag_rule(0, 0x00, 0x10, 0x00);
        for (const auto &[at, v] : bytes)
            b.raw8(at, v);
        return b;
    };
    image_with(block({}));
    const int32_t uncapped = phyrf_ctl_GetCtlRegulatoryPower(r);
    image_with(block({{caps, 1}, {set0, 4}, {set1, 8}}));
    const int32_t set0_cap = phyrf_ctl_GetCtlRegulatoryPower(r);
    EXPECT_EQ(phyrf_ctl_engine_get()->ext_cap_set, 0u);
    EXPECT_EQ(phyrf_ctl_engine_get()->cap[2][1], 4);
    image_with(block({{caps, 1}, {set0, 4}, {set1, 8}, {map1, 1}}));
    const int32_t set1_cap = phyrf_ctl_GetCtlRegulatoryPower(r);
    EXPECT_EQ(phyrf_ctl_engine_get()->ext_cap_set, 1u);
    image_with(block({{caps, 1}, {set0, 60}}));
    const int32_t bad_cap = phyrf_ctl_GetCtlRegulatoryPower(r);
    EXPECT_EQ(phyrf_ctl_engine_get()->cap[2][1], PHYRF_CTL_INVALID);
    EXPECT_EQ(set0_cap - uncapped, 12 - 4);
    EXPECT_EQ(set1_cap - uncapped, 12 - 8);
    EXPECT_EQ(bad_cap, uncapped);
    EXPECT_EQ(uncapped, 80 - 12 - 12);
}

/* ---- exceptions ------------------------------------------------------------------------------ */

/* A block of one rule for 5470-5725 MHz in region group 0 and the 5 GHz
 * index of BDF CTL group 0 (OCB id 0) over entries 0-2. */
host::ctl_block with_exceptions()
{
    host::ctl_block b = one_rule(2, 0, 20);
    b.exception_index(host::bdf_band::b5g, 0, 0, 0, 2);
    return b;
}

TEST_F(CtlEngine, ExceptionsOfSubBandsAndExactFrequencies)
{
    struct {
        const char *name;
        host::ctl_block block;
        int32_t want;
    } cases[] = {
        {"a sub-band exception applies", with_exceptions().exception(0, 0, 0, 3, 8), 80 - 8},
        {"an exact entry after it wins",
         with_exceptions().exception(0, 0, 0, 3, 8).exception(1, 0, 0, 5500, 12),
         80 - 12},
        {"an exact entry before it wins",
         with_exceptions().exception(0, 0, 0, 5500, 12).exception(1, 0, 0, 3, 8),
         80 - 12},
        {"an exception of another frequency", with_exceptions().exception(0, 0, 0, 5520, 12), 80},
        {"an exception of another group", with_exceptions().exception(0, 0, 1, 3, 8), 80},
        {"an index whose first entry is of another region group",
         with_exceptions().exception(0, 1, 0, 3, 8).exception(1, 0, 0, 3, 8),
         80},
        {"an index past the list",
         one_rule(2, 0, 20)
             .exception_index(host::bdf_band::b5g, 0, 0, 0, PHYRF_CTL_EXCEPTIONS)
             .exception(0, 0, 0, 3, 8),
         80},
        {"an index whose first entry follows its last",
         one_rule(2, 0, 20).exception_index(host::bdf_band::b5g, 0, 0, 2, 1).exception(1, 0, 0, 3, 8),
         80},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        image_with(c.block);
        const wal_channel ch = chan(5500, ctl_rig::k_mode_5g20);
        EXPECT_EQ(phyrf_ctl_GetCtlCellPower(1, ch, 1, 0, 1, 0, 0, 1), c.want);
    }
    /* An OCB id without a BDF CTL group on 5 GHz, and a region whose group
     * is above 9, take no exception. */
    image_with(with_exceptions().exception(0, 0, 0, 3, 8));
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValue(5500, 10, 1, 1), 0);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValue(5500, 0, 8, 1), 0);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValue(5500, 0, 1, 1), 8);
}

TEST_F(CtlEngine, ExceptionScansByFirmwareMode)
{
    // A sub-band entry inside the index's range of region group 0 and BDF
    // CTL group 0, and an exact 5500 MHz entry past it.
    host::ctl_block b = with_exceptions();
    b.exception(0, 0, 0, 3, 8).exception(5, 0, 0, 5500, 12);
    image_with(b);
    const uint32_t saved = platform_get_fw_mode();
    const struct {
        const char *name;
        uint32_t mode, direct, ocb, region;
        int8_t want;
    } rows[] = {
        {"mission mode scans the index's range", 0, 0, 0, 1, 8},
        {"the engine's computation in factory test scans the whole list", 1, 1, 0, 1, 12},
        {"a factory-test request names group and region group", 1, 0, 0, 0, 12},
        {"a factory-test request's region group 1 has no entries", 1, 0, 0, 1, 0},
        {"another firmware mode examines entry 0 only", 5, 0, 0, 1, 8},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        platform_set_fw_mode(r.mode);
        phyrf_ctl_engine_get()->ftm_direct = static_cast<uint8_t>(r.direct);
        EXPECT_EQ(phyrf_ctl_GetCtlExceptionValue(5500, r.ocb, r.region, 1), r.want);
    }
    platform_set_fw_mode(saved);
}

TEST_F(CtlEngine, TheFactoryExceptionRequestByFrequencyOrSubBand)
{
    // Region group 0, BDF CTL group 0: a sub-band 3 entry and an exact 5500
    // MHz entry inside the 5 GHz index's range (entries 0-2), a 5180 MHz
    // entry past it, and 5955 MHz entries of 6 GHz power types 0 and 1
    // (the group byte's bits 5-6 hold the power type + 1).
    constexpr uint8_t lpi = 1u << PHYRF_CTL_GROUP_PT_SHIFT, sp = 2u << PHYRF_CTL_GROUP_PT_SHIFT;
    host::ctl_block b = with_exceptions();
    b.exception(0, 0, 0, 3, 8).exception(1, 0, 0, 5500, 12).exception(4, 0, 0, 5180, 3);
    b.exception(5, 0, lpi, 5955, 7).exception(6, 0, sp, 5955, 5);
    image_with(b);
    constexpr uint8_t G = PHYRF_CTL_EXQ_GROUP_GIVEN, R = PHYRF_CTL_EXQ_REGION_IS_GROUP,
                      S = PHYRF_CTL_EXQ_KEY_IS_SUB_BAND, I = PHYRF_CTL_EXQ_USE_INDEX;
    constexpr uint8_t any = PHYRF_CTL_EXQ_MATCH_ANY, exact = PHYRF_CTL_EXQ_MATCH_EXACT,
                      sub = PHYRF_CTL_EXQ_MATCH_SUB_BAND;
    const struct {
        const char *name;
        phyrf_ctl_exq q;
        int8_t want;
        uint8_t status, on_exact;
    } rows[] = {
        {"an exact frequency", {5500, 0, 0, G | R, 0, exact}, 12, 0, 1},
        {"sub-bands only pass the exact entry by", {5500, 0, 0, G | R, 0, sub}, 8, 0, 0},
        {"either kind: the exact entry ends the scan", {5500, 0, 0, G | R, 0, any}, 12, 0, 1},
        {"a frequency of the sub-band without an entry", {5520, 0, 0, G | R, 0, any}, 8, 0, 0},
        {"exact only finds nothing there", {5520, 0, 0, G | R, 0, exact}, 0, 0, 0},
        {"a sub-band key matches the entry of that field", {3, 0, 0, G | R | S, 0, sub}, 8, 0, 0},
        {"a sub-band key of another sub-band", {4, 0, 0, G | R | S, 0, sub}, 0, 0, 0},
        {"a sub-band key cannot ask for an exact frequency", {3, 0, 0, G | R | S, 0, exact}, 0, 1, 0},
        {"a region code goes through its region group", {5500, 1, 0, G, 0, exact}, 12, 0, 1},
        {"a region code of a group without entries", {5500, 8, 0, G, 0, exact}, 0, 0, 0},
        {"another CTL group", {5500, 0, 1, G | R, 0, exact}, 0, 0, 0},
        {"the whole list holds the later entry", {5180, 0, 0, G | R, 0, exact}, 3, 0, 1},
        {"the index's range leaves it out", {5180, 0, 0, G | R | I, 0, exact}, 0, 0, 0},
        {"the index's range holds the exact entry", {5500, 0, 0, G | R | I, 0, exact}, 12, 0, 1},
        {"6 GHz power type 0 takes its own entry", {5955, 0, 0, G | R, 0, exact}, 7, 0, 1},
        {"6 GHz power type 1 takes its own entry", {5955, 0, 0, G | R, 1, exact}, 5, 0, 1},
        {"6 GHz power type 3 counts as type 1", {5955, 0, 0, G | R, 3, exact}, 5, 0, 1},
        {"6 GHz power type 2 has no entry", {5955, 0, 0, G | R, 2, exact}, 0, 0, 0},
        {"a power type past the types", {5955, 0, 0, G | R, 4, exact}, 0, 1, 0},
        {"a match kind past the kinds", {5500, 0, 0, G | R, 0, 3}, 0, 1, 0},
        {"an OCB id's group through the band", {5500, 0, 0, R, 0, exact}, 12, 0, 1},
    };
    const uint32_t dev = hcaPtrWord(phyrf_GetPhyCtx(0));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        uint8_t status[2] = {0xEE, 0xEE};
        const int32_t v =
            static_cast<int8_t>(bdf_GetCtlExceptionValueBySubband(dev, hcaPtrWord(&r.q), hcaPtrWord(status)));
        EXPECT_EQ(v, r.want);
        EXPECT_EQ(status[0], r.status);
        EXPECT_EQ(status[1], r.on_exact);
    }
    // An OCB id without a BDF CTL group on 5 GHz answers status 1 and says
    // why; a missing request answers status 1.
    const uint32_t seq = log_records::mark();
    const phyrf_ctl_exq bad_mode = {5500, 0, 10, R, 0, exact};
    uint8_t status[2] = {};
    EXPECT_EQ(static_cast<int8_t>(bdf_GetCtlExceptionValueBySubband(dev, hcaPtrWord(&bad_mode), hcaPtrWord(status))),
              0);
    EXPECT_EQ(status[0], 1);
    EXPECT_EQ(count(seq, "CTL_ENGINE: GetCtlExceptionValue: Freq/Subband = %d, mode = %d, regDmn =%d. Invalid Mode"),
              1u);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValueBySubband(nullptr, status), 0);
    EXPECT_EQ(status[0], 1);
}

TEST_F(CtlEngine, TheFactoryExceptionRequestRefusesAnIndexOfAnotherRegionGroup)
{
    host::ctl_block b = with_exceptions();
    b.exception(0, 1, 0, 5500, 9).exception(1, 0, 0, 5500, 12);
    image_with(b);
    const uint32_t seq = log_records::mark();
    const phyrf_ctl_exq q = {5500,
                             0,
                             0,
                             PHYRF_CTL_EXQ_GROUP_GIVEN | PHYRF_CTL_EXQ_REGION_IS_GROUP | PHYRF_CTL_EXQ_USE_INDEX,
                             0,
                             PHYRF_CTL_EXQ_MATCH_EXACT};
    uint8_t status[2] = {};
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValueBySubband(&q, status), 0);
    EXPECT_EQ(status[0], 0);
    const auto got = log_records::of(seq,
                                     "CTL_ENGINE: GetCtlExceptionValue: cltRegion for exception entry: %d doesn't "
                                     "match with exceptionMgmt value %d");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], 1u);
    EXPECT_EQ(got[0][1], 0u);
    // Without the index the whole list is scanned and entry 1 answers.
    phyrf_ctl_exq whole = q;
    whole.flags &= static_cast<uint8_t>(~PHYRF_CTL_EXQ_USE_INDEX);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionValueBySubband(&whole, status), 12);
}

TEST_F(CtlEngine, TheSupportedInformationTakesTheWidestPresentModeAndTheSelectedModesChains)
{
    uint8_t saved_table[HCA_HW_MODES * HCA_HW_MODE_BYTES];
    memcpy(saved_table, hcaBbHwModeTable, sizeof saved_table);
    const uint32_t saved_mode = phyRfMode;
    struct mode_rec {
        uint32_t mode;
        bool five;
        uint16_t tx_2g, tx_5g;
        uint32_t width_class;
    };
    const auto lay = [](const std::vector<mode_rec> &recs) {
        memset(hcaBbHwModeTable, 0, HCA_HW_MODES * HCA_HW_MODE_BYTES);
        for (const mode_rec &m : recs) {
            uint8_t *r = hcaBbHwModeTable + m.mode * HCA_HW_MODE_BYTES;
            r[HCA_HW_MODE_FLAGS] = HCA_HW_MODE_ACTIVE;
            r[PHYRF_CTL_HWM_OPTION_AT] = m.five ? 1 : 0;
            memcpy(r + PHYRF_CTL_HWM_MASKS_2G_AT, &m.tx_2g, 2);
            memcpy(r + PHYRF_CTL_HWM_MASKS_5G_AT, &m.tx_5g, 2);
            memcpy(r + PHYRF_CTL_HWM_WIDTH_AT, &m.width_class, 4);
        }
    };
    const struct {
        const char *name;
        std::vector<mode_rec> recs;
        uint32_t selected;
        uint32_t status;
        uint16_t max_bw, chains;
    } rows[] = {
        {"one 2.4 GHz mode of 40 MHz", {{0, false, 0x3, 0xF, 1}}, 0, 0, 40, 0x3},
        {"one 5 GHz mode of 160 MHz takes the other bands' mask", {{0, true, 0x3, 0xF, 3}}, 0, 0, 160, 0xF},
        {"the widest of the present modes", {{0, false, 0x1, 0x1, 0}, {2, true, 0x3, 0x3, 2}}, 0, 0, 80, 0x1},
        {"a class above 160 MHz is 320", {{1, true, 0x3, 0x7, 4}}, 1, 0, 320, 0x7},
        {"the selected mode absent: no chains", {{1, true, 0x3, 0x7, 2}}, 0, 0, 80, 0},
        {"a selected mode past the modes reads as mode 0", {{0, true, 0x3, 0x5, 2}}, 9, 0, 80, 0x5},
        {"no mode present", {}, 0, 1, 0xAAAA, 0xAAAA},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        lay(r.recs);
        phyRfMode = r.selected;
        uint16_t bw = 0xAAAA, chains = 0xAAAA;
        const uint32_t seq = log_records::mark();
        EXPECT_EQ(bdf_GetCtlSupportedInfo(7, hcaPtrWord(&bw), hcaPtrWord(&chains)), r.status);
        EXPECT_EQ(bw, r.max_bw);
        EXPECT_EQ(chains, r.chains);
        const auto got = log_records::of(
            seq, "CTL_ENGINE->GetCtlSupportedInfo: CTL_Region = %d, CTL_SupportMaxBW = %d, NumTxChain = %d");
        ASSERT_EQ(got.size(), r.status == 0 ? 1u : 0u);
        if (r.status == 0)
            EXPECT_EQ(got[0], (std::vector<uint32_t>{7, r.max_bw, r.chains}));
    }
    memcpy(hcaBbHwModeTable, saved_table, sizeof saved_table);
    phyRfMode = saved_mode;
}

TEST_F(CtlEngine, ExceptionListEdits)
{
    image_with(with_exceptions().exception(0, 0, 0, 3, 8).exception(5, 2, 4, 5180, -4));
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), 2u);
    /* Overwriting keeps the count; value 0 frees the entry. */
    EXPECT_EQ(phyrf_ctl_SetCtlExceptionParm(2, 4, 5180, 6), 0u);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), 2u);
    uint8_t region = 0, group = 0;
    uint16_t freq = 0;
    int8_t value = 0;
    phyrf_ctl_GetCtlExceptionParm(5, &region, &group, &freq, &value);
    EXPECT_EQ(std::vector<int>({region, group, freq, value}), std::vector<int>({2, 4, 5180, 6}));
    EXPECT_EQ(phyrf_ctl_SetCtlExceptionParm(2, 4, 5180, 0), 0u);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), 1u);
    /* A new entry fills the first free one. */
    EXPECT_EQ(phyrf_ctl_SetCtlExceptionParm(3, 1, 5745, 2), 0u);
    phyrf_ctl_GetCtlExceptionParm(1, &region, &group, &freq, &value);
    EXPECT_EQ(std::vector<int>({region, group, freq, value}), std::vector<int>({3, 1, 5745, 2}));
    phyrf_ctl_GetCtlExceptionParm(PHYRF_CTL_EXCEPTIONS, &region, &group, &freq, &value);
    EXPECT_EQ(std::vector<int>({region, group, freq, value}), std::vector<int>({0, 0, 0, 0}));
    /* The clear empties the list. */
    EXPECT_EQ(phyrf_ctl_SetCtlExceptionParm(255, 255, 255, 127), 0u);
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), 0u);
    /* A full list refuses a new entry and changes nothing. */
    host::ctl_block full = one_rule(0, 0, 20);
    for (size_t i = 0; i < PHYRF_CTL_EXCEPTIONS; i++)
        full.exception(i, 0, 0, (uint16_t)(5000 + i), 1);
    image_with(full);
    const std::vector<uint8_t> before(img_.begin() + PHYRF_CTL_BLOCK_AT,
                                      img_.begin() + PHYRF_CTL_BLOCK_AT + PHYRF_CTL_BLOCK_BYTES);
    EXPECT_EQ(phyrf_ctl_SetCtlExceptionParm(9, 9, 2412, 3), 1u);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), img_.begin() + PHYRF_CTL_BLOCK_AT));
    EXPECT_EQ(phyrf_ctl_GetCtlExceptionTableSize(), PHYRF_CTL_EXCEPTIONS);
}

/* ---- the limit table ------------------------------------------------------------------------- */

TEST_F(CtlEngine, ChannelVisitsOfTheLimitTable)
{
    /* Rules for 2.4 GHz and 5150-5250 MHz in region group 0. */
    host::ctl_block b = one_rule(10, 0, 18);
    b.rule(1, 0, 1, 0, 0, 0);
    image_with(b);
    regions(1, 1);
    /* A non-home 2.4 GHz channel computes ids 10-12 only. */
    const wal_channel g2 = chan(2412, ctl_rig::k_mode_2g20, 0);
    phyrf_ctl_ComputeCtlPowerTable(&g2);
    for (uint32_t id = 0; id < PHYRF_CTL_OCB_IDS; id++) {
        SCOPED_TRACE(id);
        EXPECT_EQ(phyrf_ctl_Cell(0, 0, 1, 0, id, 1), id >= 10 && id <= 12 ? 72 : PHYRF_CTL_NO_LIMIT);
    }
    /* A home 5 GHz 20 MHz channel computes its 20 MHz ids, not the wider
     * ones or the 2.4 GHz ones. */
    const wal_channel h5 = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_ctl_ComputeCtlPowerTable(&h5);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 72);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 2, 0, 2, 2), phyrf_ctl_GetCtlCellPower(2, h5, 1, 2, 2, 0, 0, 1));
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 5, 1), PHYRF_CTL_NO_LIMIT);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 10, 1), PHYRF_CTL_NO_LIMIT);
    /* The same channel again is not recomputed; a new region is. */
    const uint32_t n = phyrf_ctl_engine_get()->computations;
    phyrf_ctl_ComputeCtlPowerTable(&h5);
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, n);
    regions(2, 1);
    phyrf_ctl_ComputeCtlPowerTable(&h5);
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, n + 1);
    /* The non-home half stayed as it was. */
    EXPECT_EQ(phyrf_ctl_Cell(0, 0, 1, 0, 10, 1), 72);
}

TEST_F(CtlEngine, SixGigahertzHomeChannelsComputeEveryTimeOthersWait)
{
    /* A 6 GHz rule of a type of power type 0 (type 10) and one of a type
     * power type 0 does not allow (type 1), for region group 0. */
    host::ctl_block b = host::ctl_block().rule(0, 5, 10, 0, 0, 0).power_rule(0, 0, 255, 18, 0, 0);
    b.rule(1, 6, 1, 0, 0, 0);
    image_with(b);
    regions(1, 1, 1);
    const wal_channel home = chan(6115, ctl_rig::k_mode_5g20);
    const uint32_t n = phyrf_ctl_engine_get()->computations;
    phyrf_ctl_ComputeCtlPowerTable(&home);
    phyrf_ctl_ComputeCtlPowerTable(&home);
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, n + 2);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 72);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 16, 1), 72);
    /* A non-home 6 GHz channel waits for a TPC change. */
    const uint32_t seq = log_records::mark();
    const wal_channel other = chan(6135, ctl_rig::k_mode_5g20, 0);
    phyrf_ctl_ComputeCtlPowerTable(&other);
    EXPECT_EQ(phyrf_ctl_engine_get()->computations, n + 2);
    EXPECT_EQ(
        count(seq, "SKIPPING CTL_ENGINE: bHomeChan %d, pTpcConfig->Set_TPC_Status %d, g_phyrf_power_type6G %d,\n"), 1u);
    /* The rule of a type the power type does not allow is not found. */
    const wal_channel upper = chan(6445, ctl_rig::k_mode_5g20);
    EXPECT_EQ(phyrf_ctl_GetCtlCellPower(1, upper, 1, 0, 1, 0, 0, 1), PHYRF_CTL_NO_LIMIT);
}

TEST_F(CtlEngine, PerPacketLookupClampsChainsAndStreamsToTheTable)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    cur = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_ctl_ComputeCtlPowerTable(&cur);
    const int32_t two = phyrf_ctl_Cell(1, 0, 2, 0, 1, 2);
    ASSERT_LT(two, PHYRF_CTL_NO_LIMIT);
    struct {
        const char *name;
        uint32_t code, index, flags;
        int32_t want;
    } cases[] = {
        {"one chain, one stream, HT 20", 0x00, 12, 0x1, phyrf_ctl_Cell(1, 0, 1, 0, 1, 1)},
        {"eight chains and eight streams", 0xE0, 12, 0xFF, two},
        {"two chains and two streams", 0x20, 12, 0x3, two},
        {"no chain bit counts as one", 0x00, 12, 0x0, phyrf_ctl_Cell(1, 0, 1, 0, 1, 1)},
        {"a rate without an OCB id", 0x00, 476, 0x1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int16_t targets[3] = {200, 10, 80};
        const int32_t p = phyrf_ctl_GetCtlPwrPerChain(c.code, c.index, c.flags, targets, 3, 0);
        EXPECT_EQ(p, c.want);
        EXPECT_EQ(targets[0], std::min<int32_t>(200, c.want));
        EXPECT_EQ(targets[1], std::min<int32_t>(10, c.want));
    }
    /* The scale lowers the power. */
    int16_t t = 200;
    EXPECT_EQ(phyrf_ctl_GetCtlPwrPerChain(0x00, 12, 0x1, &t, 1, 8), phyrf_ctl_Cell(1, 0, 1, 0, 1, 1) - 8);
}

TEST_F(CtlEngine, PerPacketCommandTakesEffectiveBandwidthsAndModulationLimits)
{
    // 80 MHz at 5210 MHz, a rule of 20 dB total and a PSD of 0 dB/MHz: the
    // PSD limit differs by the id's bandwidth column, so each id has its
    // own cell.
    host::ctl_block b;
    b.rule(0, 0, 1, 0, 0, 0).power_rule(0, 0, 255, 20, 0, 1);
    image_with(b);
    regions(1, 1);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    cur = chan(5180, ctl_rig::k_mode_5g80, ctl_rig::k_home, 5210);
    phyrf_ctl_ComputeCtlPowerTable(&cur);
    const int32_t vht80 = phyrf_ctl_Cell(1, 0, 1, 0, 5, 1), id6 = phyrf_ctl_Cell(1, 0, 1, 0, 6, 1),
                  id23 = phyrf_ctl_Cell(1, 0, 1, 0, 23, 1);
    ASSERT_NE(id23, id6);
    ASSERT_NE(id6, vht80);
    constexpr uint32_t bw80 = 2u << 21, vht80_rix = 92, ht20_rix = 12;
    const uint32_t dev = hcaPtrWord(phyrf_GetPhyCtx(0));
    struct {
        const char *name;
        uint32_t rix, flags, kind, ebw;
        int32_t scale;
        uint16_t mod_word;
        int32_t want;
    } cases[] = {
        {"the channel's own width", vht80_rix, bw80 | 1, 0, 0, 0, PHYRF_CTL_MOD_LIMIT_NONE, vht80},
        {"an effective bandwidth within 543", vht80_rix, bw80 | 1, 4, 30, 0, PHYRF_CTL_MOD_LIMIT_NONE, id23},
        {"an effective bandwidth above 543", vht80_rix, bw80 | 1, 4, 40, 0, PHYRF_CTL_MOD_LIMIT_NONE, id6},
        {"an effective bandwidth needs kind 4", vht80_rix, bw80 | 1, 0, 30, 0, PHYRF_CTL_MOD_LIMIT_NONE, vht80},
        {"the HT modulation limit bounds it", ht20_rix, 1, 0, 0, 0, 0x2828, 40},
        {"less the scale", ht20_rix, 1, 0, 0, 8, 0x2828, 40 - 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_SetModulationLimits(c.mod_word);
        int16_t targets[2] = {200, 20};
        int16_t out1 = 0, out2 = 0;
        const uint32_t p = hcaTrxCmd_11689(dev,
                                           0x00,
                                           c.rix,
                                           c.flags,
                                           c.kind,
                                           hcaPtrWord(targets),
                                           2,
                                           hcaPtrWord(&out1),
                                           hcaPtrWord(&out2),
                                           static_cast<uint32_t>(c.scale),
                                           c.ebw);
        EXPECT_EQ(static_cast<int32_t>(p), c.want);
        EXPECT_EQ(out1, c.want);
        EXPECT_EQ(out2, c.want);
        EXPECT_EQ(targets[0], c.want);
        EXPECT_EQ(targets[1], std::min<int32_t>(20, c.want));
    }
    phyrf_ctl_SetModulationLimits(PHYRF_CTL_MOD_LIMIT_NONE);
}

TEST_F(CtlEngine, ExceptionAdjustmentsByBandwidthUse)
{
    host::ctl_block b = one_rule(0, 0, 20);
    for (uint8_t k = 0; k < 16; k++)
        b.raw8(76 + k, static_cast<uint8_t>(10 + k));
    image_with(b);
    const struct {
        uint32_t p, band, w, want;
    } rows[] = {
        {88, PHYRF_BDF_BAND_2G, 0, 10},
        {76, PHYRF_BDF_BAND_2G, 0, 10},
        {75, PHYRF_BDF_BAND_2G, 0, 11},
        {51, PHYRF_BDF_BAND_2G, 0, 12},
        {50, PHYRF_BDF_BAND_2G, 0, 13},
        {89, PHYRF_BDF_BAND_2G, 0, 0},
        {80, PHYRF_BDF_BAND_5G, 0, 14},
        {40, PHYRF_BDF_BAND_5G, 2, 14 + 8 + 3},
        {80, PHYRF_BDF_BAND_6G, 1, 18},
        {80, PHYRF_BDF_BAND_5G, 3, 0},
    };
    for (const auto &r : rows)
        EXPECT_EQ(phyrf_ctl_GetCtlExcpValueAdj(r.p, r.band, r.w), r.want) << r.p << " " << r.band << " " << r.w;
}

TEST_F(CtlEngine, ThePerPacketTargetIsLoweredToTheRatesCtlPower)
{
    // A 2.4 GHz rule of 5 dB total: the legacy OFDM rate's target of 20 dB
    // (half dB) goes out at 5 dB once the channel's limits are computed.
    constexpr uint32_t rix = 4;
    image_with(one_rule(10, 0, 5));
    regions(1, 1);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const wal_channel saved = cur;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    const int16_t before = phyrf_tpc_trx_info(phy, rix, 0, 0, 0);
    phyrf_bdf_SetTpcTarget(phy, rix, 0, 40);
    cur = chan(2412, ctl_rig::k_mode_2g20);
    int16_t pair[1] = {0};
    ASSERT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, rix, pair, 1), 0);
    EXPECT_EQ(pair[0], 40) << "no limits computed yet";
    phyrf_ctl_ComputeCtlPowerTable(&cur);
    ASSERT_EQ(phyrf_ctl_PacketLimit(0, rix), 5 * 4);
    ASSERT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, rix, pair, 1), 0);
    EXPECT_EQ(pair[0], 5 * 2);
    /* An impossible target goes on unchanged for the MAC layer to refuse. */
    phyrf_bdf_SetTpcTarget(phy, rix, 0, 200);
    ASSERT_EQ(phyrf_bdf_GetTpcInfo(phy, nullptr, rix, pair, 1), 0);
    EXPECT_EQ(pair[0], 200);
    phyrf_bdf_SetTpcTarget(phy, rix, 0, before);
    cur = saved;
}

TEST_F(CtlEngine, PerPacketLegacyDuplicateAndExactExceptionAdjustments)
{
    /* One 20 dB rule for 5150-5250 MHz; legacy duplicate offsets 1-4 (dB)
     * for bandwidth codes 1-4; an exact 5180 MHz exception of 1 dB for the
     * HT 20 MHz group and an adjustment of 6 for heavy-clip MCS index 3. */
    auto block = [] {
        host::ctl_block b = one_rule(0, 0, 20);
        b.raw8(15152, 0x21).raw8(15153, 0x43).raw8(62 + 3, 6);
        b.exception(0, 0, 1, 5180, 4).exception_index(host::bdf_band::b5g, 0, 1, 0, 0);
        return b;
    };
    regions(1, 1);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    struct {
        const char *name;
        bool hc;
        uint32_t code, index, flags;
        int32_t want;
    } cases[] = {
        {"40 MHz duplicate with heavy clipping", true, 0, 4, 1u << 21 | 1, 80 - 2 * 1},
        {"80 MHz duplicate with heavy clipping", true, 0, 4, 2u << 21 | 1, 80 - 2 * 2},
        {"40 MHz duplicate without heavy clipping", false, 0, 4, 1u << 21 | 1, 80},
        {"HT MCS 3 after the exact exception, heavy clipping off", false, 0x03, 15, 1, 80 - 4 - 6},
        {"HT MCS 3 after the exact exception, heavy clipping on", true, 0x03, 15, 1, 80 - 4},
        {"HT MCS 14 has no adjustment index", false, 0x0E, 26, 1, 80 - 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
        b.ctl(block().bytes()).common8(25929, c.hc ? 1 : 0);
        use(b.build());
        cur = chan(5180, 18, ctl_rig::k_home, 5210);
        phyrf_ctl_ComputeCtlPowerTable(&cur);
        EXPECT_EQ(phyrf_ctl_GetCtlPwrPerChain(c.code, c.index, c.flags, nullptr, 0, 0), c.want);
    }
}

TEST_F(CtlEngine, HeavyClipOffsetsOfTheChannelsCentreLowerThePerPacketPower)
{
    // 5180 MHz (channel 36) at 20 MHz, heavy clipping on: the block's
    // 5 GHz map names channel 36 at entry 1 of the 20 MHz range, and MCS 3
    // is in MCS group 0, whose offset (the word's low nibble) the power
    // set-up takes for the channel's heavy-clip region.
    constexpr size_t map0 = 14666, map1 = 14667, mcs_map = 14668, ndp = 14676, start5 = 14681, end5 = 14686,
                     chans5 = 14723, words5 = 14880, region1 = 78;
    auto block = [&](std::initializer_list<std::pair<size_t, uint8_t>> extra) {
        host::ctl_block b = one_rule(0, 0, 20);
        b.raw8(mcs_map, 0x08).raw8(start5, 0).raw8(end5, 2).raw8(chans5 + 1, 36);
        b.raw8(words5 + 2, 0x05).raw8(words5 + region1 + 2, 0x07);
        for (const auto &[at, v] : extra)
            b.raw8(at, v);
        return b;
    };
    regions(1, 1);
    wal_channel &cur = phyrf_cs_state_get()->cur_chan;
    const struct {
        const char *name;
        host::ctl_block block;
        bool hc;
        uint32_t code, index, flags;
        int32_t want;
    } cases[] = {
        {"MCS 3 in region 0", block({{map0, 1}}), true, 0x03, 15, 1, 80 - 2 * 5},
        {"MCS 4 has no offset", block({{map0, 1}}), true, 0x04, 16, 1, 80},
        {"an NDP rate takes the block's MCS index",
         block({{map0, 1}, {ndp, 3}}),
         true,
         0x04,
         16,
         1 | 1u << 28,
         80 - 2 * 5},
        {"region 1's words", block({{map1, 1}}), true, 0x03, 15, 1, 80 - 2 * 7},
        {"a region group in neither map", block({}), true, 0x03, 15, 1, 80},
        {"heavy clipping off", block({{map0, 1}}), false, 0x03, 15, 1, 80},
        {"an end index past the map stops at its end", block({{map0, 1}, {end5, 200}}), true, 0x03, 15, 1, 70},
        {"a start index past the map finds nothing",
         block({{map0, 1}, {start5, 50}, {end5, 60}}),
         true,
         0x03,
         15,
         1,
         80},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_ctl_forget();
        host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
        b.ctl(c.block.bytes()).common8(PHYRF_CTL_HC_ENABLE_AT, c.hc ? 1 : 0);
        use(b.build());
        cur = chan(5180, ctl_rig::k_mode_5g20);
        phyrf_tpc_HdsSetTransmitPower(&cur, 0);
        EXPECT_EQ(phyrf_ctl_GetCtlPwrPerChain(c.code, c.index, c.flags, nullptr, 0, 0), c.want);
    }
}

TEST_F(CtlEngine, HeavyClipConfigurationNeedsAllThreeFields)
{
    const struct {
        uint16_t per_mcs, pkt;
        uint8_t nss;
        uint32_t want;
    } rows[] = {{0xFFFF, 0x3, 2, 1}, {0, 0x3, 2, 0}, {0xFFFF, 0, 2, 0}, {0xFFFF, 0x3, 0, 0}};
    for (const auto &r : rows) {
        host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
        b.band16(host::bdf_band::b2g, 12124, r.per_mcs).band16(host::bdf_band::b2g, 12126, r.pkt);
        b.band8(host::bdf_band::b2g, 12128, r.nss);
        use(b.build());
        EXPECT_EQ(phyrf_ctl_GetHeavyClipConfig(chan(2412, ctl_rig::k_mode_2g20)), r.want)
            << r.per_mcs << " " << r.pkt << " " << (int)r.nss;
    }
}

/* ---- the power set-up ------------------------------------------------------------------------ */

TEST_F(CtlEngine, TheForcedSetUpPutsEveryRateAtTwiceTheMaximumAndLiftsTheLimits)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    phyrf_tpc_setup_forget();
    /* The channel's maximum power: its regulatory power of 20 dBm, below
     * the class's user limit. */
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const int8_t saved_reg = (int8_t)phyrf_reset_MaxRegPower();
    const uint16_t saved_limit = rs->limit2[PHYRF_TPC_CLASS_5G6G];
    phyrf_reset_SetMaxRegPower(20);
    rs->limit2[PHYRF_TPC_CLASS_5G6G] = 126;
    const wal_channel c = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_tpc_HdsSetTransmitPower(&c, 0);
    ASSERT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 80);
    EXPECT_EQ(phyrf_tpc_setup_get()->table_state, PHYRF_TPC_TABLES_COMPUTED);
    phyrf_tpc_HdsSetTransmitPower(&c, PHYRF_TPC_SETUP_FORCED);
    const phyrf_tpc_setup_ctx *s = phyrf_tpc_setup_get();
    EXPECT_EQ(s->table_state, PHYRF_TPC_TABLES_FORCED);
    for (const auto &t : s->rate_power)
        for (uint16_t e : t)
            ASSERT_EQ(e, 40u | 40u << 8);
    for (uint16_t m : s->max_power)
        EXPECT_EQ(m, 40u);
    const int8_t *cells = &phyrf_ctl_engine_get()->table[0][0][0][0][0][0];
    for (uint32_t i = 0; i < PHYRF_CTL_TABLE_BYTES; i++)
        ASSERT_EQ(cells[i], PHYRF_CTL_NO_LIMIT) << i;
    phyrf_reset_SetMaxRegPower(saved_reg);
    rs->limit2[PHYRF_TPC_CLASS_5G6G] = saved_limit;
}

TEST_F(CtlEngine, AScanTimeResetOfAnotherChannelComputesNoLimits)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    phyrf_tpc_setup_forget();
    struct {
        const char *name;
        uint16_t mhz;
        uint32_t home, cause;
        bool computes;
    } cases[] = {
        {"non-home, scan-time reset", 5200, 0, PHYRF_TPC_CAUSE_SCAN, false},
        {"non-home, other reset", 5220, 0, 0, true},
        {"home, scan-time reset", 5240, 1, PHYRF_TPC_CAUSE_SCAN, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = phyrf_ctl_engine_get()->computations, setups = phyrf_tpc_setup_get()->setups;
        const uint32_t seq = log_records::mark();
        const wal_channel ch = chan(c.mhz, ctl_rig::k_mode_5g20, c.home != 0 ? ctl_rig::k_home : 0);
        phyrf_tpc_SetTransmitPower(phyrf_GetPhyCtx(0), &ch, 0, 0, c.cause, c.home);
        EXPECT_EQ(phyrf_ctl_engine_get()->computations, before + (c.computes ? 1u : 0u));
        EXPECT_EQ(phyrf_tpc_setup_get()->setups, setups + (c.computes ? 1u : 0u));
        EXPECT_EQ(count(seq, "iwconfig_logs:: HomeChan = %d doTpcFlag = %d, resetCause = 0x%x, tpscale = %d"),
                  c.computes ? 1u : 0u);
    }
}

TEST_F(CtlEngine, ATransmitChannelPowerLogsItsLimitsWhileTheTpcDumpAsksForThem)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    phyrf_tpc_setup_forget();
    phyrf_reset_struct *rs = phyrf_reset_struct_get();
    const uint16_t saved_forced = rs->forcedTxPower, saved_max = rs->maxTxPower, saved_copy = rs->maxTxPowerCopy;
    const char *const dump = "DumpTpc-3: set trasmit chan power: %d, forced: %d, max tx: %d";
    const struct {
        const char *name;
        uint32_t dump_flags, power;
        uint32_t logged_forced; /* 0: no log */
    } cases[] = {
        {"dump of the limits, 127 taken as no limit", 1u << 2, 127, 126},
        {"dump of the limits, a forced power above 127", 0xFFu, 200, 200},
        {"other dump bits only", 0xFBu, 100, 0},
        {"no dump", 0, 100, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        phyrf_reset_GetDebugConfig()->tpcDumpArg = c.dump_flags;
        /* Each set-up updates the maximum transmit power after the log. */
        rs->maxTxPower = 90;
        const uint32_t seq = log_records::mark();
        phyrf_reset_SetTxChanPower(phyrf_GetPhyCtx(0), c.power);
        const std::vector<std::vector<uint32_t>> got = log_records::of(seq, dump);
        if (c.logged_forced == 0) {
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ((int32_t)got[0][0], (int32_t)phyrf_reset_MaxRegPower());
        EXPECT_EQ(got[0][1], c.logged_forced);
        EXPECT_EQ(got[0][2], 90u);
    }
    rs->forcedTxPower = saved_forced;
    rs->maxTxPower = saved_max;
    rs->maxTxPowerCopy = saved_copy;
    phyrf_tpc_setup_forget();
}

/* ---- the CTL information requests ------------------------------------------------------------ */

TEST_F(CtlEngine, TheInformationRequestsWriteAndReadTheBlocksGeneralFieldsBySubBand)
{
    image_with(one_rule(0, 0, 20));
    regions(1, 1);
    const uint32_t dev = hcaPtrWord(phyrf_GetPhyCtx(0));
    constexpr uint32_t k_get_info_kind = 9;
    uint8_t *blk = phyrf_ctl_GetCtlData();
    ASSERT_NE(blk, nullptr);
    /* Every sub-band: the arrays and quarter-dB margins as given, the
     * three bytes after the flags cleared. */
    memset(blk + PHYRF_CTL_FLAGS_AT, 0xFF, 1 + PHYRF_CTL_FLAGS_PAD);
    phyrf_ctl_info_rec all{};
    all.freq = PHYRF_CTL_INFO_ALL_FREQ;
    all.category = 3, all.cases_6g = 5, all.regions = 0x01020304u, all.ul_ofdma = 1, all.dl_ofdma = 0;
    for (uint32_t k = 0; k < PHYRF_CTL_MARGINS; k++)
        all.margin[k] = (int8_t)(k + 1);
    for (uint32_t k = 0; k < PHYRF_CTL_BLOCK_SUB_BANDS; k++)
        all.ant_gain[k] = (int8_t)(k - 4), all.fcc_cap[k] = (uint8_t)(20 + k), all.etsi_cap[k] = (uint8_t)(30 + k);
    EXPECT_EQ(hcaTrxCmd_117B4(dev, hcaPtrWord(&all)), 0u);
    EXPECT_EQ(blk[PHYRF_CTL_FLAGS_AT], 1u);
    for (uint32_t i = 1; i <= PHYRF_CTL_FLAGS_PAD; i++)
        EXPECT_EQ(blk[PHYRF_CTL_FLAGS_AT + i], 0u) << i;
    phyrf_reset_GetDebugConfig()->tpcDumpArg = 0x4;
    phyrf_ctl_info_rec got{};
    got.freq = PHYRF_CTL_INFO_ALL_FREQ;
    EXPECT_EQ(hcaTrxCmdSel_19622(dev, hcaPtrWord(&got), k_get_info_kind), 0u);
    EXPECT_EQ(phyrf_reset_GetDebugConfig()->tpcDumpArg, 1u);
    EXPECT_EQ(got.regions, all.regions);
    EXPECT_EQ(got.category, all.category);
    EXPECT_EQ(got.cases_6g, all.cases_6g);
    EXPECT_EQ(got.ul_ofdma, 1u);
    EXPECT_EQ(got.dl_ofdma, 0u);
    EXPECT_EQ(memcmp(got.margin, all.margin, sizeof got.margin), 0);
    EXPECT_EQ(memcmp(got.ant_gain, all.ant_gain, sizeof got.ant_gain), 0);
    EXPECT_EQ(memcmp(got.fcc_cap, all.fcc_cap, sizeof got.fcc_cap), 0);
    EXPECT_EQ(memcmp(got.etsi_cap, all.etsi_cap, sizeof got.etsi_cap), 0);
    /* One frequency: its sub-band's element and its band's margin, in
     * whole dB (held to the byte's range in quarter dB). */
    const struct {
        const char *name;
        int16_t freq;
        uint32_t sub_band, margin_index;
        int8_t margin_db, stored_margin;
    } cases[] = {
        {"2.4 GHz", 2412, 0, 0, 2, 8},
        {"5 GHz sub-band 3", 5500, 3, 1, -3, -12},
        {"a 5 GHz frequency in no sub-band", 5400, 0, 1, 1, 4},
        {"6 GHz sub-band 5", 6115, 5, 2, 3, 12},
        {"a margin past the byte's range", 5180, 1, 1, 40, 127},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before(blk, blk + PHYRF_CTL_BLOCK_BYTES);
        phyrf_ctl_info_rec one{};
        one.freq = c.freq;
        one.regions = all.regions, one.category = all.category, one.cases_6g = all.cases_6g, one.ul_ofdma = 1;
        one.margin[c.margin_index] = c.margin_db;
        one.ant_gain[c.sub_band] = 9, one.fcc_cap[c.sub_band] = 44, one.etsi_cap[c.sub_band] = 45;
        EXPECT_EQ(hcaTrxCmd_117B4(dev, hcaPtrWord(&one)), 0u);
        EXPECT_EQ((int8_t)blk[PHYRF_CTL_MARGIN_AT + c.margin_index], c.stored_margin);
        EXPECT_EQ((int8_t)blk[PHYRF_CTL_ANT_GAIN_AT + c.sub_band], 9);
        EXPECT_EQ(blk[PHYRF_CTL_FCC_CAP_AT + c.sub_band], 44u);
        EXPECT_EQ(blk[PHYRF_CTL_ETSI_CAP_AT + c.sub_band], 45u);
        /* Nothing else of the block changes. */
        before[PHYRF_CTL_MARGIN_AT + c.margin_index] = blk[PHYRF_CTL_MARGIN_AT + c.margin_index];
        before[PHYRF_CTL_ANT_GAIN_AT + c.sub_band] = blk[PHYRF_CTL_ANT_GAIN_AT + c.sub_band];
        before[PHYRF_CTL_FCC_CAP_AT + c.sub_band] = blk[PHYRF_CTL_FCC_CAP_AT + c.sub_band];
        before[PHYRF_CTL_ETSI_CAP_AT + c.sub_band] = blk[PHYRF_CTL_ETSI_CAP_AT + c.sub_band];
        EXPECT_EQ(memcmp(before.data(), blk, PHYRF_CTL_BLOCK_BYTES), 0);
        phyrf_ctl_info_rec back{};
        back.freq = c.freq;
        EXPECT_EQ(hcaTrxCmdSel_19622(dev, hcaPtrWord(&back), k_get_info_kind), 0u);
        EXPECT_EQ(back.margin[c.margin_index], (int8_t)(c.stored_margin / 4));
        EXPECT_EQ(back.ant_gain[c.sub_band], 9);
        EXPECT_EQ(back.fcc_cap[c.sub_band], 44u);
        EXPECT_EQ(back.etsi_cap[c.sub_band], 45u);
    }
    /* The written margin is the one the next computation takes. */
    const wal_channel h5 = chan(5180, ctl_rig::k_mode_5g20);
    phyrf_ctl_info_rec m{};
    m.freq = 5180;
    m.margin[1] = 2;
    ASSERT_EQ(phyrf_ctl_SetCtlInfo3(&m), 0u);
    phyrf_ctl_ComputeCtlPowerTable(&h5);
    EXPECT_EQ(phyrf_ctl_Cell(1, 0, 1, 0, 0, 1), 20 * 4 - 2 * 4);
    /* Without a record the requests answer an error. */
    EXPECT_EQ(hcaTrxCmd_117B4(dev, 0), 1u);
    EXPECT_EQ(hcaTrxCmdSel_19622(dev, 0, k_get_info_kind), 1u);
}

TEST_F(CtlEngine, TheFactoryTestsPowerRequestTakesPackedModesAndRegionGroups)
{
    // Region group 1 (a mission-mode region of group 1 is region 3): 20 dB
    // total and a PSD of 0 dB/MHz whose bandwidth column tells the OCB id
    // apart; a 6 GHz rule of a power type 0 rule type; an exact 5180 MHz
    // exception of the packed mode 0.
    host::ctl_block b;
    b.rule(0, 0, 1, 1, 0, 0).power_rule(0, 0, 255, 20, 0, 1).margin(host::bdf_band::b5g, 2);
    b.rule(1, 5, 10, 1, 1, 0).power_rule(1, 0, 255, 18, 0, 0);
    b.rule(2, 10, 1, 1, 0, 0);
    b.exception(0, 1, 0, 5180, 8);
    image_with(b);
    uint8_t *blk = phyrf_ctl_GetCtlData();
    ASSERT_NE(blk, nullptr);
    constexpr uint32_t k_exc_adj_5g_w1 = 84, k_hc_exc_adj_mcs2 = 64;
    blk[k_exc_adj_5g_w1] = 6;
    blk[k_exc_adj_5g_w1 + 1] = 5;
    blk[k_hc_exc_adj_mcs2] = 3;
    const uint32_t saved = platform_get_fw_mode();
    platform_set_fw_mode(1);
    const uint32_t dev = hcaPtrWord(phyrf_GetPhyCtx(0));
    constexpr uint32_t k_power_kind = 10;
    const struct {
        const char *name;
        uint16_t freq, ebw, rix;
        uint8_t nss_byte, packed, rg;
        int32_t psd_limit, power_limit, limit;
        int8_t excp_adj;
        uint8_t he_offset;
    } cases[] = {
        /* OCB id 0: PSD 49, total 80, less the 2 of margin; no rule found: no
         * values recorded. */
        {"mode 0 in the request's region group", 5180, 0, 0, 0, 0, 1, 49, 80, 47, 0, 0},
        {"the region group is taken as it is", 5180, 0, 0, 0, 0, 0, 0, 0, 126, 0, 0},
        {"mode 1 on one stream is OCB id 1", 5200, 0, 0, 0, 1, 1, 50, 80, 48, 0, 0},
        {"mode 1 on two streams is OCB id 2", 5200, 0, 0, 2, 1, 1, 51, 80, 49, 0, 0},
        {"2.4 GHz mode 4 is OCB id 17", 2412, 0, 0, 0, 4, 1, 50, 80, 50, 0, 0},
        {"an override of the reduced 80 MHz width", 5200, 469, 0, 0, 10, 1, 71, 80, 69, 6, 0},
        {"a narrower use takes the block's next adjustment", 5200, 400, 0, 0, 10, 1, 75, 80, 73, 5, 0},
        {"an exception gives the rate's MCS adjustment", 5180, 0, 22, 0, 0, 1, 49, 80, 47, 0, 3},
        {"6 GHz power type 0 from the packed mode", 6115, 0, 0, 0, 0x20, 1, 126, 72, 72, 0, 0},
        {"6 GHz power type 1 allows no such rule", 6115, 0, 0, 0, 0x40, 1, 0, 0, 126, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t pair[2] = {0xEE, 0xEE}, limit = 0xEE, gain = 0xEE, margin = 0xEE, ag = 0xEE, hc = 0xEE, he = 0xEE;
        int8_t adj = -1;
        phyrf_ctl_power_req r{};
        r.freq = c.freq, r.ebw = c.ebw, r.rate_index = c.rix, r.nant = 1, r.nss = 1;
        r.non_ofdma_type = c.nss_byte, r.packed_mode = c.packed, r.region_group = c.rg;
        r.limit_pair = pair, r.limit = &limit, r.ant_gain = &gain, r.margin = &margin, r.array_gain = &ag;
        r.excp_adj = &adj, r.hc_offset = &hc, r.he_offset = &he;
        ASSERT_EQ(hcaTrxCmdSel_19622(dev, hcaPtrWord(&r), k_power_kind), 0u);
        EXPECT_EQ(limit, c.limit);
        EXPECT_EQ(pair[0], c.psd_limit);
        EXPECT_EQ(pair[1], c.power_limit);
        EXPECT_EQ(adj, c.excp_adj);
        EXPECT_EQ(hc, 0u);
        EXPECT_EQ(he, c.he_offset);
        EXPECT_EQ(gain, 0u);
        EXPECT_EQ(ag, 0u);
    }
    platform_set_fw_mode(saved);
    EXPECT_EQ(phyrf_ctl_GetCtlPowerPerRate(nullptr), 1u);
}

TEST_F(CtlEngine, TheFactoryTestsPowerRequestTakesTheRatesHeavyClipOffset)
{
    // Heavy clipping on, region group 1 in heavy-clip map 0: channel 36 at
    // entry 1 of the 5 GHz 20 MHz range, MCS 3 of MCS group 0 with offset 5.
    constexpr size_t map0 = 14666, mcs_map = 14668, start5 = 14681, end5 = 14686, chans5 = 14723, words5 = 14880;
    host::ctl_block blk;
    blk.rule(0, 0, 1, 1, 0, 0).power_rule(0, 0, 255, 20, 0, 0);
    blk.raw8(map0, 1u << 1).raw8(mcs_map, 0x08).raw8(start5, 0).raw8(end5, 2).raw8(chans5 + 1, 36);
    blk.raw8(words5 + 2, 0x05);
    host::bdf_builder b(bdf_board_rig::k_2g | bdf_board_rig::k_5g);
    b.ctl(blk.bytes()).common8(PHYRF_CTL_HC_ENABLE_AT, 1);
    use(b.build());
    const uint32_t saved = platform_get_fw_mode();
    platform_set_fw_mode(1);
    const struct {
        const char *name;
        uint16_t freq, rix;
        uint8_t hc_offset;
    } cases[] = {
        {"an HE rate of MCS 3", 5180, 23, 2 * 5},
        {"an HT rate of MCS 3", 5180, 14, 2 * 5},
        {"an HE rate of MCS 4 has none", 5180, 24, 0},
        {"another channel has none", 5200, 23, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t limit = 0, hc = 0xEE, he = 0xEE;
        phyrf_ctl_power_req r{};
        r.freq = c.freq, r.rate_index = c.rix, r.nant = 1, r.nss = 1, r.region_group = 1;
        r.limit = &limit, r.hc_offset = &hc, r.he_offset = &he;
        ASSERT_EQ(phyrf_ctl_GetCtlPowerPerRate(&r), 0u);
        EXPECT_EQ(limit, 80u);
        EXPECT_EQ(hc, c.hc_offset);
        EXPECT_EQ(he, 0u);
    }
    platform_set_fw_mode(saved);
}

/* ---- the host's builder ---------------------------------------------------------------------- */

TEST(CtlBlockBuilder, GoldenBytesOfRulesExceptionsAndFragments)
{
    const uint8_t per_bw[6] = {1, 2, 3, 4, 5, 6};
    host::ctl_block b;
    b.rule(1, 3, 9, -1, 2, 5).power_rule(2, 8, 30, 24, 129, 2, per_bw).ag_rule(5, 0x12, 0x21, 0x01);
    b.exception(3, 1, 0x45, 5500, -4).exception_index(host::bdf_band::b6g, 2, 3, 7, 9);
    const std::vector<uint8_t> v = b.bytes();
    ASSERT_EQ(v.size(), PHYRF_CTL_BLOCK_BYTES);
    auto at = [&](size_t off, size_t n) { return std::vector<uint8_t>(v.begin() + off, v.begin() + off + n); };
    EXPECT_EQ(at(96, 4), (std::vector<uint8_t>{0x39, 0xFF, 0x02, 0x05}));
    EXPECT_EQ(at(892 + 22, 11), (std::vector<uint8_t>{0x10, 30, 24, 129, 2, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(at(1596 + 15, 3), (std::vector<uint8_t>{0x12, 0x21, 0x01}));
    EXPECT_EQ(at(1620 + 15, 5), (std::vector<uint8_t>{0x01, 0x45, 0x7C, 0x15, 0xFC}));
    EXPECT_EQ(at(13860 + 4 * (2 * 20 + 3), 4), (std::vector<uint8_t>{7, 0, 9, 0}));
    EXPECT_EQ(phyrf_ctl_BlockChecksum(v.data()), (uint16_t)(v[0] | v[1] << 8));
    EXPECT_EQ(host::ctl_block().bytes()[0], 0xFF);
    const auto f = host::ctl_fragments(v, 1);
    ASSERT_EQ(f.size(), 17u);
    EXPECT_EQ(std::vector<uint8_t>(f[16].begin(), f[16].begin() + 16),
              (std::vector<uint8_t>{1, 0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0x30, 0x61, 0, 0}));
    EXPECT_EQ(f[16].size(), 16u + 24880u - 16u * 1524u);
    EXPECT_EQ(f[0][8], 0);
}

}  // namespace
