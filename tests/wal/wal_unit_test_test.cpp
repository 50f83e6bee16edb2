// The WAL's unit-test commands on an attached soc with one vdev: what each
// command logs, writes or raises for the arguments the host may send, and
// that out-of-range arguments, short argument lists and addresses outside
// the memory region table change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/cpu_prof.h"
#include "platform/debug/phy_m3_dump.h"
#include "platform/debug/plat_sampler.h"
#include "platform/debug/testing/plat_sampler_testing.h"
#include "platform/mem/plat_pool_tbl.h"
#include "platform/mem/plat_pool_tbl_testing.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/whal_dbg_mac_rec_call_double.h"
#include "tests/support/whal_reo_ast_cmd_call_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_ast.h"
#include "wal/wal_direct_dma.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_unit_test.h"
#include "wal/wal_vdev.h"
#include "whal/whal_ast.h"
#include "whal/whal_beacon.h"
#include "whal/whal_debug.h"
#include "whal/whal_intr.h"
#include "whal/whal_tcl.h"
#include "whal/whal_tqm.h"

using namespace wal_test;

namespace {

constexpr const char *kEntry = "wal_unit_test: num_args = %d test_cmd = %d arg[1] = %d arg[2] = %d ";
constexpr uint32_t kSigThread = 3;

class WalUtCommands : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kSigThread, "fake"}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        static const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        ASSERT_EQ(wal_vdev_attach(pdev, &vdev, mac, 0, 0, 0), 0u);
        saved_row_ = mem_region_tbl[MEM_REGION_HRAM];
        mem_region row = saved_row_;
        row.vaddr = (uint32_t)(uintptr_t)mem_;
        row.paddr = row.vaddr;
        row.size = sizeof(mem_);
        mem_region_tbl[MEM_REGION_HRAM] = row;
        memset(mem_, 0xAA, sizeof(mem_));
        memset(wal_ut_addr_table_get(), 0, sizeof(wal_ut_addr_slot) * WAL_UT_ADDR_SLOTS);
        wal_unit_test_reset();
        saved_trace_ = g_whal_intr_trace_cfg;
    }
    void TearDown() override
    {
        g_whal_intr_trace_cfg = saved_trace_;
        wal_unit_test_reset();
        mem_region_tbl[MEM_REGION_HRAM] = saved_row_;
        if (vdev != nullptr)
            (void)wal_vdev_detach(vdev);
        WalSocTest::TearDown();
    }
    void run(std::vector<uint32_t> args, uint32_t vdev_id = 0)
    {
        wal_unit_test((uint32_t)args.size(), args.data(), vdev_id);
    }
    uint32_t addr(uint32_t off) const { return (uint32_t)(uintptr_t)mem_ + off; }

    wal_vdev *vdev = nullptr;
    /* Writes of value to addr in the hardware model's log. */
    static uint32_t writes_of(uint32_t addr, uint32_t value, uint32_t mask = 0xFFFFFFFFu)
    {
        uint32_t n = 0;
        for (const auto &w : hw_model::write_log())
            n += w.addr == addr && (w.value & mask) == value;
        return n;
    }

    alignas(16) static inline uint8_t mem_[64];
    mem_region saved_row_{};
    whal_intr_trace_cfg saved_trace_{};
};

struct log_case {
    const char *what;
    std::vector<uint32_t> args;
    std::vector<std::string> after_entry;
};

TEST_F(WalUtCommands, EachCommandLogsTheEntryLineAndOnlyWhatItsRowSays)
{
    const std::vector<log_case> cases = {
        {"unknown command", {200, 1, 2}, {}},
        {"command that does nothing", {7, 1}, {}},
        {"level above 6", {63, 7}, {"Invalid Log Level update received"}},
        {"level 6", {63, 6}, {}},
        {"level without its argument", {63}, {"Incorrect args set"}},
        {"level with one too many", {63, 1, 2}, {"Incorrect args set"}},
        {"monitor slot with one argument", {249, 1}, {"Incorrect args set"}},
        {"block-ack word with two", {248, 1, 2}, {"Incorrect args set"}},
        {"page faults, reset", {34, 0}, {"Recorded page fault count: %d, reset to 0, Total page fault count: %d"}},
        {"page faults", {34, 1}, {"Recorded page fault count: %d, Total page fault count: %d"}},
        {"page faults without the argument it uses", {34}, {}},
        {"memory write of the wrong count", {39, 0, 4}, {}},
        {"rx suspend of four", {42, 0, 0, 0}, {}},
        {"search pulse with an argument", {18, 1}, {}},
        {"reorder command of two", {19, 1}, {}},
        {"feeder counters with an argument", {38, 1}, {}},
        {"crash injection of four", {47, 0, 0, 0}, {}},
        {"awgn timer without its period", {53, 0, 1}, {}},
        {"statistics request without a type", {14}, {}},
    };
    for (const log_case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = log_records::mark();
        run(c.args);
        const std::vector<std::string> f = log_records::formats(seq);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[0], kEntry);
        EXPECT_EQ(std::vector<std::string>(f.begin() + 1, f.end()), c.after_entry);
        const auto e = log_records::of(seq, kEntry);
        ASSERT_EQ(e.size(), 1u);
        EXPECT_EQ(e[0][0], c.args.size());
        EXPECT_EQ(e[0][1], c.args[0]);
        EXPECT_EQ(e[0][2], c.args.size() > 1 ? c.args[1] : 0u);
        EXPECT_EQ(e[0][3], c.args.size() > 2 ? c.args[2] : 0u);
    }
}

TEST_F(WalUtCommands, NoVdevOrNoArgumentsDoesNothing)
{
    const uint32_t seq = log_records::mark();
    run({63, 7}, 1);
    run({63, 7}, 0xFFFFFFFFu);
    wal_unit_test(0, nullptr, 0);
    EXPECT_TRUE(log_records::formats(seq).empty());
}

