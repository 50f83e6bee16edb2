// The attached chip's WSIB SSR steps and the CCE's PPDU-recipe control as
// the attached build selects them: which registers of the chip's space
// each step reaches, in which order, how many wait steps the SSR delay
// word asks for, the idle check on the recorded WSIB state, and that the
// integrated registers of the same roles stay untouched.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ext_radio/whal/whal_mlo_ssr_ext.h"
#include "hw/hw_model.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"
#include "tests/support/ext_hooks_rig.h"
#include "tests/support/log_records.h"
#include "whal/whal_cce.h"
#include "whal/whal_cce_testing.h"
#include "whal/whal_dev.h"
#include "whal/whal_mlo_link.h"
#include "whal/whal_umac_cmn.h"

namespace ext_mlo_ssr_cce {

namespace {

/* The chip's registers, written out so that a test checks where the
 * firmware really goes. */
constexpr uint32_t kWsibCtrl = 0xB3C000u;
// Bit 0 is the level that the reset raises and the idle step lowers, both by writing the whole
// word.
constexpr uint32_t kMasterSync = 0xB3C004u;
constexpr uint32_t kWsibStatus = 0xB3D01Cu;
constexpr uint32_t kWsibReset = 0xB60124u;
// The integrated chip's reset register, one word below the attached chip's. It is listed only to
// prove that nothing writes it; kIntRecipe plays the same part for kRecipe.
constexpr uint32_t kIntWsibReset = 0xB60120u;
constexpr uint32_t kRecipe = 0x91E020u;
constexpr uint32_t kIntRecipe = 0x91E01Cu;
constexpr uint32_t kCceCtrl = 0x930000u;
constexpr uint32_t kMacEnable0 = 0x921000u;
// Indexed by MAC. Bit 7 set means that MAC's receive OLE is idle.
constexpr uint32_t kPmacStatus[2] = {0x906020u, 0x909020u};
constexpr uint32_t kPpduEnd[2] = {0x906030u, 0x909030u};

// These formats are the keys by which log records are looked up, so they must match the firmware's
// text character for character.
constexpr char kPauseLog[] = "MLO_SSR WSIB-pause:%u done";
constexpr char kResetLog[] = "MLO_SSR WSIB Reset done & Master sync high";
constexpr char kIdleLog[] = "MLO_SSR WSIB-idle:%u & Master sync low";

using access = std::pair<uint32_t, uint32_t>;
using accesses = std::vector<access>;

// Values are read through the model at WLSX_BASE_ADDR, whereas the log helpers below subtract
// ext_rig::k_v. The offsets are the same in both.
uint32_t reg(uint32_t ofs) { return hw_model::peek(WLSX_BASE_ADDR + ofs); }
void poke(uint32_t ofs, uint32_t v) { hw_model::poke(WLSX_BASE_ADDR + ofs, v); }

/* Writes (or reads) of one offset since the log was cleared, as values. */
std::vector<uint32_t> at(uint32_t ofs, bool write)
{
    std::vector<uint32_t> out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write == write && a.addr - ext_rig::k_v == ofs)
            out.push_back(a.value);
    return out;
}

/* Every write of the log, as (offset, value), in order. */
accesses writes()
{
    // Tests compare this whole list, so a stray write to any other register, or a changed order,
    // fails them too.
    accesses out;
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write)
            out.emplace_back(a.addr - ext_rig::k_v, a.value);
    return out;
}

struct MloSsrCce : ext_rig::fixture {
    whal_umac_reset_cfg saved{};
    // Held by pointer so that the hooks are installed after the rig is up and removed before it
    // goes down, rather than living as long as the fixture object.
    std::unique_ptr<ext_hooks_rig::installed> hooks;
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        hw_model::reset();
        platform_target_reg_base_init();
        // The tests overwrite wsib_wait in this global, so TearDown puts the whole configuration
        // back for whatever runs next.
        saved = g_whal_umac_reset;
        g_whal_wsib_state = 0;
        /* The build's selections, as the image makes them at init. */
        hooks = std::make_unique<ext_hooks_rig::installed>();
        // Comes after the hooks are installed, so none of the set-up's accesses show in a test's
        // lists.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        hooks.reset();
        g_whal_umac_reset = saved;
        g_whal_wsib_state = 0;
        ext_rig::fixture::TearDown();
    }
};

}  // namespace

