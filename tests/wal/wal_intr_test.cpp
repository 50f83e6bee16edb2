/*
 * The pdev's MAC interrupt dispatch: handler registration, one DSR pass
 * against the hardware model's MAC interrupt registers (classification,
 * acknowledgement, WHAL state, history, deferred handlers) and arbitrary
 * status words from the hardware.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/debug/testing/wlan_dbg_trace_testing.h"
#include "platform/debug/wlan_dbg_trace.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/whal_intr_hooks_double.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_swba.h"
#include "wal/wal_swba_testing.h"
#include "whal/whal_intr.h"

namespace {

// The cases drive a pdev's DSR by hand: they load status words into the register model, call
// wal_pdev_intr_dsr directly and compare what the handlers left in g_seen with the WHAL state, the
// history, the log and the debug trace. hdlr_of supplies a separate recording handler for each of
// the 32 WAL bits, and called_mask folds their counts into one word to hold against the expected
// bits. That state outlives a pass, so cases running several passes clear it or compare against
// earlier counts. Log and trace positions are sampled before the pass whose output is wanted.
alignas(64) uint8_t g_arena[1u << 20];
alignas(8) uint8_t g_trace_arena[WLAN_DBG_TRACE_NUM_RECS * WLAN_DBG_TRACE_REC_SIZE + 4096];

// Reads a little-endian word: bytes 15 20 00 00 give 0x2015. The last byte is cast before its
// shift because a value of 0x80 or more, promoted to int, would not fit once moved up by 24.
uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

/* An interrupt trace record's block, bits and error flag. */
struct trace {
    uint32_t id, bits, is_error;
    bool operator==(const trace &o) const { return id == o.id && bits == o.bits && is_error == o.is_error; }
};

/* The interrupt trace records the debug trace took since record number
 * since (each record: time, then the block, bits, count and error flag). */
std::vector<trace> traces_since(uint32_t since)
{
    const wlan_dbg_trace_ctl *c = wlan_dbg_trace_ctl_get();
    std::vector<trace> out;
    // The record number doubles as the index into the buffer, so numbers from num_recs on are left
    // out and not wrapped round.
    for (uint32_t i = since; i < c->wr_cnt && i < c->num_recs; i++) {
        const uint8_t *r = c->recs + i * c->rec_size;
        // The word at offset 24 is the count, which the comparisons leave out.
        out.push_back({rd32(r + 16), rd32(r + 20), rd32(r + 28)});
    }
    return out;
}
uint32_t traces_written() { return wlan_dbg_trace_ctl_get()->wr_cnt; }

/* What the handlers saw. */
struct seen {
    uint32_t calls[32];
    uint32_t first[32];
    uint32_t order[64];
    uint32_t n;
    uint32_t ret[32];     /* status each handler returns */
};
seen g_seen;

// The handler signature carries no bit number, so the bit is a template argument and each
// instantiation records under its own index.
template <uint32_t B>
uint32_t hdlr(wal_pdev *, uint32_t first)
{
    g_seen.calls[B]++;
    g_seen.first[B] = first;
    // order holds 64 entries. Long runs go past that, and then the counts continue while the order
    // stops growing.
    if (g_seen.n < 64)
        g_seen.order[g_seen.n++] = B;
    return g_seen.ret[B];
}

// Turns a run-time bit into one of the hdlr instantiations through a table of function pointers,
// so 9 yields hdlr<9>. There is no range check: i must be below the length of the sequence, 32 for
// hdlr_of.
template <uint32_t... B>
constexpr wal_pdev_intr_hdlr_t pick(uint32_t i, std::integer_sequence<uint32_t, B...>)
{
    constexpr wal_pdev_intr_hdlr_t t[] = {hdlr<B>...};
    return t[i];
}
wal_pdev_intr_hdlr_t hdlr_of(uint32_t bit) { return pick(bit, std::make_integer_sequence<uint32_t, 32>{}); }

