// Copy-engine driver: the set-up validation table, interrupt registration
// and teardown, the interrupt service with a signal object and its deferred
// reaping, the error check when an interrupt brings nothing, the register
// dump, pause/resume/reset, the register context save and restore, and the
// clocks the driver start switches on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "hostif/ce/ce_api_testing.h"
#include "kora/kora.h"
#include "rootpd/clock.h"
#include "tests/hostif/hostif_ce_fixture.h"
#include "tests/support/test_support.h"

using namespace ce_fx;

namespace {

// One row of the set-up table. The row's edit is applied to a fresh base_cfg(), so a refusal comes
// from the edited fields and not from what an earlier row left behind.
struct init_case {
    const char *name;
    uint32_t id;
    std::function<void(ce_cfg &)> edit;
    int expect;
};

}  // namespace

// Adds nothing to CeTest; it gives the driver tests a suite name of their own, while seq_,
// init_ok(), find_log() and the other helpers come from the fixture.
class CeDrv : public CeTest {};

TEST_F(CeDrv, InitValidationTable)
{
    // Rows that change the destination count set the status count with it, because unequal counts
    // are refused by themselves, as the "status differs from dest" row shows. The interrupt rows
    // sit on both sides of the limits: batch 65 and timer 129 fail, 64 with 128 passes. The last
    // two rows show that a bad setting is ignored when its ring has no entries.
    const init_case cases[] = {
        {"id 12", 12, [](ce_cfg &) {}, CE_ERR_INVAL},
        {"src entries not a power of two", 0, [](ce_cfg &c) { c.src_entries = 12; }, CE_ERR_INVAL},
        {"dest entries not a power of two", 0, [](ce_cfg &c) { c.dest_entries = c.status_entries = 24; }, CE_ERR_INVAL},
        {"src_sz_max 0", 0, [](ce_cfg &c) { c.src_sz_max = 0; }, CE_ERR_SIZE},
        {"src_sz_max 65536", 0, [](ce_cfg &c) { c.src_sz_max = 65536; }, CE_ERR_SIZE},
        {"status differs from dest", 0, [](ce_cfg &c) { c.status_entries = 16; }, CE_ERR_INVAL},
        {"mode 2", 0, [](ce_cfg &c) { c.mode = 2; }, CE_ERR_INVAL},
        {"both counts below 8", 0, [](ce_cfg &c) { c.src_entries = 4; c.dest_entries = c.status_entries = 4; }, CE_ERR_ENTRIES},
        {"entries 16384", 0, [](ce_cfg &c) { c.src_entries = 16384; }, CE_ERR_ENTRIES},
        {"no src and no dest", 0, [](ce_cfg &c) { c.src_entries = 0; c.dest_entries = c.status_entries = 0; }, CE_ERR_ENTRIES},
        {"copy and receive mode", 0, [](ce_cfg &c) { c.flags = CE_F_COPY | CE_F_RECV; }, CE_ERR_INVAL},
        {"batchcnt 65", 0, [](ce_cfg &c) { c.src_int = int_on(65, 10); }, CE_ERR_INVAL},
        {"timerth 129", 0, [](ce_cfg &c) { c.dest_int = int_on(1, 129); }, CE_ERR_INVAL},
        {"timerth negative", 0, [](ce_cfg &c) { c.status_int = int_on(1, 0x8000); }, CE_ERR_INVAL},
        {"batch and timer 0", 0, [](ce_cfg &c) { c.src_int = int_on(0, 0); }, CE_ERR_INVAL},
        {"limits 64 and 128 pass", 0, [](ce_cfg &c) { c.src_int = int_on(64, 128); }, CE_SUCCESS},
        {"status setting unchecked without dest", 0,
         [](ce_cfg &c) { c.dest_entries = c.status_entries = 0; c.status_int = int_on(0, 0); }, CE_SUCCESS},
        {"src setting unchecked without src", 0, [](ce_cfg &c) { c.src_entries = 0; c.src_int = int_on(99, 0); }, CE_SUCCESS},
    };
    for (const init_case &tc : cases) {
        ce_cfg c = base_cfg();
        tc.edit(c);
        // Reset to null for each row, so the check after a refused set-up proves that the driver
        // handed out no handle.
        ce_handle h = nullptr;
        EXPECT_EQ(ce_init(tc.id, &c, &h), tc.expect) << tc.name;
        if (tc.expect == CE_SUCCESS) {
            ASSERT_NE(h, nullptr);
            EXPECT_EQ(ce_deinit(h), CE_SUCCESS);
        } else {
            EXPECT_EQ(h, nullptr) << tc.name;
        }
        // Holds after passing rows as well, since those were torn down just above. A refused row
        // that kept its slot would show up here, and would also block the later rows that use id
        // 0.
        EXPECT_EQ(ce_dev_count(), 0u) << tc.name;
        EXPECT_EQ(ce_dev_get(0), nullptr) << tc.name;
    }
    ce_cfg c = base_cfg();
    ce_handle h = nullptr;
    EXPECT_EQ(ce_init(0, nullptr, &h), CE_ERR_INVAL);
    EXPECT_EQ(ce_init(0, &c, nullptr), CE_ERR_INVAL);
    ASSERT_EQ(ce_init(0, &c, &h), CE_SUCCESS);
    ce_handle h2 = nullptr;
    // The second set-up is refused with the "not init" code, and the first engine stays in place:
    // the count is still 1 afterwards.
    EXPECT_EQ(ce_init(0, &c, &h2), CE_ERR_NOT_INIT);  // the same id twice
    EXPECT_EQ(ce_dev_count(), 1u);
}

