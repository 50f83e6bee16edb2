// The PCIe-radio MAC layer's attach: the hardware memory descriptors and
// their allocation, the board-data operations, the UMAC defaults and the
// small services around the attach.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include <unistd.h>

#include "chips/pcie/umac.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_mac.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/whal/whal_beacon.h"
#include "pcie_radio/whal/whal_lock.h"
#include "pcie_radio/whal/whal_mac_panic.h"
#include "pcie_radio/whal/whal_txq.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_attach.h"

namespace {

using pcie_attach::Attach;
using pcie_attach::chip_writes;
using pcie_attach::chip_writes_to;

// Bounds of the register range whose writes the UMAC tests collect. An empty list over this range
// is how a test shows that no UMAC default was written.
constexpr uint32_t k_umac_lo = 0xA20000u, k_umac_hi = 0xA50000u;

/* The index of the first (or last) write to off in a write list, -1 when
 * there is none. */
int first_at(const std::vector<std::pair<uint32_t, uint32_t>> &w, uint32_t off)
{
    // The -1 for an absent register sorts below every real index, so an ordering check fails when
    // the write expected to come later is missing.
    for (size_t i = 0; i < w.size(); i++)
        if (w[i].first == off)
            return static_cast<int>(i);
    return -1;
}
int last_at(const std::vector<std::pair<uint32_t, uint32_t>> &w, uint32_t off)
{
    // The index is tested before it is decremented, so the body sees size - 1 down to 0, and an
    // empty list never enters the loop despite the unsigned counter.
    for (size_t i = w.size(); i-- > 0;)
        if (w[i].first == off)
            return static_cast<int>(i);
    return -1;
}

phyrf_phy_ctx *phy0() { return phyrf_GetPhyCtx(0); }

// Indexes 0 to 3 are the small descriptors, whose id equals the index. From index 4 on the id is
// -256 + (index - 4), so index 6 gives -254 and index 31 gives -229.
TEST_F(Attach, DescriptorsCarryTheirIdsTypesAndTotals)
{
    struct row {
        uint8_t fw_mode;
        // Sets the entry count of the large descriptor at offset 15, which is index 19 (4 + 15). A
        // count of 5 gives a total of 8 * 5 = 40, and 0xFFFF gives 524280, a total that needs more
        // than 16 bits.
        uint16_t count15;
        uint32_t index;
        int32_t id;
        uint32_t type, total;
    } const rows[] = {
        {0, 64, 4, -256, 8, 128},
        {0, 64, 6, -254, 8, 1248},
        {0, 64, 11, -249, 8, 6144},
        {0, 64, 12, -248, 2, 512},
        {0, 64, 20, -240, 3, 2560},
        {0, 64, 23, -237, 7, 1024},
        {0, 64, 28, -232, 0, 160},
        {0, 64, 29, -231, 0, 416},
        {0, 64, 31, -229, 7, 2048},
        {0, 5, 19, -241, 4, 40},
        {0, 0xFFFF, 19, -241, 4, 8u * 0xFFFF},
        {0, 64, 25, -235, 8, 2048},
        {1, 64, 25, -235, 3, 2048},
        {0, 64, 0, 0, 2, 512},
        {0, 64, 2, 2, 3, 8192},
        {0, 64, 3, 3, 2, 128},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.index);
        // Each row needs a fresh attach, and the mode and count must be set before it because the
        // descriptors are filled from them at that moment. Index 25 shows this: its type is 8 in
        // mode 0 and 3 in mode 1, with the same total.
        whal_attach_forget();
        plat_ctx.fw_mode = r.fw_mode;
        whal_mem_desc15_count = r.count15;
        whal_soc_attach(phy0(), nullptr);
        const whal_mem_desc *d = whal_mem_desc_get(r.index);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->id, r.id);
        EXPECT_EQ(d->type, r.type);
        EXPECT_EQ(d->total_lo, r.total);
        EXPECT_EQ(d->total_hi, 0u);
        // The total counts 32-bit words, not bytes: it is the words per entry times the entries,
        // for example 78 * 16 = 1248 for index 6.
        EXPECT_EQ(uint32_t{d->entry_words} * d->entries, r.total);
    }
}