// Returns the matching records in the order they were written, so a caller can check both how
// often a line was logged and with which arguments. Records that can no longer be read are
// skipped.
std::vector<wlan_log_mem_rec> logs_with(uint32_t since, const char *fmt)
{
    std::vector<wlan_log_mem_rec> out;
    for (uint32_t s = since; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(s, &r) && strcmp(wlan_log_desc_at(r.desc_index)->fmt, fmt) == 0)
            out.push_back(r);
    }
    return out;
}

/* A line the kernel does not have: the model drives nothing. */
constexpr uint32_t kNoLine = 0xFFFFFFFFu;

// Gives each case a pdev on MAC 0 with a 32-slot table and all enables open. A case that needs a
// closed enable narrows it itself, and handlers are left for the case to register.
class WalIntr : public ::testing::Test {
protected:
    wal_pdev pdev{};

    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof(g_arena), 8,
                                 CMNOS_ALLOCRAM_SOC_ARENA);
        ASSERT_TRUE(hw_model::mac_intr_install(0, kNoLine));
        whal_intr_state_reset(0);
        memset(&g_seen, 0, sizeof(g_seen));
        // The history is looked up by MAC id and does not belong to the fixture's pdev, so it is
        // emptied here; cases rely on idx starting at 0.
        memset(wal_pdev_intr_hist_get(0), 0, sizeof(wal_pdev_intr_hist));
        cmnos_allocram_arena_set(
            WLAN_DBG_TRACE_ARENA, g_trace_arena, sizeof(g_trace_arena), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        wlan_dbg_trace_init();
        // Some cases change this global and do not put it back, so each set-up does.
        g_whal_err_report = 0;
        pdev.mac_id = 0;
        ASSERT_NE(pdev_intr_attach(&pdev, 32), nullptr);
        // The DSR ignores bits that are not enabled, so a closed enable here would make a raised
        // block look as if it had no handler.
        hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_TOP_ENABLE), 0xFFFFFFFFu);
        for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++)
            hwio_write(hw_model::mac_intr_blk_enable(0, b), 0xFFFFFFFFu);
    }
    void TearDown() override
    {
        // The selection takes no pdev and would otherwise carry over into the next case.
        wal_intr_err_src_select(0, 0);
        hw_model::mac_intr_remove(0);
        hw_model::reset();
        wlan_dbg_trace_forget();
    }
    void register_all()
    {
        // One bit per call, because registration fills a single slot, that of the lowest bit in
        // the mask.
        for (uint32_t b = 0; b < 32; b++)
            ASSERT_EQ(wal_pdev_register_intr_handler(&pdev, 1u << b, hdlr_of(b)), 0);
    }
    // A bit is set if its handler ran at least once since g_seen was cleared; repeated calls do
    // not show. Handlers 9 and 31 together give 0x80000200, the error and panic pair that many
    // cases expect.
    uint32_t called_mask() const
    {
        uint32_t m = 0;
        for (uint32_t b = 0; b < 32; b++)
            if (g_seen.calls[b])
                m |= 1u << b;
        return m;
    }
};

// Comparing the two maps shows that they agree, not that either is right, so MAC 0's addresses are
// pinned as literals as well. MAC 1 appears once so that the step between MACs is compared too.
TEST(WalIntrRegs, WhalMapMatchesTheModel)
{
    EXPECT_EQ(WHAL_MAC_INTR_REG(1, WHAL_MAC_INTR_TOP_ENABLE),
              hw_model::mac_intr_reg(1, hw_model::MAC_INTR_TOP_ENABLE));
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_BLK_STATUS(26)), hw_model::mac_intr_blk_status(0, 26));
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_BLK_ENABLE(7)), hw_model::mac_intr_blk_enable(0, 7));
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_UMAC_STATUS(1)),
              hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_STATUS0 + 8));
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_RXPCU_WDOG), hw_model::mac_intr_reg(0, hw_model::MAC_INTR_RXPCU_WDOG));
    /* The PMCMN family in MAC 0's window. */
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_TOP_STATUS), 0xE5A89200u);
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_TOP_ENABLE), 0xE5A89204u);
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_BLK_STATUS(3)), 0xE5A8900Cu);
    // Status words are four bytes apart: block 20 lies 20 * 4 = 0x50 past 0xE5A89000.
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_BLK_STATUS(20)), 0xE5A89050u);
    EXPECT_EQ(WHAL_MAC_INTR_REG(0, WHAL_MAC_INTR_BLK_ENABLE(26)), 0xE5A89168u);
}

