// The interrupt engine "IE" against the root domain's MHI stand-in and the
// chip model's engine: its set-up as the register write log shows it, the
// dispatch of each group with handlers the test attaches through GSLI and
// sources the model raises, the controller operations that change nothing, and
// the whole start-up of domain 3, after which a raised source reaches a
// handler on its GSLI thread.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/dal/dal_interrupt.h"
#include "core/gsli/gsli.h"
#include "core/startup/rcinit_lite.h"
#include "hw/hw_chip_bhi.h"
#include "hw/hw_chip_ie.h"
#include "hw/hwio.h"
#include "pcie_radio/platform/ie/ie_mhi.h"
#include "pcie_radio/platform/startup/pcie_steps.h"
#include "pcie_radio/platform/startup/rcinit_pcie.h"
#include "tests/support/hw_write_log.h"
#include "tests/support/pcie_chip.h"

using test_support::poll_until;

namespace {

// Offset of the engine's register block from the AXI base. The log and hwio_write take full bus
// addresses, as eng() and chip() build them, while hw_chip::reg_write takes the bare offset.
// Mixing the two forms addresses another register.
constexpr uint32_t k_ie = 0x03E38000u;

uint32_t eng(uint32_t off) { return pcie_axi_base + k_ie + off; }
uint32_t chip(uint32_t off) { return pcie_axi_base + off; }

// Copy of the descriptor table taken before the first test of the fixture runs. IE_Config can
// change a descriptor's trigger, so SetUp puts this copy back before each test, and no test
// depends on the order they run in.
ie_irq_desc g_desc_at_load[IE_NUM_INTERRUPTS];
bool g_saved;

struct hit {
    uint32_t id;
    size_t log_at; /* writes in the model's log when the handler ran */
};
// Guards g_hits, because handlers append from the interrupt service thread while the test thread
// polls and reads.
std::mutex g_hits_lock;
std::vector<hit> g_hits;

void on_intr(uint32_t, uint32_t intr)
{
    // The log's length is read before the lock is taken, so waiting for the lock cannot move
    // log_at past writes made after the handler was entered.
    size_t n = hw_model::write_log().size();
    std::lock_guard<std::mutex> l(g_hits_lock);
    g_hits.push_back({intr, n});
}

std::vector<uint32_t> hit_ids()
{
    std::lock_guard<std::mutex> l(g_hits_lock);
    std::vector<uint32_t> out;
    for (const hit &h : g_hits)
        out.push_back(h.id);
    return out;
}

/* Index in the write log of the first write of value to addr at or after
 * from, or -1. */
long write_at(uint32_t addr, uint32_t value, size_t from = 0)
{
    // Works on a copy of the log, so a service thread that adds writes meanwhile does not disturb
    // the search.
    auto log = hw_model::write_log();
    for (size_t i = from; i < log.size(); i++)
        if (log[i].addr == addr && log[i].value == value)
            return static_cast<long>(i);
    return -1;
}

/* Attaches on_intr in direct mode with config word (trigger | flag). */
void attach(uint32_t id, uint32_t config)
{
    // The config word is passed by pointer, hence the local copy. A failed ASSERT here returns
    // from this helper alone; the calling test goes on.
    uint32_t c = config;
    ASSERT_EQ(GSLI_Attach(ie_state.gsli, id, on_intr, 0, &c), GSLI_SUCCESS) << id;
}

struct IeMhi : ::testing::Test {
    void SetUp() override
    {
        if (!g_saved) {
            memcpy(g_desc_at_load, ie_config.desc, sizeof g_desc_at_load);
            g_saved = true;
        }
        memcpy(ie_config.desc, g_desc_at_load, sizeof g_desc_at_load);
        pcie_test::reset_chip();
        hw_chip::ie_reset();
        pcie_test::map_windows(0);
        mhi_kvi_open();
        gsli_init();
        ie_state.cfg = nullptr;
        ie_state.gsli = nullptr;
        ie_state.dev_handle = 0;
        ie_state.initialised = 0;
        ie_dev_opened = 0;
        // Put back because IE_InitMHI runs anew in each test and has to find the client id without
        // what an earlier run left there.
        ie_config.client_info[0] = MHI_CLIENT_WLAN;
        ie_config.client_info[1] = 0;
        g_hits.clear();
        // Cleared last, so that the writes of the reset itself do not show up where a test expects
        // an exact list of writes.
        hw_model::write_log_clear();
    }
    void TearDown() override
    {
        rootpd_mhi_flush();
        // The three group handlers sit on vectors 2, 3 and 4 above the MSI base, the same numbers
        // the set-up test finds as MSI data in the engine.
        for (uint32_t i = 0; i < 3; i++)
            if (ie_state.intc[i] != nullptr)
                DalInterruptController_Unregister(ie_state.intc[i], ROOTPD_MHI_MSI_BASE + 2 + i);
        GSLI_Deregister("IE");
        rootpd_pcie_reset();
    }
};

TEST_F(IeMhi, InitTargetMapsTheDirectLinesRoutesTheGroupsAndSetsTheSrngRows)
{
    ASSERT_EQ(IE_InitMHI(), 0);
    ASSERT_NE(ie_state.gsli, nullptr);
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("IE", &found), GSLI_SUCCESS);
    EXPECT_EQ(found, ie_state.gsli);