TEST_F(Attach, DescriptorIdsRunInOrderAndTwoEntriesStayAsAllocated)
{
    whal_soc_attach(phy0(), nullptr);
    for (uint32_t k = 0; k < WHAL_MEM_DESCS - WHAL_MEM_DESCS_SMALL; k++) {
        SCOPED_TRACE(k);
        const whal_mem_desc *d = whal_mem_desc_get(WHAL_MEM_DESCS_SMALL + k);
        ASSERT_NE(d, nullptr);
        // Offsets 14 and 18 (indexes 18 and 22) are left wholly zero by the attach, so their id is
        // 0 instead of the -242 and -238 that the sequence would give.
        if (k == 14 || k == 18) {
            static const whal_mem_desc zero{};
            EXPECT_EQ(memcmp(d, &zero, sizeof zero), 0);
        } else {
            EXPECT_EQ(d->id, -256 + static_cast<int32_t>(k));
        }
    }
    static const whal_mem_desc zero{};
    // Index 1 is the small array's own gap: attach fills 0, 2 and 3 only. An index equal to the
    // descriptor count is already out of range and yields null.
    EXPECT_EQ(memcmp(whal_mem_desc_get(1), &zero, sizeof zero), 0);
    EXPECT_EQ(whal_mem_desc_get(WHAL_MEM_DESCS), nullptr);
    /* The two arrays are contiguous: the small one separate from the large. */
    EXPECT_EQ(whal_mem_desc_get(5) - whal_mem_desc_get(4), 1);
    EXPECT_EQ(whal_mem_desc_get(3) - whal_mem_desc_get(0), 3);
}

TEST_F(Attach, DescriptorLayoutIsByteExact)
{
    whal_soc_attach(phy0(), nullptr);
    uint8_t got[sizeof(whal_mem_desc)];
    memcpy(got, whal_mem_desc_get(4 + 2), sizeof got);
    // Everything not set below must be zero in the descriptor too. That includes the raw and
    // aligned buffer addresses, so attach describes this memory without allocating it.
    uint8_t want[sizeof(whal_mem_desc)] = {};
    // The id -254 is 0xFFFFFF02, stored low byte first, followed by type 8 as a 32-bit word.
    const uint8_t head[] = {0x02, 0xFF, 0xFF, 0xFF, 0x08, 0x00, 0x00, 0x00};
    memcpy(want, head, sizeof head);
    // The comparison depends on a little-endian layout: 78 words times 16 entries is 1248, or
    // 0x04E0, which appears as E0 then 04 at offset 144.
    want[32] = 78, want[34] = 16;       /* entry words, entries */
    want[144] = 0xE0, want[145] = 0x04; /* total 1248 */
    EXPECT_EQ(0, memcmp(got, want, sizeof got));
}

TEST_F(Attach, AllocationFollowsTheDescriptorsType)
{
    // Types 1, 4 and 8 get 64-byte alignment with 128 spare bytes; types 0, 2, 3 and 7 get 8 and
    // 8. The two rows for type 8 differ only in the flag, which must not change the result.
    struct row {
        uint32_t type;
        uint8_t flags;
        uint32_t align, extra;
    } const rows[] = {{8, WHAL_MEM_DESC_FLAG_ALT, 64, 128},
                      {8, 0, 64, 128},
                      {1, 0, 64, 128},
                      {4, 0, 64, 128},
                      {2, 0, 8, 8},
                      {7, WHAL_MEM_DESC_FLAG_ALT, 8, 8},
                      {3, 0, 8, 8},
                      {0, 0, 8, 8}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.type * 100 + r.flags);
        whal_mem_desc d{};
        d.type = r.type;
        d.flags = r.flags;
        // Three words by five entries is 60 bytes, so the request is 188 bytes for the 64-byte
        // types and 68 for the others.
        d.entry_words = 3;
        d.entries = 5;
        const uint32_t before = cmnos_allocram_recs.count;
        whal_mem_desc_alloc(&d);
        ASSERT_NE(d.raw, 0u);
        // The usable address is the raw one rounded up to the alignment. It therefore never lies
        // before the raw address, and moves forward by less than one alignment step.
        EXPECT_EQ(d.buffer % r.align, 0u);
        EXPECT_GE(d.buffer, d.raw);
        EXPECT_LT(d.buffer - d.raw, r.align);
        ASSERT_EQ(cmnos_allocram_recs.count, before + 1);
        // The allocation records form a ring whose index names the next slot to fill, so the
        // newest record is one behind it. Adding the ring size before subtracting keeps the sum
        // from wrapping when the index is 0.
        const cmnos_allocram_rec &rec =
            cmnos_allocram_recs.rec[(cmnos_allocram_recs.index + CMNOS_ALLOCRAM_RECS - 1) % CMNOS_ALLOCRAM_RECS];
        EXPECT_EQ(rec.bytes, r.extra + 4u * 3 * 5);
    }
}