TEST_F(WalIntr, RegistrationTakesTheLowestBitInsideTheTable)
{
    wal_pdev small{};
    small.mac_id = 0;
    // This pdev shares MAC 0 with the fixture's but has its own table, so the rows below can fill
    // one without touching the other.
    pdev_intr_table *t8 = pdev_intr_attach(&small, 8);
    pdev_intr_table *t32 = (pdev_intr_table *)pdev.intr_ctx;
    ASSERT_EQ(t8->num_slots, 8u);
    // The slots follow directly after the table header.
    ASSERT_EQ(t8->handlers, (wal_pdev_intr_hdlr_t *)(t8 + 1));
    EXPECT_EQ(t8->pdev, &small);
    // The lowest set bit alone decides. 0x80000084 has bits 2, 7 and 31 and takes slot 2; 0x300
    // takes slot 8 of the large table. In 0xFFFFFF00 the lowest bit is 8, one past the small
    // table's last slot, so the call fails and no slot is filled.
    struct row {
        wal_pdev *p;
        pdev_intr_table *t;
        uint32_t mask;
        int ret;
        int slot;   /* -1: none */
    } rows[] = {
        {&pdev, t32, 0, -1, -1},
        {&small, t8, 0, -1, -1},
        {&small, t8, 0xFFFFFF00u, -1, -1},    /* only bits at or above N */
        {&small, t8, 0x80000000u, -1, -1},
        {&small, t8, 0x80000084u, 0, 2},
        {&small, t8, 0x80u, 0, 7},
        {&pdev, t32, 0x80000000u, 0, 31},
        {&pdev, t32, 0x300u, 0, 8},
    };
    for (const row &r : rows) {
        // Emptied for each row, so the slot found filled afterwards is the one this row
        // registered.
        memset(r.t->handlers, 0, r.t->num_slots * sizeof(wal_pdev_intr_hdlr_t));
        EXPECT_EQ(wal_pdev_register_intr_handler(r.p, r.mask, hdlr<3>), r.ret) << std::hex << r.mask;
        for (uint32_t i = 0; i < r.t->num_slots; i++)
            EXPECT_EQ(r.t->handlers[i] != nullptr, (int)i == r.slot) << std::hex << r.mask << " slot " << i;
    }
    // A pdev that was never attached has no table, and registration must fail on it just as on a
    // null pdev.
    wal_pdev none{};
    EXPECT_EQ(wal_pdev_register_intr_handler(&none, 1, hdlr<0>), -1);
    EXPECT_EQ(wal_pdev_register_intr_handler(nullptr, 1, hdlr<0>), -1);
}

