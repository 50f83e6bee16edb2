/*
 * The RU allocator's unit-test command on a context: static RU
 * allocations validated against a maximum bandwidth and then used by the
 * allocation, the configuration setters and their bounds; and the
 * factory-test allocation that follows a phy's tone plan, called
 * directly as the scheduler's single-pass path calls it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sched/ru_alloc.h"
#include "sched/ru_alloc_testing.h"
#include "tests/support/ru_alloc_fixture.h"
#include "tests/support/ru_ftm_plan.h"
#include "wal/wal_rate.h"

namespace {

// These texts are handed to ru_log_count as search keys, so each one has to match the allocator's
// log format character for character. Rewording a message in the allocator means changing it here
// too.
constexpr const char *kIncorrect = "Incorrect Static RU allocation - ru_idx: %d : ru_size: %d : tx_bw: %d";
constexpr const char *kExceeds = "RU idx exceeds max idx - ru_idx: %d : ru_size: %d : tx_bw: %d";
constexpr const char *kInvalid = "Invalid Static RU allocation - ru_size: %d : ru_map_type: %d";
constexpr const char *kDropping = "Dropping Static RU Unit Test Cmd - Num Args %d : Max Users: %d";
constexpr const char *kNotApplied =
    "Config not applied: Static RU allocation - user_count: %d : ru_map_type: %d, max_bw: %d\n";

// Expected RU sizes are written as tone counts and turned into the generation's size code here,
// since slots and areas store codes. The HE case that sends code 5 is therefore checked against
// size_of(996, RU_GEN_HE).
uint32_t size_of(uint32_t tones, uint32_t gen) { return (uint32_t)ru_alloc_tones_to_ru_size(tones, gen); }

// One command and its outcome. A null log means the list must be applied and rus holds the slot's
// expected content; otherwise the text must be logged once and rus stays empty.
struct static_case {
    const char *name;
    uint32_t gen, max_bw;
    std::vector<uint32_t> words;                    /* id, then {index, tones} pairs */
    const char *log;                                /* null: applied */
    std::vector<std::pair<uint32_t, uint32_t>> rus; /* {index, tones} applied */
};

}  // namespace