TEST_F(Attach, RangeAllocationCallsBackPerEntryAndStopsAtTheTable)
{
    whal_soc_attach(phy0(), nullptr);
    // The callbacks capture nothing, so they can reach the list only because it is static. It is
    // cleared because it would otherwise keep its entries if the test ran twice in one process.
    static std::vector<int32_t> seen;
    seen.clear();
    // Ten entries are asked for from the second-to-last index, but only two exist. For each entry
    // the first callback logs the id, and the second, which must find a buffer in place, logs 1.
    whal_mem_desc_alloc_range(
        WHAL_MEM_DESCS - 2,
        [](whal_mem_desc *d) { seen.push_back(d->id); },
        [](whal_mem_desc *d) { seen.push_back(d->buffer != 0 ? 1 : 0); },
        10);
    EXPECT_EQ(seen, (std::vector<int32_t>{-230, 1, -229, 1}));
}

TEST_F(Attach, SmallDescriptorOutsideTheArrayIsRefused)
{
    whal_soc_attach(phy0(), nullptr);
    // Index 4 belongs to the large array. The refusal returns 0, where an accepted 8 by 8
    // descriptor would return 64, and the large descriptor's id of -256 must survive the attempt.
    EXPECT_EQ(whal_mem_desc_init_small(4, 8, 8, 2), 0u);
    EXPECT_EQ(whal_mem_desc_get(4)->id, -256);
    // Index 1 is within the small array, so the call returns 4 * 16 = 64 and fills the entry that
    // attach had left zero.
    EXPECT_EQ(whal_mem_desc_init_small(1, 4, 16, 7), 64u);
    EXPECT_EQ(whal_mem_desc_get(1)->id, 1);
}

TEST_F(Attach, AttachSetsUpMac0AndItsRecords)
{
    whal_soc_attach(phy0(), nullptr);
    const whal_attach_state *a = whal_attach_get();
    EXPECT_EQ(a->attached, 1u);
    // Only MAC 0 is attached: its slot holds instance 0, while 0xFF marks the slots that have no
    // instance.
    EXPECT_EQ(a->instance[0], 0u);
    EXPECT_EQ(a->instance[1], 0xFFu);
    EXPECT_EQ(a->instance[2], 0xFFu);
    EXPECT_EQ(whal_default_dev()->phy, phyrf_GetPhyCtx(0));
    EXPECT_EQ(whal_default_dev()->base, plat_main_window + MAC_WINDOW);
    ASSERT_NE(whal_misc_get(), nullptr);
    EXPECT_EQ(whal_misc_get()->w[1], 2u);
    EXPECT_NE(whal_stats_rec(), nullptr);
    EXPECT_NE(whal_stats_companion(), nullptr);
}

