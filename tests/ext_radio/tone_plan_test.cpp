// The attached radio's OFDMA tone plan as the host sends it (command 129,
// answer 130 with the status and the user limit): users counted per entry,
// punctured EHT entries turned into the tone plan's static-puncture words,
// the limits of the configured plan kinds capped at eight users, plans
// that run past their bytes or name an impossible bandwidth refused with
// 81, and an inactive PHY answered 73.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ext_radio/ftm/ftm_regmem_ext.h"
#include "ext_radio/ftm/ftm_tone_plan_ext.h"
#include "ext_radio/ftm/tcmd_static_punct_ext.h"
#include "ftm/ftm_regmem.h"
#include "phy/hca/hca_HwComponent.h"
#include "tests/support/ftm_lm_rig.h"
#include "tests/support/log_records.h"

namespace ext_tone_plan {

using ftm_rig::cmd;
using ftm_rig::parm;

constexpr const char *k_punct_fmt = "OFDMA TonePlan puncture: mask 0x%x enabled %d bw_idx %d allowed 0x%x";

/* A plan: kind, b, codes (16-bit for EHT), counts, users. */
std::vector<uint32_t> plan(uint32_t kind, uint32_t b, const std::vector<uint32_t> &codes,
                           const std::vector<uint32_t> &counts, const std::vector<uint32_t> &users)
{
    const bool eht = (kind & 1u) != 0;
    const size_t n = eht ? 16 : 8;
    std::vector<uint32_t> p = {kind, b};
    for (size_t i = 0; i < n; i++) {
        const uint32_t c = i < codes.size() ? codes[i] : 0u;
        p.push_back(c & 0xFFu);
        if (eht)
            p.push_back(c >> 8);
    }
    for (size_t i = 0; i < n; i++)
        p.push_back(i < counts.size() ? counts[i] : 0u);
    p.insert(p.end(), users.begin(), users.end());
    return p;
}

/* The baseband's reset interface as far as the tone plan asks it: command
 * 0x517 (handle, out word, out word) writes the OFDMA user limit into the
 * second out word and answers 1, or answers 0 when the test fails it. */
class bb_users final : public HcaHwComponent {
public:
    uint32_t limit = 16;
    bool fail = false;
    uint32_t asked = 0;
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        if (f == nullptr || f->cmdId != 0x517 || f->argBytes < 12 || f->args == nullptr)
            return HCA_CMD_UNKNOWN;
        asked++;
        if (fail)
            return 0;
        *reinterpret_cast<uint32_t *>(static_cast<uintptr_t>(f->args[2])) = limit;
        return 1;
    }
    uint32_t queryPair(uint32_t, uint32_t *, uint32_t *) override { return 0; }
};

class ExtTonePlan : public ftm_lm_rig::FtmLmRig {
protected:
    void SetUp() override
    {
        ftm_image_handlers_hook = ftm_ext_handlers_install;
        FtmLmRig::SetUp();
        ftm_tone_plan_forget();
        held_ = hcaComponentTable[HCA_COMP_BB];
        hcaComponentTable[HCA_COMP_BB] = &bb_;
    }
    void TearDown() override
    {
        hcaComponentTable[HCA_COMP_BB] = held_;
        ftm_tone_plan_forget();
        FtmLmRig::TearDown();
        ftm_image_handlers_hook = nullptr;
    }
    bb_users bb_;
    HcaHwComponent *held_ = nullptr;
    std::string tone(const std::vector<uint32_t> &p, uint32_t phy = 0)
    {
        const std::vector<std::string> r = send(cmd(FTM_TONE_PLAN_CMD, {parm(166, {phy}), parm(394, p)}));
        return r.empty() ? std::string("no answer") : r[0];
    }
};

TEST_F(ExtTonePlan, PuncturedEhtEntriesSetTheStaticPunctureWords)
{
    /* Entries 1 and 3 of an 80 MHz EHT plan are punctured; entries 0 and 2
     * hold a user each, entry 4's place is empty and entry 5's code 28
     * allocates nobody.  The baseband's limit stands: the stored plan's
     * kind is neither 200 nor 201. */
    const uint32_t seq = log_records::mark();
    const auto p = plan(1, 3, {5, 26, 5, 26, 5, 28}, {1, 1, 1, 1, 1, 2}, {0, 7, 1, 7, 0xFF, 2, 3});
    EXPECT_EQ(tone(p), "130: 41=0 424=16");
    EXPECT_EQ(ftm_punct_enabled, 1u);
    EXPECT_EQ(ftm_punct_bw_idx, 2u);
    EXPECT_EQ(ftm_punct_allowed_mask, 0x5u);
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_eht, 2u);
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_non_eht, 0u);
    const auto logs = log_records::of(seq, k_punct_fmt);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], (std::vector<uint32_t>{0xA, 1, 2, 0x5}));
    /* The EHT codes are logged, eight to a record. */
    const auto codes = log_records::of(seq, "OFDMA TonePlan EHT codes %d: %x %x %x %x %x %x %x %x");
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0], (std::vector<uint32_t>{0, 5, 26, 5, 26, 5, 28, 0, 0}));
    /* A non-EHT plan's code 26 is an ordinary allocation: no puncture,
     * the words keep their values, the enabled flag clears. */
    EXPECT_EQ(tone(plan(0, 3, {26, 26}, {1, 1}, {4, 5})), "130: 41=0 424=16");
    EXPECT_EQ(ftm_punct_enabled, 0u);
    EXPECT_EQ(ftm_punct_allowed_mask, 0x5u);
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_non_eht, 2u);
    /* A 320 MHz plan (b 5) masks all sixteen sub-channels. */
    std::vector<uint32_t> counts(16, 0);
    counts[0] = counts[15] = 1;
    EXPECT_EQ(tone(plan(1, 5, {26, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 26}, counts, {0, 0})), "130: 41=0 424=16");
    EXPECT_EQ(ftm_punct_allowed_mask, 0x7FFEu);
    EXPECT_EQ(ftm_punct_bw_idx, 4u);
}