TEST_F(WalIntr, Block7RaisesPanicAndErrorAndBothHandlersRun)
{
    register_all();
    hw_model::mac_intr_raise_block(0, 7, 0x2015);
    const uint32_t seq = wlan_log_mem_written(), traced = traces_written();
    EXPECT_EQ(wal_pdev_intr_dsr(&pdev), 0u);

    EXPECT_EQ(called_mask(), (1u << 31) | (1u << 9));
    ASSERT_EQ(g_seen.n, 2u);
    // Pending bits are served from the lowest up, so error bit 9 runs before panic bit 31 and is
    // the one told that it is first.
    EXPECT_EQ(g_seen.order[0], 9u);
    EXPECT_EQ(g_seen.first[9], 1u);    /* the first handler of the pass */
    EXPECT_EQ(g_seen.first[31], 0u);
    const whal_intr_state *ws = whal_intr_state_get(0);
    EXPECT_EQ(ws->new_panic[7], 0x2015u);
    EXPECT_EQ(ws->acc_panic[7], 0x2015u);
    EXPECT_EQ(ws->new_error[7], 0x2015u);
    EXPECT_EQ(ws->panic_count[7], 1u);
    EXPECT_EQ(ws->new_panic_blocks, 1u << 7);
    EXPECT_EQ(ws->new_error_blocks, 1u << 7);
    EXPECT_EQ(ws->acc_panic_blocks, 1u << 7);
    /* the block traced as a panic, then as an error */
    EXPECT_EQ(traces_since(traced), (std::vector<trace>{{7, 0x2015u, 0}, {7, 0x2015u, 1}}));
    /* acknowledged: the status is gone */
    EXPECT_EQ(hw_model::peek(hw_model::mac_intr_blk_status(0, 7)), 0u);
    // The block's top bit follows its status word, so clearing the word also clears the summary.
    EXPECT_EQ(hw_model::mac_intr_top_status(0), 0u);
    auto l = logs_with(seq, "GetPendingInterrupts-whalPending:0x%x");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 0x80000200u);
    const wal_pdev_intr_hist *h = wal_pdev_intr_hist_get(0);
    // idx is the slot the next entry will use, so after one recorded pass the entry is in slot 0.
    EXPECT_EQ(h->idx, 1u);
    EXPECT_EQ(h->ent[0].pending, 0x80000200u);

    /* nothing new, nothing deferred: a second pass calls nobody */
    memset(&g_seen, 0, sizeof(g_seen));
    // A pass with nothing pending must not add a history entry either, which is why idx is still 1
    // afterwards.
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(called_mask(), 0u);
    EXPECT_EQ(h->idx, 1u);
}

TEST_F(WalIntr, SummaryBits14And15AsSelectedErrorSources)
{
    /* The masks a chip with error words 14 and 15 selects. */
    constexpr uint32_t k_m14 = 0x3FFFFE00u, k_m15 = 0x7FC0u;
    // The masks cover bits 9 to 29 of block 14 and bits 6 to 14 of block 15. Status 0xC00001FF
    // with bit 12 added is therefore reported as 0x1000 alone.
    wal_intr_err_src_select(k_m14, k_m15);
    register_all();
    struct row {
        const char *name;
        uint32_t blk, status, error;
    };
    const row rows[] = {
        {"14: error bits 9 and 29", 14, (1u << 9) | (1u << 29), (1u << 9) | (1u << 29)},
        {"14: error and other bits", 14, 0xC00001FFu | (1u << 12), 1u << 12},
        {"14: only bits outside the mask", 14, 0xC00001FFu, 0},
        {"15: error bits 6 to 14", 15, 0x7FC0u, 0x7FC0u},
        {"15: only bits outside the mask", 15, 0xFFFF803Fu, 0},
    };
    // The history is not cleared between rows, so the expected index is carried along and moves on
    // just for rows that report an error.
    uint32_t hist = wal_pdev_intr_hist_get(0)->idx;
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        memset(&g_seen, 0, sizeof(g_seen));
        whal_intr_state *ws = whal_intr_state_get(0);
        const uint32_t count = ws->panic_count[r.blk], traced = traces_written();
        // Cleared so that a value left by an earlier row of the same block cannot pass for this
        // row's result. panic_count is left alone and compared with the count read above.
        ws->new_panic[r.blk] = ws->new_error[r.blk] = 0;
        hw_model::mac_intr_raise_block(0, r.blk, r.status);
        const uint32_t seq = wlan_log_mem_written();
        wal_pdev_intr_dsr(&pdev);
        /* Acknowledged in every case. */
        EXPECT_EQ(hw_model::peek(hw_model::mac_intr_blk_status(0, r.blk)), 0u);
        auto l = logs_with(seq, "GetPendingInterrupts-whalPending:0x%x");
        // Bits outside the mask are acknowledged and then dropped: no handler, count, trace, log
        // line or history entry.
        if (r.error == 0) {
            EXPECT_EQ(called_mask(), 0u);
            EXPECT_EQ(ws->panic_count[r.blk], count);
            EXPECT_TRUE(traces_since(traced).empty());
            EXPECT_TRUE(l.empty());
            EXPECT_EQ(wal_pdev_intr_hist_get(0)->idx, hist);
            continue;
        }
        EXPECT_EQ(called_mask(), (1u << 31) | (1u << 9));
        EXPECT_EQ(ws->new_panic[r.blk], r.error);
        EXPECT_EQ(ws->new_error[r.blk], r.error);
        EXPECT_EQ(ws->panic_count[r.blk], count + 1);
        EXPECT_EQ(traces_since(traced), (std::vector<trace>{{r.blk, r.error, 0}, {r.blk, r.error, 1}}));
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0].args[0], 0x80000200u);
        // Wrapping with a mask requires the history length to be a power of two.
        hist = (hist + 1) & (WAL_PDEV_INTR_HIST_LEN - 1);
        EXPECT_EQ(wal_pdev_intr_hist_get(0)->idx, hist);
        // The newest entry is one behind idx. Adding the length first keeps the index from going
        // below zero when idx has just wrapped to 0.
        EXPECT_EQ(wal_pdev_intr_hist_get(0)->ent[(hist + WAL_PDEV_INTR_HIST_LEN - 1) % WAL_PDEV_INTR_HIST_LEN].pending,
                  0x80000200u);
    }
}