/* The driver makes its locks on its first call.  Engines set up on twelve
 * threads at once, each time in a fresh process whose driver has not run,
 * make them once and all come up. */
[[noreturn]] static void child_engines_set_up_at_once()
{
    // Sends standard output to standard error, the stream the exit test captures, so what the
    // child prints to either one appears in the report.
    dup2(2, 1);
    hw_ce::uninstall();
    hw_model::reset();
    // This test runs outside the CeTest fixture, so the child has to put the hardware model and
    // the interrupt hook in place itself before any engine is set up.
    ce_intr_ctrl_attach_set(fake_attach);
    // Static storage lets the thread bodies reach these without capturing them; the lambda takes
    // only its index. The volatile flag is read again on each turn of the wait loop.
    static volatile int go;
    static int rc[CE_MAX_ENGINES];
    static ce_handle h[CE_MAX_ENGINES];
    static test_support::task t[CE_MAX_ENGINES];
    for (uint32_t i = 0; i < CE_MAX_ENGINES; i++) {
        // Written before the thread starts, because the thread stores its result in the same slot.
        // The -1 marks an engine whose set-up has not returned.
        rc[i] = -1;
        t[i].start(
            [i] {
                while (!go) {
                }
                ce_cfg c = base_cfg();
                rc[i] = ce_init(i, &c, &h[i]);
            },
            "ce_setup");
    }
    // Raised only after the twelve threads have been started, so their ce_init calls overlap
    // instead of running one after another as the threads come up.
    go = 1;
    int ok = 0;
    for (uint32_t i = 0; i < CE_MAX_ENGINES; i++) {
        t[i].join();
        ok += rc[i] == CE_SUCCESS;
    }
    // The parent matches this text against "engines up: 12 of 12", so both numbers count: the
    // calls that succeeded and the engines the driver has on record.
    fprintf(stderr, "engines up: %d of %u\n", ok, (unsigned)ce_dev_count());
    // Leaves at once, without running exit handlers or static destructors in the child. Status 0
    // needs every engine up; the parent checks it along with the text.
    _exit(ok == (int)CE_MAX_ENGINES ? 0 : 1);
}

TEST(CeDrvStart, EnginesSetUpOnTwelveThreadsAtOnceBeforeTheDriverRanAllComeUp)
{
    // The "threadsafe" style runs the test binary again for the child instead of only forking. A
    // plain fork would inherit a driver that earlier tests in this process may already have
    // started, and the first-call path would not be exercised.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Whether the threads collide depends on timing, so the child is run up to eight times; the
    // loop ends at the first failure.
    for (int run = 0; run < 8 && !HasFailure(); run++)
        EXPECT_EXIT(child_engines_set_up_at_once(), ::testing::ExitedWithCode(0), "engines up: 12 of 12")
            << "run " << run;
}