    // The 14 mapping registers are zeroed, all of them before the first row.
    long last_zero = -1, first_row = -1;
    for (uint32_t line = 0; line < 14; line++) {
        // Finds the first zero written to this line's register; the largest of these positions
        // marks the end of the zeroing pass.
        long z = write_at(eng(0x700 + 4 * line), 0);
        ASSERT_GE(z, 0) << line;
        last_zero = std::max(last_zero, z);
    }
    const uint32_t rows[14] = {
        0, 0, 0x20010, 0, 0x400F0, 0x50022, 0x6002A, 0, 0x8003D, 0x90040, 0xA00EB, 0xB0043, 0xC0049, 0xD004A};
    for (uint32_t line = 0; line < 14; line++) {
        auto w = hw_write_log::writes_to(eng(0x700 + 4 * line));
        ASSERT_EQ(w.size(), 2u) << line;
        EXPECT_EQ(w[1], rows[line]) << line;
        long r = write_at(eng(0x700 + 4 * line), rows[line], static_cast<size_t>(last_zero) + 1);
        if (first_row < 0 || (r >= 0 && r < first_row))
            first_row = r;
    }
    EXPECT_GT(first_row, last_zero);
    EXPECT_EQ(hw_write_log::writes_to(eng(0x708)).back(), 0x00020010u);

    EXPECT_EQ(hw_write_log::writes_to(chip(0x840)), std::vector<uint32_t>{0xFFFFFFFFu});
    EXPECT_EQ(hw_write_log::writes_to(eng(0x760)), std::vector<uint32_t>{0x31Eu});
    EXPECT_EQ(hw_write_log::writes_to(eng(0x770)), std::vector<uint32_t>{0x41Fu});
    // Each group has three consecutive registers: the MSI word, a zero, and the data 2 + g that
    // selects the group's vector. Each must be written exactly once.
    const uint32_t msi_regs[3] = {0x740, 0x764, 0x774};
    for (uint32_t g = 0; g < 3; g++) {
        EXPECT_EQ(hw_write_log::writes_to(eng(msi_regs[g])), std::vector<uint32_t>{ROOTPD_MHI_MSI_WORD}) << g;
        EXPECT_EQ(hw_write_log::writes_to(eng(msi_regs[g] + 4)), std::vector<uint32_t>{0}) << g;
        EXPECT_EQ(hw_write_log::writes_to(eng(msi_regs[g] + 8)), std::vector<uint32_t>{2 + g}) << g;
    }
    EXPECT_EQ(hw_write_log::writes_to(chip(0x84C)).back(), 1u << 30);
    // Bits 14 to 20 give 0x1FC000; with bit 31 the last value written to 0x858 is 0x801FC000.
    uint32_t srng_lines = 0;
    for (uint32_t line = 14; line <= 20; line++)
        srng_lines |= 1u << line;
    EXPECT_EQ(hw_write_log::writes_to(chip(0x858)).back(), (1u << 31) | srng_lines);