TEST_F(WalIntr, HandlerStatusDecidesWhetherItRunsAgain)
{
    register_all();
    g_seen.ret[10] = WAL_PDEV_INTR_AGAIN;    /* block 5 status 0x10 -> WAL bit 10 */
    // The one status raised in this case. Each later call of handler 10 comes from the deferred
    // word, so the running total shows what its last return value did.
    hw_model::mac_intr_raise_block(0, 5, 0x10);
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(g_seen.calls[10], 1u);
    /* no new status: the deferred handler runs again, then again */
    wal_pdev_intr_dsr(&pdev);
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(g_seen.calls[10], 3u);
    EXPECT_EQ(g_seen.first[10], 1u);
    /* 13 leaves it deferred */
    g_seen.ret[10] = WAL_PDEV_INTR_KEEP;
    wal_pdev_intr_dsr(&pdev);
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(g_seen.calls[10], 5u);
    /* any other status clears it */
    g_seen.ret[10] = 0;
    // The first of these passes still runs the deferred handler, which now returns 0 and is
    // cleared; the second finds nothing. That takes the total from 5 to 6, not 7.
    wal_pdev_intr_dsr(&pdev);
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(g_seen.calls[10], 6u);
    EXPECT_EQ(((pdev_intr_table *)pdev.intr_ctx)->deferred, 0u);
    EXPECT_EQ(called_mask(), 1u << 10);
}

// The low half of the watchdog word is the status and the high half the limit. 0x00070007 is a
// panic because both are 7, while 0x00050004 is dropped. 0x00000001 is dropped too although its
// status exceeds its limit, so the test is for equality.
TEST_F(WalIntr, RxpcuWatchdogIsAPanicOnlyWhenTheHalvesAgree)
{
    register_all();
    struct row {
        uint32_t wdog;
        bool panic;
    } rows[] = {{0x00050004u, false}, {0x00070007u, true}, {0x00000001u, false}};
    for (const row &r : rows) {
        memset(&g_seen, 0, sizeof(g_seen));
        // Without the reset, the panic recorded for the second row would still be in new_panic
        // when the third is checked.
        whal_intr_state_reset(0);
        hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_RXPCU_WDOG), r.wdog);
        hw_model::mac_intr_raise_block(0, 5, 0x8000);
        const uint32_t seq = wlan_log_mem_written();
        wal_pdev_intr_dsr(&pdev);
        auto l = logs_with(seq, "Clear false RXPCU WDOG, status %x, limit %x");
        EXPECT_EQ(g_seen.calls[31], r.panic ? 1u : 0u) << std::hex << r.wdog;
        EXPECT_EQ(whal_intr_state_get(0)->new_panic[5], r.panic ? 0x8000u : 0u);
        /* acknowledged with bit 15 set either way */
        EXPECT_EQ(hw_model::peek(hw_model::mac_intr_blk_status(0, 5)), 0u);
        if (r.panic) {
            EXPECT_TRUE(l.empty());
        } else {
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args[0], r.wdog & 0xFFFF);
            EXPECT_EQ(l[0].args[1], r.wdog >> 16);
            EXPECT_EQ(called_mask(), 0u);
        }
    }
}