TEST_F(CeDrv, TwelveEnginesAttachTheirInterruptsAndDetachAtTeardown)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV | CE_F_LOCK;
    c.src_int = int_on(3, 20);
    c.status_int = int_on(2, 5);
    ce_handle hs[CE_MAX_ENGINES];
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++) {
        hs[id] = init_ok(id, c);
        ASSERT_NE(hs[id], nullptr);
        std::vector<uint32_t> args;
        ASSERT_TRUE(find_log(seq_ + 0, "ce_init:CE init sucess, CEid:%d", &args));
    }
    EXPECT_EQ(ce_dev_count(), 12u);
    ASSERT_EQ(calls().size(), 12u);
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++) {
        // Attaching goes through slot 9 of the interrupt controller interface and detaching,
        // checked further down, through slot 12. The handle is passed as the context, which is how
        // the shared ce_isr_entry can tell the engines apart.
        EXPECT_EQ(calls()[id].slot, 9u);
        EXPECT_EQ(calls()[id].intr, CE_INTR_NUM_BASE + id);
        EXPECT_EQ(calls()[id].isr, ce_isr_entry);
        EXPECT_EQ(calls()[id].ctx, hs[id]);
    }
    // Engine 0 has route bit 15 and engine 11 has bit 26. After the shift the twelve bits read
    // 0xFFF, and a stray bit above them would fail the comparison too.
    EXPECT_EQ(hwio_read(CE_INTR_ROUTE_REG) >> 15, 0xFFFu);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN)), CE_C_INT_EN_COMMON | 0xFFFu);  // SRC bits, common bit
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN_STS)), 0xFFFu);
    // The batch count sits in the upper half and the timer, times 4, in the lower. For batch 3 and
    // timer 20 that is 0x30000 | 80 = 0x30050; the status ring below has batch 2 and timer 5,
    // which gives 0x20014.
    EXPECT_EQ(hwio_read(CE_SRC_BLK(5) + CE_R_THRESH), (3u << 16) | (20u * 4));
    EXPECT_EQ(hwio_read(CE_DST_BLK(5) + CE_S_THRESH), (2u << 16) | (5u * 4));
    EXPECT_EQ(hs[5]->ring[CE_RING_SRC]->int_idx, 1u);
    EXPECT_EQ(hs[5]->ring[CE_RING_DEST]->int_idx, 5u);
    EXPECT_EQ(hs[5]->ring[CE_RING_STATUS]->int_idx, 3u);
    EXPECT_EQ(hs[5]->ring[CE_RING_SRC]->state, CE_RS_RUNNING);
    EXPECT_EQ(hs[5]->state, CE_DEV_READY);
    // Every engine's success line, with its id.
    uint32_t seen = 0;
    for (const log_rec &r : logs_since(seq_)) {
        if (r.fmt == "ce_init:CE init sucess, CEid:%d") {
            // seen is both the count so far and the id expected next, so a missing, repeated or
            // out-of-order success line fails here.
            EXPECT_EQ(r.args[0], seen);
            seen++;
        }
    }
    EXPECT_EQ(seen, 12u);

    // Drops the twelve attach calls, so the size and index checks below see teardown calls only.
    calls().clear();
    for (uint32_t id = 0; id < CE_MAX_ENGINES; id++)
        ASSERT_EQ(ce_deinit(hs[id]), CE_SUCCESS);
    EXPECT_EQ(ce_dev_count(), 0u);
    ASSERT_EQ(calls().size(), 12u);
    EXPECT_EQ(calls()[11].slot, 12u);
    EXPECT_EQ(calls()[11].intr, CE_INTR_NUM_BASE + 11);
    EXPECT_EQ(hwio_read(CE_INTR_ROUTE_REG), 0u);
    // The whole register is zero, so the common enable bit goes as well once the last engine is
    // torn down, not just the bits of the engines.
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN)), 0u);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN_STS)), 0u);
    EXPECT_TRUE(find_log(seq_, "ce_deinit:CE deinit sucess, CEid:%d"));
    EXPECT_EQ(ce_deinit(nullptr), CE_ERR_INVAL);
}

TEST_F(CeDrv, FailedInterruptRegistrationUndoesTheEngine)
{
    // Makes the fake controller refuse the registration. ce_init has to take back what it set up
    // before that point: the device slot and the route bit are both checked below.
    register_result() = DAL_ERROR;
    ce_cfg c = base_cfg();
    c.src_int = int_on();
    ce_handle h = nullptr;
    EXPECT_EQ(ce_init(2, &c, &h), CE_ERR_IRQ);
    EXPECT_TRUE(find_log(seq_, "ce_init:CE irq register failed, CEid:%d"));
    EXPECT_EQ(ce_dev_get(2), nullptr);
    EXPECT_EQ(hwio_read(CE_INTR_ROUTE_REG) & CE_INTR_ROUTE_BIT(2), 0u);
    register_result() = DAL_SUCCESS;
    EXPECT_EQ(ce_init(2, &c, &h), CE_SUCCESS);  // the same id can be set up again
}

/* ---- interrupt service --------------------------------------------------------- */

namespace {

// The callback receives nothing but the result, so it records through these globals. A test clears
// the two vectors and sets g_engine before the interrupt runs, or got_cb reads another engine's
// tail pointer.
std::vector<ce_result> g_got;
std::vector<uint32_t> g_tp;
uint32_t g_engine;
void got_cb(ce_result r)
{
    g_got.push_back(r);
    // The pointer registers count 32-bit words and a status entry has four, so dividing by 4 gives
    // an entry index: a register value of 32 is recorded as 8.
    g_tp.push_back(hwio_read(CE_DST_BLK(g_engine) + CE_S_TP) / 4);
}

}  // namespace