TEST(RuAllocStaticRu, EachListIsValidatedAgainstTheMaximumBandwidth)
{
    // Bandwidths are codes: 0 is 20 MHz, 1 is 40, 2 is 80, 3 is 160 and 4 is 320. The combined
    // tone counts are sums, 52+26 = 78 and 996+484+242 = 1722. The two kDropping rows fail on
    // their shape: three words after the id cannot form pairs, and five pairs are one more than
    // the four users of the last row.
    const std::vector<static_case> cases = {
        {"one user on the 242-tone RU at 20 MHz", RU_GEN_HE, 0, {1, 0, 242}, nullptr, {{0, 242}}},
        {"242 and 106 overlap", RU_GEN_HE, 0, {1, 0, 242, 1, 106}, kIncorrect, {}},
        {"HE size code 5 is the 996-tone RU", RU_GEN_HE, 2, {1, 0, 5}, nullptr, {{0, 996}}},
        {"no 996-tone RU at 20 MHz", RU_GEN_HE, 0, {1, 0, 996}, kExceeds, {}},
        {"EHT centre 26 of 80 MHz", RU_GEN_EHT, 2, {40, 18, 26}, kIncorrect, {}},
        {"EHT centre 26 at 160 MHz", RU_GEN_EHT, 3, {40, 18, 26}, kIncorrect, {}},
        {"EHT centre 26 at 320 MHz", RU_GEN_EHT, 4, {40, 18, 26}, kIncorrect, {}},
        {"a tone count no RU has", RU_GEN_HE, 0, {1, 0, 100}, kInvalid, {}},
        {"HE has no 52+26 MRU", RU_GEN_HE, 0, {1, 0, 78}, kInvalid, {}},
        {"an odd word count", RU_GEN_HE, 0, {1, 0, 242, 1}, kDropping, {}},
        {"five users", RU_GEN_HE, 0, {1, 0, 26, 1, 26, 2, 26, 3, 26, 5, 26}, kDropping, {}},
        {"996+484+242 downlink", RU_GEN_EHT, 3, {40, 0, 1722}, kNotApplied, {}},
        {"996+484+242 uplink alone at 160 MHz", RU_GEN_EHT, 3, {41, 0, 1722}, nullptr, {{0, 1722}}},
        {"996+484+242 uplink with a second user", RU_GEN_EHT, 3, {41, 0, 1722, 1, 1722}, kIncorrect, {}},
        {"four 52-tone users",
         RU_GEN_HE,
         0,
         {1, 3, 52, 0, 52, 2, 52, 1, 52},
         nullptr,
         {{3, 52}, {0, 52}, {2, 52}, {1, 52}}},
    };
    for (const static_case &c : cases) {
        SCOPED_TRACE(c.name);
        RuAllocRig rig(c.gen);
        const uint32_t id = c.words[0];
        // The command id selects both generation and mode. EHT ids start at 40, so 41 is mode 1;
        // HE uses 1 for mode 0 and then id - 2, so 3 is mode 1. The number 2 itself is not an
        // RU-list command, which is why 1 needs its own branch.
        const uint32_t mode = id >= 40 ? id - 40 : id == 1 ? 0u : id - 2;
        /* A configuration in force before the command. */
        ru_ut(&rig.ctx, {id, 1, 26}, c.max_bw);
        // A copy, not a pointer, because the command under test may overwrite the slot. The
        // starting list, RU index 1 of 26 tones, equals none of the table's lists, so a refused
        // command that still wrote its list would show up.
        const ru_static_slot before = *ru_alloc_static_slot(&rig.ctx, mode, c.gen);
        ASSERT_EQ(before.enabled, 1u);
        // Taken after the starting command, so that records from that command are not counted for
        // the case.
        const uint32_t seq = wlan_log_mem_written();
        ru_ut(&rig.ctx, c.words, c.max_bw);
        const ru_static_slot *s = ru_alloc_static_slot(&rig.ctx, mode, c.gen);
        // A refusal has two halves: its message appears exactly once, and the slot is unchanged
        // byte for byte, still enabled with the earlier list.
        if (c.log != nullptr) {
            EXPECT_EQ(ru_log_count(seq, c.log), 1u);
            EXPECT_EQ(memcmp(s, &before, sizeof before), 0) << "the previous slot stays";
            continue;
        }
        EXPECT_EQ(s->enabled, 1u);
        EXPECT_EQ(s->bw, c.max_bw);
        // Fatal on mismatch, because the loop below runs to s->n and would read past the end of
        // c.rus if the slot held more users.
        ASSERT_EQ(s->n, c.rus.size());
        // Compared position by position: the four-user row lists indices 3, 0, 2, 1 and they must
        // be stored in that order, not sorted.
        for (uint32_t i = 0; i < s->n; i++) {
            EXPECT_EQ(s->index[i], c.rus[i].first);
            EXPECT_EQ(s->size[i], size_of(c.rus[i].second, c.gen));
        }
        /* No words disable the slot. */
        ru_ut(&rig.ctx, {id}, c.max_bw);
        EXPECT_EQ(ru_alloc_static_slot(&rig.ctx, mode, c.gen)->enabled, 0u);
    }
}

TEST(RuAllocStaticRu, ASlotIsPerModeAndGenerationAndAnUnknownGenerationGetsHe)
{
    RuAllocRig rig;
    ru_ut(&rig.ctx, {3, 0, 106}, 0); /* HE mode 1 */
    // Id 3 maps to HE mode 1. The two checks after it show that neither HE mode 0 nor the EHT slot
    // of the same mode was touched.
    EXPECT_EQ(ru_alloc_static_ru_enabled(&rig.ctx, 1, RU_GEN_HE), 1u);
    EXPECT_EQ(ru_alloc_static_ru_enabled(&rig.ctx, 0, RU_GEN_HE), 0u);
    EXPECT_EQ(ru_alloc_static_ru_enabled(&rig.ctx, 1, RU_GEN_EHT), 0u);
    ru_ut(&rig.ctx, {44, 0, 106}, 0); /* EHT mode 4 */
    EXPECT_EQ(ru_alloc_static_ru_enabled(&rig.ctx, 4, RU_GEN_EHT), 1u);
    // Compares addresses, not contents: generation 7 must resolve to the very slot HE uses, so a
    // write through one is seen through the other.
    EXPECT_EQ(ru_alloc_static_slot(&rig.ctx, 1, 7), ru_alloc_static_slot(&rig.ctx, 1, RU_GEN_HE));
}