TEST_F(WalIntr, StatusBitsBecomeWalBits)
{
    register_all();
    // Each row names the exact set of handlers that must run, so a bit too many fails as well as
    // one missing. Block 5 status 0x1 gives 0x40, which is WAL bit 6; a result of 0 marks status
    // that reaches no handler. Block 12 appears with both settings of err_report: its status 0x4
    // reaches bit 9 just when that is 1.
    struct row {
        uint32_t block;
        uint32_t status;
        uint8_t err_report;
        uint32_t wal;
    } rows[] = {
        {5, 0x1, 0, 0x40},          {5, 0x2, 0, 0x400000},     {5, 0x4, 0, 0x2000},
        {5, 0x8, 0, 0x2000000},     {5, 0x20, 0, 0x1000000},   {5, 0x100, 0, 0x80},
        {5, 0x200, 0, 0x800000},    {5, 0x400, 0, 0x8000},     {5, 0x800, 0, 0x40000},
        {5, 0x2000, 0, 0x1000},     {5, 0x200000, 0, 0x20000}, {5, 0x400000, 0, 0x100000},
        {5, 0x80000000, 0, 0x80000000}, {5, 0x40, 0, 0},
        {6, 0x8, 0, 0x100},         {6, 0x10, 0, 0x4000000},   {6, 0x1, 0, 0x80000200},
        {6, 0x10000, 0, 0x80000000},
        {3, 0x8, 0, 0x80000000},    {3, 0x10000000, 0, 0x80000000}, {3, 0x2, 0, 0x80000200},
        {3, 0x20, 0, 0},
        {9, 0x10000, 0, 0x1},       {9, 0x20000, 0, 0x10},     {9, 0x40000, 0, 0x20},
        {9, 0x100000, 0, 0x200000}, {9, 0x1, 0, 0},
        {10, 0x1, 0, 0x80000000},   {10, 0x10000, 0, 0x200},   {10, 0x8, 0, 0},
        {11, 0x10, 0, 0x80000200},  {11, 0x20, 0, 0x80000000},
        {12, 0x1, 0, 0x80000000},   {12, 0x4, 0, 0},           {12, 0x4, 1, 0x200},
        {12, 0x1, 1, 0x80000200},
        {13, 0x1, 0, 0x40000200},   {13, 0x2, 0, 0},
        {18, 0x100, 0, 0x80000200}, {20, 0x1, 0, 0x10000},     {20, 0x2, 0, 0x80000200},
        {26, 0x2, 0, 0x80000200},   {26, 0x4, 0, 0},
        {1, 0xFFFFFFFF, 0, 0},      {31, 0xFFFFFFFF, 0, 0},
    };
    for (const row &r : rows) {
        memset(&g_seen, 0, sizeof(g_seen));
        whal_intr_state_reset(0);
        g_whal_err_report = r.err_report;
        hw_model::mac_intr_raise_block(0, r.block, r.status);
        wal_pdev_intr_dsr(&pdev);
        EXPECT_EQ(called_mask(), r.wal) << "block " << r.block << " status 0x" << std::hex << r.status;
        // A panic from block 20 is recorded under index 27 of new_panic, not under 20.
        if (r.block == 20 && (r.wal & 0x80000000u)) {
            EXPECT_EQ(whal_intr_state_get(0)->new_panic[27], r.status);
        }
        // Removes whatever the pass left in the status word, so it cannot add bits to a later row.
        hw_model::poke(hw_model::mac_intr_blk_status(0, r.block), 0);
    }
}