TEST_F(CeDrv, IsrMasksRingInterruptsAndRaisesThePipeBit)
{
    // The HIF's pipe-to-signal bits of the WLAN threads.
    const uint32_t bits[CE_MAX_ENGINES] = {1, 2, 3, 12, 4, 51, 7, 13, 52, 5, 6, 51};
    kora_signal_t sig32;
    kora_signal64_t sig64;
    ASSERT_EQ(kora_signal_init(&sig32), 0);
    ASSERT_EQ(kora_signal64_init(&sig64), 0);
    for (uint32_t pipe = 0; pipe < CE_MAX_ENGINES; pipe++) {
        ce_cfg c = base_cfg();
        c.flags = CE_F_RECV;
        c.src_int = int_on();
        c.status_int = int_on();
        // Bits 51 and 52 do not fit a 32-bit signal, so pipes 5, 8 and 11 use the 64-bit object;
        // the others use the 32-bit one.
        c.sig_kind = bits[pipe] >= 32 ? 1 : 0;
        c.sig = c.sig_kind ? (void *)&sig64 : (void *)&sig32;
        c.sig_mask = 1ull << bits[pipe];
        c.result_budget = 16;
        ce_handle h = init_ok(pipe, c);
        // The two signal objects are shared by all pipes, and pipes 5 and 11 even use the same bit
        // 51. Without clearing, a bit left from an earlier pipe would break the exact comparison
        // or hide a missing signal.
        kora_signal_clear(&sig32, ~0u);
        kora_signal64_clear(&sig64, ~0ull);
        // With a signal object the ISR masks the ring and raises the bit, and leaves the rest to
        // ce_dsr. The test calls that by hand, so it can look at the masked state in between.
        ce_isr(h);
        if (c.sig_kind)
            EXPECT_EQ(kora_signal64_get(&sig64), 1ull << bits[pipe]) << pipe;
        else
            EXPECT_EQ(kora_signal_get(&sig32), 1u << bits[pipe]) << pipe;
        EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN)) & (1u << pipe), 0u) << pipe;
        EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN_STS)) & (1u << pipe), 0u) << pipe;
        EXPECT_EQ(h->isr_count, 1u);
        ce_dsr(h);  // re-enables both
        EXPECT_NE(hwio_read(CE_COMMON(CE_C_INT_EN)) & (1u << pipe), 0u) << pipe;
        EXPECT_NE(hwio_read(CE_COMMON(CE_C_INT_EN_STS)) & (1u << pipe), 0u) << pipe;
        EXPECT_EQ(h->dsr_count, 1u);
    }
    ce_isr(nullptr);
    ce_dsr(nullptr);
    EXPECT_TRUE(find_log(seq_, "CE ISR, Null context handle handle:0x%x"));
    EXPECT_TRUE(find_log(seq_, "CE DSR, Null context handle handle:0x%x"));
}

TEST_F(CeDrv, DsrReapsInBatchesOfEightWithinTheBudget)
{
    struct row {
        uint32_t budget;
        std::vector<uint32_t> tp_at_cb_boundaries;  // STATUS TP when each batch is delivered
    };
    // A batch holds at most 8 results and is also cut at the budget, after which a new round
    // starts within the same ce_dsr call. For 20 results, budget 16 gives 8 + 8, then 4; budget 10
    // gives 8 + 2, then 8 + 2. The tail pointers are the running sums.
    const row rows[] = {{16, {8, 16, 20}}, {10, {8, 10, 18, 20}}};
    kora_signal_t sig;
    kora_signal_init(&sig);
    for (const row &rw : rows) {
        ce_cfg c = base_cfg();
        c.flags = CE_F_RECV;
        c.dest_entries = c.status_entries = 32;
        c.status_int = int_on();
        c.sig = &sig;
        c.sig_mask = 1u << 3;
        c.result_budget = rw.budget;
        ce_handle h = init_ok(4, c);
        ce_callback cb{got_cb, nullptr};
        ASSERT_EQ(ce_register_callback(h, &cb, CE_RING_STATUS), CE_SUCCESS);
        for (uint32_t i = 0; i < 20; i++) {
            ce_iovec v{};
            v.addr = 0x10000 + i * 0x100;
            ASSERT_EQ(ce_receive(h, &v, i), CE_SUCCESS);
            // Plays the engine's part by filling word 0 of each 16-byte status entry. The upper
            // half gets i + 1, so even the first entry is not zero.
            ce_entry_word_set(h->ring[CE_RING_STATUS]->entries + i * 16, 0, (i + 1) << 16);
        }
        // Publishes the 20 entries as 80 words. The ring holds 32 entries, so nothing wraps.
        hwio_write(CE_DST_BLK(4) + CE_S_HP, 20 * 4);
        g_got.clear();
        g_tp.clear();
        g_engine = 4;
        ce_isr(h);
        ce_dsr(h);
        ASSERT_EQ(g_got.size(), 20u);
        std::vector<uint32_t> bounds;
        for (uint32_t i = 0; i < g_tp.size(); i++) {
            EXPECT_EQ(g_got[i].cookie, i);
            // Keeps the last tail value of each run of equal ones, which is one value per batch.
            // Results 0 to 7 all see 8, because the driver moves the tail pointer past a batch
            // before it calls back for its results.
            if (i + 1 == g_tp.size() || g_tp[i + 1] != g_tp[i])
                bounds.push_back(g_tp[i]);
        }
        EXPECT_EQ(bounds, rw.tp_at_cb_boundaries) << "budget " << rw.budget;
        // Frees id 4 for the next row; a second ce_init on a live id is refused.
        ASSERT_EQ(ce_deinit(h), CE_SUCCESS);
    }
}

TEST_F(CeDrv, InlineIsrReapsWhenTheShadowMovesWithoutASignalObject)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    c.status_int = int_on();
    ce_handle h = init_ok(0, c);
    ce_callback cb{got_cb, nullptr};
    ASSERT_EQ(ce_register_callback(h, &cb, CE_RING_STATUS), CE_SUCCESS);
    ce_iovec v{};
    v.addr = 0x4000;
    ASSERT_EQ(ce_receive(h, &v, 77), CE_SUCCESS);
    // Moves only the head register, not its copy in memory. Without a signal object the ISR reaps
    // by itself and goes by that copy, so this write alone must not produce a result.
    hwio_write(CE_DST_BLK(0) + CE_S_HP, 4);
    g_got.clear();
    g_tp.clear();
    g_engine = 0;
    ce_isr(h);  // the shadow still says 0: nothing to reap
    EXPECT_TRUE(g_got.empty());
    *h->ring[CE_RING_STATUS]->shadow = 4;
    ce_isr(h);
    ASSERT_EQ(g_got.size(), 1u);
    EXPECT_EQ(g_got[0].cookie, 77u);
    // Both interrupts count, including the first one, which found nothing to reap.
    EXPECT_EQ(h->isr_count, 2u);
}