    uint32_t out = 0;
    // IE_GetConfig returns 1 when it answers a query and 0 when it refuses one, as for item 5
    // below.
    EXPECT_EQ(IE_GetConfig(ie_state.gsli, 109, 4, &out), 1);
    EXPECT_EQ(out, 0x8Fu);
    EXPECT_EQ(IE_GetConfig(ie_state.gsli, 110, 2, &out), 1);
    EXPECT_EQ(out, ROOTPD_MHI_MSI_WORD);
    EXPECT_EQ(IE_GetConfig(ie_state.gsli, 109, 5, &out), 0);
}

// raise is a plain function pointer, so the lambdas in the table cannot capture anything. expect
// lists the ids in the order the handlers have to run.
struct dispatch_case {
    const char *what;
    std::vector<std::pair<uint32_t, uint32_t>> attach; /* id, config word */
    void (*raise)();
    std::vector<uint32_t> expect;
};

TEST_F(IeMhi, EachGroupDispatchesTheIdsItsStatusNames)
{
    const dispatch_case cases[] = {
        {"copy-engine bit 14 of the direct group", {{155, 1}}, [] { hw_chip::ce_raise(0); }, {155}},
        {"a mapping register holding id 300 is skipped",
         {{16, 1}},
         [] {
             hwio_write(eng(0x70C), (3u << 16) | 300u);
             hw_chip::reg_write(0x848, 1u << 3);
             hw_chip::ie_raise(16);
         },
         {16}},
        {"SRNG line 15 of the IRQ group", {{109, 3}, {110, 3}}, [] { hw_chip::srng_raise(15); }, {109, 110}},
        {"FIQ summary bit 1, pending word 1 bit 3", {{35, 3}}, [] { hw_chip::ie_raise(35); }, {35}},
        {"an IRQ-routed source", {{200, 3}}, [] { hw_chip::ie_raise(200); }, {200}},
    };
    ASSERT_EQ(IE_InitMHI(), 0);
    for (const dispatch_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (auto [id, cfg] : c.attach)
            attach(id, cfg);
        g_hits.clear();
        c.raise();
        // The poll ends as soon as enough hits are in. The flush after it comes before the exact
        // comparison, which also fails on a surplus dispatch. Detaching at the end leaves the next
        // case with its own handlers alone.
        ASSERT_TRUE(poll_until([&] { return hit_ids().size() >= c.expect.size(); }));
        rootpd_mhi_flush();
        EXPECT_EQ(hit_ids(), c.expect);
        for (auto [id, cfg] : c.attach)
            GSLI_Detach(ie_state.gsli, id);
    }
}

TEST_F(IeMhi, AGroupHandlerMasksClearsAndUnmasksItsStatusBeforeItDispatches)
{
    ASSERT_EQ(IE_InitMHI(), 0);
    attach(155, 1);
    attach(156, 1);
    hw_model::write_log_clear();
    hw_chip::ce_raise(0);
    ASSERT_TRUE(poll_until([] { return hit_ids().size() >= 1; }));
    // Either engine's bit raises the MSI: raise the second only once the
    // first is served, so the status read holds one bit.
    long mask = write_at(chip(0x844), 1u << 14);
    long clear = write_at(chip(0x848), 1u << 14);
    // The search for the unmask starts at the mask write, so an earlier zero does not count. The
    // lower bound of 0 matters because a missing mask gives -1, which would turn into a huge start
    // index.
    long unmask = write_at(chip(0x844), 0, static_cast<size_t>(std::max(mask, 0L)));
    ASSERT_GE(mask, 0);
    EXPECT_GT(clear, mask);
    EXPECT_GT(unmask, clear);
    std::lock_guard<std::mutex> l(g_hits_lock);
    // log_at is a count and unmask an index: with the unmask at index 2, a handler that runs after
    // it sees at least 3 writes.
    EXPECT_GT(static_cast<long>(g_hits[0].log_at), unmask) << "the handler runs after the unmask";
}

