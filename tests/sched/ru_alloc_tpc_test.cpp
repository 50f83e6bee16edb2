// The RU allocator's power step: each uplink user's UL Target RSSI
// (manual, per AID, computed from the peer's power figures, clamped, none
// for a fixed uplink rate) and the EHT power-imbalance MCS notches.

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/ru_alloc_fixture.h"
#include "wal/wal_rc_pdev.h"

namespace {

constexpr uint32_t kBasicTrig = 1; /* the basic-trigger uplink mode */
constexpr uint32_t kDownlink = 0;

TEST(RuAllocTpc, ManualTargetsByAid)
{
    RuAllocRig rig;
    rig.pattern(0, 0, 0x1);
    g_ru_alloc_cfg.manual_target_rssi = -60;
    g_ru_alloc_cfg.aid_target_rssi[3 - 1] = -55;
    std::vector<ru_candidate *> c;
    for (uint32_t i = 0; i < 4; i++) {
        c.push_back(rig.add(1000, 5));
        rig.place(c[i], kBasicTrig, 0, 0, i, 5);
    }
    rig.power_step(kBasicTrig);
    const int8_t want[4] = {-60, -60, -55, -60};
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(RuAllocRig::area(c[i], kBasicTrig).target_rssi[0], want[i]) << "AID " << c[i]->ru->aid;
}

TEST(RuAllocTpc, ComputedTargetsFromThePeersPowerFigures)
{
    struct row {
        const char *what;
        uint32_t size, chains, freq;
        int16_t ref, err;
        int8_t want;
    };
    const row rows[] = {
        /* a = -4600 - 0 + 600 = -4000; b = -5183 + 1000 + 0; min -4183;
         * -4183 - (200 + 301) = -4684. */
        {"26-tone user", 0, 2, 2412, -4600, 200, -46},
        {"below the floor", 0, 1, 2412, -20000, 0, -110},
        {"above the ceiling", 15, 1, 2412, 0, -3000, -20},
    };
    for (const row &r : rows) {
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        rig.ctx.freq = r.freq;
        rig.ctx.n_rx_chains = r.chains;
        ru_candidate *c = rig.add(1000, 0);
        c->ru->rssi_ref_100x = r.ref;
        c->ru->target_rssi_error_100x = r.err;
        rig.place(c, kBasicTrig, 0, r.size, 0, 0);
        rig.power_step(kBasicTrig);
        EXPECT_EQ(RuAllocRig::area(c, kBasicTrig).target_rssi[0], r.want) << r.what;
    }
    EXPECT_EQ(wal_rate_chain_gain(2), 301u) << "the row above assumes two chains add 301";
    /* An RU size past the tables takes the largest size's reference. */
    RuAllocRig rig;
    ru_peer_rec r{};
    r.rssi_ref_100x = -3000;
    EXPECT_EQ(ru_alloc_ul_target_rssi_100x(&rig.ctx, &r, 99, 0), ru_alloc_ul_target_rssi_100x(&rig.ctx, &r, 15, 0));
}

TEST(RuAllocTpc, TargetLogLineWithTheSwitchOn)
{
    const char *fmt = "UL_TPC_DBG: AID: %d, bw: %d, ru_size: %d, mcs: %d, delta_p_mcs_100x: %d, delta_p_ru_100x: "
                      "%d, rssi_ref_100x: %d, target_rssi_error_100x: %d => target_rssi_100x: %d";
    for (uint8_t on : {0, 1}) {
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        g_ru_alloc_cfg.ul_tpc_log = on;
        rig.place(rig.add(1000, 3), kBasicTrig, 0, 0, 0, 3);
        const uint32_t seq = wlan_log_mem_written();
        rig.power_step(kBasicTrig);
        EXPECT_EQ(ru_log_count(seq, fmt), on ? 1u : 0u);
    }
}

TEST(RuAllocTpc, FixedUplinkRateAndDownlinkGetNoComputedTarget)
{
    struct row {
        const char *what;
        uint32_t mode;
        bool fixed;
        uint8_t manual_trig;
        int8_t want;
    };
    const row rows[] = {
        {"fixed uplink rate", kBasicTrig, true, 0, 0},
        {"fixed rate under a manual trigger", kBasicTrig, true, 1u << 1, -33},
        {"downlink keeps what it had", kDownlink, false, 0, 7},
    };
    for (const row &r : rows) {
        RuAllocRig rig;
        rig.pattern(0, 0, 0x1);
        rig.ctx.freq = 5180;
        g_ru_alloc_cfg.manual_trig = r.manual_trig;
        g_ru_alloc_cfg.manual_trig_target = -33;
        ru_candidate *c = rig.add(1000, 4);
        c->ru->rssi_ref_100x = -4000;
        if (r.fixed) {
            c->ru->ul_fixed = 1;
            c->ru->flags |= RU_PEER_F_CAP;
            c->ru->ul_mcs = 2u << 4;
            c->ru->ul_streams = 1;
        }
        rig.place(c, r.mode, 0, 0, 0, 4);
        RuAllocRig::area(c, r.mode).target_rssi[0] = 7;
        rig.power_step(r.mode);
        EXPECT_EQ(RuAllocRig::area(c, r.mode).target_rssi[0], r.want) << r.what;
    }
}

TEST(RuAllocTpc, NotchesFromMargin)
{
    struct row {
        int32_t margin;
        uint32_t mcs, want;
    };
    const row rows[] = {{4, 7, 2}, {3, 7, 1}, {1, 7, 1}, {0, 7, 0}, {-5, 7, 0}, {9, 1, 1}, {7, 0, 0}, {30, 11, 10}};
    for (const row &r : rows)
        EXPECT_EQ(ru_alloc_imb_notches(r.margin, r.mcs), r.want) << r.margin << " at MCS " << r.mcs;
}

/* Three EHT users on 26-tone RUs of a 20 MHz pattern: the middle one
 * adjustable at MCS mcs and target mid, the others fixed at MCS 7 and
 * target -40 on RU left_idx and right_idx.  The middle user's MCS after
 * the step. */
uint32_t middle_mcs_after(uint32_t mcs, int8_t mid, uint32_t left_idx, uint32_t right_idx, uint8_t notch_lim = 0)
{
    RuAllocRig rig(RU_GEN_EHT);
    rig.pattern(0, 0, 0x1);
    g_ru_alloc_cfg.manual_target_rssi = -40;
    g_ru_alloc_cfg.aid_target_rssi[1] = mid;
    ru_candidate *l = rig.add(1000, 7), *m = rig.add(1000, mcs), *r = rig.add(1000, 7);
    m->ru->flags |= RU_PEER_F_CAP;
    m->ru->notch_lim = notch_lim;
    rig.place(l, kBasicTrig, 0, 0, left_idx, 7);
    rig.place(m, kBasicTrig, 0, 0, 1, mcs);
    rig.place(r, kBasicTrig, 0, 0, right_idx, 7);
    rig.power_step(kBasicTrig);
    EXPECT_EQ(ru_alloc_rix_mcs(RuAllocRig::area(l, kBasicTrig).resp_rix[0]), 7u) << "not adjustable";
    return ru_alloc_rix_mcs(RuAllocRig::area(m, kBasicTrig).resp_rix[0]);
}

/* The highest middle target at which the middle user loses a notch. */
int32_t first_notch_target(uint32_t mcs, uint32_t left_idx, uint32_t right_idx)
{
    for (int32_t t = -20; t > -110; t--)
        if (middle_mcs_after(mcs, (int8_t)t, left_idx, right_idx) < mcs)
            return t;
    return 0;
}

TEST(RuAllocTpc, PowerImbalanceLowersTheWeakUsersMcs)
{
    /* One neighbour (the other RU too far away) against two equal ones:
     * the second neighbour adds 3 dB, so the first notch comes 3 dB
     * earlier. */
    const int32_t one = first_notch_target(7, 0, 8), two = first_notch_target(7, 0, 2);
    ASSERT_NE(one, 0);
    ASSERT_NE(two, 0);
    EXPECT_EQ(two - one, 3);
    /* At the first notch the margin is 1 dB: 3 dB less power is margin 4,
     * two notches; one dB more, margin 5, still two; margin 7, three. */
    EXPECT_EQ(middle_mcs_after(7, (int8_t)two, 0, 2), 6u);
    EXPECT_EQ(middle_mcs_after(7, (int8_t)(two + 1), 0, 2), 7u);
    EXPECT_EQ(middle_mcs_after(7, (int8_t)(two - 3), 0, 2), 5u);
    EXPECT_EQ(middle_mcs_after(7, (int8_t)(two - 4), 0, 2), 5u);
    EXPECT_EQ(middle_mcs_after(7, (int8_t)(two - 6), 0, 2), 4u);
    /* MCS 1 with three notches' worth of margin goes to MCS 0 only. */
    EXPECT_EQ(middle_mcs_after(1, -100, 0, 2), 0u);
    EXPECT_EQ(middle_mcs_after(0, -100, 0, 2), 0u);
}

TEST(RuAllocTpc, NotchLimitKeepsHighSingleStreamMcs)
{
    struct row {
        const char *what;
        uint32_t mcs;
        uint8_t notch_lim, cfg_lim;
        bool lowered;
    };
    const row rows[] = {
        {"at the limit with the peer's field", 11, 1, 11, false},
        {"below the limit", 10, 1, 11, true},
        {"no peer field", 11, 0, 11, true},
        {"limit switched off", 11, 1, 0, true},
    };
    for (const row &r : rows) {
        RuAllocRig rig(RU_GEN_EHT);
        rig.pattern(0, 0, 0x1);
        g_ru_alloc_cfg.notch_mcs_limit = r.cfg_lim;
        g_ru_alloc_cfg.manual_target_rssi = -30;
        g_ru_alloc_cfg.aid_target_rssi[1] = -100;
        ru_candidate *l = rig.add(1000, 7), *m = rig.add(1000, r.mcs);
        m->ru->flags |= RU_PEER_F_CAP;
        m->ru->notch_lim = r.notch_lim;
        rig.place(l, kBasicTrig, 0, 0, 0, 7);
        rig.place(m, kBasicTrig, 0, 0, 1, r.mcs);
        rig.power_step(kBasicTrig);
        const uint32_t after = ru_alloc_rix_mcs(RuAllocRig::area(m, kBasicTrig).resp_rix[0]);
        EXPECT_EQ(after < r.mcs, r.lowered) << r.what;
    }
}

TEST(RuAllocTpc, HeUsersAreNotAdjusted)
{
    RuAllocRig rig(RU_GEN_HE);
    rig.pattern(0, 0, 0x1);
    g_ru_alloc_cfg.manual_target_rssi = -30;
    g_ru_alloc_cfg.aid_target_rssi[1] = -100;
    ru_candidate *l = rig.add(1000, 7), *m = rig.add(1000, 7);
    m->ru->flags |= RU_PEER_F_CAP;
    rig.place(l, kBasicTrig, 0, 0, 0, 7);
    rig.place(m, kBasicTrig, 0, 0, 1, 7);
    rig.power_step(kBasicTrig);
    EXPECT_EQ(ru_alloc_rix_mcs(RuAllocRig::area(m, kBasicTrig).resp_rix[0]), 7u);
}

}  // namespace