/* ---- error check ------------------------------------------------------------------ */

TEST_F(CeDrv, GxiWatchdogErrorWhenAnInterruptBringsNothing)
{
    ce_cfg c = base_cfg();
    c.flags = CE_F_RECV;
    ce_handle h = init_ok(6, c);
    ce_result r{};
    // No error bits: 0, and the result's word 0 stays 0.
    hwio_write(CE_COMMON(CE_C_WDOG), 0x211);
    // The status ring is empty, so the poll goes on to the error check; with no error found it
    // reports success, not an error for the lack of results.
    EXPECT_EQ(ce_poll(h, &r, CE_RING_STATUS), CE_SUCCESS);
    EXPECT_EQ(r.status, 0u);
    // gxival bit 0 with the watchdog bits clear.
    hwio_write(CE_COMMON(CE_C_WDOG), 0);
    hwio_write(CE_COMMON(CE_C_GXIVAL), 1);
    // Taken just before the failing poll, so the test bus selects counted below belong to that
    // poll alone.
    size_t mark = log_mark();
    EXPECT_EQ(ce_poll(h, &r, CE_RING_STATUS), CE_ERR_HW);
    EXPECT_EQ(r.status, CE_ST_GXI_WDOG);
    std::vector<uint32_t> args;
    ASSERT_TRUE(find_log(seq_, "CE_GET_RESULT:GXI error ceid:%d", &args));
    EXPECT_EQ(args[0], 6u);
    EXPECT_TRUE(find_log(seq_, "ce_misc_error:CE GXI Wdog Error gxival:%d, gxierr:%d"));
    // The test bus was walked (71 selects) and the 53-word dump taken.
    std::vector<uint32_t> sel = writes_to(CE_COMMON(CE_C_TBUS_SEL), mark);
    ASSERT_EQ(sel.size(), 71u);
    EXPECT_EQ(sel.front(), 0u);
    EXPECT_EQ(sel.back(), 70u);
    const uint32_t *dump = ce_drv_dump_get();
    ASSERT_NE(dump, nullptr);
    // Word 40 carries the gxival value written above, and word 44 the interrupt enables cut to
    // their low 25 bits. Together they show that the dump was taken while the error was present.
    EXPECT_EQ(dump[40], 1u);
    EXPECT_EQ(dump[44], hwio_read(CE_COMMON(CE_C_INT_EN)) & 0x1FFFFFFu);
}

TEST_F(CeDrv, MiscErrorTableFirstMatchWins)
{
    struct row {
        uint32_t ring;
        uint32_t miscval;
        uint32_t iface;     // common 0x078-0x084
        int rc;
        uint32_t status;
    };
    // Two rows set two bits at once to show the precedence: 0x05 on the source ring reports 0x20,
    // as 0x01 alone does, and 0x18 on the destination ring reports 0x400, as 0x10 does. The rows
    // with interface value 0 show that the same misc bit can count as no error, depending on those
    // words. Destination bit 0x02 reports nothing.
    const row rows[] = {
        {CE_RING_SRC, 0x01, 0x81, CE_ERR_HW, 0x20},  {CE_RING_SRC, 0x05, 0x81, CE_ERR_HW, 0x20},
        {CE_RING_SRC, 0x04, 0x81, CE_ERR_HW, 0x100}, {CE_RING_SRC, 0x08, 0x81, CE_ERR_HW, 0x200},
        {CE_RING_SRC, 0x10, 0x81, CE_ERR_HW, 0x40},  {CE_RING_SRC, 0x10, 0x00, CE_SUCCESS, 0},
        {CE_RING_DEST, 0x10, 0x81, CE_ERR_HW, 0x400}, {CE_RING_DEST, 0x18, 0x81, CE_ERR_HW, 0x400},
        {CE_RING_DEST, 0x08, 0x81, CE_ERR_HW, 0x80}, {CE_RING_STATUS, 0x20, 0x81, CE_ERR_HW, 0x40},
        {CE_RING_STATUS, 0x20, 0x01, CE_ERR_HW, 0x40}, {CE_RING_STATUS, 0x20, 0x00, CE_SUCCESS, 0},
        {CE_RING_DEST, 0x02, 0x81, CE_SUCCESS, 0},
    };
    ce_handle h = init_ok(1, base_cfg());
    // The same value gave no error in the poll test above. It keeps the watchdog check quiet, so
    // the misc bits decide the outcome of each row.
    hwio_write(CE_COMMON(CE_C_WDOG), 0x211);
    for (const row &rw : rows) {
        ce_ring_ctx *r = h->ring[rw.ring];
        // The destination and status rings share one misc register in the destination block; which
        // bits count depends on the ring type passed to ce_misc_error.
        hwio_write(rw.ring == CE_RING_SRC ? CE_SRC_BLK(1) + CE_SRC_MISC : CE_DST_BLK(1) + CE_DST_MISC, rw.miscval);
        for (uint32_t k = 0; k < 4; k++)
            hwio_write(CE_COMMON(CE_C_IDLE0 + 4 * k), rw.iface);
        // Cleared for each row, since a row that expects success also expects status 0 and would
        // otherwise see the previous row's code.
        r->last_status = 0;
        EXPECT_EQ(ce_misc_error(r, rw.ring), rw.rc) << rw.ring << " " << rw.miscval;
        EXPECT_EQ(r->last_status, rw.status) << rw.ring << " " << rw.miscval;
    }
    // A GXI error code: status 0x800.
    hwio_write(CE_COMMON(CE_C_GXIERR), 0x3);
    // The misc and interface values of the table are still in the registers, yet the GXI code is
    // the one reported.
    EXPECT_EQ(ce_misc_error(h->ring[0], 0), CE_ERR_HW);
    EXPECT_EQ(h->ring[0]->last_status, CE_ST_GXI);
    EXPECT_EQ(ce_misc_error(h->ring[0], 3), CE_ERR_INVAL);
    EXPECT_EQ(ce_misc_error(nullptr, 0), CE_ERR_INVAL);
}

