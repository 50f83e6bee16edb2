// The OFDMA tone plan through the host: a plan within the baseband's
// OFDMA user limit is counted and its users reach the receive engine; a
// plan over the limit, or one whose entries run past its bytes, is kept
// but not counted and answered 81; groups that allocate nobody are passed
// over; user-count codes above 4 are held to 4 and codes 200 and 201 take
// the configured defaults; a PHY the image does not have is answered 73.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ftm/ftm_tone_plan.h"
#include "ftm/tcmd_cont_rx.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hca_rig.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;
using strings = std::vector<std::string>;

/* One RU group: its allocation code, its user-count code and entries. */
struct group {
    uint32_t code;
    uint32_t count;
    std::vector<uint32_t> entries;
};

/* The plan's bytes: flags, bandwidth, the codes (16-bit for EHT), the
 * count codes and the entries, padded with zeros to the plan's length. */
std::vector<uint32_t> plan_of(bool eht, const std::vector<group> &gs)
{
    const size_t n = eht ? FTM_TONE_PLAN_GROUPS_EHT : FTM_TONE_PLAN_GROUPS_HE;
    std::vector<uint32_t> p = {eht ? 1u : 0u, 3u};
    for (size_t g = 0; g < n; g++) {
        const uint32_t c = g < gs.size() ? gs[g].code : 0u;
        p.push_back(c & 0xFFu);
        if (eht)
            p.push_back(c >> 8);
    }
    for (size_t g = 0; g < n; g++)
        p.push_back(g < gs.size() ? gs[g].count : 0u);
    for (const group &g : gs)
        p.insert(p.end(), g.entries.begin(), g.entries.end());
    p.resize(FTM_TONE_PLAN_LEN, 0);
    return p;
}

class FtmTonePlan : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        hca_rig::components_lay();
        pdev_.mac_active = 1;
        init();
    }
    void TearDown() override
    {
        hca_rig::components_lay();
        FtmRig::TearDown();
    }
    strings send(const std::vector<uint32_t> &plan, uint32_t phy = 0)
    {
        clear_events();
        next_evt_ = 0;
        strings out;
        for (const std::string &s : ask(cmd(FTM_CMD_TONE_PLAN, {parm(166, {phy}), parm(394, plan)})))
            if (s.rfind("57:", 0) != 0)
                out.push_back(s);
        return out;
    }
    /* The receive engine's OFDMA start: true when it found a user. */
    static bool rx_finds_user()
    {
        TCMD_CONT_RX r{};
        r.act = TCMD_RX_ACT_START;
        r.freq = 2437;
        r.wlanMode = 20; /* a channel the engine refuses: it ends there */
        r.chainMask = 1;
        r.miscFlags = TCMD_RX_F_OFDMA;
        const uint32_t seq = wlan_log_mem_written();
        (void)tcmd_cont_rx_cmd(&tcmdCtx.phys[0], &r);
        return wlan_test::logs_since(seq, "Could not find valid aID in tone plan").empty();
    }
    static std::vector<uint32_t> aids(size_t n)
    {
        return std::vector<uint32_t>(tcmd_rx_state[0].toneAid, tcmd_rx_state[0].toneAid + n);
    }
};