struct write_case {
    const char *what;
    uint32_t off;
    bool in_row;                 /* false: an address below the row */
    std::vector<uint32_t> rest;  /* length, low word[, high word] */
    std::vector<uint8_t> expect; /* the bytes at off afterwards */
};

TEST_F(WalUtCommands, MemoryWriteTakesOnlyWholeRangesInsideARow)
{
    const std::vector<write_case> cases = {
        {"one byte", 8, true, {1, 0x11223344}, {0x44, 0xAA}},
        {"two bytes", 8, true, {2, 0x11223344}, {0x44, 0x33, 0xAA}},
        {"four bytes", 8, true, {4, 0x11223344}, {0x44, 0x33, 0x22, 0x11, 0xAA}},
        {"eight with the high word",
         8,
         true,
         {8, 0x11223344, 0x55667788},
         {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xAA}},
        {"eight without it: high word 0", 8, true, {8, 0x11223344}, {0x44, 0x33, 0x22, 0x11, 0, 0, 0, 0, 0xAA}},
        {"length 3", 8, true, {3, 0x11223344}, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"length 16", 8, true, {16, 0x11223344, 1}, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"last four bytes of the row", 60, true, {4, 0x01020304}, {4, 3, 2, 1}},
        {"eight bytes over the row's end", 60, true, {8, 0x01020304, 5}, {0xAA, 0xAA, 0xAA, 0xAA}},
        {"an address no row holds", 0, false, {4, 0x01020304}, {}},
    };
    for (const write_case &c : cases) {
        SCOPED_TRACE(c.what);
        memset(mem_, 0xAA, sizeof(mem_));
        std::vector<uint32_t> args = {39, c.in_row ? addr(c.off) : 16u};
        args.insert(args.end(), c.rest.begin(), c.rest.end());
        run(args);
        EXPECT_EQ(std::vector<uint8_t>(mem_ + c.off, mem_ + c.off + c.expect.size()), c.expect);
        if (c.expect.empty())
            for (uint8_t b : mem_)
                ASSERT_EQ(b, 0xAA);
    }
}

/* The register windows' rows are no memory: a write the host aims inside
 * one is refused, whichever window holds the address. */
TEST_F(WalUtCommands, MemoryWriteIntoARegisterWindowIsRefused)
{
    for (uint32_t slot : {(uint32_t)MEM_REGION_HWIO, (uint32_t)MEM_REGION_HWIO_ALIAS, (uint32_t)MEM_REGION_PHY_HW}) {
        SCOPED_TRACE(slot);
        const mem_region saved_hram = mem_region_tbl[MEM_REGION_HRAM];
        const mem_region saved = mem_region_tbl[slot];
        mem_region_tbl[slot] = saved_hram;
        mem_region_tbl[MEM_REGION_HRAM] = saved_row_;
        memset(mem_, 0xAA, sizeof(mem_));
        run({39, addr(8), 4, 0x11223344});
        mem_region_tbl[MEM_REGION_HRAM] = saved_hram;
        mem_region_tbl[slot] = saved;
        for (uint8_t b : mem_)
            ASSERT_EQ(b, 0xAA);
        /* The same write into the memory row lands. */
        run({39, addr(8), 4, 0x11223344});
        EXPECT_EQ(mem_[8], 0x44);
    }
}

TEST_F(WalUtCommands, CacheOperationsOutsideTheRegionsAreRefused)
{
    /* A range no row holds would stop the image if it reached the cache
     * operation; here the command is refused and the run goes on. */
    run({5, 16, 4096});
    run({6, 0xFFFFFFFCu, 8});
    run({5, addr(0), sizeof(mem_) + 1});
    run({6, addr(0), sizeof(mem_)});
    SUCCEED();
}

TEST_F(WalUtCommands, SignalRaisesOnlyInsideTheThreadAndSignalBounds)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(kSigThread);
    ASSERT_NE(t, nullptr);
    struct sig_case {
        uint32_t thread, signal;
        uint64_t expect;
    } cases[] = {
        {kSigThread, 5, 1ull << 5},
        {kSigThread, 32, 1ull << 32},
        {kSigThread, 33, 0},
        {12, 5, 0},
        {0xFFFFFFFFu, 1, 0},
    };
    for (const sig_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.thread << " " << c.signal);
        if (kora_signal64_get(t->sig) != 0)
            (void)kora_signal64_take(t->sig, ~0ull, 0, nullptr);
        run({4, c.thread, c.signal});
        EXPECT_EQ(kora_signal64_get(t->sig), c.expect);
    }
    run({4, kSigThread});
    EXPECT_EQ(kora_signal64_get(t->sig), 0u) << "a count below 3 raises nothing";
}

TEST_F(WalUtCommands, AddressSlotsFillTheFirstFreeAndNothingWhenAllAreTaken)
{
    wal_ut_addr_slot *tbl = wal_ut_addr_table_get();
    for (uint32_t i = 0; i < WAL_UT_ADDR_SLOTS; i++)
        run({61, 0x1B000100u + i, i});
    for (uint32_t i = 0; i < WAL_UT_ADDR_SLOTS; i++) {
        EXPECT_EQ(tbl[i].active, 1u);
        EXPECT_EQ(tbl[i].addr, 0x1B000100u + i);
        EXPECT_EQ(tbl[i].offset, 0x100u + i);
        EXPECT_EQ(tbl[i].value, i);
    }
    run({61, 0x1B00F000u, 99});
    for (uint32_t i = 0; i < WAL_UT_ADDR_SLOTS; i++)
        EXPECT_NE(tbl[i].value, 99u);
    tbl[5].active = 0;
    run({61, 0x1C000000u, 77});
    EXPECT_EQ(tbl[5].active, 1u);
    EXPECT_EQ(tbl[5].addr, 0x1C000000u);
    EXPECT_EQ(tbl[5].offset, 0x01000000u);
    EXPECT_EQ(tbl[5].value, 77u);
    run({61, 0x1C000004u});
    EXPECT_EQ(tbl[6].value, 6u) << "a command without its value is ignored";
}

