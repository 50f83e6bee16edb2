// The UMAC interrupt summary: what each source's handler acknowledges,
// counts and gathers as status and fatal bits, the handler order and
// results, the event-trace records of each interrupt, the history with its
// break, injection and the fatal-slot operations.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <vector>

#include "chips/pcie/coex.h"
#include "chips/pcie/umac.h"
#include "hw/hw_chip.h"
#include "pcie_radio/phyrf/phyrf_debug.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/trace/evt_tracer.h"
#include "pcie_radio/whal/whal_dbg_dump.h"
#include "pcie_radio/whal/whal_umac_intr.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_attach.h"

namespace {

// The fixture gives tests a UMAC with no source pending, an open event trace and the interrupt
// context. Tests raise sources through the chip's registers, run a handler, and then compare the
// acknowledge writes, the context and the trace records.
struct UmacIntr : pcie_attach::Attach {
    whal_umac_intr_ctx *ctx = nullptr;
    uint32_t seq0 = 0;
    void SetUp() override
    {
        pcie_attach::Attach::SetUp();
        whal_umac_intr_forget();
        phyrf_debug = phyrf_debug_state{};
        htc_rig::lay();
        ASSERT_EQ(evt_trace_init(0x20000000), 0);
        // All modules at the highest level, so that a missing record can only come from the
        // interrupt code's own trace settings.
        evt_trace.ctrl->module_enable = ~0u;
        for (uint8_t &l : evt_trace.ctrl->module_level)
            l = 0xFF;
        whal_intr_attach();
        // Fetched after the attach in each SetUp, since the context was forgotten at its start.
        ctx = whal_umac_intr_ctx_get();
        // Each source has one status word and one enable word, four bytes apart from those of the
        // next source.
        for (uint32_t k = 0; k < WHAL_UMAC_SOURCES; k++) {
            hw_chip::reg_write(UMAC_SRC_STATUS + 4 * k, 0);
            hw_chip::reg_write(UMAC_SRC_ENABLE + 4 * k, 0);
        }
        hw_chip::reg_write(UMAC_SUMMARY, 0);
        hw_model::write_log_clear();
        // Taken last: records written while the fixture is being laid stay out of events().
        seq0 = evt_trace.local->seq;
    }
    void TearDown() override
    {
        whal_umac_intr_forget();
        phyrf_debug = phyrf_debug_state{};
        htc_rig::clear();
        pcie_attach::Attach::TearDown();
    }
    /* Source k pending with status and enable words (its summary bit set). */
    static void raise(uint32_t k, uint32_t status, uint32_t enable)
    {
        hw_chip::reg_write(UMAC_SRC_STATUS + 4 * k, status);
        hw_chip::reg_write(UMAC_SRC_ENABLE + 4 * k, enable);
        // The summary bit is added to those already set, so several raises in a row leave all
        // their sources pending together.
        hw_chip::reg_write(UMAC_SUMMARY, hw_chip::reg_read(UMAC_SUMMARY) | 1u << k);
    }
    static std::vector<uint32_t> acks(uint32_t k) { return pcie_attach::chip_writes_to(UMAC_SRC_STATUS + 4 * k); }
    /* The UMAC interrupt events since SetUp: {id, bits, count, kind}. */
    std::vector<std::vector<uint32_t>> events()
    {
        std::vector<std::vector<uint32_t>> out;
        // Sequence numbers start behind seq0, and the newest is included. The local buffer is a
        // ring, so this sees all records only while a test writes no more than EVT_TRACE_LOCAL of
        // them.
        for (uint32_t s = seq0 + 1; s <= evt_trace.local->seq; s++) {
            // The mask turns a sequence number into a ring slot, which needs EVT_TRACE_LOCAL to be
            // a power of two.
            const uint8_t *e = evt_trace.local->buf + (s & (EVT_TRACE_LOCAL - 1)) * EVT_TRACE_ENTRY;
            uint32_t h, w[6];
            // An entry is a byte buffer with its header word at offset 0 and its argument words
            // from offset 8; memcpy reads them without relying on alignment.
            memcpy(&h, e, 4);
            memcpy(w, e + 8, sizeof w);
            // Bits 8 to 15 of the header are left out of the comparison, so a record is matched
            // whatever they hold.
            if ((h & 0xFFFF00FFu) == (WHAL_EVT_UMAC & 0xFFFF00FFu))
                out.push_back({w[2], w[3], w[4], w[5]});
        }
        return out;
    }
    static uint32_t run(uint32_t k)
    {
        // Sources 13 to 15 and sources 11 and 12 have handlers of their own, which take no number
        // and find the pending source themselves. Handing 11, 12 or 14 to the misc handler stops
        // the image, as the last test shows.
        if (k >= 13 && k <= 15)
            return whalProcessUmacTqmHdlr();
        if (k == 11 || k == 12)
            return whalProcessUmacTclHdlr();
        return whalProcessUmacMiscIntrHdlr(k);
    }
};

TEST_F(UmacIntr, SourcesAcknowledgeCountAndGatherTheirBits)
{
    struct row {
        const char *what;
        // Only bits set in both the status and the enable word count, and of those only the ones
        // the source's handler looks at. Status 0xF0A2 of source 16 with all bits enabled leaves
        // 0xA2, because its bits 12 to 15 are dropped.
        uint32_t k, status, enable;
        // What is acknowledged can be more than what is gathered. TQM2 with 0x2001 acknowledges
        // both bits but gathers only 0x2000, and with bit 0 alone it acknowledges 0x1 yet counts
        // nothing. A result of 2 reports a fatal bit, 0 none.
        uint32_t ack, counted, status_bits, fatal_bits, result;
        // One record for a counted status and a second one when some of its bits are fatal.
        uint32_t n_events;
    } const rows[] = {
        {"enable masks all", 6, 0xFF, 0xFF00, 0, 0, 0, 0, 0, 0},
        {"REO0 plain status", 6, 0x0F, 0xFFFF, 0x0F, 1, 0x0F, 0, 0, 1},
        {"looked-at bits only", 0, 0xFFFFFFFF, 0xFFFFFFFF, 0x001FFFFF, 1, 0x001FFFFF, 0, 0, 1},
        {"GXI bits 12-15 dropped", 16, 0xF000, 0xFFFFFFFF, 0, 0, 0, 0, 0, 0},
        {"GXI fatal", 16, 0xF0A2, 0xFFFFFFFF, 0xA2, 1, 0xA2, 0xA2, 2, 2},
        {"REO3 fatal bit 3", 9, 0x18, 0xFF, 0x18, 1, 0x18, 0x08, 2, 2},
        {"WBM0 bit 0 not fatal", 3, 0x1, 0x1, 0x1, 1, 0x1, 0, 0, 1},
        {"TQM2 bit 0 only", 15, 0x1, 0x1, 0x1, 0, 0, 0, 0, 0},
        {"TQM2 fatal", 15, 0x2001, 0xFFFF, 0x2001, 1, 0x2000, 0x2000, 2, 2},
        {"TCL1 fatal", 12, 0x3, 0x3, 0x3, 1, 0x3, 0x1, 2, 2},
        {"TQM1 all fatal", 14, 0x800, 0x800, 0x800, 1, 0x800, 0x800, 2, 2},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        SetUp();
        raise(r.k, r.status, r.enable);
        EXPECT_EQ(run(r.k), r.result);
        // Exactly one acknowledge is expected, even where it writes 0 because the enable word
        // masks everything.
        EXPECT_EQ(acks(r.k), (std::vector<uint32_t>{r.ack}));
        EXPECT_EQ(ctx->count[r.k], r.counted);
        EXPECT_EQ(ctx->status_bits[r.k], r.status_bits);
        EXPECT_EQ(ctx->fatal_bits[r.k], r.fatal_bits);
        EXPECT_EQ((ctx->fatal_sources >> r.k) & 1u, r.fatal_bits != 0 ? 1u : 0u);
        // The count after one interrupt is 0 or 1, so it also serves as the wanted status bit of
        // the source.
        EXPECT_EQ((ctx->status_sources >> r.k) & 1u, r.counted);
        const auto ev = events();
        // Asserted, since the checks below index into the list.
        ASSERT_EQ(ev.size(), r.n_events);
        // The status record carries the acknowledged bits, not the gathered ones, followed by the
        // count and kind 1.
        if (r.n_events >= 1)
            EXPECT_EQ(ev[0], (std::vector<uint32_t>{r.k, r.ack, 1, 1}));
        // The fatal record follows the status record and carries only the fatal bits, with count 0
        // and kind 0.
        if (r.n_events == 2)
            EXPECT_EQ(ev[1], (std::vector<uint32_t>{r.k, r.fatal_bits, 0, 0}));
    }
}

TEST_F(UmacIntr, MiscHandlerRunsItsSourcesInOrder)
{
    for (uint32_t k : {0u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 16u})
        raise(k, 0x1, 0x1);
    // One call serves all pending misc sources, not just the one it is given.
    EXPECT_EQ(whalProcessUmacMiscIntrHdlr(0), 2u) << "bit 0 is fatal for WBM1 and WBM2";
    EXPECT_EQ(ctx->fatal_sources, 1u << 4 | 1u << 5);
    std::vector<uint32_t> order;
    // Only kind 1 records are taken: a fatal source writes a second record, which would list it
    // twice.
    for (const auto &e : events())
        if (e[3] == 1)
            order.push_back(e[0]);
    // The order is fixed by the handler and does not follow the source numbers: 16 comes first,
    // and 7 goes before 6.
    EXPECT_EQ(order, (std::vector<uint32_t>{16, 7, 6, 8, 9, 10, 3, 4, 5, 2, 0}));
    SetUp();
    // Bit 1 is raised rather than bit 0, because bit 0 alone on source 15 is acknowledged without
    // a record and would drop out of the order.
    for (uint32_t k : {13u, 14u, 15u})
        raise(k, 0x2, 0x2);
    EXPECT_EQ(whalProcessUmacTqmHdlr(), 2u);
    order.clear();
    for (const auto &e : events())
        if (e[3] == 1)
            order.push_back(e[0]);
    EXPECT_EQ(order, (std::vector<uint32_t>{15, 14, 13}));
}

TEST_F(UmacIntr, NothingPendingOrDisabledInTheSummaryWritesNothing)
{
    raise(6, 0xF, 0xF);
    // The source is pending and enabled in its own word, but the context's enable mask hides it
    // from the handler.
    ctx->enable_mask = ~(1u << 6);
    EXPECT_EQ(whalProcessUmacMiscIntrHdlr(6), 0u);
    // Unlike a source whose own enable word masks all its bits, which still gets an acknowledge of
    // 0, a hidden source is not written at all.
    EXPECT_TRUE(acks(6).empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(UmacIntr, TqmFatalSnapshotsGroupFAndTheStatusWordsBeforeTheAcknowledge)
{
    // Distinct values, so that each copied word can be told from its neighbours.
    for (uint32_t i = 0; i < 6; i++)
        hw_chip::reg_write(UMAC_STATUS_FIRST + 4 * i, 0x1230u + i);
    raise(15, 0x4000, 0xFFFF);
    hw_model::write_log_clear();
    EXPECT_EQ(whalProcessUmacTqmHdlr(), 2u);
    const auto w = pcie_attach::chip_writes(0xA00000, 0xA50000);
    // The list's size stands for not found.
    size_t sel = w.size(), ack = w.size();
    for (size_t i = 0; i < w.size(); i++) {
        // The first selection of the debug bus is kept, to be compared with the acknowledge of
        // source 15.
        if (w[i].first == UMAC_DBGBUS_F_SEL && sel == w.size())
            sel = i;
        if (w[i].first == UMAC_SRC_STATUS + 4 * 15)
            ack = i;
    }
    ASSERT_LT(sel, w.size());
    // The debug bus is sampled while the interrupt is still unacknowledged. Moving the acknowledge
    // ahead of the snapshot breaks this check.
    EXPECT_LT(sel, ack);
    EXPECT_EQ(pcie_attach::chip_writes_to(UMAC_DBGBUS_F_SEL).size(), 4u);
    // Index 5 is the last of the six words, so the copy reached the end of the range.
    EXPECT_EQ(whal_dump_umac_status_get()[5], 0x1235u);
}

TEST_F(UmacIntr, TraceSettingsGateTheEvents)
{
    struct row {
        const char *what;
        // Each row changes one setting. Source 16 with bit 1 normally gives a status and a fatal
        // record; the status and fatal switches each remove one, while the UMAC switch and the two
        // filters remove both. A bit filter of 0x1 does not let bit 1 (0x2) through.
        void (*set)(void);
        uint32_t n;
    } const rows[] = {
        {"all on", [] {}, 2},
        {"status off", [] { whal_intr_trace.evt_trace_status_on = 0; }, 1},
        {"fatal off", [] { whal_intr_trace.evt_trace_fatal_on = 0; }, 1},
        {"umac off", [] { whal_intr_trace.evt_trace_umac_on = 0; }, 0},
        {"source filtered", [] { whal_intr_trace.evt_trace_umac_src_filter = ~(1u << 16); }, 0},
        {"bit filtered", [] { whal_intr_trace.evt_trace_bit_filter = 0x1; }, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Must come before the row's setting: it brings back the default trace settings, without
        // which "fatal off" would still have the status records off from the row before.
        SetUp();
        r.set();
        raise(16, 0x2, 0x2);
        // The settings gate only the records; the fatal result is the same in all rows.
        EXPECT_EQ(whalProcessUmacMiscIntrHdlr(16), 2u);
        EXPECT_EQ(events().size(), r.n);
    }
}

TEST_F(UmacIntr, FatalQueriesSlotsAndInjection)
{
    // This query knows no fatal bits for sources 0 to 12, although the handlers do gather fatal
    // bits for some of them, such as bit 3 of source 9.
    for (uint32_t k = 0; k < 13; k++)
        EXPECT_EQ(whal_umac_intr_is_fatal(k, 0xFFFFFFFFu), 0u) << k;
    EXPECT_EQ(whal_umac_intr_is_fatal(13, 0xFFFFFFFFu), 0x002EFFFFu);
    EXPECT_EQ(whal_umac_intr_is_fatal(16, 0xFFFFFFFFu), 0x00000EAEu);
    // Sources run from 0 to 16, so 17 is the first number out of range; it is answered with 0.
    EXPECT_EQ(whal_umac_intr_is_fatal(17, 0xFFFFFFFFu), 0u);

    const uint32_t errs = cmnos_error_trace.index;
    EXPECT_EQ(whal_umac_intr_fatal_slot(17), nullptr);
    EXPECT_EQ(whal_umac_intr_fatal_slot(0xFFFFFFFFu), nullptr);
    // Each refused number leaves one error trace, and the index wraps at the size of the trace,
    // hence the modulo.
    EXPECT_EQ(cmnos_error_trace.index, (errs + 2) % CMNOS_ERROR_TRACE_ENTRIES);

    // The first argument names the source as a bit, not as a number, so 1 << 14 is source 14.
    whal_umac_intr_inject(1u << 14, 0x800);
    EXPECT_EQ(ctx->fatal_sources, 0u) << "injection needs flag bit 13";
    whal_intr_debug.flags |= WHAL_INTR_DBG_INJECT;
    whal_umac_intr_inject(3u << 13, 0x800);
    EXPECT_EQ(ctx->fatal_sources, 0u) << "a value of more than one bit stores nothing";
    whal_umac_intr_inject(1u << 14, 0x801);
    EXPECT_EQ(ctx->fatal_sources, 1u << 14);
    uint32_t got = 0;
    // The query hands out the fatal word twice: as a pointer to its slot and as a copy through the
    // second argument.
    EXPECT_EQ(whal_umac_intr_get_fatal(14, &got), &ctx->fatal_bits[14]);
    EXPECT_EQ(got, 0x801u);
    // Bit 11 is recoverable and is taken out of the slot: 0x801 becomes 0x1, and what remains is
    // returned. Source 12 is not one of the TQM sources 13 to 15 and gives 0.
    EXPECT_EQ(whal_tqm_clear_recoverable(14, 0x801), 0x1u);
    EXPECT_EQ(ctx->fatal_bits[14], 0x1u);
    EXPECT_EQ(whal_tqm_clear_recoverable(12, 0x801), 0u);
}

TEST_F(UmacIntr, HistoryWrapsAfterTenEntries)
{
    // Twelve calls into ten entries: calls 10 and 11 overwrite entries 0 and 1, entry 2 keeps the
    // mask 0x102 of call 2, and the next free entry is 2.
    for (uint32_t i = 0; i < 12; i++)
        whal_mac_intr_debug(nullptr, 1, i % 17, 0x100 + i, 1);
    // The last argument of the call selects the history, here 1, and history 0 has to stay empty.
    const whal_intr_history &h = whal_intr_debug.history[1];
    EXPECT_EQ(h.next & 0xFu, 2u);
    EXPECT_EQ(h.e[0].mask, 0x10Au);
    EXPECT_EQ(h.e[1].mask, 0x10Bu);
    EXPECT_EQ(h.e[2].mask, 0x102u);
    // The source number is stored as a single bit, so call 11 leaves 1 << 11.
    EXPECT_EQ(h.e[1].id_bit, 1u << 11);
    EXPECT_EQ(whal_intr_debug.history[0].next, 0u);
    whal_mac_intr_debug(nullptr, 1, 0, 1, 2); /* an index without a record */
    EXPECT_EQ(h.next & 0xFu, 2u);
}

TEST_F(UmacIntr, ABreakClearedByTheCaptureDoesNotStop)
{
    // A break matches only if the flag is set and the kind, the source bit and the mask all fit.
    // The first two calls below each miss one of them and must not capture anything.
    whal_intr_debug.flags |= WHAL_INTR_DBG_BREAK;
    whal_intr_debug.break_kind = 1;
    whal_intr_debug.break_id_bit = 1u << 9;
    whal_intr_debug.break_mask = 0x8;
    // The capture hook withdraws the match, which lets the call return. With no such hook the same
    // call stops the image, as the test after this one shows.
    phyrf_debug.on_capture = [] { whal_intr_debug.flags &= ~WHAL_INTR_DBG_MATCHED; };
    whal_mac_intr_debug(whal_default_dev(), 1, 9, 0x4, 1); /* mask misses */
    EXPECT_EQ(phyrf_debug.captures, 0u);
    whal_mac_intr_debug(whal_default_dev(), 0, 9, 0x8, 1); /* kind differs */
    EXPECT_EQ(phyrf_debug.captures, 0u);
    whal_mac_intr_debug(whal_default_dev(), 1, 9, 0x8, 1);
    EXPECT_EQ(phyrf_debug.captures, 1u);
    // The capture gets the PHY of the device that was passed in.
    EXPECT_EQ(phyrf_debug.last_phy, whal_default_dev()->phy);
}

TEST(UmacIntrStop, MisroutedSourcesAndAMatchedBreakStopTheImage)
{
    struct row {
        // A stop is identified by the function and the number that its assert reports, so a stop
        // raised elsewhere does not pass for the wanted one.
        const char *function;
        uint32_t line;
        void (*body)(void);
    } const rows[] = {
        {"whalProcessUmacMiscIntrHdlr", 501, [] { (void)whalProcessUmacMiscIntrHdlr(11); }},
        {"whalProcessUmacMiscIntrHdlr", 501, [] { (void)whalProcessUmacMiscIntrHdlr(12); }},
        {"whalProcessUmacMiscIntrHdlr", 504, [] { (void)whalProcessUmacMiscIntrHdlr(14); }},
        {"whalProcessUmacMiscIntrHdlr", 506, [] { (void)whalProcessUmacMiscIntrHdlr(1); }},
        {"whal_mac_intr_debug",
         5044,
         [] {
             // The same break as in the test above, but nothing clears the match during the
             // capture, so the call ends in the assert.
             whal_intr_debug.flags |= WHAL_INTR_DBG_BREAK;
             whal_intr_debug.break_kind = 1;
             whal_intr_debug.break_id_bit = 1u << 9;
             whal_intr_debug.break_mask = 0x8;
             whal_mac_intr_debug(whal_default_dev(), 1, 9, 0x8, 1);
         }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        // Each body runs in a child process, because the stop would otherwise end the whole test
        // run; the parent judges how the child ended.
        heap_test::fatal_stop s = pcie_test::fatal_child(
            [&] {
                // Standard output is joined to standard error, so the assert's message arrives in
                // one stream whichever of them it is printed to.
                dup2(STDERR_FILENO, STDOUT_FILENO);
                (void)pcie_mac::fresh_mac0();
                pcie_assert::print_on_assert();
                r.body();
            },
            pcie_assert::asserted("whal_interrupt", r.function, (int)r.line));
        pcie_assert::expect_assert_stop(s, r.line);
    }
}

}  // namespace