TEST(RuAllocStaticRu, TheDownlinkModeServesItsUsersOnTheConfiguredRus)
{
    RuAllocRig rig;
    rig.pattern(0, 0, 0x1);
    rig.add(3000, 7);
    rig.add(3000, 7);
    ru_ut(&rig.ctx, {1, 3, 52, 0, 52}, 0);
    rig.in.flags = RU_F_MODE0;
    ASSERT_EQ(rig.run(), 0u);
    EXPECT_EQ(rig.cands.count, 2u);
    EXPECT_EQ(rig.dropped.count, 0u);
    // RUs are handed out in command order. The first peer gets index 3 and the second index 0,
    // although 0 is lower in the band.
    EXPECT_EQ(rig.peer[0].area[0].ru_size[0], size_of(52, RU_GEN_HE));
    EXPECT_EQ(rig.peer[0].area[0].ru_index[0], 3u);
    EXPECT_EQ(rig.peer[1].area[0].ru_size[0], size_of(52, RU_GEN_HE));
    EXPECT_EQ(rig.peer[1].area[0].ru_index[0], 0u);
    /* A slot validated for 20 MHz is not used on a 40 MHz pattern. */
    RuAllocRig wide;
    // Bandwidth code 1 with channel mask 0x3, two 20 MHz channels, while the command below
    // validates its list for code 0.
    wide.pattern(0, 1, 0x3);
    wide.add(3000, 7);
    wide.add(3000, 7);
    ru_ut(&wide.ctx, {1, 3, 52, 0, 52}, 0);
    wide.in.flags = RU_F_MODE0;
    ASSERT_EQ(wide.run(), 0u);
    // Both users are still served, but the size must come from somewhere other than the static
    // list, so peer 0 must not have 52 tones.
    EXPECT_NE(wide.peer[0].area[0].ru_size[0], size_of(52, RU_GEN_HE));
}

TEST(RuAllocUnitTest, TheTargetRssiAndUserLimitBounds)
{
    struct setter {
        std::vector<uint32_t> words;
        int32_t rssi;       /* manual target after the command */
        uint32_t users_bw2; /* user limit of 80 MHz after the command */
    };
    // The steps build on each other: a refused value must leave what the previous accepted step
    // set, so reordering rows changes the expectations. For the target, -110 and -20 are accepted
    // and their neighbours -111 and -19 are not, while 0 and 127 are accepted although they lie
    // outside that range. For command 45, a limit of 9, a bandwidth of 5 and a missing value each
    // leave the 80 MHz limit alone.
    const std::vector<setter> steps = {
        {{7, (uint32_t)-15}, 0, 4},
        {{7, (uint32_t)-60}, -60, 4},
        {{7, (uint32_t)-111}, -60, 4},
        {{7, (uint32_t)-110}, -110, 4},
        {{7, 127}, 127, 4},
        {{7, 0}, 0, 4},
        {{7, (uint32_t)-20}, -20, 4},
        {{7, (uint32_t)-19}, -20, 4},
        {{45, 2, 9}, -20, 4},
        {{45, 2, 2}, -20, 2},
        {{45, 5, 1}, -20, 2},
        {{45, 2}, -20, 2},
    };
    RuAllocRig rig;
    for (const setter &s : steps) {
        SCOPED_TRACE(testing::PrintToString(s.words));
        ru_ut(&rig.ctx, s.words, 2);
        EXPECT_EQ(g_ru_alloc_cfg.manual_target_rssi, s.rssi);
        EXPECT_EQ(g_ru_alloc_cfg.users_per_bw[2], s.users_bw2);
    }
}