TEST_F(WalUtCommands, MonitorSlotsUpToThree)
{
    uint16_t *s = wal_ut_mon_slots_get(pdev->mac_id);
    ASSERT_NE(s, nullptr);
    memset(s, 0, WAL_UT_MON_SLOTS * 2);
    for (uint32_t i = 0; i < 6; i++)
        run({249, i, 0x10000u + 0x100u + i});
    for (uint32_t i = 0; i < WAL_UT_MON_SLOTS; i++)
        EXPECT_EQ(s[i], 0x100u + i) << i;
    EXPECT_EQ(wal_ut_mon_slots_get(7), nullptr);
}

TEST_F(WalUtCommands, ReceiveSuspendNamesOnlyPdevsTheSocHas)
{
    wal_rx_suspend_script *sc = wal_rx_suspend_script_get();
    const wal_rx_suspend_script saved = *sc;
    *sc = wal_rx_suspend_script{};
    sc->suspend_result = 1;
    run({42, 0, wal_soc_pdev_count(), 5, 0});
    run({42, 1, 0x100u + wal_soc_pdev_count(), 5, 0});
    EXPECT_EQ(sc->suspend_calls + sc->resume_calls, 0u) << "a pdev index the soc lacks";
    run({42, 0, 0x100u, 5, 7});
    EXPECT_EQ(sc->suspend_calls, 1u) << "the low byte of the index names pdev 0";
    EXPECT_EQ(sc->last_suspend_module, 5u);
    EXPECT_EQ(sc->last_suspend_wait, 7u);
    run({42, 0x201, 0, 6, 1});
    EXPECT_EQ(sc->resume_calls, 1u);
    EXPECT_EQ(sc->last_resume_module, 6u);
    EXPECT_EQ(sc->last_resume_arg, 1u);
    *sc = saved;
}

TEST_F(WalUtCommands, KnobsTakeTheirValuesOnlyWithTheirCounts)
{
    wal_unit_test_knobs *k = wal_unit_test_knobs_get();
    *k = wal_unit_test_knobs{};
    run({37, 7, 2});
    EXPECT_EQ(k->halfword[0], 7u);
    EXPECT_EQ(k->halfword[1], (uint16_t)(2u * 60000u));
    run({59, 0, 5, 6});
    EXPECT_EQ(k->tx_ctrl_override[0], 0u);
    EXPECT_EQ(k->tx_ctrl_override[1], 0u) << "the second only when the first is non-zero";
    EXPECT_EQ(k->tx_ctrl_override[2], 6u);
    run({59, 4, 5});
    EXPECT_EQ(k->tx_ctrl_override[1], 5u);
    run({20, 3});
    EXPECT_EQ(k->wal_flags, 1u << 12);
    EXPECT_EQ(k->tx_mon_half, 0u);
    run({20, 2, 9});
    EXPECT_EQ(k->wal_flags, 0u);
    EXPECT_EQ(k->tx_mon_half, 9u);
    run({12, 1});
    EXPECT_EQ(k->sched_tid_elig[0], 0u) << "12 uses two arguments";
    run({58, 0, 1, 2});
    EXPECT_EQ(k->triple[0], 0u) << "58 needs five";
    run({58, 0, 1, 2, 3});
    EXPECT_EQ(k->triple[2], 3u);
}