/* ---- register dump ---------------------------------------------------------------- */

TEST_F(CeDrv, CoredumpNeedsTwoHundredTwelveBytes)
{
    // The dump is 53 words, 212 bytes. The 7 words to spare let the last check notice a write past
    // the end, and 211 bytes is one short of enough.
    uint32_t buf[60];
    EXPECT_EQ(ce_coredump(3, buf, 211), CE_ERR_INVAL);
    EXPECT_TRUE(find_log(seq_, "ce_coredump:CE core dump buffer size not correct,CEid:%d,bufsize:%d,size:%d"));
    EXPECT_EQ(ce_coredump(12, buf, 212), CE_ERR_INVAL);
    EXPECT_EQ(ce_coredump(3, nullptr, 212), CE_ERR_INVAL);
    EXPECT_EQ(ce_coredump_size(), 212u);
    hwio_write(CE_SRC_BLK(3) + CE_R_HP, 0xABCD1234);
    hwio_write(CE_SRC_BLK(3) + CE_R_TP, 0x10);
    hwio_write(CE_DST_BLK(3) + CE_DST_MISC, 0xFF);
    hwio_write(CE_DST_BLK(3) + CE_S_HP, 0x28);
    hwio_write(CE_DST_BLK(3) + CE_DST_DEST_080, 0x8001);
    hwio_write(CE_COMMON(CE_C_GXIERR), 0xFFFFFFFF);
    hwio_write(CE_COMMON(0x084), 0x81);
    // A pattern that is neither zero nor a value written above, so the words expected to be 0 are
    // known to have been cleared by the dump and not just left alone.
    for (uint32_t &w : buf)
        w = 0xEEEEEEEE;
    ASSERT_EQ(ce_coredump(3, buf, 212), CE_SUCCESS);
    // The dump keeps only the defined bits of a register: the head pointer's low 16 bits here, the
    // low 6 of the misc register (0xFF becomes 0x3F), and three 6-bit fields of the GXI error word
    // (0x3F3F3F).
    EXPECT_EQ(buf[2], 0x1234u);
    EXPECT_EQ(buf[3], 0x10u);
    EXPECT_EQ(buf[17], 0x3Fu);
    EXPECT_EQ(buf[28], 0x28u);
    EXPECT_EQ(buf[35], 0x8001u);
    EXPECT_EQ(buf[41], 0x3F3F3Fu);
    EXPECT_EQ(buf[52], 0x81u);
    for (uint32_t w : {0u, 1u, 6u, 13u, 14u, 26u, 27u, 30u, 32u, 34u, 36u, 46u, 47u, 48u})
        EXPECT_EQ(buf[w], 0u) << w;
    EXPECT_EQ(buf[53], 0xEEEEEEEEu);  // nothing past 212 bytes
}

/* ---- pause, resume, reset, context save and restore ----------------------------------- */

TEST_F(CeDrv, PauseResumeResetAndTheirTimeouts)
{
    ce_handle h = init_ok(2, base_cfg());
    // Without an engine acknowledging, the halt times out.
    EXPECT_EQ(ce_pause(h, CE_RING_SRC), CE_ERR_STATE);
    EXPECT_EQ(h->ring[CE_RING_SRC]->state, CE_RS_HALT_TMO);
    EXPECT_TRUE(find_log(seq_, "ce_pause: Ring Paused failed, CEid:%d,ringtype:%d"));
    EXPECT_EQ(ce_resume(h, CE_RING_SRC), CE_ERR_STATE);  // not paused
    // From here on the halt request is acknowledged. The source ring is still in its timed-out
    // state, which the reset below has to recover from.
    add_halt_block();
    // Reset from state 4 skips the halt, clears pointers and resumes.
    ce_iovec v{};
    v.addr = 0x1000;
    v.len = 4;
    // Queues one entry so the reset has something to clear: the write index and the shadow pointer
    // are both non-zero when it starts.
    ASSERT_EQ(ce_send(h, &v, 1), CE_SUCCESS);
    *h->ring[CE_RING_SRC]->shadow = 4;
    EXPECT_EQ(ce_reset(h, CE_RING_SRC), CE_SUCCESS);
    EXPECT_EQ(h->ring[CE_RING_SRC]->write_idx, 0u);
    EXPECT_EQ(*h->ring[CE_RING_SRC]->shadow, 0u);
    EXPECT_EQ(h->ring[CE_RING_SRC]->state, CE_RS_RUNNING);
    EXPECT_EQ(ce_pause(h, CE_RING_DEST), CE_SUCCESS);
    EXPECT_EQ(h->ring[CE_RING_DEST]->state, CE_RS_PAUSED);
    // The status ring follows the destination ring into and out of the pause. It cannot be paused
    // by itself: the last call is refused although the ring is running.
    EXPECT_EQ(h->ring[CE_RING_STATUS]->state, CE_RS_PAUSED);
    EXPECT_EQ(ce_resume(h, CE_RING_DEST), CE_SUCCESS);
    EXPECT_EQ(h->ring[CE_RING_STATUS]->state, CE_RS_RUNNING);
    EXPECT_EQ(ce_pause(h, CE_RING_STATUS), CE_ERR_STATE);
}