TEST(RuAllocUnitTest, AWrongWordCountOrAnUnknownCommandChangesNothingAndLogsNothing)
{
    RuAllocRig rig;
    const ru_alloc_cfg before = g_ru_alloc_cfg;
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t id = 0; id <= 60; id++) {
        // These ids are left out because the word counts tried below can be valid for them. An RU
        // list, for one, accepts the bare id as a request to disable its slot.
        const bool any_count = id == 29 || (id >= 34 && id <= 37);
        const bool ru_list = id == 1 || (id >= 3 && id <= 6) || (id >= 40 && id <= 44);
        if (any_count || ru_list || id == 30)
            continue;
        /* One value too many (three for the two-value commands), and none. */
        ru_ut(&rig.ctx, {id, 1, 1, 1}, 2);
        ru_ut(&rig.ctx, {id}, 2);
        // Two values are the right count for 14 and 45, as {14, 0, 1} and {45, 2, 2} show in the
        // other tests, so sending them would really change the configuration. Command 8 gets its
        // own short list after the loop.
        if (id != 8 && id != 14 && id != 45)
            ru_ut(&rig.ctx, {id, 1, 1}, 2);
        // One value is a valid count for many known commands, so it is tried just on ids beyond
        // the last one.
        if (id > RU_ALLOC_UT_LAST_CMD)
            ru_ut(&rig.ctx, {id, 1}, 2);
    }
    ru_ut(&rig.ctx, {8, 1, 2, 3, 4, 5, 6}, 2); /* six words after the 1 are needed */
    // Compares the whole structure, so a stray write to any field is caught. The equal-split flags
    // live in the context instead and need the separate loop.
    EXPECT_EQ(memcmp(&g_ru_alloc_cfg, &before, sizeof before), 0);
    for (uint32_t m = 0; m < RU_MODES; m++)
        EXPECT_EQ(rig.ctx.equal_split[m], 0u);
    EXPECT_EQ(wlan_log_mem_written(), seq);
}

TEST(RuAllocUnitTest, ThePreferredMacEqualSplitAndMethodSetters)
{
    RuAllocRig rig;
    rig.pattern(0, 0, 0x1);
    rig.in.flags = RU_F_MODE0;
    // Each address byte travels in a word of its own after the enabling 1. Switching off, as {8,
    // 0} does below, takes no address.
    ru_ut(&rig.ctx, {8, 1, 0x02, 0x0a, 0xf5, 0x10, 0x20, 0x41}, 0);
    EXPECT_EQ(RU_FEAT(1), 1u);
    const uint8_t mac[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x41};
    EXPECT_EQ(memcmp(g_ru_alloc_cfg.mac, mac, 6), 0);
    ru_ut(&rig.ctx, {8, 0}, 0);
    EXPECT_EQ(RU_FEAT(1), 0u);
    /* Equal split of mode 0, and of no mode past 8. */
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 0u);
    ru_ut(&rig.ctx, {14, 9, 1}, 0);
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 0u);
    ru_ut(&rig.ctx, {14, 0, 1}, 0);
    // Method 3 is the equal split. Mode 9 had just been refused without affecting mode 0, so this
    // change comes from the command naming mode 0.
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 3u);
    ru_ut(&rig.ctx, {14, 0, 0}, 0);
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 0u);
    /* Every mode sized equally. */
    ru_ut(&rig.ctx, {0, 1}, 0);
    // Mode 0's own flag was cleared just before, so the 3 here can come from the global switch
    // alone.
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 3u);
    ru_ut(&rig.ctx, {0, 0}, 0);
    EXPECT_EQ(ru_alloc_method(&rig.ctx, &rig.in, 0), 0u);
    /* The signalling MCS overrides take 0 to 5 only. */
    ru_ut(&rig.ctx, {10, 6}, 0);
    ru_ut(&rig.ctx, {33, 9}, 0);
    // Both overrides still hold 255, their value before any accepted command, because 6 and 9 are
    // out of range. The value 5 set next is the upper bound itself.
    EXPECT_EQ(g_ru_alloc_cfg.sig_mcs_idx, 255u);
    EXPECT_EQ(g_ru_alloc_cfg.eht_sig_mcs_idx, 255u);
    ru_ut(&rig.ctx, {10, 5}, 0);
    ru_ut(&rig.ctx, {33, 2}, 0);
    EXPECT_EQ(g_ru_alloc_cfg.sig_mcs_idx, 5u);
    EXPECT_EQ(g_ru_alloc_cfg.eht_sig_mcs_idx, 2u);
}