TEST_F(WalUtCommands, AddressSearchDumpLogsABlockPerValidEntry)
{
    wal_ast_handle *h = wal_ast_get_handle(0);
    ASSERT_NE(h, nullptr);
    ASSERT_GT(h->num_ast_entries, 9u);
    struct saved_entry {
        uint16_t index;
        wal_ast_entry e;
        uint8_t bmap;
    };
    std::vector<saved_entry> saved;
    for (uint16_t i : {5, 9})
        saved.push_back({i, h->entries[i], h->ast_entry_valid_bmap[i / 8]});
    /* Entry 5: a duplicate (word 0 bit 13) of 02:3a:2b:3c:4d:5e, next hop,
     * MEC, pmac 2, vdev 3, chip 1, sw_peer_id 77.  Entry 9: a multi-link
     * entry (word 8 bit 13) with id 0x155, intra-BSS. */
    for (uint16_t i : {5, 9})
        for (uint32_t w = 0; w < WAL_AST_ENTRY_WORDS; w++)
            h->entries[i].w[w] = 0;
    h->entries[5].w[0] = 0x3C2B3A02u; /* byte 1's bit 5: word 0 bit 13 */
    h->entries[5].w[1] = 0x5E4Du | 1u << 22 | 1u << 17 | 2u << 19;
    h->entries[5].w[6] = 3;
    h->entries[5].w[8] = 77u | 1u << 14;
    h->entries[9].w[0] = 0x44331211u; /* bit 13 clear */
    h->entries[9].w[1] = 0x6655u | 1u << 16;
    h->entries[9].w[8] = 0x155u | 1u << 13 | 1u << 20;
    for (uint32_t i = 0; i < h->bitmap_bytes; i++)
        h->ast_entry_valid_bmap[i] = 0;
    h->ast_entry_valid_bmap[0] |= 1u << 5;
    h->ast_entry_valid_bmap[1] |= 1u << 1;
    const uint32_t seq = log_records::mark();
    run({57});
    const std::vector<std::string> f = log_records::formats(seq);
    const std::vector<std::string> expect = {
        kEntry,
        "DDR AST Entries - Max Num AST Entries : %d ",
        "",
        "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x   [Duplicate Entry]",
        "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d",
        "   pmac_id : %d vdev_id : %d dest_chip_id : %d dest_chip_pmac_id : %d",
        "   Intra Bss  : %d MEC      : %d",
        "",
        "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x ",
        "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d ml_peer_id : %d",
        "   pmac_id : %d vdev_id : %d dest_chip_id : %d dest_chip_pmac_id : %d",
        "   Intra Bss  : %d MEC      : %d",
    };
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + std::min(f.size(), expect.size())), expect);
    const auto first = log_records::of(seq, "%d) AST index : %d MAC Address : %x:%x:%x:%x:%x:%x   [Duplicate Entry]");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (std::vector<uint32_t>{1, 5, 0x02, 0x3A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(log_records::of(seq, "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d"),
              (std::vector<std::vector<uint32_t>>{{1, 0, 1, 77}}));
    EXPECT_EQ(log_records::of(seq, "   pmac_id : %d vdev_id : %d dest_chip_id : %d dest_chip_pmac_id : %d")[0],
              (std::vector<uint32_t>{2, 3, 0, 0}));
    EXPECT_EQ(log_records::of(seq, "   Intra Bss  : %d MEC      : %d"),
              (std::vector<std::vector<uint32_t>>{{0, 1}, {1, 0}}));
    const auto ml = log_records::of(seq, "   next_hop : %d mcast : %d chip_id : %d sw_peer_id : %d ml_peer_id : %d");
    ASSERT_EQ(ml.size(), 1u);
    EXPECT_EQ(ml[0][1], 1u) << "mcast";
    EXPECT_EQ(ml[0][3], (uint32_t)WAL_SW_PEER_ID_NONE) << "no multi-link peer 0x155, so no link of it";
    EXPECT_EQ(ml[0][4], 0x155u);
    for (const saved_entry &e : saved)
        h->entries[e.index] = e.e;
    for (uint32_t i = 0; i < h->bitmap_bytes; i++)
        h->ast_entry_valid_bmap[i] = 0;
    for (const saved_entry &e : saved)
        h->ast_entry_valid_bmap[e.index / 8] = e.bmap;
}

/* Command 52 clears the vdev's pdev's statistics record whatever it is
 * sent with. */
TEST_F(WalUtCommands, StatisticsRecordIsClearedWithAnyArguments)
{
    wal_pdev_attr_rec *a = wal_pdev_attr_rec_get(pdev);
    ASSERT_NE(a, nullptr);
    for (const std::vector<uint32_t> &args : {std::vector<uint32_t>{52}, std::vector<uint32_t>{52, 1, 2, 3}}) {
        for (uint32_t i = 0; i < WAL_PDEV_STATS_REC_WORDS; i++)
            a->stats[i] = 0xA0 + i;
        const uint32_t seq = log_records::mark();
        run(args);
        for (uint32_t w : a->stats)
            EXPECT_EQ(w, 0u);
        EXPECT_EQ(log_records::formats(seq), std::vector<std::string>{kEntry});
    }
    a->stats[0] = 5;
    run({52}, 9);
    EXPECT_EQ(a->stats[0], 5u) << "no vdev 9: nothing";
    a->stats[0] = 0;
}

/* The register commands reach the hardware through their WHAL routines:
 * 18 pulses bit 9 of the address search control register, 48 writes 3 to
 * the TQM register, 47 injects the PHY co-processor crash (kind 0 only,
 * after the optional wait of at most a second: a longer one is refused);
 * short or long argument lists write nothing. */
TEST_F(WalUtCommands, RegisterCommandsWriteOnlyWithTheirCounts)
{
    struct reg_case {
        const char *what;
        std::vector<uint32_t> args;
        uint32_t addr, value, mask, writes;
    } cases[] = {
        {"search pulse sets bit 9", {18}, WHAL_TCL_AST_CTRL, 1u << 9, 1u << 9, 1},
        {"and clears it again", {18}, WHAL_TCL_AST_CTRL, 0, 1u << 9, 1},
        {"search pulse with an argument", {18, 0}, WHAL_TCL_AST_CTRL, 0, 0, 0},
        {"TQM register", {48}, WHAL_TQM_E038, 3, 0xFFFFFFFFu, 1},
        {"TQM register whatever follows", {48, 9, 9}, WHAL_TQM_E038, 3, 0xFFFFFFFFu, 1},
        {"crash of kind 0", {47, 0}, PHY_PCSS_CRASH_REG, PHY_PCSS_CRASH_VALUE, 0xFFFFFFFFu, 1},
        {"crash after a wait", {47, 0, 2}, PHY_PCSS_CRASH_REG, PHY_PCSS_CRASH_VALUE, 0xFFFFFFFFu, 1},
        {"a longer wait is refused",
         {47, 0, WAL_UT_CRASH_WAIT_MAX_MS + 1},
         PHY_PCSS_CRASH_REG,
         PHY_PCSS_CRASH_VALUE,
         0xFFFFFFFFu,
         0},
        {"as is the longest a host can ask",
         {47, 0, 0xFFFFFFFFu},
         PHY_PCSS_CRASH_REG,
         PHY_PCSS_CRASH_VALUE,
         0xFFFFFFFFu,
         0},
        {"crash of kind 1", {47, 1}, PHY_PCSS_CRASH_REG, PHY_PCSS_CRASH_VALUE, 0xFFFFFFFFu, 0},
        {"crash with four arguments", {47, 0, 0, 0}, PHY_PCSS_CRASH_REG, PHY_PCSS_CRASH_VALUE, 0xFFFFFFFFu, 0},
    };
    for (const reg_case &c : cases) {
        SCOPED_TRACE(c.what);
        hw_model::write_log_clear();
        const uint64_t start = cmnos_time_ms();
        run(c.args);
        if (c.args[0] == 47 && c.args.size() == 3 && c.writes == 1)
            EXPECT_GE(cmnos_time_ms() - start, c.args[2]) << "the wait comes before the crash";
        if (c.args[0] == 47 && c.args.size() == 3 && c.writes == 0)
            EXPECT_LT(cmnos_time_ms() - start, (uint64_t)WAL_UT_CRASH_WAIT_MAX_MS) << "a refused wait is not waited";
        if (c.mask == 0) {
            for (const auto &w : hw_model::write_log())
                EXPECT_NE(w.addr, c.addr);
            continue;
        }
        EXPECT_EQ(writes_of(c.addr, c.value, c.mask), c.writes);
    }
}

TEST_F(WalUtCommands, ReorderCommandTakesTheIndexFromTheLowHalfOfArg2)
{
    const uint32_t before = whal_reo_ast_asked_get().count;
    run({19, 4, 0x12345678u});
    const whal_reo_ast_asked r = whal_reo_ast_asked_get();
    EXPECT_EQ(r.count, before + 1);
    EXPECT_EQ(r.last_index, 0x5678u);
    EXPECT_EQ(r.last_op, 4u);
    run({19, 4});
    run({19, 4, 1, 2});
    EXPECT_EQ(whal_reo_ast_asked_get().count, before + 1) << "only with three arguments";
}

/* Commands 30 to 33 set the WHAL interrupt trace: two arguments the soc
 * wide fields, three a per-MAC entry (32 with three is 33); a MAC the
 * trace lacks and a selector above 1 change nothing. */
TEST_F(WalUtCommands, InterruptTraceCommandsSetTheirFields)
{
    struct trace_case {
        const char *what;
        std::vector<uint32_t> args;
        std::function<uint32_t(const whal_intr_trace_cfg &)> field;
        uint32_t expect;
    } cases[] = {
        {"30: enable byte", {30, 0x1FE}, [](auto &c) { return (uint32_t)c.umac_enable; }, 0xFE},
        {"30: per-MAC byte", {30, 0, 7}, [](auto &c) { return (uint32_t)c.mac_enable[0]; }, 7},
        {"31: first mask", {31, 0xA5A5}, [](auto &c) { return c.umac_id_mask; }, 0xA5A5},
        {"31: per-MAC word", {31, 0, 0x33}, [](auto &c) { return c.mac_id_mask[0]; }, 0x33},
        {"32: second mask", {32, 0x5A}, [](auto &c) { return c.bits_mask; }, 0x5A},
        {"32 with three: first selector", {32, 0, 0}, [](auto &c) { return (uint32_t)c.err_enable; }, 0},
        {"33: second selector", {33, 1, 0}, [](auto &c) { return (uint32_t)c.panic_enable; }, 0},
    };
    for (const trace_case &c : cases) {
        SCOPED_TRACE(c.what);
        g_whal_intr_trace_cfg = saved_trace_;
        run(c.args);
        EXPECT_EQ(c.field(g_whal_intr_trace_cfg), c.expect);
    }
    /* What changes nothing. */
    const std::vector<std::vector<uint32_t>> none = {
        {30, WHAL_MAX_MACS, 0}, {31, WHAL_MAX_MACS, 0}, {33, 2, 0}, {33, 0}, {30}, {31, 0, 0, 0}};
    for (const auto &args : none) {
        g_whal_intr_trace_cfg = saved_trace_;
        run(args);
        EXPECT_EQ(memcmp(&g_whal_intr_trace_cfg, &saved_trace_, sizeof(saved_trace_)), 0)
            << args[0] << " " << args.size();
    }
}

TEST_F(WalUtCommands, FeederCountersAreLoggedSummedOverTheRings)
{
    if (wal_spectral_ddma_ctx(pdev) == nullptr)
        wal_direct_dma_pdev_attach(pdev);
    direct_dma_wmi *m = wal_spectral_ddma_ctx(pdev);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->ring, nullptr);
    pcss_ring_feeder &f = m->ring->feeder;
    const pcss_ring_feeder saved = f;
    f.num_rings = 2;
    f.stats[0] = pcss_feeder_stats{10, 1, 2, 3, 40, 0, {}};
    f.stats[1] = pcss_feeder_stats{5, 1, 1, 1, 6, 0, {}};
    f.stats[2] = pcss_feeder_stats{1000, 1000, 1000, 1000, 1000, 0, {}};
    const char *fmt = "pcss_ring_feeder num_interrupts:%u, num_pcss_elem_zero:%u, num_in_elem_zero:%u, "
                      "num_out_elem_zero:%u, num_elem_moved:%u\n";
    const uint32_t seq = log_records::mark();
    run({38});
    f = saved;
    EXPECT_EQ(log_records::of(seq, fmt), (std::vector<std::vector<uint32_t>>{{15, 2, 3, 4, 46}}));
}