TEST_F(IeMhi, AnEdgeIdIsReEnabledBeforeItsHandlerALevelOneAfterUnlessTheClientReEnablesIt)
{
    ASSERT_EQ(IE_InitMHI(), 0);
    struct re_case {
        uint32_t id, config;
        int when; /* -1 before the handler, 1 after, 0 not at all */
    };
    // Config 1 is an edge source and 3 a level source; adding 0x10 leaves the re-enable to the
    // client.
    const re_case cases[] = {{36, 1, -1}, {37, 3, 1}, {38, 3 | 0x10, 0}};
    // The group handlers run one after the other on one service thread:
    // once a later source's handler ran, the earlier handler has returned.
    constexpr uint32_t k_barrier = 45;
    attach(k_barrier, 1);
    for (const re_case &c : cases) {
        SCOPED_TRACE(c.id);
        attach(c.id, c.config);
        g_hits.clear();
        hw_model::write_log_clear();
        hw_chip::ie_raise(c.id);
        ASSERT_TRUE(poll_until([] { return hit_ids().size() >= 1; }));
        // The barrier source proves that the first handler's dispatch is over, so a re-enable made
        // after the handler has reached the log before it is searched.
        hw_chip::ie_raise(k_barrier);
        ASSERT_TRUE(poll_until([] { return hit_ids().size() >= 2; }));
        // Ids 32 to 63 share the enable register at 0x204, one bit each: id 36 writes 0x10. The
        // barrier, id 45, writes 0x2000 and so cannot be mistaken for the case's own re-enable.
        long en = write_at(eng(0x200 + 4), 1u << (c.id % 32));
        size_t at;
        {
            std::lock_guard<std::mutex> l(g_hits_lock);
            at = g_hits[0].log_at;
        }
        if (c.when == 0)
            EXPECT_EQ(en, -1);
        else if (c.when < 0)
            EXPECT_TRUE(en >= 0 && static_cast<size_t>(en) < at) << en << " " << at;
        else
            EXPECT_TRUE(en >= 0 && static_cast<size_t>(en) >= at) << en << " " << at;
        GSLI_Detach(ie_state.gsli, c.id);
    }
}

TEST_F(IeMhi, OperationsThatChangeNoRegister)
{
    ASSERT_EQ(IE_InitMHI(), 0);
    GSLIRecord *rec = ie_state.gsli;
    hw_model::write_log_clear();
    uint32_t two = 2;
    IE_Config(rec, 50, &two);
    EXPECT_TRUE(hw_model::write_log().empty()) << "trigger 2 is refused";
    EXPECT_EQ(ie_config.desc[50].trigger, IE_TRIGGER_LEVEL);
    // 109 is an SRNG id outside the engine's own sources, 241 is the first id past them, and 1000
    // is far out of range.
    for (uint32_t id : {109u, 241u, 1000u}) {
        SCOPED_TRACE(id);
        uint32_t three = 3;
        IE_Config(rec, id, &three);
        IE_Enable(rec, id);
        IE_Disable(rec, id);
        IE_Trigger(rec, id);
        IE_ClearPending(rec, id, nullptr);
        IE_Acknowledge(rec, id);
        uint32_t st = 7;
        IE_GetStatus(rec, id, &st);
        EXPECT_EQ(st, 7u);
        EXPECT_TRUE(hw_model::write_log().empty());
    }
    uint32_t out = 5;
    EXPECT_EQ(IE_GetConfig(rec, 241, 0, &out), 0);
    uint32_t three = 3;
    // The counter-check: a valid call on the same record does write, so the empty logs above are
    // not due to a log that records nothing.
    IE_Config(rec, 50, &three);
    EXPECT_FALSE(hw_model::write_log().empty()) << "a valid trigger writes the type register";
}