/* ---- factory-test plans -------------------------------------------------------------------- */

namespace {

constexpr const char *kPeersDiffer = "FTM_DBG : cannot do ftm allocation as no of peers differ";

// A rig with one pattern and equal candidates. The caller picks the pattern's bandwidth apart from
// the plan's, so that tests can make the two disagree.
struct FtmRig : RuAllocRig {
    explicit FtmRig(uint32_t gen, uint32_t pat_bw, uint32_t n_cands) : RuAllocRig(gen)
    {
        // The mask has one bit per 20 MHz channel, and a bandwidth code b covers 1 << b of them:
        // code 0 gives 0x1, code 1 gives 0x3, code 2 gives 0xF and code 3 gives 0xFF.
        pattern(0, pat_bw, (1u << (1u << pat_bw)) - 1u);
        for (uint32_t i = 0; i < n_cands; i++)
            add(3000, 7);
        in.flags = RU_F_MODE0;
    }
};

}  // namespace

TEST(RuAllocFtm, TwoCandidatesTakeTheTwo242TonePlansRusInOrder)
{
    for (const bool eht : {false, true}) {
        SCOPED_TRACE(eht ? "EHT" : "HE");
        const uint32_t gen = eht ? RU_GEN_EHT : RU_GEN_HE;
        FtmRig rig(gen, 1, 2);
        // A 40 MHz plan with one subfield per 20 MHz channel, each placing one user on a 242-tone
        // RU, for two clients at MCS 9.
        ru_ftm::write(0, eht, 1, {192, 192}, 2, 9, 2, 1);
        ASSERT_EQ(rig.run(), 0u);
        EXPECT_EQ(rig.cands.count, 2u);
        EXPECT_EQ(rig.res.pat_mask, 1u);
        for (uint32_t k = 0; k < 2; k++) {
            const ru_area &a = rig.peer[k].area[0];
            EXPECT_EQ(a.ru_size[0], size_of(242, gen));
            EXPECT_EQ(a.ru_index[0], k) << "the lower channel's RU first";
            // At 40 MHz each channel has its own content channel, so the second candidate has bit
            // 0 set and the first has it clear. With one user on each, both are at position 0.
            EXPECT_EQ((a.cc_bits & 1u) != 0, k == 1) << "content channel of the channel";
            EXPECT_EQ(a.cc_pos[0], 0u);
            EXPECT_EQ(a.pat_mask, 1u);
            EXPECT_EQ(rig.peer[k].pat_mask_mode[0], 1u);
            /* The client's rate: MCS 9 on two streams at 40 MHz, LDPC. */
            const uint16_t want =
                rt_code_to_index(wal_rc_make(eht ? WAL_RATE_PREAMBLE_EHT : WAL_RATE_PREAMBLE_HE, 1, 9), 1);
            EXPECT_EQ(a.resp_rix[0], want);
            // Guards the comparison above: if the rate lookup failed on both sides, two
            // WAL_RATE_NONE values would compare equal.
            EXPECT_NE(a.resp_rix[0], WAL_RATE_NONE);
            EXPECT_EQ((a.resp_flags[0] >> WAL_RC_FLAG_BW_SHIFT) & WAL_RC_FLAG_BW_MASK, 1u);
            EXPECT_NE(a.resp_flags[0] & WAL_RC_FLAG_LDPC, 0u);
        }
        const ru_sig &sig = rig.res.sig[0];
        EXPECT_EQ(sig.n_sub, 2u);
        EXPECT_EQ(sig.subfield[0], 192u);
        EXPECT_EQ(sig.subfield[1], 192u);
        EXPECT_EQ(sig.users_cc[0], 1u);
        EXPECT_EQ(sig.users_cc[1], 1u);
        EXPECT_EQ(sig.eht, eht ? 1u : 0u);
    }
}