TEST_F(Attach, AttachStepsLayTheirRecordsInOrderAndInstallThem)
{
    /* State left behind by an earlier life of the image. */
    whal_reset_ctx_get()->saved_timer[1] = 7;
    whal_txq_table_get()->q[3].flags = WHAL_TXQ_FLAG_SET_UP;
    whal_txq_table_get()->freeze = 1;
    whal_set_bss_beacon_cfg(whal_default_dev(), 1, 0x55, 1);
    // Confirms that the beacon value really was cached, since the check for zero after the attach
    // would otherwise pass without proving anything.
    ASSERT_NE(whal_beacon_state_get()->bss_value[1], 0u);

    whal_soc_attach(phy0(), nullptr);
    const whal_attach_recs *r = whal_attach_recs_get();
    // Lists the records in the order they must lie in memory, with the size each must leave free
    // before the next. The descriptors carry size 0, so only their start address is ordered.
    struct rec {
        const char *what;
        const void *at;
        uint32_t bytes;
    } const order[] = {
        {"receive", r->rx, WHAL_RX_REC_BYTES},
        {"reset", r->reset, sizeof(whal_reset_ctx)},
        {"transmit queues", r->txq, WHAL_TXQ_REC_BYTES},
        {"misc", whal_misc_get(), sizeof(whal_misc_rec)},
        {"spare", r->spare, WHAL_SPARE_REC_BYTES},
        {"descriptors", whal_mem_desc_get(WHAL_MEM_DESCS_SMALL), 0},
        {"sring", r->sring, 8},
        {"sring pool", r->sring_pool, WHAL_SRING_POOL_ENTRIES * WHAL_SRING_ENTRY_BYTES},
        {"global 8", r->global8, 8},
        {"ring 12", r->ring[0], 12},
        {"ring 20", r->ring[1], 20},
        {"ring 16", r->ring[2], 16},
        {"global 4", r->global4, 4},
        {"record 20", r->rec20, 20},
        {"record 104", r->rec104, 104},
    };
    for (size_t i = 0; i < std::size(order); i++) {
        SCOPED_TRACE(order[i].what);
        ASSERT_NE(order[i].at, nullptr);
        if (i == 0)
            continue;
        const auto prev = reinterpret_cast<uintptr_t>(order[i - 1].at);
        const auto cur = reinterpret_cast<uintptr_t>(order[i].at);
        // The next record may start later than the previous one's end, which leaves room for
        // alignment padding, but it may never overlap it.
        EXPECT_GE(cur, prev + order[i - 1].bytes) << "laid out after " << order[i - 1].what;
    }
    for (const uint8_t *p : {r->rx, r->spare, r->rec104})
        EXPECT_TRUE(std::all_of(p, p + 20, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(r->global8[1], 0u);
    // The first word of the ring record is the low 32 bits of the pool's address. The cast makes
    // the comparison hold on a host with 64-bit pointers.
    EXPECT_EQ(r->sring[0], static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->sring_pool)));
    EXPECT_EQ(r->locks_ready, 1u);

    /* The MAC's reset context and queue table are now the attach's, cleared. */
    EXPECT_EQ(static_cast<void *>(whal_reset_ctx_get()), r->reset);
    EXPECT_EQ(whal_reset_ctx_get()->saved_timer[1], 0u);
    EXPECT_EQ(static_cast<void *>(whal_txq_table_get()), r->txq);
    EXPECT_EQ(whal_txq_table_get()->q[3].flags, 0u);
    EXPECT_EQ(whal_txq_table_get()->freeze, 0u);
    EXPECT_NE(whal_lock_get(0), nullptr);
    /* The beacon state starts afresh. */
    EXPECT_EQ(whal_beacon_state_get()->bss_value[1], 0u);

    /* Forgetting the attach gives the image its own records back, cleared. */
    const void *attached_reset = r->reset, *attached_txq = r->txq;
    // The two addresses are copied beforehand because forgetting also clears the list of attach
    // records: its receive pointer is null afterwards.
    whal_attach_forget();
    EXPECT_NE(static_cast<void *>(whal_reset_ctx_get()), attached_reset);
    EXPECT_NE(static_cast<void *>(whal_txq_table_get()), attached_txq);
    EXPECT_EQ(whal_reset_ctx_get()->saved_timer[1], 0u);
    EXPECT_EQ(whal_attach_recs_get()->rx, nullptr);
}

TEST_F(Attach, AnSringPoolTheSocArenaCannotHoldStopsTheImage)
{
    // Both rows leave room for the 8-byte record but not for the pool. In the second the arena
    // starts with exactly the pool's size, and the record taken first makes it too small.
    struct row {
        const char *what;
        uint32_t room; /* bytes left in the soc arena */
    } const rows[] = {
        {"room for the record only", 64},
        {"the pool's size, less the record before it", WHAL_SRING_POOL_ENTRIES * WHAL_SRING_ENTRY_BYTES},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The failure ends the process, so it runs in a child. The expected message carries the
        // pool's byte count, which shows that the pool request failed and not the smaller one
        // before it.
        heap_test::fatal_stop s = pcie_test::fatal_child(
            [&] {
                // Standard output is pointed at standard error, so the child's text comes out on
                // one stream whichever descriptor it is printed to.
                dup2(STDERR_FILENO, STDOUT_FILENO);
                pcie_assert::print_on_assert();
                cmnos_allocram_arena &a = cmnos_allocram_arenas[3];
                a.remaining = r.room;
                // The arena names itself as its fallback, so a request that it cannot hold is not
                // served from another arena.
                a.fallback = 3;
                whal_sring_attach();
            },
            "RAM allocation \\(" + std::to_string(WHAL_SRING_POOL_ENTRIES * WHAL_SRING_ENTRY_BYTES) +
                " bytes\\) failed");
        EXPECT_EQ(s.file, "cmnos_assert");
    }
}