TEST_F(IeMhi, Domain2RegistersNothing)
{
    kora_sim::set_process_id(2);
    EXPECT_EQ(IE_InitMHI(), 2);
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("IE", &found), GSLI_NOT_FOUND);
    kora_sim::set_process_id(3);
}

TEST_F(IeMhi, ARefusedMhiRegistrationFailsTheStep)
{
    // Method 256 of the MHI driver is the client registration. Its refusal must leave no "IE"
    // controller behind for clients to find.
    rootpd_mhi_set_result(256, 5);
    EXPECT_EQ(IE_InitMHI(), 1);
    GSLIRecord *found = nullptr;
    EXPECT_EQ(GSLI_Find("IE", &found), GSLI_NOT_FOUND);
}

TEST_F(IeMhi, EngineRegistersHoldingAnyValueNameOnlyEngineIds)
{
    ASSERT_EQ(IE_InitMHI(), 0);
    attach(240, 1);
    // A summary naming every word and pending words full of ones: only ids
    // below 241 are dispatched, each once; a mapping register of 0x3FF is
    // skipped.
    for (uint32_t w = 0; w < 8; w++)
        hw_chip::reg_write(k_ie + 0x400 + 4 * w, 0xFFFFFFFFu);
    hw_chip::reg_write(k_ie + 0x000, 0xFFFFFFFFu);
    hwio_write(eng(0x700), 0x3FF);
    hw_chip::reg_write(0x848, 1);
    // Both handlers are called directly on the test's thread, so the hits are complete on return
    // and need no polling. The eight pending words hold 256 bits, of which 241 to 255 name no
    // source.
    ie_fiq_isr(&ie_state);
    ie_direct_isr(&ie_state);
    EXPECT_EQ(hit_ids(), std::vector<uint32_t>({240}));
}

/* In a child: the whole start-up of domain 3, then a source raised in the
 * model reaches a handler attached to "IE" on its GSLI thread. */
std::string g_thread_name;
// The stored name doubles as the signal that the handler ran: the child polls until it is no
// longer empty.
void on_threaded(uint32_t, uint32_t)
{
    char name[KORA_THREAD_NAME_LEN];
    kora_thread_get_name(name, sizeof name);
    std::lock_guard<std::mutex> l(g_hits_lock);
    g_thread_name = name;
}

void start_up_then_raise(void)
{
    pcie_test::reset_chip(3);
    hw_chip::ie_reset();
    rcinit_lite_init();
    bool ok = true;
    auto fail = [&](const char *what) {
        fprintf(stderr, "%s\n", what);
        ok = false;
    };
    GSLIRecord *rec = nullptr;
    if (GSLI_Find("IE", &rec) != GSLI_SUCCESS || rec == nullptr)
        fail("no controller \"IE\" after start-up");
    // An edge source in threaded mode, with the mode in the bits from 5 up. The thread's expected
    // name carries the domain and the id, P3 and I64.
    uint32_t cfg = 1 | (GSLI_MODE_THREADED << 5);
    if (rec != nullptr && GSLI_Attach(rec, 64, on_threaded, 0, &cfg) != GSLI_SUCCESS)
        fail("the attach was refused");
    hw_chip::ie_raise(64);
    if (!poll_until([] {
            std::lock_guard<std::mutex> l(g_hits_lock);
            return !g_thread_name.empty();
        }))
        fail("the handler did not run");
    if (g_thread_name != "GSLI_P3_I64")
        fail(("the handler ran on " + g_thread_name).c_str());
    hw_chip::bhi_reset();
    fflush(stderr);
    // _exit skips static destructors and exit handlers, which could otherwise run while the
    // service threads are still active.
    _exit(ok ? 0 : 1);
}

TEST(IeMhiStartUp, AfterStartUpARaisedSourceReachesItsHandlerOnItsGsliThread)
{
    // The threadsafe style runs the test binary again for the child, so start-up begins in a fresh
    // process and not in a fork of one that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_up_then_raise(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