TEST_F(CeDrv, ContextRestoreBeforeSaveAndSaveTwiceAreRefused)
{
    EXPECT_EQ(ce_ctxt_restore(), CE_ERR_CTXT);
    std::vector<uint32_t> args;
    ASSERT_TRUE(find_log(seq_, "ce_ctxt_restore:CE ctx not saved, state:%d", &args));
    EXPECT_EQ(args[0], 4u);
    ce_cfg c = base_cfg();
    c.src_int = int_on();
    ce_handle h = init_ok(3, c);
    // An engine without a context has its event interrupts off while saved.
    hwio_write(CE_SRC_BLK(7) + CE_R_EVT_INT, CE_EVT_INT_EN | 0x12);
    // A failed save does not count as a save: the next attempt, with the halt acknowledged, goes
    // through and is not refused as a second one.
    EXPECT_EQ(ce_ctxt_save(), CE_ERR_STATE);  // no engine acknowledges the halt
    EXPECT_TRUE(find_log(seq_, "ce_ctxt_save:SRC ring pause failed, CEid:%d,"));
    add_halt_block();
    ASSERT_EQ(ce_ctxt_save(), CE_SUCCESS);
    EXPECT_EQ(hwio_read(CE_SRC_BLK(7) + CE_R_EVT_INT), 0x12u);
    EXPECT_EQ(h->ring[CE_RING_SRC]->state, CE_RS_SAVED);
    // A saved state cannot be saved over; it has to be restored first. In the same way one save
    // allows one restore, as the last check shows.
    EXPECT_EQ(ce_ctxt_save(), CE_ERR_CTXT);
    // Power collapse: registers lost.
    uint32_t base = hwio_read(CE_SRC_BLK(3) + CE_R_BASE);
    uint32_t en = hwio_read(CE_COMMON(CE_C_INT_EN));
    // Were the base address zero to begin with, wiping the register would change nothing and the
    // comparison after the restore would prove nothing.
    ASSERT_NE(base, 0u);
    hwio_write(CE_SRC_BLK(3) + CE_R_BASE, 0);
    hwio_write(CE_COMMON(CE_C_INT_EN), 0);
    ASSERT_EQ(ce_ctxt_restore(), CE_SUCCESS);
    EXPECT_EQ(hwio_read(CE_SRC_BLK(3) + CE_R_BASE), base);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_INT_EN)), en);
    EXPECT_EQ(hwio_read(CE_SRC_BLK(7) + CE_R_EVT_INT) & CE_EVT_INT_EN, CE_EVT_INT_EN);
    EXPECT_EQ(h->ring[CE_RING_SRC]->state, CE_RS_RUNNING);
    EXPECT_EQ(ce_ctxt_restore(), CE_ERR_CTXT);
}

TEST_F(CeDrv, IdleTestReportsTheFirstBusyEngine)
{
    // Starts at a number that is no engine id, so the 0 found below must have been written by the
    // call.
    uint32_t busy = 99;
    EXPECT_EQ(ce_is_idle(&busy), CE_ERR_NOT_IDLE);
    EXPECT_EQ(busy, 0u);
    // An engine has three idle bits, for its source, destination and status rings, and all of them
    // are set here before the test passes as idle.
    for (uint32_t n = 0; n < CE_MAX_ENGINES; n++) {
        hwio_write(CE_SRC_BLK(n) + CE_R_CTRL, CE_CTRL_IDLE);
        hwio_write(CE_DST_BLK(n) + CE_R_CTRL, CE_CTRL_IDLE);
        hwio_write(CE_DST_BLK(n) + CE_S_CTRL, CE_CTRL_IDLE);
    }
    EXPECT_EQ(ce_is_idle(&busy), CE_SUCCESS);
    // Engine 5 still has its idle bit set, but a head pointer that has moved away from the tail
    // makes it busy all the same.
    hwio_write(CE_SRC_BLK(5) + CE_R_HP, 8);
    EXPECT_EQ(ce_is_idle(&busy), CE_ERR_NOT_IDLE);
    EXPECT_EQ(busy, 5u);
    EXPECT_TRUE(find_log(seq_, "ce_isidle:SRC ring not idle, CEid:%d,"));
}