TEST_F(Attach, BoardDataOperationsRunInOrderAndPickTheTableSet)
{
    // The checksum runs only when sar is set, so the first row's bad CRC goes unlogged. Only the
    // third row has both sar and a bad CRC, and logs the error once.
    struct row {
        uint32_t sar, crc_bad, fem_lna;
        bool checksum_logged_bad;
    } const rows[] = {{0, 1, 0, false}, {1, 0, 2, false}, {1, 1, 3, true}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.sar * 100 + r.crc_bad * 10 + r.fem_lna);
        whal_attach_forget();
        phyrf_bdf_reset();
        phyrf_bdf.sar_active = r.sar;
        phyrf_bdf.crc_bad = r.crc_bad;
        phyrf_bdf.fem_lna = r.fem_lna;
        // Taken before the attach so that the search below sees this row's log lines only.
        const uint32_t mark = pcie_log::mark();
        static const uint8_t board[4] = {1, 2, 3, 4};
        whal_soc_attach(phy0(), board);
        // The operation count may run past the journal's capacity, so the copy is limited to the
        // entries the journal can hold.
        std::vector<uint32_t> ops(phyrf_bdf.journal, phyrf_bdf.journal + std::min(phyrf_bdf.ops, PHYRF_BDF_JOURNAL));
        std::vector<uint32_t> want{PHYRF_BDF_INIT,
                                   PHYRF_BDF_FAKE,
                                   PHYRF_BDF_FEM_LNA,
                                   PHYRF_BDF_CAL_INFO,
                                   PHYRF_BDF_11ACC,
                                   PHYRF_BDF_11A7B,
                                   PHYRF_BDF_11A92,
                                   PHYRF_BDF_11A4A};
        if (r.sar != 0)
            want.insert(want.begin(), PHYRF_BDF_CHECKSUM);
        EXPECT_EQ(ops, want);
        EXPECT_EQ(whal_attach_get()->phy_table_set, r.fem_lna);
        // Attach keeps the caller's pointer itself, so the board data must outlive the attach;
        // here it is static.
        EXPECT_EQ(whal_attach_get()->board, board);
        EXPECT_EQ(pcie_log::find(mark, "error in BDF CRC sum").size(), r.checksum_logged_bad ? 1u : 0u);
    }
}

TEST_F(Attach, WithoutARadioNoBoardDataNorDefaults)
{
    // Cleared first, so a UMAC write in the log could only come from this attach. Without a radio,
    // the descriptors must still be available.
    hw_model::write_log_clear();
    whal_soc_attach(nullptr, nullptr);
    EXPECT_EQ(phyrf_bdf.ops, 0u);
    EXPECT_TRUE(chip_writes(k_umac_lo, k_umac_hi).empty());
    EXPECT_NE(whal_mem_desc_get(4), nullptr);
}