TEST_F(MloSsrCce, ThePauseRunsTheDelayWordsWaitStepsAndEndsInTheReset)
{
    struct row {
        const char *what;
        uint32_t pause, delay_word, reads;
        bool reset;
    };
    // The upper half of the delay word is the number of wait steps, and each step reads the status
    // register once: 0x0003FFFF gives 3 reads, 0x0000FFFF none.
    const row rows[] = {
        {"resume touches no reset register", 0, 0x0003FFFFu, 0, false},
        {"three steps in the upper half", 1, 0x0003FFFFu, 3, true},
        {"a delay word without its upper half waits none", 1, 0x0000FFFFu, 0, true},
        {"the least delay word with a step", 1, 0x00010000u, 1, true},
        {"any non-zero pause pauses", 5, 0x00020000u, 2, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Start values that show bit 7 alone changing: a pause turns 0x41 into 0xC1, a resume
        // turns 0xFF into 0x7F.
        poke(kWsibCtrl, r.pause != 0 ? 0x41u : 0xFFu);
        // Bits 0 and 1 start set so that the pulse of bit 2 can be seen to keep them.
        poke(kWsibReset, 0x3u);
        poke(kMasterSync, 0);
        hw_ext::log_clear();
        g_whal_umac_reset.wsib_wait = r.delay_word;
        const uint32_t mark = log_records::mark();
        whal_mlo_ssr_wsib_pause(r.pause);
        // The argument is logged as passed, so a pause of 5 appears as 5 and not as 1.
        EXPECT_EQ(log_records::of(mark, kPauseLog), (std::vector<std::vector<uint32_t>>{{r.pause}}));
        EXPECT_EQ(at(kWsibStatus, false).size(), r.reads);
        EXPECT_TRUE(at(kIntWsibReset, true).empty());
        if (!r.reset) {
            EXPECT_EQ(writes(), (accesses{{kWsibCtrl, 0x7Fu}}));
            EXPECT_TRUE(log_records::of(mark, kResetLog).empty());
            continue;
        }
        /* The pause bit, then the reset pulse of bit 2 around the other
         * bits, then the master sync raised by a whole-word write. */
        EXPECT_EQ(writes(), (accesses{{kWsibCtrl, 0xC1u}, {kWsibReset, 0x7u}, {kWsibReset, 0x3u}, {kMasterSync, 1}}));
        EXPECT_EQ(log_records::of(mark, kResetLog).size(), 1u);
        // The reset's message must be the last one, after the pause's own.
        EXPECT_EQ(log_records::formats(mark).back(), kResetLog);
    }
}

TEST_F(MloSsrCce, TheResetLeavesItsBitClearAndTheMasterSyncHigh)
{
    // Bit 2 clear, bit 2 already set, and every bit set. The last must end as 0xFFFFFFFB, with
    // only the pulsed bit lost.
    for (uint32_t before : {0u, 0x4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(before);
        poke(kWsibReset, before);
        poke(kMasterSync, 0);
        whal_mlo_ssr_wsib_reset();
        EXPECT_EQ(reg(kWsibReset), before & ~0x4u);
        EXPECT_EQ(reg(kMasterSync), 1u);
    }
}

TEST_F(MloSsrCce, TheIdleStepLowersTheMasterSyncOnlyForAnIdleState)
{
    struct row {
        uint8_t state;
        uint32_t delay_word, reads;
    };
    // Only bit 7 of the state means busy, so 0x7F and 0x01 count as idle just as 0 does.
    for (const row &r : {row{0x00, 0x0003FFFFu, 3}, row{0x7F, 0xFFFFu, 0}, row{0x01, 0x00010000u, 1}}) {
        SCOPED_TRACE(r.state);
        poke(kMasterSync, 1);
        /* A busy bridge status does not end the wait early: it is read
         * and discarded. */
        poke(kWsibStatus, 0);
        hw_ext::log_clear();
        g_whal_wsib_state = r.state;
        g_whal_umac_reset.wsib_wait = r.delay_word;
        const uint32_t mark = log_records::mark();
        whal_mlo_ssr_wsib_idle();
        EXPECT_EQ(at(kWsibStatus, false).size(), r.reads);
        EXPECT_EQ(writes(), (accesses{{kMasterSync, 0}}));
        // The logged value is 0 even for the states 0x7F and 0x01, so it reflects the busy bit and
        // not the raw state.
        EXPECT_EQ(log_records::of(mark, kIdleLog), (std::vector<std::vector<uint32_t>>{{0}}));
    }
}

TEST_F(MloSsrCce, ABusyWsibStateStopsTheIdleStep)
{
    // The busy bit alone, then the busy bit among all the others.
    for (uint8_t state : {uint8_t{0x80}, uint8_t{0xFF}}) {
        SCOPED_TRACE(state);
        g_whal_wsib_state = state;
        g_whal_umac_reset.wsib_wait = 0x00020000u;
        // A busy state ends in the named assertion, even though two wait steps were asked for.
        PLAT_EXPECT_STOP(whal_mlo_ssr_wsib_idle(), "msg=<Assertion wsib_idle failed>");
    }
}

TEST_F(MloSsrCce, ThePpduRecipeControlIsTheChipsOwn)
{
    // Starting from a zeroed register, the three recipe writes are successive edits of one word: 0
    // becomes 9, then 1, then 0.
    whal_cce_enable(0);
    /* bits 0 and 3 set, then bit 3 cleared, then bit 0 */
    EXPECT_EQ(at(kRecipe, true), (std::vector<uint32_t>{0x9, 0x1, 0x0}));
    EXPECT_EQ(at(kCceCtrl, true), (std::vector<uint32_t>{0x3}));
    EXPECT_EQ(at(kMacEnable0, true), (std::vector<uint32_t>{0x1000}));
    EXPECT_TRUE(at(kIntRecipe, true).empty());
    // Only the log is cleared, not the registers. The recipe word is back at 0 by now, so the
    // second call has to give the same three values.
    hw_ext::log_clear();
    whal_cce_enable(2);
    EXPECT_EQ(at(kRecipe, true), (std::vector<uint32_t>{0x9, 0x1, 0x0}));
    // Argument 2 leaves MAC 0's enable register alone, while argument 0 wrote bit 12 there.
    EXPECT_TRUE(at(kMacEnable0, true).empty());
}

TEST_F(MloSsrCce, TheStopReturnsAtOnceWhenBothReceiveOlesAreIdleBeforeOrAfter)
{
    struct row {
        const char *what;
        uint32_t status[2];
        uint32_t ppdu_end[2];
    };
    // Idle needs bit 7 in both status words. When either is missing, a PPDU end from one MAC is
    // enough to finish, whichever MAC it is.
    const row rows[] = {
        {"both idle", {0x80u, 0x80u}, {0, 0}},
        {"both idle among other bits", {0xFFu, 0x180u}, {0, 0}},
        {"both busy, MAC 1's PPDU ends", {0, 0}, {0, 1}},
        {"MAC 0 busy, MAC 0's PPDU ends", {0, 0x80u}, {1, 0}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        for (uint32_t m = 0; m < 2; m++) {
            poke(kPmacStatus[m], r.status[m]);
            // Both the status and the PPDU end are in place before the call, so a busy row finds
            // its end already signalled.
            poke(kPpduEnd[m], r.ppdu_end[m]);
        }
        hw_ext::log_clear();
        const uint32_t mark = log_records::mark();
        whal_cce_stop_ppdu_recipe();
        // The recipe control gets a single write of 0xF whether or not an OLE was busy.
        EXPECT_EQ(writes(), (accesses{{kRecipe, 0xFu}}));
        // ANDing the two words keeps bit 7 only if both have it: 0xFF & 0x180 & 0x80 is 0x80, but
        // 0 & 0x80 is 0.
        const bool idle = (r.status[0] & r.status[1] & 0x80u) != 0;
        EXPECT_EQ(at(kPpduEnd[0], false).empty(), idle) << "the PPDU end is read only while an OLE is busy";
        EXPECT_TRUE(log_records::formats(mark).empty());
    }
}

TEST_F(MloSsrCce, RuleWordsValidBitmapsAndHighestIndexesLandInTheChipsSpace)
{
    constexpr uint32_t kRuleCount = 0x930018u, kGroupMax = 0x93001Cu;
    constexpr uint32_t kValidLo = 0x930020u, kValidHi = 0x930024u, kGroupValid = 0x930028u;
    // Writing a rule must leave bit 0 set in all five of these words, for either MAC.
    constexpr uint32_t kArm[5] = {0x91F038u, 0x91F03Cu, 0x91F040u, 0x91F044u, 0x91F048u};
    struct row {
        uint8_t mac;
        uint32_t rule;
        bool counted;
    };
    // Rule 63 is the last that the two 32-bit valid bitmaps can hold. The row for MAC 1 still
    // writes its rule words but must not touch the rule count.
    for (const row &r : {row{0, 5, true}, row{0, 63, true}, row{1, 7, false}}) {
        SCOPED_TRACE(r.rule);
        // Both the CCE's own state and the registers are reset, so that a count from the row
        // before cannot carry over.
        whal_cce_reset();
        hw_model::reset();
        hw_ext::log_clear();
        whal_dev d{};
        d.mac_id = r.mac;
        whal_cce_set_rule_config(&d, 0x11223344u, 0x55667788u, r.rule);
        // Each rule takes 8 bytes, low word first: rule 5 lands at 0x930128 and 0x93012C.
        EXPECT_EQ(at(0x930100u + 8u * r.rule, true), (std::vector<uint32_t>{0x11223344u}));
        EXPECT_EQ(at(0x930104u + 8u * r.rule, true), (std::vector<uint32_t>{0x55667788u}));
        // In the control word's low two bits, 1 means held and 2 means committed. Setting a rule
        // leaves the hold in place.
        EXPECT_EQ(reg(kCceCtrl) & 3u, 1u) << "held, not committed";
        // The count written here is the rule number itself, whereas whal_program_rule_valid below
        // leaves the number plus one.
        EXPECT_EQ(at(kRuleCount, true), r.counted ? std::vector<uint32_t>{r.rule} : std::vector<uint32_t>{});
        for (uint32_t a : kArm)
            EXPECT_EQ(reg(a) & 1u, 1u);
    }
    /* Valid bits: rules 32-63 count from 32 and the count never falls. */
    whal_cce_reset();
    hw_model::reset();
    whal_dev d{};
    whal_program_rule_valid(&d, 3, 1);
    EXPECT_EQ(reg(kValidLo), 1u << 3);
    EXPECT_EQ(reg(kRuleCount), 4u);
    // Rule 40 is bit 40 - 32 = 8 of the high bitmap, and the count rises from 4 to 41.
    whal_program_rule_valid(&d, 40, 1);
    EXPECT_EQ(reg(kValidHi), 1u << 8);
    EXPECT_EQ(reg(kRuleCount), 41u);
    whal_program_rule_valid(&d, 40, 0);
    EXPECT_EQ(reg(kValidHi), 0u);
    // Rule 3 is now the highest valid rule, yet the count stays at 41.
    EXPECT_EQ(reg(kRuleCount), 41u);
    /* The second bitmap and its highest set bit, then the commit. */
    whal_cce_program_group_valid(&d, 9, 1);
    // Set after the higher bit 9, so the expected maximum of 9 shows that the highest set bit is
    // used and not the latest one.
    whal_cce_program_group_valid(&d, 2, 1);
    EXPECT_EQ(reg(kGroupValid), (1u << 9) | (1u << 2));
    EXPECT_EQ(reg(kGroupMax), 9u);
    EXPECT_EQ(reg(kCceCtrl) & 3u, 2u) << "committed, not held";
    /* Without a handle the rule calls only log. */
    hw_ext::log_clear();
    const uint32_t mark = log_records::mark();
    whal_cce_set_rule_config(nullptr, 1, 2, 3);
    whal_program_rule_valid(nullptr, 4, 1);
    EXPECT_TRUE(writes().empty());
    // The message gives the rule number first, then the low and high words, so the call's
    // arguments 1, 2, 3 are logged as 3, 1, 2.
    EXPECT_EQ(log_records::of(mark, "whal_cce_set_rule_config: rule no=%d cce_rule_lsb:0x%x, cce_rule_msb:0x%x\n"),
              (std::vector<std::vector<uint32_t>>{{3, 1, 2}}));
    EXPECT_EQ(log_records::of(mark, "whal_program_rule_valid: rule no=%d action:%d"),
              (std::vector<std::vector<uint32_t>>{{4, 1}}));
}

}  // namespace ext_mlo_ssr_cce