TEST(RuAllocFtm, RefusedPlansDropEveryCandidateWithStatus3)
{
    struct refusal {
        const char *name;
        uint32_t pat_bw, n_cands, cfg_bw;
        std::vector<uint32_t> subs;
        uint32_t clients;
        const char *log; /* null: only the status and the drops */
    };
    // Each row breaks one condition. Candidates and clients must be equal in number; a pattern
    // must have the plan's bandwidth; each subfield must decode; the RUs with users must cover the
    // clients, where {113, 192} gives one RU for two clients; and an RU must fit the band, which
    // 208 does not in a two-channel plan.
    const std::vector<refusal> cases = {
        {"three candidates, two clients", 1, 3, 1, {192, 192}, 2, kPeersDiffer},
        {"no clients", 1, 2, 1, {192, 192}, 0, kPeersDiffer},
        {"no pattern of the plan's bandwidth", 0, 2, 1, {192, 192}, 2, "FTM_DBG : there is a issue with pattern inde"},
        {"a subfield value without a layout", 1, 2, 1, {116, 192}, 2, nullptr},
        {"a reserved value", 0, 2, 0, {230}, 2, nullptr},
        {"fewer RUs with users than clients", 1, 2, 1, {113, 192}, 2, "FTM_DBG : tone plan has %d RUs for %d clients"},
        {"a spanning RU past the bandwidth", 1, 2, 1, {208, 208}, 2, nullptr},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        FtmRig rig(RU_GEN_HE, c.pat_bw, c.n_cands);
        // The plan is reached by index, not through the rig, so the first subfield is cleared
        // before the new plan is written.
        ru_alloc_ftm_tx_cfg(0)->he_sub[0] = 0;
        ru_ftm_tx_cfg *cfg = ru_ftm::write(0, false, c.cfg_bw, {}, c.clients);
        for (uint32_t i = 0; i < c.subs.size(); i++)
            cfg->he_sub[i] = (uint8_t)c.subs[i];
        const uint32_t seq = wlan_log_mem_written();
        // The refusal is all or nothing: the candidate list ends empty, each candidate is on the
        // dropped list, and no pattern is reported as used.
        EXPECT_EQ(rig.run(), (uint32_t)RU_ALLOC_FACTORY_FAIL);
        EXPECT_EQ(rig.cands.count, 0u);
        EXPECT_EQ(rig.dropped.count, c.n_cands);
        for (uint32_t i = 0; i < c.n_cands; i++)
            EXPECT_TRUE(rig.was_dropped(&rig.cand[i]));
        EXPECT_EQ(rig.res.pat_mask, 0u);
        if (c.log != nullptr)
            EXPECT_EQ(ru_log_count(seq, c.log), 1u);
    }
}

/* The allocator's own downlink signalling, given back as a tone plan,
 * decodes to the RUs the allocation placed, on the same content
 * channels. */