TEST_F(WalIntr, WhalHooksSeeTheirBlocks)
{
    whal_intr_state *ws = whal_intr_state_get(0);
    /* UMAC pair of the pdev's selector only */
    ws->umac_sel = 1;
    ws->umac_mask = 0xF0;
    // Selector 1 is chosen, so this 0xFF for selector 0 must not reach the hook. The hook sees the
    // second pair's status cut by its enable and by umac_mask: 0x3C & 0x1F = 0x1C, and 0x1C & 0xF0
    // = 0x10.
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_STATUS0), 0xFF);
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_STATUS0 + 8), 0x3C);
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_UMAC_ENABLE0 + 8), 0x1F);
    /* sub-block handler for top bit 14, recovery hook for block 10 bit 0 */
    ws->recovery_flag = 1;
    hw_model::mac_intr_raise_block(0, 14, 0x1);
    hw_model::mac_intr_raise_block(0, 10, 0x1);
    /* block 15's mask word keeps only enabled bits */
    hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_B15_MASK), 0xFF);
    // The pass must write the mask word back as 0xFF & 0x0F = 0x0F.
    hwio_write(hw_model::mac_intr_blk_enable(0, 15), 0x0F);
    hw_model::mac_intr_raise_block(0, 15, 0x1);
    wal_pdev_intr_dsr(&pdev);
    const whal_intr_hooks_rec *c = whal_intr_hooks_rec_get();
    EXPECT_EQ(c->umac_calls, 1u);
    EXPECT_EQ(c->umac_last[0], 1u);
    EXPECT_EQ(c->umac_last[1], 0x10u);
    EXPECT_EQ(c->sub_calls, 1u);
    EXPECT_EQ(c->sub_last_bit, 14u);
    EXPECT_EQ(c->recovery_calls, 1u);
    EXPECT_EQ(c->recovery_arg, 0xFFFFu);
    EXPECT_EQ(hw_model::peek(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_B15_MASK)), 0x0Fu);
}

// Covers two separate gates. Block 7 is shut out by top_mask in the WHAL state, block 11 by its
// own enable register, since 0x30 & 0x0F leaves nothing. The status words must stay as raised,
// because an acknowledgement would lose an interrupt that nobody handled.
TEST_F(WalIntr, DisabledBitsAreNeitherDispatchedNorAcknowledged)
{
    register_all();
    whal_intr_state_get(0)->top_mask = ~(1u << 7);
    hw_model::mac_intr_raise_block(0, 7, 0x1);
    hwio_write(hw_model::mac_intr_blk_enable(0, 11), 0x0F);
    hw_model::mac_intr_raise_block(0, 11, 0x30);   /* outside the block's enable 0x0F */
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(called_mask(), 0u);
    EXPECT_EQ(hw_model::peek(hw_model::mac_intr_blk_status(0, 7)), 0x1u);
    EXPECT_EQ(hw_model::peek(hw_model::mac_intr_blk_status(0, 11)), 0x30u);
}

// In this form the second argument is the bit number and not the first-handler flag. arg must
// point to a wal_pdev pointer, which receives the pdev.
void cb_form(wal_pdev *p, uint32_t bit, void *arg)
{
    g_seen.calls[bit]++;
    *(wal_pdev **)arg = p;
}

TEST_F(WalIntr, CallbackFormGetsItsBitAndArgument)
{
    wal_pdev *got = nullptr;
    // This overload takes a bit number, not a mask: 16 means bit 16, where the mask form would
    // read it as bit 4. Bit 32 is refused with 3, while the mask form reports failure as -1.
    EXPECT_EQ(wal_pdev_register_intr_handler(&pdev, 16u, cb_form, &got), 0u);
    EXPECT_EQ(wal_pdev_register_intr_handler(&pdev, 32u, cb_form, &got), 3u);
    hw_model::mac_intr_raise_block(0, 20, 0x1);    /* -> WAL bit 16 */
    wal_pdev_intr_dsr(&pdev);
    EXPECT_EQ(called_mask(), 1u << 16);
    EXPECT_EQ(got, &pdev);
}