TEST_F(FtmTonePlan, APlanIsCountedWithinTheBasebandsLimitAndKeptButNotCountedOverIt)
{
    /* The limit the baseband answers, as the first answer reports it. */
    const strings first = send(plan_of(false, {{5, 1, {9}}}));
    ASSERT_EQ(first.size(), 1u);
    const std::string lim = first[0].substr(first[0].find("424="));
    const uint32_t limit = (uint32_t)std::stoul(lim.substr(4));
    ASSERT_GT(limit, 2u);
    ASSERT_LT(limit, 64u);
    struct row {
        const char *name;
        bool eht;
        std::vector<group> groups;
        uint32_t status, users;
        std::vector<uint32_t> first_aids;
    };
    /* Groups of four users each up to the limit and one beyond it. */
    std::vector<group> at_limit, over_limit;
    for (uint32_t u = 0; u < limit; u += 4) {
        group g{5, 0, {}};
        for (uint32_t k = u; k < u + 4 && k < limit; k++)
            g.entries.push_back(10 + k);
        g.count = (uint32_t)g.entries.size();
        at_limit.push_back(g);
    }
    over_limit = at_limit;
    over_limit.push_back({5, 1, {99}});
    const bool room = over_limit.size() <= FTM_TONE_PLAN_GROUPS_EHT;
    ASSERT_TRUE(room);
    const row rows[] = {
        {"HE: a size code of 29 allocates nobody, 255 is no user",
         false,
         {{5, 3, {1, 255, 2}}, {29, 2, {3, 4}}, {7, 1, {5}}},
         0,
         3,
         {1, 2, 5, 0}},
        {"EHT: codes 26, 28, 29 and 30 allocate nobody",
         true,
         {{26, 1, {1}}, {300, 2, {2, 3}}, {28, 1, {4}}, {29, 1, {5}}, {30, 1, {6}}, {27, 1, {7}}},
         0,
         3,
         {2, 3, 7, 0}},
        /* Count code 9 gives four entries: the next group starts after
         * them. */
        {"a count code above 4 is held to 4", false, {{5, 9, {1, 2, 3, 4}}, {5, 1, {8}}}, 0, 5, {1, 2, 3, 4, 8}},
        {"at the limit", true, at_limit, 0, limit, {10, 11, 12, 13}},
        {"over the limit", true, over_limit, 81, 0, {0, 0}},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.name);
        const std::vector<uint32_t> p = plan_of(w.eht, w.groups);
        EXPECT_EQ(send(p), strings({"130: 41=" + std::to_string(w.status) + " 424=" + std::to_string(limit)}));
        const ftm_tone_plan *t = ftm_tone_plan_get();
        /* The plan is kept either way. */
        EXPECT_EQ(std::vector<uint32_t>(t->plan, t->plan + FTM_TONE_PLAN_LEN), p);
        EXPECT_EQ(t->users, w.users);
        EXPECT_EQ(aids(w.first_aids.size()), w.first_aids);
        EXPECT_EQ(rx_finds_user(), w.status == 0);
    }
}

TEST_F(FtmTonePlan, CountCodes200And201TakeTheConfiguredDefaults)
{
    const std::vector<uint32_t> p =
        plan_of(false, {{5, FTM_TONE_PLAN_KIND_CFG0, {1, 2, 3}}, {5, FTM_TONE_PLAN_KIND_CFG1, {4, 5}}});
    struct row {
        uint8_t d0, d1;
        uint32_t users;
        std::vector<uint32_t> first_aids;
    };
    /* One user each until configured; the entries follow the counts. */
    const row rows[] = {{1, 1, 2, {1, 2, 0}}, {3, 2, 5, {1, 2, 3, 4, 5}}, {0, 1, 1, {1, 0}}};
    for (const row &w : rows) {
        ftm_tone_plan_set_default_users(0, w.d0);
        ftm_tone_plan_set_default_users(1, w.d1);
        ASSERT_EQ(send(p).size(), 1u);
        EXPECT_EQ(ftm_tone_plan_get()->users, w.users) << (int)w.d0;
        EXPECT_EQ(aids(w.first_aids.size()), w.first_aids) << (int)w.d0;
    }
    /* Defaults whose entries run past the plan: kept, not counted, 81. */
    ftm_tone_plan_set_default_users(0, 255);
    std::vector<group> gs(FTM_TONE_PLAN_GROUPS_EHT, group{5, FTM_TONE_PLAN_KIND_CFG0, {}});
    gs[0].entries = {1};
    const strings got = send(plan_of(true, gs));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].rfind("130: 41=81 ", 0), 0u) << got[0];
    EXPECT_EQ(ftm_tone_plan_get()->users, 0u);
    EXPECT_FALSE(rx_finds_user());
}

TEST_F(FtmTonePlan, APhyTheImageDoesNotHaveIsAnswered73AndKeepsThePlan)
{
    const std::vector<uint32_t> p = plan_of(false, {{5, 2, {1, 2}}});
    ASSERT_EQ(send(p).size(), 1u);
    EXPECT_EQ(send(plan_of(false, {{5, 1, {7}}}), 1), strings({"130: 41=73 424=0"}));
    EXPECT_EQ(ftm_tone_plan_get()->users, 2u);
    EXPECT_EQ(ftm_tone_plan_get()->plan[FTM_TONE_PLAN_LEN - 1], 0u);
    EXPECT_EQ(aids(3), std::vector<uint32_t>({1, 2, 0}));
}

}  // namespace