TEST(RuAllocFtm, APlanDecodesToTheRusItsSignallingNames)
{
    struct shape {
        uint32_t bw, users;
        std::vector<uint32_t> bytes;
    };
    // Byte counts steer the allocator towards different layouts, from equal shares to one large
    // user beside small ones, at bandwidths from 20 to 160 MHz.
    const std::vector<shape> shapes = {
        {0, 2, {3000, 3000}},
        {0, 3, {500, 500, 3000}},
        {0, 4, {500, 500, 500, 500}},
        {1, 2, {3000, 3000}},
        {1, 3, {800, 800, 6000}},
        {2, 2, {20000, 20000}},
        {2, 3, {800, 3000, 20000}},
        {2, 2, {200000, 200000}},
        {3, 2, {400000, 400000}},
        {3, 3, {3000, 200000, 400000}},
    };
    for (const shape &s : shapes) {
        SCOPED_TRACE("bw " + std::to_string(s.bw) + " users " + std::to_string(s.users));
        RuAllocRig alloc;
        alloc.pattern(0, s.bw, (1u << (1u << s.bw)) - 1u);
        for (uint32_t b : s.bytes)
            alloc.add(b, 7);
        alloc.in.flags = RU_F_MODE0 | RU_F_METHOD3;
        ASSERT_EQ(alloc.run(), 0u);
        // All users must have been placed, because the plan built below declares s.users clients
        // and a plan with fewer occupied RUs is refused.
        ASSERT_EQ(alloc.cands.count, s.users);
        // Sets, because the two runs may give the same RUs to different candidates; what has to
        // agree is which RUs are used.
        std::set<std::pair<uint32_t, uint32_t>> placed;
        std::set<std::pair<uint32_t, uint32_t>> cc_of;
        for (const ru_candidate *c = alloc.cands.first; c != nullptr; c = c->next) {
            const ru_area &a = c->ru->area[0];
            placed.insert({a.ru_size[0], a.ru_index[0]});
            // Packs an RU into one key, the index in the low byte and the size code above it:
            // index 3 with size 2 gives 0x203. Pairing it with the content-channel bit ties each
            // RU to its channel.
            cc_of.insert({a.ru_index[0] | a.ru_size[0] << 8, a.cc_bits & 1u});
        }
        const ru_sig sig = alloc.res.sig[0];
        // A fresh rig with as many candidates as the plan has clients, so nothing of the first
        // allocation but its signalling reaches the decode.
        FtmRig ftm(RU_GEN_HE, s.bw, s.users);
        ru_ftm_tx_cfg *cfg = ru_ftm::write(0, false, s.bw, {}, s.users);
        for (uint32_t c = 0; c < sig.n_sub; c++)
            cfg->he_sub[c] = (uint8_t)sig.subfield[c];
        // The centre 26-tone RUs are not part of the subfields, so they are carried over
        // separately: bit 0 for the lower one, bit 1 for the upper. Without them, a user placed
        // there would be lost from the plan.
        cfg->he_centre26_lo = sig.centre26 & 1u;
        cfg->he_centre26_hi = (sig.centre26 >> 1) & 1u;
        ASSERT_EQ(ftm.run(), 0u);
        std::set<std::pair<uint32_t, uint32_t>> decoded, cc_dec;
        for (const ru_candidate *c = ftm.cands.first; c != nullptr; c = c->next) {
            const ru_area &a = c->ru->area[0];
            decoded.insert({a.ru_size[0], a.ru_index[0]});
            cc_dec.insert({a.ru_index[0] | a.ru_size[0] << 8, a.cc_bits & 1u});
        }
        EXPECT_EQ(decoded, placed);
        EXPECT_EQ(cc_dec, cc_of);
        // The sets would not notice a wrong user total, so the number of users on each content
        // channel is compared as well.
        EXPECT_EQ(ftm.res.sig[0].users_cc[0], sig.users_cc[0]);
        EXPECT_EQ(ftm.res.sig[0].users_cc[1], sig.users_cc[1]);
    }
}

TEST(RuAllocFtm, AppendingAListEmptiesItAndKeepsTheOrder)
{
    RuAllocRig rig;
    for (uint32_t i = 0; i < 3; i++)
        rig.add(100, 7);
    ru_cand_list other;
    ru_cand_list_init(&other);
    ru_cand_list_append(&other, &rig.cand[5]);
    // The source comes first and the destination second, the reverse of ru_cand_list_append, which
    // takes the list before the candidate.
    ru_alloc_list_append(&rig.cands, &other);
    EXPECT_EQ(rig.cands.count, 0u);
    EXPECT_EQ(rig.cands.first, nullptr);
    // Fatal, because the walk below indexes want, which has four entries.
    ASSERT_EQ(other.count, 4u);
    const ru_candidate *want[4] = {&rig.cand[5], &rig.cand[0], &rig.cand[1], &rig.cand[2]};
    uint32_t i = 0;
    for (const ru_candidate *c = other.first; c != nullptr; c = c->next)
        EXPECT_EQ(c, want[i++]);
    /* The emptied list takes candidates again. */
    ru_cand_list_append(&rig.cands, &rig.cand[6]);
    // Shows that the emptied list forgot its old end. If it still referred to cand[2], this append
    // would link cand[6] behind the moved candidates instead of making it the first.
    EXPECT_EQ(rig.cands.first, &rig.cand[6]);
}