TEST_F(ExtTonePlan, ConfiguredKindsCapTheLimitAtEight)
{
    /* Unconfigured, a kind allows the cap. */
    EXPECT_EQ(tone(plan(200, 3, {5}, {1}, {0})), "130: 41=0 424=16");
    EXPECT_EQ(tone(plan(0, 3, {5}, {1}, {0})), "130: 41=0 424=8");
    ftm_tone_plan_user_cfg[1] = 10;
    /* The first plan of kind 201 still meets the baseband's limit. */
    EXPECT_EQ(tone(plan(201, 3, {26, 5}, {1, 2}, {9, 0, 1})), "130: 41=0 424=16");
    EXPECT_EQ(ftm_punct_enabled, 1u);
    /* Now the stored kind is 201: its configured 10 users, capped at 8. */
    const std::vector<uint32_t> nine = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const auto over = plan(201, 3, {5, 5}, {4, 5}, nine);
    EXPECT_EQ(tone(over), "130: 41=81 424=8");
    EXPECT_EQ(ftm_punct_enabled, 0u);
    EXPECT_EQ(ftm_punct_allowed_mask, 0xEu); /* kept */
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_eht, 2u) << "a refused plan stores no count";
    /* The refused plan replaced the stored one. */
    for (size_t i = 0; i < over.size(); i++)
        ASSERT_EQ(ftm_tone_plan_tbl[0].plan[i], over[i]) << i;
    EXPECT_EQ(tone(plan(201, 3, {5, 5}, {3, 3}, {0, 1, 2, 3, 4, 5})), "130: 41=0 424=8");
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_eht, 6u);
    /* Kind 200 takes the other configured byte. */
    ftm_tone_plan_user_cfg[0] = 3;
    EXPECT_EQ(tone(plan(200, 3, {5}, {1}, {0})), "130: 41=0 424=8");
    EXPECT_EQ(tone(plan(200, 3, {5}, {4}, {0, 1, 2, 3})), "130: 41=81 424=3");
}

TEST_F(ExtTonePlan, PlansFromOutsideTheirBoundsAreRefused)
{
    struct row {
        const char *name;
        std::vector<uint32_t> p;
    };
    /* An EHT plan's counts reach past its bytes: entries of code 28 (no
     * users) whose places run to the plan's end and one byte beyond. */
    const std::vector<uint32_t> skip(16, 28);
    std::vector<uint32_t> to_end(16, 0), past(16, 0);
    for (uint32_t i = 0; i < 8; i++)
        to_end[i] = past[i] = 255;
    to_end[8] = FTM_TONE_PLAN_BYTES - 50 - 8 * 255;
    past[8] = to_end[8] + 1;
    const row rows[] = {
        {"user counts past the plan's bytes", plan(1, 3, {}, std::vector<uint32_t>(16, 255), {})},
        {"one byte past the plan", plan(1, 3, skip, past, {})},
        {"punctured plan with b 0", plan(1, 0, {26}, {1}, {0})},
        {"punctured plan with b 6", plan(1, 6, {26}, {1}, {0})},
        {"punctured plan with b 255", plan(1, 255, {26}, {1}, {0})},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        ftm_punct_enabled = 1;
        ftm_punct_bw_idx = 2;
        EXPECT_EQ(tone(r.p), "130: 41=81 424=16");
        EXPECT_EQ(ftm_punct_enabled, 0u);
        EXPECT_EQ(ftm_punct_bw_idx, 2u);
        EXPECT_EQ(ftm_tone_plan_tbl[0].users_eht + ftm_tone_plan_tbl[0].users_non_eht, 0u);
    }
    /* The last entry's users end exactly at the plan's end. */
    EXPECT_EQ(tone(plan(1, 3, skip, to_end, {})), "130: 41=0 424=16");
    /* A failed baseband query: 81 with limit 0, the plan not copied. */
    bb_.fail = true;
    ftm_punct_enabled = 1;
    const ftm_tone_plan_rec kept = ftm_tone_plan_tbl[0];
    EXPECT_EQ(tone(plan(1, 3, {26}, {1}, {0})), "130: 41=81 424=0");
    EXPECT_EQ(ftm_punct_enabled, 0u);
    EXPECT_EQ(memcmp(&kept, &ftm_tone_plan_tbl[0], sizeof kept), 0);
    bb_.fail = false;
    /* A PHY that is not present: 73, and nothing changes. */
    const ftm_tone_plan_rec before = ftm_tone_plan_tbl[0];
    ftm_punct_enabled = 1;
    EXPECT_EQ(tone(plan(1, 3, {26}, {1}, {0}), 1), "130: 41=73 424=0");
    EXPECT_EQ(ftm_punct_enabled, 1u);
    EXPECT_EQ(memcmp(&before, &ftm_tone_plan_tbl[0], sizeof before), 0);
}

TEST_F(ExtTonePlan, TheBasebandsLimitIsNotCappedForOtherKinds)
{
    bb_.limit = 12;
    const std::vector<uint32_t> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(tone(plan(0, 3, {5, 5}, {5, 5}, ten)), "130: 41=0 424=12");
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_non_eht, 10u);
    bb_.limit = 9;
    EXPECT_EQ(tone(plan(0, 3, {5, 5}, {5, 5}, ten)), "130: 41=81 424=9");
    EXPECT_EQ(ftm_tone_plan_tbl[0].users_non_eht, 10u);
    EXPECT_EQ(bb_.asked, 2u);
}

}  // namespace ext_tone_plan