TEST_F(Attach, UmacDefaultsLandInOrderWithTheirKeptBits)
{
    /* Every register starts all ones, so each kept mask shows. */
    for (uint32_t off : {RADIO_TOP_CTRL,
                         UMAC_WBM_RELEASE,
                         UMAC_UNIT_WBM + UMAC_UNIT_FIELDS,
                         UMAC_CE_CTRL,
                         UMAC_REO_TIMEOUT,
                         UMAC_TQM_AGE,
                         UMAC_WBM_ERR,
                         UMAC_TCL_CTRL,
                         UMAC_WBM_THRESH})
        hw_chip::reg_write(off, 0xFFFFFFFFu);
    // The seeding writes above must not show up among the attach's own writes.
    hw_model::write_log_clear();
    whal_soc_attach(phy0(), nullptr);
    const auto w = chip_writes(k_umac_lo, k_umac_hi);
    ASSERT_FALSE(w.empty());
    // From all ones, only bits 0 and 6 are cleared. Other registers keep less: the threshold word
    // below is written as 0x3E20, with none of its old upper half.
    EXPECT_EQ(chip_writes_to(RADIO_TOP_CTRL), (std::vector<uint32_t>{0xFFFFFFBEu}));
    EXPECT_EQ(chip_writes_to(RADIO_TOP_STATUS), (std::vector<uint32_t>{0u}));
    EXPECT_EQ(chip_writes_to(UMAC_WBM_IDLE), (std::vector<uint32_t>{22u, 32u}));
    EXPECT_EQ(chip_writes_to(UMAC_WBM_RELEASE), (std::vector<uint32_t>{20u, 448u}));
    EXPECT_EQ(hw_chip::reg_read(UMAC_UNIT_WBM + UMAC_UNIT_FIELDS), 0x0FA40001u);
    EXPECT_EQ(chip_writes_to(UMAC_WBM_ERR).size(), 4u);
    EXPECT_EQ(hw_chip::reg_read(UMAC_REO_TIMEOUT), 0x55F00001u);
    // The low half is replaced by 22000, and the upper half keeps its bits except bit 31.
    EXPECT_EQ(hw_chip::reg_read(UMAC_TQM_AGE), 0x7FFF0000u | 22000u);
    // Bits 2 and 9 to 11 are cleared, and the second write repeats the same word. The threshold's
    // second write differs from its first only in bit 13, which is dropped.
    EXPECT_EQ(chip_writes_to(UMAC_TCL_CTRL), (std::vector<uint32_t>{0xFFFFF1FBu, 0xFFFFF1FBu}));
    EXPECT_EQ(chip_writes_to(UMAC_WBM_THRESH), (std::vector<uint32_t>{0x3E20u, 0x1E20u}));
    EXPECT_EQ(w.back(), (std::pair<uint32_t, uint32_t>{UMAC_CE_CTRL, 3u}));
    /* The later writes of the idle and release words come after the WBM
     * group; the TQM and TCL groups follow them and the REO group follows
     * the TCL control word. */
    EXPECT_LT(last_at(w, UMAC_UNIT_WBM + UMAC_UNIT_FIELDS), last_at(w, UMAC_WBM_IDLE));
    // Adjacent indexes mean that no other UMAC write may come between the final release word and
    // the start of the TQM group.
    EXPECT_EQ(last_at(w, UMAC_WBM_RELEASE) + 1, first_at(w, UMAC_UNIT_TQM));
    EXPECT_LT(last_at(w, UMAC_UNIT_TQM + UMAC_UNIT_FIELDS), first_at(w, UMAC_UNIT_TCL));
    EXPECT_EQ(last_at(w, UMAC_TCL_CTRL) + 1, first_at(w, UMAC_UNIT_REO));
    EXPECT_LT(first_at(w, UMAC_WBM_RELEASE), first_at(w, UMAC_INTR_MODE));
}

TEST_F(Attach, UmacReleaseWordDoesNotCarryTheOldWord)
{
    // The values run through all four states of the two low bits, and the last sets every bit but
    // those, so any part of the old word carried over would show.
    for (uint32_t old : {0u, 1u, 2u, 3u, 0xFFFFFFFCu}) {
        SCOPED_TRACE(old);
        hw_chip::reg_write(UMAC_WBM_RELEASE, old);
        whal_umac_defaults();
        /* The first write replaces the word; the later one keeps what the
         * first left. */
        EXPECT_EQ(hw_chip::reg_read(UMAC_WBM_RELEASE), 448u | (20u & 3u));
    }
}

TEST_F(Attach, FrequencyToChannelIndex)
{
    // Only band bit 1 is enabled, yet the 2.4 GHz rows with band bit 0 still resolve, so that
    // range does not depend on the mask.
    whal_band_mask = 1u << 1;
    // At 2.4 GHz the index is (f - 2412) / 5 rounded down, so 2483 gives 14, while 2484 is a
    // special case giving 13. Within 5 GHz, 5320 gives 14 + 140 / 20 = 21. The results 102 to 104
    // stand for frequencies without a channel. Band bits 64 and 0xFFFFFFFF must be turned down
    // before any shift, because shifting by at least the operand's width is undefined.
    struct row {
        uint32_t f, band_bit, want;
    } const rows[] = {
        {2484, 0, 13},   {2472, 0, 12},
        {2412, 0, 0},    {2483, 0, 14},
        {2411, 0, 103},  {5180, 0, 103},
        {5180, 1, 14},   {5320, 1, 21},
        {5500, 1, 22},   {5745, 1, 33},
        {5925, 1, 102},  {5920, 1, 41},
        {5400, 1, 104},  {4900, 1, 104},
        {5955, 1, 43},   {7115, 1, 101},
        {7116, 1, 102},  {4000, 1, 102},
        {4000, 0, 103},  {5180, 63, 103},
        {5180, 64, 103}, {5180, 0xFFFFFFFFu, 103},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.f * 1000 + r.band_bit);
        EXPECT_EQ(whal_freq_to_chan_index(r.f, r.band_bit), r.want);
    }
}