/* Command 14 hands the host-interface statistics request a request for
 * the vdev's pdev: soc bit and the pdev's bit, the type from arg[1]. */
TEST_F(WalUtCommands, StatisticsRequestNamesTheVdevsPdev)
{
    const char *fmt = "htt ext stats req: type %d pdevs 0x%x";
    const uint32_t seq = log_records::mark();
    run({14, 25});
    run({14, 0x1FF, 2, 3, 4});
    const auto r = log_records::of(seq, fmt);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], (std::vector<uint32_t>{25, 1u | 2u << pdev->mac_id}));
    EXPECT_EQ(r[1][0], 0xFFu) << "the type is a byte";
}

TEST_F(WalUtCommands, AwgnTimerFollowsGetEnableAndPeriod)
{
    pdev->awgn_timer_armed = 0;
    run({53, 0, 1, 250});
    EXPECT_EQ(pdev->awgn_timer_armed, 1u);
    EXPECT_EQ(pdev->awgn_period_ms, 250u);
    EXPECT_EQ(wal_unit_test_knobs_get()->awgn_word, 1u);
    run({53, 0x100, 0, 0});
    EXPECT_EQ(pdev->awgn_timer_armed, 0u) << "get is the low byte of arg[1]: 0x100 disarms";
    run({53, 1, 1, 10});
    EXPECT_EQ(pdev->awgn_timer_armed, 0u) << "get changes nothing";
}