TEST_F(CeDrv, RegisterOperations)
{
    EXPECT_EQ(ce_ring_event_int_set(2, CE_RING_STATUS, 2), CE_ERR_INVAL);
    EXPECT_EQ(ce_ring_event_int_set(2, CE_RING_STATUS, 1), CE_SUCCESS);
    EXPECT_EQ(ce_ring_event_int_get(2, CE_RING_STATUS), 1);
    EXPECT_EQ(hwio_read(CE_DST_BLK(2) + CE_S_EVT_INT), CE_EVT_INT_EN);
    uint16_t mask = 0;
    // Saving also switches the interrupt off and notes the engine in the mask as its own bit, 1 <<
    // 2 for engine 2. The restore takes that mask to decide what to switch back on.
    EXPECT_EQ(ce_ring_event_int_save(2, CE_RING_STATUS, &mask), 2u);
    EXPECT_EQ(mask, 1u << 2);
    EXPECT_EQ(ce_ring_event_int_get(2, CE_RING_STATUS), 0);
    ce_ring_event_int_restore(2, CE_RING_STATUS, mask);
    EXPECT_EQ(ce_ring_event_int_get(2, CE_RING_STATUS), 1);
    EXPECT_EQ(ce_ring_event_int_get(13, 0), CE_ERR_INVAL);
    // The argument works the other way round from the registers: 0 fills both gate words with
    // ones, and 1 clears them.
    ce_hw_int_gate(0);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_GATE0)), 0xFFFFFFFFu);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_GATE1)), 0xFFFFFFFFu);
    ce_hw_int_gate(1);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_GATE0)), 0u);
    ce_hw_ring_mask_bit(3, CE_RING_DEST, 1);
    ce_hw_ring_mask_bit(3, CE_RING_STATUS, 1);
    // Destination bits start at bit 12 of this register, so engine 3 has bit 12 + 3 = 15. Status
    // bits have a register of their own, where the engine number is the bit number.
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_MASK_SD)), 1u << 15);
    EXPECT_EQ(hwio_read(CE_COMMON(CE_C_MASK_ST)), 1u << 3);
    hwio_write(CE_DST_BLK(4) + CE_R_POS, (12u << 16) | 6u);
    EXPECT_EQ(ce_hw_ring_pos_hi(4, CE_RING_DEST), 6u);
    EXPECT_EQ(ce_hw_ring_pos_lo(4, CE_RING_DEST), 3u);
    ce_hw_ring_gate(5);
    // The argument 5 is not stored as it is: the gate reads back as twelve set bits, one per
    // engine.
    EXPECT_EQ(ce_hw_ring_gate_get(), 0xFFFu);
    ce_hw_common_reset();
    // The reset is a pulse, so the order matters: a 1 followed by a 0. Ending on the 1 would leave
    // the reset asserted.
    EXPECT_EQ(writes_to(CE_COMMON(CE_C_RESET)), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(ce_hw_const_64(), 64u);
}

/* ---- start ----------------------------------------------------------------------------- */

TEST_F(CeDrv, DriverStartSwitchesTheEngineClocksOnInOrder)
{
    rootpd_clock_reset();
    ce_drvinit();
    EXPECT_EQ(ce_drvinit_status(), 0);
    rootpd_clock_state st = rootpd_clock_state_get();
    std::vector<uint32_t> methods;
    std::vector<std::string> looked_up;
    for (const rootpd_clock_call &c : st.calls) {
        methods.push_back(c.method);
        // For method 256 the first argument is the address of the clock name, held as a 32-bit
        // number; the cast through uintptr_t turns it back into a pointer.
        if (c.method == 256 && !c.args.empty())
            looked_up.push_back((const char *)(uintptr_t)c.args[0]);
    }
    // The three lookups come first, then the three enables, and last the two reset calls, so the
    // reset is pulsed with the clocks already on.
    EXPECT_EQ(methods, (std::vector<uint32_t>{256, 256, 256, 257, 257, 257, 270, 270}));
    EXPECT_EQ(looked_up, (std::vector<std::string>{"gcc_snoc_ce_ahb_clk", "gcc_pcnoc_ce_ahb_clk", "gcc_snoc_ce_axi_clk"}));
    ASSERT_EQ(st.calls.size(), 8u);
    EXPECT_EQ(st.calls[6].args, (std::vector<uint32_t>{0, 1}));  // reset asserted, then released
    EXPECT_EQ(st.calls[7].args, (std::vector<uint32_t>{0, 0}));
    // A clock that will not switch is logged; the driver still starts.
    rootpd_clock_set_result(257, -1);
    // Log position just before the second start, so the search below cannot match a line from the
    // first one.
    uint32_t seq = wlan_log_mem_written();
    ce_drvinit();
    EXPECT_EQ(ce_drvinit_status(), 0);
    EXPECT_TRUE(find_log(seq, "ce_drvinit:clock enable failed, clk:%d"));
    // Takes back the forced failure of method 257, which would otherwise stay in force for later
    // tests in this process.
    rootpd_clock_reset();
}