TEST_F(Attach, GlobalTimerIsStableAcrossACarry)
{
    // The counter stands 16 ticks below a carry into its high word. A read that paired the old
    // high word with the wrapped low word would be almost 2^32 ticks behind, so the second result
    // must have 8 on top.
    hw_chip::mac_timer64_set(0x00000007FFFFFFF0ull);
    EXPECT_EQ(whal_read_global_timer64(), 0x00000007FFFFFFF0ull);
    hw_chip::mac_timer64_wrap_next();
    EXPECT_EQ(whal_read_global_timer64(), 0x0000000800000000ull | hw_chip::MAC_TSF_WRAP_LOW);
}

TEST_F(Attach, StrobeWriteRaisesThenDropsTheStrobeAndRestoresTheEnable)
{
    whal_dev *d = whal_default_dev();
    hw_chip::reg_write(MAC_WINDOW + MAC_STROBE_EN, 0xC00000FFu);
    hw_chip::reg_write(MAC_WINDOW + MAC_STROBE_DATA, 0xFFFFFFFFu);
    hw_model::write_log_clear();
    whal_strobe_write(d, 0x1A5u);
    // The enable is opened to all ones for the strobe and then put back to its earlier word.
    EXPECT_EQ(pcie_mac::writes_to(MAC_STROBE_EN), (std::vector<uint32_t>{0xFFFFFFFFu, 0xC00000FFu}));
    // The value 0x1A5 goes out with bit 9 added as 0x3A5, then again with bit 7 dropped as 0x325.
    // Nothing of the register's old all-ones word is carried into either.
    EXPECT_EQ(pcie_mac::writes_to(MAC_STROBE_DATA), (std::vector<uint32_t>{0x3A5u, 0x325u}));
}

TEST_F(Attach, PdgTriggerBitKeepsItsNeighbours)
{
    whal_dev *d = whal_default_dev();
    hw_chip::reg_write(MAC_WINDOW + MAC_PDG_TRIGGER, 0xFFFFFFFFu);
    whal_pdg_trigger_bit(d, 0);
    // Zero clears bit 2, and the bits from 7 upwards are dropped, leaving 0x7B. Any nonzero
    // argument, such as 7, sets just bit 2 again and gives 0x7F.
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + MAC_PDG_TRIGGER), 0x7Bu);
    whal_pdg_trigger_bit(d, 7);
    EXPECT_EQ(hw_chip::reg_read(MAC_WINDOW + MAC_PDG_TRIGGER), 0x7Fu);
}

TEST_F(Attach, PhyQueryAndPdevContext)
{
    // The starting 9 is neither possible answer, so the check shows that the query stored a
    // result. Query 6 reports the inverse of the flag; another query number or a null output
    // returns -1.
    uint32_t out = 9;
    whal_phy_flag = 0;
    EXPECT_EQ(whal_phy_query(6, &out), 0);
    EXPECT_EQ(out, 1u);
    whal_phy_flag = 1;
    EXPECT_EQ(whal_phy_query(6, &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(whal_phy_query(5, &out), -1);
    EXPECT_EQ(whal_phy_query(6, nullptr), -1);

    whal_pdev_hw_ctx own{};
    whal_pdev_view pdev{whal_default_dev(), &own};
    EXPECT_EQ(whal_get_pdev_hw_ctx(&pdev), &own);
    // In mode 1 the device's own context is passed over for a shared one, chosen by the device's
    // id bits. With id bits 0xC5 there is no such context, and the result is null.
    plat_ctx.fw_mode = 1;
    whal_pdev_hw_ctx *shared = whal_get_pdev_hw_ctx(&pdev);
    EXPECT_NE(shared, &own);
    EXPECT_NE(shared, nullptr);
    // A copy is altered so that the default device keeps its id for other tests.
    whal_dev other = *whal_default_dev();
    other.id_bits = 0xC5;
    whal_pdev_view far{&other, &own};
    EXPECT_EQ(whal_get_pdev_hw_ctx(&far), nullptr);
    EXPECT_EQ(whal_get_pdev_hw_ctx(nullptr), nullptr);
}

}  // namespace