/* The time-offset timer of command 60 belongs to the command's own
 * thread: a caller without timers arms nothing and does not stop. */
TEST_F(WalUtCommands, TimeOffsetTimerNeedsATimerThread)
{
    cmnos_timer *t = wal_pdev_time_offsets_timer(pdev);
    ASSERT_NE(t, nullptr);
    run({60, 1, 0});
    EXPECT_EQ(t->next, CMNOS_TIMER_NOT_LISTED);
    run({60, 1, 1});
    run({60, 0, 1});
    run({60, 0, 0});
    EXPECT_EQ(t->next, CMNOS_TIMER_NOT_LISTED);
}

TEST_F(WalUtCommands, ProfilingSubCommandsNeedTheirSlotsRegistered)
{
    const uint32_t before = kora_pmu_cfg_read(CPU_PROF_CFG_REG_A);
    run({50, 2, 5});
    EXPECT_EQ(kora_pmu_cfg_read(CPU_PROF_CFG_REG_A), before) << "start before the slots are registered";
    run({50, 1});
    run({50, 2, 5});
    EXPECT_EQ(kora_pmu_cfg_read(CPU_PROF_CFG_REG_A), cpu_prof_evt_word(5, 0));
    EXPECT_EQ(kora_pmu_cfg_read(CPU_PROF_CFG_REG_B), cpu_prof_evt_word(5, 1));
    run({50, 2, CPU_PROF_SLOTS});
    EXPECT_EQ(kora_pmu_cfg_read(CPU_PROF_CFG_REG_A), cpu_prof_evt_word(5, 0)) << "a slot past the array";
    run({50, 3});
    run({50, 9});
    run({50});
}

TEST_F(WalUtCommands, AddressFilterAndTransmitWordsTakeTheirArguments)
{
    wal_unit_test_knobs *k = wal_unit_test_knobs_get();
    run({65, 2, 0x33221100u, 0x5544u});
    EXPECT_EQ(k->tx_seq_filter[2][0], 0x00112233u);
    EXPECT_EQ(k->tx_seq_filter[2][1], 0x44550000u);
    run({65, 3, 1, 1});
    run({65, 0, 1});
    EXPECT_EQ(k->tx_seq_filter[0][0], 0u) << "slot above 2, or without arg[3]";
    run({13, 7, 8});
    EXPECT_EQ(k->tx_pdev_dbg, 7u);
    EXPECT_EQ(k->tx_send_word, 8u);
    run({13, 9});
    EXPECT_EQ(k->tx_pdev_dbg, 7u) << "13 uses two";
}

/* Command 11 sets every pdev's congestion-control MSDU limits with a zero
 * third argument and logs them with a non-zero one; fewer than three
 * arguments change and log nothing. */
TEST_F(WalUtCommands, CongestionLimitsAreSetOrLoggedPerPdev)
{
    constexpr const char *kCc = "CONGCTRL FW_CONTROL mac_id %d max_msdu_required %d, max_msdu_available %d";
    pdev->cc_lim.max_msdu_required = 1;
    pdev->cc_lim.max_msdu_available = 2;
    struct cc_case {
        const char *what;
        std::vector<uint32_t> args;
        uint32_t required, available; /* afterwards */
        bool logs;
    } cases[] = {
        {"set", {11, 300, 400, 0}, 300, 400, false},
        {"log", {11, 9, 9, 1}, 300, 400, true},
        {"log with any non-zero selector", {11, 0, 0, 0x80000000u}, 300, 400, true},
        {"set again, an extra argument", {11, 5, 6, 0, 7}, 5, 6, false},
        {"two arguments only", {11, 70, 80}, 5, 6, false},
        {"no arguments", {11}, 5, 6, false},
    };
    for (const cc_case &c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t seq = log_records::mark();
        run(c.args);
        EXPECT_EQ(pdev->cc_lim.max_msdu_required, c.required);
        EXPECT_EQ(pdev->cc_lim.max_msdu_available, c.available);
        const auto l = log_records::of(seq, kCc);
        if (!c.logs) {
            EXPECT_TRUE(l.empty());
            continue;
        }
        ASSERT_EQ(l.size(), wal_soc_pdev_count());
        EXPECT_EQ(l[0], (std::vector<uint32_t>{pdev->mac_id, c.required, c.available}));
    }
}

/* Command 16 adds a trace configuration entry keyed by the pdev's MAC id
 * and arg[1] with arg[2] to arg[5] as its masks. */