/* Status words are the hardware's: any value on every block, with tables
 * of every size, never reaches a slot outside the table. */
TEST_F(WalIntr, AnyStatusWordsStayInsideTheTable)
{
    // With 9 slots, error bit 9 is the first one outside the table; with none, no WAL bit has a
    // slot.
    for (uint32_t n : {32u, 9u, 1u, 0u}) {
        wal_pdev p{};
        p.mac_id = 0;
        pdev_intr_table *t = pdev_intr_attach(&p, n);
        for (uint32_t b = 0; b < n; b++)
            wal_pdev_register_intr_handler(&p, 1u << b, hdlr_of(b));
        memset(&g_seen, 0, sizeof(g_seen));
        // A fixed seed makes a failure repeatable, and mixing in n gives each table size its own
        // sequence. The arithmetic wraps at 32 bits by design of unsigned types.
        uint32_t x = 0x12345678u ^ n;
        for (uint32_t iter = 0; iter < 400; iter++) {
            for (uint32_t b = 0; b < hw_model::MAC_INTR_BLOCKS; b++) {
                x = x * 1664525u + 1013904223u;
                hw_model::mac_intr_raise_block(0, b, x);
            }
            x = x * 1664525u + 1013904223u;
            hwio_write(hw_model::mac_intr_reg(0, hw_model::MAC_INTR_RXPCU_WDOG), x);
            // Sets all top bits, so blocks are visited whatever their random status would have put
            // in the summary.
            hw_model::mac_intr_force_top(0, 0xFFFFFFFFu);
            g_whal_err_report = (uint8_t)(iter & 1);
            // 32 is a multiple of 4, so a slot gets the same answer each time round: 2, 3, 6, 7
            // and so on ask to run again, the others return 0. Deferred and fresh bits thus mix in
            // later passes.
            g_seen.ret[iter % 32] = (iter & 2) ? WAL_PDEV_INTR_AGAIN : 0;
            wal_pdev_intr_dsr(&p);
        }
        hw_model::mac_intr_force_top(0, 0);
        // Shifting by 32 is undefined, hence the separate case for a full table. For 9 slots the
        // mask is 0xFFFFFE00, and for 0 it is all ones.
        uint32_t outside = n >= 32 ? 0 : ~((1u << n) - 1u);
        EXPECT_EQ(called_mask() & outside, 0u) << n;
        // Makes sure handlers did run, since the check above would also hold if nothing were
        // dispatched.
        if (n > 0) {
            EXPECT_NE(called_mask(), 0u) << n;
        }
        EXPECT_EQ(t->current, 0u);
    }
}

}  // namespace

/* HWMLO status bit 0 (block 20) is pdev interrupt 16: its handler runs the
 * beacon alert, whichever of the beacon and multi-link set-ups registered
 * it last. */
TEST_F(WalIntr, Slot16RunsTheBeaconAlert)
{
    wal_swba_ctx_reset();
    wal_swba_intr_register(&pdev);
    // Registering again must replace the handler in the slot: the count below rises by one per
    // interrupt, not two.
    wal_swba_intr_register(&pdev);
    for (uint32_t k = 1; k <= 2; k++) {
        // Resets the WHAL state but not the beacon context, so intr_count adds up over both
        // rounds.
        whal_intr_state_reset(0);
        hw_model::mac_intr_raise_block(0, 20, 0x1);
        wal_pdev_intr_dsr(&pdev);
        EXPECT_EQ(wal_swba_ctx_get(&pdev)->intr_count, k);
        hw_model::poke(hw_model::mac_intr_blk_status(0, 20), 0);
    }
    // The fixture's TearDown does not cover this context, so the case leaves it empty itself.
    wal_swba_ctx_reset();
}