TEST_F(WalUtCommands, TraceConfigurationEntriesComeFromFiveArguments)
{
    whal_hw_trace_cfg_reset();
    const whal_hw_trace_cfg_tbl *t = whal_hw_trace_cfg_get();
    struct trace_case {
        const char *what;
        std::vector<uint32_t> args;
        uint32_t count; /* the table's count afterwards */
    } cases[] = {
        {"all four masks 0", {16, 0x21, 0, 0, 0, 0}, 1},
        {"four arguments after the command", {16, 0x21, 1, 2, 3}, 1},
        {"one entry", {16, 0x21, 1, 2, 3, 4}, 2},
        {"the same keys again", {16, 0x21, 8, 8, 8, 8}, 2},
        {"the free marker as key", {16, WHAL_HW_TRACE_KEY_FREE, 1, 1, 1, 1}, 2},
        {"another key, one mask", {16, 0x22, 0, 0, 0, 0x80}, 3},
    };
    for (const trace_case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.args);
        EXPECT_EQ(t->count, c.count);
    }
    EXPECT_EQ(t->entry[1].key_a, pdev->mac_id);
    EXPECT_EQ(t->entry[1].key_b, 0x21u);
    EXPECT_EQ(std::vector<uint32_t>(t->entry[1].mask, t->entry[1].mask + 4), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(t->entry[2].key_b, 0x22u);
    EXPECT_EQ(t->entry[2].mask[3], 0x80u);
    /* Entries 1 to 15 taken: a sixteenth is refused. */
    for (uint32_t k = 0; k < 20; k++)
        run({16, 0x100 + k, 1, 0, 0, 0});
    EXPECT_EQ(t->count, WHAL_HW_TRACE_CFG_ENTRIES);
    whal_hw_trace_cfg_reset();
}

/* Command 25: two arguments enable video over WLAN only, five also set
 * the pdev's three parameter words; other counts do nothing. */
TEST_F(WalUtCommands, VowEnableTakesItsParameterWordsOnlyWithFiveArguments)
{
    pdev->vow_cfg = 0;
    struct vow_case {
        const char *what;
        std::vector<uint32_t> args;
        uint8_t cfg;
        std::vector<uint32_t> params;
    } cases[] = {
        {"enable only", {25, 0x101}, 0x01, {0, 0, 0}},
        {"enable with parameters", {25, 0, 10, 20, 30}, 0x00, {10, 20, 30}},
        {"three arguments", {25, 1, 7}, 0x00, {10, 20, 30}},
        {"four arguments", {25, 1, 7, 8}, 0x00, {10, 20, 30}},
        {"six arguments", {25, 1, 7, 8, 9, 10}, 0x00, {10, 20, 30}},
        {"low byte of the flag", {25, 0x2FF, 1, 2, 3}, 0xFF, {1, 2, 3}},
    };
    memset(pdev->vow_params, 0, sizeof(pdev->vow_params));
    for (const vow_case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.args);
        EXPECT_EQ(pdev->vow_cfg, c.cfg);
        EXPECT_EQ(std::vector<uint32_t>(pdev->vow_params, pdev->vow_params + 3), c.params);
    }
}

/* Command 27 sets the vdev's transmit sub-record word; without its
 * argument nothing. */
TEST_F(WalUtCommands, VdevTransmitWordTakesItsArgument)
{
    ASSERT_NE(vdev->tx, nullptr);
    vdev->tx->tx_dbg_word = 5;
    run({27});
    EXPECT_EQ(vdev->tx->tx_dbg_word, 5u);
    run({27, 0xCAFEF00Du});
    EXPECT_EQ(vdev->tx->tx_dbg_word, 0xCAFEF00Du);
    run({27, 1, 2});
    EXPECT_EQ(vdev->tx->tx_dbg_word, 1u) << "only arg[1] is used";
    run({27, 9}, 1);
    EXPECT_EQ(vdev->tx->tx_dbg_word, 1u) << "another vdev id";
}

/* Command 240 replaces the MAC's debug record with the words after the
 * command, at most four kept. */
TEST_F(WalUtCommands, PerMacDebugRecordTakesTheArgumentsAfterTheCommand)
{
    struct rec_case {
        const char *what;
        std::vector<uint32_t> args;
        std::vector<uint32_t> words; /* the record's words afterwards */
    } cases[] = {
        {"nothing after the command", {240}, {}},
        {"one word", {240, 7}, {7}},
        {"four words", {240, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {"two words replace four", {240, 9, 8}, {9, 8}},
        {"six words: four kept", {240, 11, 12, 13, 14, 15, 16}, {11, 12, 13, 14}},
    };
    for (const rec_case &c : cases) {
        SCOPED_TRACE(c.what);
        run(c.args);
        EXPECT_EQ(whal_dbg_mac_rec_words(pdev->mac_id), c.words);
    }
}

/* Command 243 starts the sampling record once: eight records registered
 * with their indexes; a second start keeps them. */
TEST_F(WalUtCommands, SamplingRecordStartsOnce)
{
    plat_sampler_reset();
    run({243});
    EXPECT_EQ(plat_sampler_state_get()->ctx, nullptr) << "no start before the platform set the sampler up";
    plat_sampler_setup();
    run({243, 5});
    plat_sampler_state *st = plat_sampler_state_get();
    ASSERT_NE(st->ctx, nullptr);
    ASSERT_EQ(st->count, PLAT_SAMPLER_RECS);
    const plat_sampler_ctx *first = st->ctx;
    std::vector<plat_sampler_rec *> recs(first->recs, first->recs + PLAT_SAMPLER_RECS);
    for (uint32_t i = 0; i < PLAT_SAMPLER_RECS; i++) {
        ASSERT_NE(recs[i], nullptr);
        EXPECT_EQ(st->tbl[i][0] & 0x7FFFu, i);
    }
    run({243});
    EXPECT_EQ(st->ctx, first);
    EXPECT_EQ(st->count, PLAT_SAMPLER_RECS);
    EXPECT_EQ(std::vector<plat_sampler_rec *>(st->ctx->recs, st->ctx->recs + PLAT_SAMPLER_RECS), recs);
    plat_sampler_reset();
}

/* Command 15 runs the beacon engine's control: start, the updates while
 * it runs, stop; an unknown operation, an update of a stopped engine and
 * the command without its operation change nothing. */
TEST_F(WalUtCommands, BeaconControlStartsUpdatesAndStopsTheEngine)
{
    const whal_beacon_engine *e = whal_beacon_engine_get();
    const struct {
        const char *what;
        std::vector<uint32_t> args;
        uint8_t running, trace;
        uint32_t updates;
    } steps[] = {
        {"update before a start", {15, 3}, 0, 0, 0},
        {"start", {15, 1}, 1, 1, 0},
        {"update 3", {15, 3}, 1, 1, 1},
        {"update 4", {15, 4}, 1, 1, 2},
        {"unknown operation", {15, 2}, 1, 1, 2},
        {"no operation", {15}, 1, 1, 2},
        {"stop", {15, 5}, 0, 0, 2},
        {"update after the stop", {15, 4}, 0, 0, 2},
        {"second stop", {15, 5}, 0, 0, 2},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        run(st.args);
        EXPECT_EQ(e->running, st.running);
        EXPECT_EQ(e->trace, st.trace);
        EXPECT_EQ(e->updates, st.updates);
    }
    whal_beacon_reset();
}

/* Command 58 with selector 1 clears service 0x61's settings and gives it
 * 2 and the three words; selector 0 keeps the three words as knobs and
 * calls nothing; another selector or count does neither. */
TEST_F(WalUtCommands, TraceServiceTakesTheThreeWordsAfterATwo)
{
    kora_sim::os_service_reset();
    const struct {
        const char *what;
        std::vector<uint32_t> args;
        uint32_t calls;
        std::vector<uint32_t> words, knobs;
    } steps[] = {
        {"selector 1", {58, 1, 7, 8, 9}, 2, {2, 7, 8, 9}, {0, 0, 0}},
        {"selector 0", {58, 0, 4, 5, 6}, 2, {2, 7, 8, 9}, {4, 5, 6}},
        {"selector 2", {58, 2, 1, 1, 1}, 2, {2, 7, 8, 9}, {4, 5, 6}},
        {"four arguments", {58, 1, 1, 1}, 2, {2, 7, 8, 9}, {4, 5, 6}},
        {"selector 1 again", {58, 1, 0xFFFFFFFFu, 0, 3}, 4, {2, 0xFFFFFFFFu, 0, 3}, {4, 5, 6}},
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.what);
        run(st.args);
        uint32_t w[KORA_SVC_WORDS] = {}, calls = 0;
        kora_sim::os_service_words(w, &calls);
        EXPECT_EQ(calls, st.calls);
        EXPECT_EQ(std::vector<uint32_t>(w, w + KORA_SVC_WORDS), st.words);
        const uint32_t *k = wal_unit_test_knobs_get()->triple;
        EXPECT_EQ(std::vector<uint32_t>(k, k + 3), st.knobs);
    }
    kora_sim::os_service_reset();
}

/* Command 241 keeps two 24-byte blocks of the named arena (the soc arena
 * above 16) in a present entry of the pool table, once; an entry past the
 * table, an absent entry and an arena without room for both take
 * nothing. */
TEST_F(WalUtCommands, PoolTableEntryKeepsTwoBlocksOfTheNamedArenaOnce)
{
    const auto inside = [](const void *p, uint32_t arena) {
        const cmnos_allocram_arena *a = cmnos_allocram_arena_get(arena);
        const uint32_t at = (uint32_t)(uintptr_t)p;
        return p != nullptr && at >= a->start && at + PLAT_POOL_TBL_BLOCK_BYTES <= a->start + a->size;
    };
    /* The soc attach created pools: its first ones are the table's. */
    plat_pool_tbl_entry *e0 = plat_pool_tbl_get(0), *e1 = plat_pool_tbl_get(1);
    ASSERT_NE(e0->pool, nullptr);
    ASSERT_NE(e1->pool, nullptr);
    ASSERT_EQ(e0->blk[0], nullptr);

    run({241, 0, 5});
    ASSERT_TRUE(inside(e0->blk[0], 5));
    ASSERT_TRUE(inside(e0->blk[1], 5));
    EXPECT_NE(e0->blk[0], e0->blk[1]);
    const plat_pool_tbl_entry kept = *e0;
    run({241, 0, 6});
    EXPECT_EQ(e0->blk[0], kept.blk[0]) << "an entry keeps its first blocks";
    EXPECT_EQ(e0->blk[1], kept.blk[1]);

    run({241, 1, 17});
    EXPECT_TRUE(inside(e1->blk[0], CMNOS_ALLOCRAM_SOC_ARENA)) << "an arena above 16 is the soc arena";
    EXPECT_TRUE(inside(e1->blk[1], CMNOS_ALLOCRAM_SOC_ARENA));

    /* An arena with room for one block only gives none. */
    const cmnos_allocram_arena saved = *cmnos_allocram_arena_get(16);
    alignas(8) static uint8_t small[PLAT_POOL_TBL_BLOCK_BYTES + 8];
    cmnos_allocram_arena_set(16, small, sizeof(small), 8, CMNOS_ALLOCRAM_SOC_ARENA);
    plat_pool_tbl_entry *e2 = plat_pool_tbl_get(2);
    ASSERT_NE(e2->pool, nullptr);
    run({241, 2, 16});
    EXPECT_EQ(e2->blk[0], nullptr);
    EXPECT_EQ(cmnos_allocram_arena_get(16)->num_allocs, 0u);
    cmnos_allocram_arena_set(16, (void *)(uintptr_t)saved.start, saved.size, saved.align, saved.fallback);

    EXPECT_EQ(plat_pool_tbl_get(PLAT_POOL_TBL_ENTRIES), nullptr);
    run({241, PLAT_POOL_TBL_ENTRIES, 3});
    run({241, 2, 3, 4});
    EXPECT_EQ(e2->blk[0], nullptr) << "a fourth argument";
    /* A table without entries takes nothing (the next attach fills it again). */
    plat_pool_tbl_forget();
    run({241, 2, 3});
    EXPECT_EQ(plat_pool_tbl_get(2)->blk[0], nullptr);
}

}  // namespace
