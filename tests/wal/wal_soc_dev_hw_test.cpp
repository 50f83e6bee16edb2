/*
 * The pdev hardware layer: the host scratch-register map and the clock and
 * TSF offsets published through it (the exact register writes the model
 * sees), the refusals of ids and indices outside the bank, the per-MAC
 * hardware configuration record, the PHY co-processor assert and the small
 * pdev operations.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/phy_m3_dump.h"
#include "platform/debug/plat_dump_ops.h"
#include "platform/log/wlan_log_mem.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "sched/sched_cbf.h"
#include "tests/support/dump_layers.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_channel_change_hw.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_intr.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_tpc.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_soc.h"
#include "wal/wal_soc_dev_hw.h"
#include "wal/wal_soc_dev_hw_testing.h"
#include "wal/wal_spectral.h"
#include "wal/wal_spectral_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "whal/whal_mac_cfg_ops.h"
#include "whal/whal_scratch_reg.h"
#include "whal/whal_tsf.h"
#include "whal/whal_xmit_txpower.h"

namespace {

using wal_test::soc_env;

// The helpers compare these texts by strcmp with the format string of a log descriptor, so a
// single differing character makes a filter match nothing and the expected count of 1 fail.
const char kNoZtimer[] = "scratch registers have not been allocated by host for ztimer offset";
// The TQM offset has two texts: wal_pdev_tqm_offset_publish logs this one, while the time-offset
// handler logs the timer text below when the same kind of pair is missing.
const char kNoTqmClock[] = "scratch registers have not been allocated by host for tqm clock offset";
const char kNoTqmTimer[] = "scratch registers have not been allocated by host for tqm timer offset";
const char kNoMac0Tsf1[] = "scratch registers have not been allocated by host for mac0 tsf1 offset";
const char kNoMac0Tsf2[] = "scratch registers have not been allocated by host for mac0 tsf2 offset";
const char kNoMac1Tsf1[] = "scratch registers have not been allocated by host for mac1 tsf1 offset";
const char kNoMac1Tsf2[] = "scratch registers have not been allocated by host for mac1 tsf2 offset";

// One decoded log record. The format is copied into a string, so comparing it with a literal
// compares the characters and not the pointers.
struct log_line {
    std::string fmt;
    std::vector<uint32_t> args;
};

// Collects the log records from sequence number mark up to the newest. Tests take mark from
// wlan_log_mem_written() just before the call under test, so earlier lines do not count. A null
// fmt returns records of any text, otherwise only exact matches are returned.
std::vector<log_line> soc_logs_since(uint32_t mark, const char *fmt = nullptr)
{
    std::vector<log_line> out;
    for (uint32_t s = mark; s < wlan_log_mem_written(); s++) {
        wlan_log_mem_rec r{};
        // A sequence number that cannot be read is skipped and not reported, so the result may
        // hold fewer entries than the written counter advanced by.
        if (!wlan_log_mem_read(s, &r))
            continue;
        const char *f = wlan_log_desc_at(r.desc_index)->fmt;
        if (fmt != nullptr && strcmp(f, fmt) != 0)
            continue;
        // Only the first nargs words are taken, so a comparison of args also checks how many
        // arguments the line was logged with.
        out.push_back({f, std::vector<uint32_t>(r.args, r.args + r.nargs)});
    }
    return out;
}

/* The writes the model saw inside the scratch bank and anywhere around it
 * in the host-interface page. */
std::vector<hw_model::hw_write> scratch_writes()
{
    std::vector<hw_model::hw_write> out;
    /* The PMM's request register and the SoC control register lie below
     * the scratch registers; the device reset's PHY-off request writes the
     * first, the soc's DMAC reset pulses the second. */
    constexpr uint32_t pmm_req = 0xE5B50020u, soc_ctrl = 0xE5B500CCu;
    // The margin of 0x100 bytes on each side covers 64 registers, so a write through an index
    // somewhat outside the bank still shows up here. Both excluded addresses fall into the lower
    // margin and would otherwise break the tests that expect no writes at all.
    for (const auto &w : hw_model::write_log())
        if (w.addr >= WAL_SCRATCH_REG_BASE - 0x100 && w.addr < WAL_SCRATCH_REG_ADDR(24) + 0x100 && w.addr != pmm_req &&
            w.addr != soc_ctrl)
            out.push_back(w);
    return out;
}

// Sets the 64-bit MAC global time through its two 32-bit registers. For example 0x0000000500000000
// puts 0 in the low register and 5 in the high one.
void set_global_time(uint64_t t)
{
    hw_model::poke(WAL_MAC_GLOBAL_TIME_LO, (uint32_t)t);
    hw_model::poke(WAL_MAC_GLOBAL_TIME_HI, (uint32_t)(t >> 32));
}

/* The arenas and a small attach configuration on a fresh register model;
 * each test attaches itself. */
class WalSocDevHw : public ::testing::Test, protected soc_env {
protected:
    // Keeps the global restart switch, which the PHY assert test changes, so that TearDown can put
    // it back for the tests that follow.
    uint32_t saved_ssr = 0;

    void SetUp() override
    {
        soc_prepare();
        saved_ssr = wal_phy_m3_ssr_enable;
        hw_model::reset();
        // Several tests allocate registers without attaching, so they depend on the map being
        // emptied here and not on the clearing that the pdev attach does.
        wal_scratch_reg_map_clear();
    }
    void TearDown() override
    {
        soc_restore();
        wal_phy_m3_ssr_enable = saved_ssr;
    }
    // Runs the soc attach on freshly reset peer state and returns pdev 0. It returns a value, so
    // it can only use EXPECT and the test goes on after a failure; callers therefore check the
    // pointer with ASSERT_NE before using it. The attach empties the scratch map, so registers a
    // test needs must be allocated after this call.
    wal_pdev *attach()
    {
        wal_soc *out = nullptr;
        wal_peer_state_reset();
        EXPECT_EQ(wal_soc_attach(&out, &hp, &cfg), 0u);
        return wal_soc_get_pdev(0);
    }
};

/* ---- the scratch-register map -------------------------------------------------------- */

TEST_F(WalSocDevHw, ScratchMapAnswersTheHostsAllocation)
{
    struct alloc {
        uint32_t index, id;
    };
    // The indices include both ends of the bank, 0 and 23, and are given out of order, so the
    // lookup has to search by id and cannot lean on the order of allocation.
    const alloc allocs[] = {{0, WAL_SCRATCH_ID_TQM_LO}, {5, WAL_SCRATCH_ID_ZTIMER_LO}, {23, WAL_SCRATCH_ID_ZTIMER_HI},
                            {9, WAL_SCRATCH_ID_MLO_HI}};
    for (const alloc &a : allocs)
        ASSERT_EQ(wal_scratch_reg_alloc(a.index, a.id), 0u);

    // Ids that were not allocated are expected to give 24, one past the last register. The check
    // after the clearing expects WAL_SCRATCH_REG_NONE for the same ids, so the two have to be the
    // same number.
    struct {
        uint32_t id;
        uint32_t index;
    } cases[] = {
        {WAL_SCRATCH_ID_TQM_LO, 0},     {WAL_SCRATCH_ID_ZTIMER_LO, 5}, {WAL_SCRATCH_ID_ZTIMER_HI, 23},
        {WAL_SCRATCH_ID_MLO_HI, 9},     {WAL_SCRATCH_ID_MLO_LO, 24},   {WAL_SCRATCH_ID_TQM_HI, 24},
        {WAL_SCRATCH_ID_TSF_LO(0, 0), 24}, {0xFFFFFFFFu, 24},
    };
    for (const auto &c : cases)
        EXPECT_EQ(wal_scratch_reg_index(c.id), c.index) << "id " << c.id;

    /* A cleared map: the zeroed entries carry id 0 but are not the host's. */
    wal_scratch_reg_map_clear();
    for (const auto &c : cases)
        EXPECT_EQ(wal_scratch_reg_index(c.id), WAL_SCRATCH_REG_NONE) << "id " << c.id;

    /* A register given to a second id answers only for the new one. */
    ASSERT_EQ(wal_scratch_reg_alloc(3, 7), 0u);
    ASSERT_EQ(wal_scratch_reg_alloc(3, 8), 0u);
    // Looking up the old id must fail because register 3 holds one id at a time; if id 7 still
    // answered, two values would be written to one register.
    EXPECT_EQ(wal_scratch_reg_index(7), WAL_SCRATCH_REG_NONE);
    EXPECT_EQ(wal_scratch_reg_index(8), 3u);
}

TEST_F(WalSocDevHw, HostIndicesOutsideTheBankChangeNothing)
{
    // One valid allocation comes first. It shows at the end of the test that writes do reach the
    // model, so the empty write log before it means something.
    ASSERT_EQ(wal_scratch_reg_alloc(4, WAL_SCRATCH_ID_ZTIMER_LO), 0u);
    // A copy of the whole record, not just of the map, so that an entry stored past the map's end
    // into a neighbouring field is noticed as well.
    wal_soc before = *wal_soc_get();
    hw_model::write_log_clear();
    // 24 is the first index outside the bank, 0x80000000 would be negative if it were taken as
    // signed, and 0xFFFFFFFF would wrap to 0 if one were added. A refusal returns 1.
    for (uint32_t index : {24u, 25u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(wal_scratch_reg_alloc(index, WAL_SCRATCH_ID_ZTIMER_HI), 1u) << index;
    EXPECT_EQ(memcmp(&before, wal_soc_get(), sizeof(before)), 0) << "the soc record is untouched";
    EXPECT_EQ(wal_scratch_reg_index(WAL_SCRATCH_ID_ZTIMER_HI), WAL_SCRATCH_REG_NONE);

    /* Writes through unallocated ids reach no register. */
    for (uint32_t id : {WAL_SCRATCH_ID_ZTIMER_HI, 24u, 0xFFFFFFFFu})
        EXPECT_FALSE(wal_scratch_reg_write(id, 0xDEADBEEF)) << id;
    EXPECT_TRUE(hw_model::write_log().empty());
    EXPECT_TRUE(wal_scratch_reg_write(WAL_SCRATCH_ID_ZTIMER_LO, 0x1234));
    // Registers are four bytes apart: register 1 is at 0xE5B50100, so register 4 is at 0xE5B50100
    // + 3 * 4 = 0xE5B5010C.
    EXPECT_EQ(hw_model::write_log(), (std::vector<hw_model::hw_write>{{0xE5B5010Cu, 0x1234}}));
}

/* ---- offsets ------------------------------------------------------------------------- */

TEST_F(WalSocDevHw, ZtimerOffsetWithoutRegistersIsLoggedAndNotWritten)
{
    set_global_time(0x0000000500000000ull);
    // Neither half, only the low half, only the high half. The offset is one 64-bit value, so a
    // lone half must not be written either: a reader would combine it with an unrelated other
    // word.
    struct {
        bool lo, hi;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto &c : cases) {
        wal_scratch_reg_map_clear();
        if (c.lo)
            wal_scratch_reg_alloc(2, WAL_SCRATCH_ID_ZTIMER_LO);
        if (c.hi)
            wal_scratch_reg_alloc(3, WAL_SCRATCH_ID_ZTIMER_HI);
        hw_model::write_log_clear();
        // Taken after the allocations, so only what the publication itself logs is counted.
        const uint32_t mark = wlan_log_mem_written();
        wal_pdev_ztimer_offset_publish();
        EXPECT_EQ(soc_logs_since(mark, kNoZtimer).size(), 1u) << c.lo << c.hi;
        EXPECT_TRUE(scratch_writes().empty()) << c.lo << c.hi;
    }
}

TEST_F(WalSocDevHw, ZtimerOffsetIsGlobalTimeLessTheSystemTime)
{
    // Both words are non-zero, so swapped or dropped halves would give a value far outside the
    // bounds checked below.
    const uint64_t global = 0x0000000700000000ull + 0x89ABCDEFull;
    set_global_time(global);
    wal_scratch_reg_alloc(6, WAL_SCRATCH_ID_ZTIMER_LO);
    wal_scratch_reg_alloc(1, WAL_SCRATCH_ID_ZTIMER_HI);
    hw_model::write_log_clear();
    const uint32_t mark = wlan_log_mem_written();
    // The system clock runs on during the call, so the exact offset cannot be predicted. The call
    // reads the clock at some time t with before <= t <= after, hence global - t lies between
    // global - after and global - before.
    const uint64_t before = cmnos_time_us();
    wal_pdev_ztimer_offset_publish();
    const uint64_t after = cmnos_time_us();
    EXPECT_TRUE(soc_logs_since(mark, kNoZtimer).empty());
    const auto w = scratch_writes();
    ASSERT_EQ(w.size(), 2u);
    // The low word has the higher register number here. This shows that the address follows the
    // id's allocation and that the order of writes is low then high, whatever the register
    // numbers.
    EXPECT_EQ(w[0].addr, 0xE5B50114u) << "register 6: low word first";
    EXPECT_EQ(w[1].addr, 0xE5B50100u) << "register 1: high word";
    const uint64_t off = (uint64_t)w[1].value << 32 | w[0].value;
    EXPECT_LE(off, global - before);
    EXPECT_GE(off, global - after);
}

TEST_F(WalSocDevHw, TqmOffsetGoldenWrites)
{
    // The low word of the global time is below the TQM time but its high word is 1, so the
    // subtraction has to borrow: the result is 0xFFFFFFFF00000010. A version that subtracted the
    // words separately would write 0 as the high word. Adding the global time back gives 0x20
    // again modulo 2^64.
    set_global_time(0x0000000100000010ull);
    hw_model::poke(WAL_TQM_TIME_REG, 0x20);
    wal_scratch_reg_alloc(10, WAL_SCRATCH_ID_TQM_LO);
    wal_scratch_reg_alloc(11, WAL_SCRATCH_ID_TQM_HI);
    hw_model::write_log_clear();
    wal_pdev_tqm_offset_publish();
    /* 0x20 - 0x1_00000010 in 64 bits. */
    EXPECT_EQ(scratch_writes(), (std::vector<hw_model::hw_write>{{0xE5B50124u, 0x00000010u}, {0xE5B50128u, 0xFFFFFFFFu}}));

    // The same publication without registers: the line is logged once and neither word is written.
    wal_scratch_reg_map_clear();
    hw_model::write_log_clear();
    const uint32_t mark = wlan_log_mem_written();
    wal_pdev_tqm_offset_publish();
    EXPECT_EQ(soc_logs_since(mark, kNoTqmClock).size(), 1u);
    EXPECT_TRUE(scratch_writes().empty());
}

/* The time-offset handler writes every offset pair, the TSF offsets taken
 * against the MAC global time; a missing pair stops it with its own text. */
TEST_F(WalSocDevHw, TimeOffsetsHandlerPublishesEveryPairOrNamesTheMissingOne)
{
    // The attach comes before the allocations because it clears the map; the time registers are
    // set after it so that they hold the values the handler is to read.
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    const uint64_t global = 0x0000000200000000ull;
    set_global_time(global);
    hw_model::poke(WAL_TQM_TIME_REG, 0x1000);
    // The expected TSF offsets are computed from these two reads, so the golden words hold only if
    // the model's TSF values are the same when the handler reads them later.
    const uint64_t tsf0 = whal_get_tsf64(pdev->whal, 0), tsf1 = whal_get_tsf64(pdev->whal, 1);

    /* Register i of the bank for id i, except the ones a case leaves out. */
    const uint32_t all_ids[] = {0, 1, 12, 13, 2, 3, 4, 5};
    // The missing ids are a high half (1 and 3) in some cases and a low half (12 and 4) in others,
    // so a handler that tests just one half of a pair fails here.
    struct {
        uint32_t missing;    /* id left unallocated; 0xFF none */
        const char *log;
    } cases[] = {
        {0xFF, nullptr}, {1, kNoZtimer}, {12, kNoTqmTimer}, {3, kNoMac0Tsf1}, {4, kNoMac0Tsf2},
    };
    for (const auto &c : cases) {
        // The map is rebuilt for each case; otherwise the id left out now would still answer from
        // the case before.
        wal_scratch_reg_map_clear();
        for (uint32_t id : all_ids)
            if (id != c.missing)
                wal_scratch_reg_alloc(id, id);
        hw_model::write_log_clear();
        const uint32_t mark = wlan_log_mem_written();
        // The timer argument is a 32-bit word that the handler turns back into a pdev pointer, so
        // the pdev's address must fit in 32 bits.
        wal_pdev_time_offsets_hdlr(nullptr, (uint32_t)(uintptr_t)pdev);
        const auto logs = soc_logs_since(mark);
        if (c.log == nullptr) {
            const auto w = scratch_writes();
            // Four offsets of two words each: ztimer, TQM, then the two TSFs. The order is checked
            // as well as the values.
            ASSERT_EQ(w.size(), 8u);
            /* ztimer pair (value depends on the clock), then the golden ones. */
            EXPECT_EQ(w[0].addr, WAL_SCRATCH_REG_ADDR(0));
            EXPECT_EQ(w[1].addr, WAL_SCRATCH_REG_ADDR(1));
            // Unsigned arithmetic wraps as intended: 0x1000 - 0x200000000 is 0xFFFFFFFE00001000,
            // so register 12 gets 0x00001000 and register 13 gets 0xFFFFFFFE.
            const uint64_t tqm_off = 0x1000ull - global;
            const uint64_t t0 = tsf0 - global, t1 = tsf1 - global;
            const std::vector<hw_model::hw_write> golden = {
                {WAL_SCRATCH_REG_ADDR(12), (uint32_t)tqm_off}, {WAL_SCRATCH_REG_ADDR(13), (uint32_t)(tqm_off >> 32)},
                {WAL_SCRATCH_REG_ADDR(2), (uint32_t)t0},       {WAL_SCRATCH_REG_ADDR(3), (uint32_t)(t0 >> 32)},
                {WAL_SCRATCH_REG_ADDR(4), (uint32_t)t1},       {WAL_SCRATCH_REG_ADDR(5), (uint32_t)(t1 >> 32)},
            };
            EXPECT_EQ(std::vector<hw_model::hw_write>(w.begin() + 2, w.end()), golden);
            // A complete run logs seven lines. Only the second and the last are compared by text,
            // which pins where the sequence begins and ends without repeating the rest.
            ASSERT_EQ(logs.size(), 7u);
            EXPECT_EQ(logs[1].fmt,
                      "hwsch_global_usec hi:%lu hwsch_global_usec lo:%lu pmm_global hi:%u pmm_global lo:%u tqm_time:%u");
            // The global time 0x200000000 appears twice as high 2 and low 0, followed by the TQM
            // time.
            EXPECT_EQ(logs[1].args, (std::vector<uint32_t>{2, 0, 2, 0, 0x1000}));
            EXPECT_EQ(logs[6].fmt,
                      "calc_tsf2_offset hi:%lu calc_tsf2_offset lo:%lu calc_tsf2_time hi:%u calc_tsf2_time lo:%u");
        } else {
            // Exactly one line, even when an earlier pair is present: with id 12 missing the
            // ztimer pair is complete, yet nothing is logged about it.
            ASSERT_EQ(logs.size(), 1u) << c.missing;
            EXPECT_EQ(logs[0].fmt, c.log);
        }
    }
}

TEST_F(WalSocDevHw, TimeOffsetsForMac1UseItsOwnIdsAndRejectOtherPdevs)
{
    wal_pdev *pdev0 = attach();
    ASSERT_NE(pdev0, nullptr);
    // The attach gives pdev 0; a copy of it with another MAC id stands for the second MAC. It
    // shares the pointers of pdev 0, so only behaviour that depends on mac_id can differ.
    wal_pdev pdev1 = *pdev0;
    pdev1.mac_id = 1;
    for (uint32_t id : {0u, 1u, 12u, 13u, 6u})     /* MAC 1 tsf1 high (7) missing */
        wal_scratch_reg_alloc(id, id);
    uint32_t mark = wlan_log_mem_written();
    wal_pdev_time_offsets_hdlr(nullptr, (uint32_t)(uintptr_t)&pdev1);
    ASSERT_EQ(soc_logs_since(mark).size(), 1u);
    EXPECT_EQ(soc_logs_since(mark)[0].fmt, kNoMac1Tsf1);
    // Completing the first TSF pair moves the handler on to the second one, whose ids were not
    // allocated, so the text changes from tsf1 to tsf2.
    wal_scratch_reg_alloc(7, 7);
    mark = wlan_log_mem_written();
    wal_pdev_time_offsets_hdlr(nullptr, (uint32_t)(uintptr_t)&pdev1);
    ASSERT_EQ(soc_logs_since(mark).size(), 1u);
    EXPECT_EQ(soc_logs_since(mark)[0].fmt, kNoMac1Tsf2);

    /* No pdev, or a MAC id the soc cannot have: nothing at all. */
    pdev1.mac_id = 2;
    hw_model::write_log_clear();
    mark = wlan_log_mem_written();
    wal_pdev_time_offsets_hdlr(nullptr, (uint32_t)(uintptr_t)&pdev1);
    wal_pdev_time_offsets_hdlr(nullptr, 0);
    // The overall counter is compared, not a filtered list, so a line of any text would fail the
    // test.
    EXPECT_EQ(wlan_log_mem_written(), mark);
    EXPECT_TRUE(scratch_writes().empty());
    // The MAC id is still 2 here, so there is no timer for it either.
    EXPECT_EQ(wal_pdev_time_offsets_timer(&pdev1), nullptr);
    cmnos_timer *t = wal_pdev_time_offsets_timer(pdev0);
    ASSERT_NE(t, nullptr);
    // The timer is bound to the handler that the tests call directly, with the pdev as its
    // argument, so those direct calls take the same path as an expiry.
    EXPECT_EQ(t->handler, &wal_pdev_time_offsets_hdlr);
    EXPECT_EQ(t->arg, (uint32_t)(uintptr_t)pdev0);
}

/* The pdev attach clears what the host allocated before it and publishes
 * the ztimer offset; the soc attach publishes the TQM offset. */
TEST_F(WalSocDevHw, AttachClearsTheMapAndPublishesTheOffsets)
{
    wal_scratch_reg_alloc(0, WAL_SCRATCH_ID_ZTIMER_LO);
    wal_scratch_reg_alloc(1, WAL_SCRATCH_ID_ZTIMER_HI);
    const uint32_t mark = wlan_log_mem_written();
    ASSERT_NE(attach(), nullptr);
    EXPECT_EQ(wal_scratch_reg_index(WAL_SCRATCH_ID_ZTIMER_LO), WAL_SCRATCH_REG_NONE);
    // The clearing has to come before the publication: with the old map still in place the ztimer
    // offset would go to registers 0 and 1 and this line would not be logged.
    EXPECT_EQ(soc_logs_since(mark, kNoZtimer).size(), 1u);
    EXPECT_EQ(soc_logs_since(mark, kNoTqmClock).size(), 1u);
    EXPECT_TRUE(scratch_writes().empty());
}

/* The pdev attach registers the soc's map as the lookup the MAC's TSF
 * offset publication reads: without it a register the host allocated is
 * not written, after the attach it is. */
TEST_F(WalSocDevHw, AttachRegistersTheMapTheMacsTsfPublicationReads)
{
    // Output 1 of MAC 1, as the low id; the high half is the id after it.
    const uint32_t lo = WAL_SCRATCH_ID_TSF_LO(1, 1);
    const uint64_t offset = 0x0000000500000009ull;
    // Takes away the lookup that an earlier test's attach may have left registered, otherwise the
    // first publication would already find the registers.
    whal_scratch_reg_index_register(nullptr);
    ASSERT_EQ(wal_scratch_reg_alloc(7, lo), 0u);
    ASSERT_EQ(wal_scratch_reg_alloc(3, lo + 1u), 0u);
    hw_model::write_log_clear();
    whal_publish_tsf_offset(1, offset, 1);
    EXPECT_TRUE(scratch_writes().empty());

    ASSERT_NE(attach(), nullptr);
    EXPECT_EQ(whal_scratch_reg_index_reader(), &wal_scratch_reg_index);
    // Allocated a second time because the attach has emptied the map.
    ASSERT_EQ(wal_scratch_reg_alloc(7, lo), 0u);
    ASSERT_EQ(wal_scratch_reg_alloc(3, lo + 1u), 0u);
    hw_model::write_log_clear();
    whal_publish_tsf_offset(1, offset, 1);
    // The offset 0x0000000500000009 splits into 9 for the low id in register 7 and 5 for the high
    // id in register 3, low word first.
    const std::vector<hw_model::hw_write> golden = {{WAL_SCRATCH_REG_ADDR(7), 9u}, {WAL_SCRATCH_REG_ADDR(3), 5u}};
    EXPECT_EQ(scratch_writes(), golden);
}

/* The soc attach registers the WAL's sections of the platform's debug
 * machinery: before it the PHY crash injection finds no pdev and writes
 * nothing; after it the injection reaches the attached pdev 0, and the
 * dumps walk the soc's pdevs. */
TEST_F(WalSocDevHw, AttachRegistersThePdevsThePlatformsDumpsReach)
{
    // Counts only writes of the crash value to the crash register, so other register traffic does
    // not matter. The bool of the comparison adds 0 or 1.
    auto crash_writes = [] {
        uint32_t n = 0;
        for (const auto &w : hw_model::write_log())
            n += w.addr == PHY_PCSS_CRASH_REG && w.value == PHY_PCSS_CRASH_VALUE;
        return n;
    };
    // The registration outlives a test, so it is dropped first; otherwise an earlier attach would
    // let the injection find a pdev.
    test_support::dump_layers_forget();
    hw_model::write_log_clear();
    // The injection returns 0 both with and without a pdev, so the register write is the only
    // thing that tells the two cases apart.
    EXPECT_EQ(plat_phy_pcss_inject_crash(0), 0u);
    EXPECT_EQ(crash_writes(), 0u);

    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    const plat_dump_wal_ops *wal = plat_dump_wal_ops_get();
    EXPECT_EQ(wal->pdev_count(), wal_soc_pdev_count());
    EXPECT_EQ(wal->pdev_get(0), pdev);
    // Cleared again so that only the injection's own write is counted and not what the attach
    // wrote.
    hw_model::write_log_clear();
    EXPECT_EQ(plat_phy_pcss_inject_crash(0), 0u);
    EXPECT_EQ(crash_writes(), 1u);
}

/* The pdev attach registers the pdev's transmit configuration words as
 * what the MAC's descriptor fillers read: in the factory-test mode a word
 * set for the pdev's MAC reaches them after the attach, and nothing does
 * before it. */
TEST_F(WalSocDevHw, AttachRegistersTheTransmitConfigurationTheFillersRead)
{
    whal_xmit_txpower_cfg_register(nullptr);
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(whal_xmit_txpower_cfg_reader(), &wlan_pdev_get_txpower_cfg);
    platform_set_fw_mode(PLAT_FW_MODE_FTM);
    wlan_pdev_set_txpower_cfg(pdev->mac_id, 2, 0x1234u);
    EXPECT_EQ(whal_xmit_txpower_cfg(pdev->mac_id, 2), 0x1234u);
    // Removing the reader makes the MAC see 0, and registering the hooks brings the same word
    // back. The value is therefore kept on the pdev's side and survives the loss of the
    // registration.
    whal_xmit_txpower_cfg_register(nullptr);
    EXPECT_EQ(whal_xmit_txpower_cfg(pdev->mac_id, 2), 0u);
    wal_pdev_whal_hooks_register();
    EXPECT_EQ(whal_xmit_txpower_cfg(pdev->mac_id, 2), 0x1234u);
    // The word is put back to 0 so that it does not reach tests that run later.
    wlan_pdev_set_txpower_cfg(pdev->mac_id, 2, 0);
}

/* ---- hardware configuration ----------------------------------------------------------- */

TEST_F(WalSocDevHw, HardwareConfigurationOfMac0)
{
    /* Signal-60 rows on the three threads, to see the arguments set. */
    const uint32_t tids[] = {WAL_HW_CFG_RT_THREAD, WAL_HW_CFG_TAC_THREAD, WAL_HW_CFG_SCHED_THREAD};
    // The threads' signal tables are globals, so they are saved, replaced by small ones whose rows
    // live on this test's stack, and put back after the attach.
    cmnos_sig_tbl saved[3];
    cmnos_sig_row rows[3][2];
    uint32_t order[3][2];
    for (uint32_t i = 0; i < 3; i++) {
        saved[i] = cmnos_sig_tbls[tids[i]];
        cmnos_sig_tbl_init(&cmnos_sig_tbls[tids[i]], nullptr, 0, rows[i], order[i], 2, nullptr, 0);
        // The row is added with a null argument. A non-null argument after the attach can then
        // only have been set by the attach.
        cmnos_sig_tbl_add(&cmnos_sig_tbls[tids[i]], WAL_HW_CFG_SOC_SIGNAL, nullptr, nullptr);
    }
    wal_pdev *pdev = attach();
    for (uint32_t i = 0; i < 3; i++) {
        // The argument is read and the table restored before any ASSERT. An ASSERT leaves the test
        // at once, and the global tables would then keep pointing at stack arrays that no longer
        // exist.
        const void *arg = rows[i][0].arg;
        cmnos_sig_tbls[tids[i]] = saved[i];
        ASSERT_NE(pdev, nullptr);
        // The first thread's row gets the soc as its argument, the other two get the pdev.
        EXPECT_EQ(arg, i == 0 ? (void *)pdev->soc : (void *)pdev) << "thread " << tids[i];
    }
    const wal_pdev_hw_cfg *c = pdev->hw_cfg;
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->compl_thread, "WLAN TAC0");
    EXPECT_STREQ(c->sched_thread, "WLAN_SCHED0");
    EXPECT_STREQ(c->intr_thread, "WLAN RT0");
    EXPECT_EQ(c->thread_pair[0], 6u);
    EXPECT_EQ(c->thread_pair[1], 8u);
    EXPECT_EQ(c->word12, 12u);
    // Compared as raw bytes, so the array's element type and length must match those of the field.
    const uint16_t sig_a[6] = {5, 1, 3, 4, 5, 7};
    EXPECT_EQ(memcmp(c->sig_a, sig_a, sizeof(sig_a)), 0);
    // Seventeen consecutive numbers from 9; the last is 9 + 16 = 25, the same number that sig_c
    // holds.
    for (uint32_t i = 0; i < 17; i++)
        EXPECT_EQ(c->sig_b[i], 9u + i);
    EXPECT_EQ(c->sig_c, 25u);
    const uint16_t sig_d[4] = {27, 28, 29, 34};
    EXPECT_EQ(memcmp(c->sig_d, sig_d, sizeof(sig_d)), 0);
    EXPECT_EQ(c->sig_e, 35u);
    EXPECT_EQ(c->soc_sig_thread, 1u);
    EXPECT_EQ(c->pair_a[0], 1u);
    EXPECT_EQ(c->pair_a[1], 2u);
    EXPECT_EQ(c->word3, 3u);
    EXPECT_EQ(c->pair_b[0], 11u);
    EXPECT_EQ(c->pair_b[1], 9u);
    EXPECT_EQ(c->pair_c[0], 13u);
    EXPECT_EQ(c->pair_c[1], 15u);
    EXPECT_EQ(c->zero, 0u);
    EXPECT_NE(c->rec, nullptr);
    /* No lines of its own: the interrupt binding's defaults apply. */
    EXPECT_EQ(c->intr_line[0], 0u);
    EXPECT_EQ(c->intr_line[1], 0u);

    /* The debug-protection handler sits in the slot of bit 9. */
    const pdev_intr_table *t = (const pdev_intr_table *)pdev->intr_ctx;
    ASSERT_NE(t, nullptr);
    // Checked before the slot is indexed, because the table has only num_slots handlers.
    ASSERT_GT(t->num_slots, WAL_PDEV_INTR_BIT_ERROR);
    EXPECT_NE(t->handlers[WAL_PDEV_INTR_BIT_ERROR], nullptr);
}

TEST_F(WalSocDevHw, HardwareConfigurationOfOtherMacsNamesNoThreads)
{
    wal_pdev *pdev0 = attach();
    ASSERT_NE(pdev0, nullptr);
    wal_pdev pdev1 = *pdev0;
    pdev1.mac_id = 1;
    // Cleared in the copy, so that a non-null record afterwards comes from the call below and not
    // from pdev 0.
    pdev1.hw_cfg = nullptr;
    wal_pdev_hw_cfg_init(&pdev1);
    const wal_pdev_hw_cfg *c = pdev1.hw_cfg;
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->mac_id, 1u);
    EXPECT_EQ(c->thread_pair[0], 0u);
    EXPECT_EQ(c->soc_sig_thread, 0u);
    EXPECT_EQ(c->sig_e, 0u);
    // The last two pairs have the same numbers as for MAC 0; the fields expected to be 0 above are
    // the ones that differ by MAC.
    EXPECT_EQ(c->pair_b[0], 11u);
    EXPECT_EQ(c->pair_c[1], 15u);
}

/* ---- PHY co-processor assert ------------------------------------------------------------ */

TEST_F(WalSocDevHw, PhyM3AssertRestartsOrResets)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    const char *kAssert = "PHY M3 Assert for PHY: %x \n";
    const char *kSsr = "PHY M3 SSR is enabled, restarting M3: %x ... M3SSR asserted on pdev:%x  MAC_ID:%x  ts:%x  \n";
    const char *kWarm = "PHY M3 requested WARM reset for PHY: %x \n";
    struct {
        uint32_t ssr;
        const char *second;
        bool reset;
    } cases[] = {{0, kWarm, true}, {1, kSsr, false}};
    // With the switch at 0 the handler asks for a warm reset; with 1 it only logs the restart and
    // requests no reset. The assert line comes first in both cases.
    for (const auto &c : cases) {
        wal_phy_m3_ssr_enable = c.ssr;
        // The request counter is never assumed to start at 0; the check uses the difference across
        // the call.
        const uint32_t resets = wal_dev_reset_last_req()->count;
        const uint32_t mark = wlan_log_mem_written();
        wal_pdev_phy_m3_assert_hdlr(pdev);
        /* The reset request logs on its own; the handler's lines are the rest. */
        auto logs = soc_logs_since(mark);
        // rfind with position 0 can match only at the start of the string, so this drops just the
        // lines that begin with the reset's own prefix.
        std::erase_if(logs, [](const auto &l) { return std::string(l.fmt).rfind("_wal_dev_reset[", 0) == 0; });
        ASSERT_EQ(logs.size(), 2u) << c.ssr;
        EXPECT_EQ(logs[0].fmt, kAssert);
        EXPECT_EQ(logs[1].fmt, c.second);
        EXPECT_EQ(wal_dev_reset_last_req()->count - resets, c.reset ? 1u : 0u);
        if (c.reset) {
            EXPECT_EQ(wal_dev_reset_last_req()->pdev, pdev);
            // Mode and reason are checked only after a reset, since in the other case the record
            // still holds the request before it.
            EXPECT_EQ(wal_dev_reset_last_req()->mode, WAL_PHY_M3_WARM_RESET_MODE);
            EXPECT_EQ(wal_dev_reset_last_req()->reason, WAL_PHY_M3_WARM_RESET_REASON);
        }
    }
    const uint32_t mark = wlan_log_mem_written();
    wal_pdev_phy_m3_assert_hdlr(nullptr);
    EXPECT_EQ(wlan_log_mem_written(), mark);
}

/* ---- small operations ---------------------------------------------------------------------- */

TEST_F(WalSocDevHw, PdevForSignal)
{
    EXPECT_EQ(wal_pdev_for_signal(37), nullptr) << "no MAC before the attach";
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    // Signal 37 belongs to the MAC of pdev 0. Its neighbours 36 and 38 and both ends of the 32-bit
    // range must give no pdev, so an index computed from the signal needs a check at both ends.
    struct {
        uint32_t sig;
        wal_pdev *want;
    } cases[] = {{37, pdev}, {36, nullptr}, {38, nullptr}, {0, nullptr}, {0xFFFFFFFFu, nullptr}};
    for (const auto &c : cases)
        EXPECT_EQ(wal_pdev_for_signal(c.sig), c.want) << c.sig;
}

void *g_ctx_seen;
uint32_t g_ctx_calls;
// Records the pointer and adds 1 + z, so the count equals the number of calls only if the second
// argument is 0. A single call with z = 2 would count as 3.
void ctx_fn(void *p, uint32_t z)
{
    g_ctx_seen = p;
    g_ctx_calls += 1 + z;
}

TEST(WalSocDevHwOps, CtxCallPassesTheContextsInnerRecord)
{
    // 200 bytes keep the address at offset 136 inside the array. The callback only stores the
    // pointer and does not read through it.
    uint8_t ctx[200] = {};
    g_ctx_calls = 0;
    wal_pdev_ctx_call(ctx, ctx_fn);
    EXPECT_EQ(g_ctx_seen, ctx + 136);
    EXPECT_EQ(g_ctx_calls, 1u);
    // A null context or a null function means no call; the count stays at 1.
    wal_pdev_ctx_call(nullptr, ctx_fn);
    wal_pdev_ctx_call(ctx, nullptr);
    EXPECT_EQ(g_ctx_calls, 1u);
}

} // namespace

/* ---- small operations on an attached pdev -------------------------------------------- */

std::vector<whal_op_rec> whal_ops()
{
    // The vector is first given the full log length as room for the copy, then cut down to the
    // number of records returned.
    std::vector<whal_op_rec> v(WHAL_OPS_LOG_LEN);
    v.resize(whal_ops_log(v.data(), WHAL_OPS_LOG_LEN));
    return v;
}

TEST_F(WalSocDevHw, ForceSelfgenChainmaskProgramsAllSixSlotsOnlyForAMask)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    // A mask of 0 means leave things alone, not clear: in the third case the slots keep 0x5 from
    // the case before and no operation is logged. The cases therefore depend on their order, and
    // calls holds the operations added by one case, giving running totals of 0, 1, 1 and 2.
    struct {
        uint32_t mask;
        uint32_t expect;     /* every slot afterwards */
        size_t calls;
    } cases[] = {{0, 0, 0}, {0x5, 0x5, 1}, {0, 0x5, 0}, {0xF, 0xF, 1}};
    whal_ops_log_clear();
    size_t calls = 0;
    for (const auto &c : cases) {
        wal_pdev_force_selfgen_chainmask(pdev, c.mask);
        calls += c.calls;
        const auto ops = whal_ops();
        ASSERT_EQ(ops.size(), calls) << "mask " << c.mask;
        if (c.calls != 0) {
            EXPECT_EQ(ops.back().kind, WHAL_OP_SELFGEN);
            EXPECT_EQ(ops.back().whal, pdev->whal);
            EXPECT_EQ(ops.back().arg[1], 1u) << "forced";
        }
        for (uint32_t slot = 0; slot < WHAL_SELFGEN_RESP_SLOTS; slot++)
            EXPECT_EQ(whal_selfgen_resp_chainmask(pdev->whal, slot), c.expect) << slot;
        // The slot number just past the last one reads as 0 even while the valid slots hold a
        // mask.
        EXPECT_EQ(whal_selfgen_resp_chainmask(pdev->whal, WHAL_SELFGEN_RESP_SLOTS), 0u);
    }
    wal_pdev_force_selfgen_chainmask(nullptr, 3);
    EXPECT_EQ(whal_ops().size(), calls);
}

TEST_F(WalSocDevHw, StatisticsResetsClearTheirOwnRecordsOnly)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(pdev->vdev_table, nullptr);
    // With at least two entries the last one is not entry 0, so a reset that handled only the
    // first vdev would fail.
    ASSERT_GE(pdev->max_vdevs, 2u);
    wal_vdev v{};
    wal_vdev_stats st{};
    v.stats = &st;
    // Makes the three kinds of record non-zero before each operation, so that a zero afterwards
    // was written by that operation.
    auto fill = [&] {
        memset(&st, 0xA5, sizeof(st));
        v.tx_word = 77;
        for (auto &c : pdev->rx_counters)
            c = 9;
    };
    auto stats_clear = [&] {
        const wal_vdev_stats zero{};
        return memcmp(&st, &zero, sizeof(st)) == 0;
    };
    auto rx_clear = [&] {
        for (auto c : pdev->rx_counters)
            if (c != 0)
                return false;
        return true;
    };
    // The vdev goes into the last entry, so the resets have to walk over the empty entries before
    // it and up to max_vdevs.
    pdev->vdev_table[pdev->max_vdevs - 1] = &v;

    // Lambdas without captures convert to plain function pointers, which lets operations with and
    // without a pdev parameter share one table. The flags say what must be zero afterwards: "all"
    // clears the vdev statistics and the receive counters but leaves tx_word at 77.
    struct {
        const char *name;
        void (*op)(wal_pdev *);
        bool stats, tx, rx;
    } cases[] = {
        {"all", [](wal_pdev *) { wal_pdev_stats_reset(); }, true, false, true},
        {"rx", [](wal_pdev *p) { wal_pdev_rx_stats_reset(p); }, false, false, true},
        {"tx", [](wal_pdev *) { wal_pdev_tx_stats_reset(); }, false, true, false},
        {"rx without pdev", [](wal_pdev *) { wal_pdev_rx_stats_reset(nullptr); }, false, false, false},
    };
    for (const auto &c : cases) {
        fill();
        c.op(pdev);
        EXPECT_EQ(stats_clear(), c.stats) << c.name;
        EXPECT_EQ(v.tx_word == 0, c.tx) << c.name;
        EXPECT_EQ(rx_clear(), c.rx) << c.name;
    }
    // The table must not keep a pointer to the local vdev once this test returns, so the entry is
    // emptied.
    pdev->vdev_table[pdev->max_vdevs - 1] = nullptr;
}

TEST(WalSocDevHwOps, PhyStatsClearEmptiesTheThreeArraysAndTheGlobalWord)
{
    memset(&wal_phy_stats_rec, 0x5A, sizeof(wal_phy_stats_rec));
    wal_phy_stats_global = 3;
    // The pdev may be null here: the records cleared are globals.
    wal_pdev_phy_stats_clear(nullptr);
    const wal_phy_stats zero{};
    EXPECT_EQ(memcmp(&wal_phy_stats_rec, &zero, sizeof(zero)), 0);
    EXPECT_EQ(wal_phy_stats_global, 0u);
    // 8 + 32 + 10 words make 200 bytes. The check also catches a field added to the record outside
    // the three arrays.
    EXPECT_EQ(sizeof(wal_phy_stats), (8u + 32u + 10u) * 4u);
}

TEST_F(WalSocDevHw, PeerHwSlotsGoToQualifyingStationPeersLowestFirst)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(wal_soc_peer_state_get()->slots, nullptr);
    wal_vdev vdev{};
    vdev.pdev = pdev;
    // The slot number is written into the four bits 11-14. With the rest of the word set, a write
    // that touches a neighbouring bit shows up in the comparison.
    uint32_t tx_rec = 0xFFFF87FFu;     /* bits 11-14 clear, the rest set */
    wal_peer p{};
    qcache_peer q{};
    const uint16_t id = 5;
    p.sw_peer_id = id;
    p.vdev = &vdev;
    p.pdev = pdev;
    q.peer = &p;
    q.sw_peer_id = id;
    q.dcache_peer = &tx_rec;
    // The cache entry is linked by hand into the peer table at index 5, the peer's id, with
    // pointers in both directions, in place of a real peer creation.
    qcache_peer_slot *slot = &wal_soc_peer_state_get()->slots[id];
    slot->entry = &q;
    slot->sw_peer_id = id;
    q.slot = slot;

    struct {
        const char *name;
        uint32_t vdev_type, vdev_flags, type_flags;
        // The slot expected, where 0 means that the peer gets none. Slots are handed out from 1,
        // so 0 is free to serve as that answer.
        uint32_t slot;
    } cases[] = {
        {"station peer", WAL_VDEV_TYPE_STA, 0, QPEER_T_TYPE1, 1},
        {"second", WAL_VDEV_TYPE_STA, 0, QPEER_T_TYPE1, 2},
        {"access point vdev", WAL_VDEV_TYPE_AP, 0, QPEER_T_TYPE1, 0},
        {"proxy station", WAL_VDEV_TYPE_STA, WAL_VDEV_FLAG_PROXY_STA, QPEER_T_TYPE1, 0},
        {"not peer type 1", WAL_VDEV_TYPE_STA, 0, QPEER_T_SELF, 0},
        {"third", WAL_VDEV_TYPE_STA, 0, QPEER_T_TYPE1, 3},
    };
    for (const auto &c : cases) {
        vdev.vdev_type = c.vdev_type;
        vdev.flags = c.vdev_flags;
        q.type_flags = c.type_flags;
        // A value that is no slot, so a refusal must actively write 0 and not just leave the field
        // as it was.
        p.hw_slot = 0xEE;
        EXPECT_EQ(wal_peer_hw_slot_alloc(pdev, &p), c.slot) << c.name;
        EXPECT_EQ(p.hw_slot, c.slot) << c.name;
        if (c.slot != 0) {
            // The shift binds tighter than the or. For slot 3 it gives 3 << 11 = 0x1800 and the
            // word becomes 0xFFFF9FFF; the earlier number in the field has to be replaced, not
            // combined.
            EXPECT_EQ(tx_rec, 0xFFFF87FFu | c.slot << 11) << c.name;
        }
    }
    // Slots 1, 2 and 3 are bits 1 to 3, so 0x2 + 0x4 + 0x8 = 0xE. The three refused peers in
    // between have used up nothing.
    EXPECT_EQ(wal_peer_hw_slot_bitmap(0), 0x000Eu);

    /* Freed slots are taken again lowest first; slot 0 and slots outside
     * the set (they may come from the host) change nothing. */
    for (uint32_t s : {0u, 13u, 16u, 0xFFFFFFFFu})
        wal_peer_hw_slot_free(pdev, s);
    EXPECT_EQ(wal_peer_hw_slot_bitmap(0), 0x000Eu);
    wal_peer_hw_slot_free(pdev, 2);
    // Taking bit 2 out of 0xE leaves 0xA, that is slots 1 and 3.
    EXPECT_EQ(wal_peer_hw_slot_bitmap(0), 0x000Au);
    vdev.vdev_type = WAL_VDEV_TYPE_STA;
    vdev.flags = 0;
    q.type_flags = QPEER_T_TYPE1;
    // The hole at 2 is filled before slot 4 is used.
    EXPECT_EQ(wal_peer_hw_slot_alloc(pdev, &p), 2u);

    /* All twelve taken: the peer gets none. */
    for (uint32_t n = 4; n <= 12; n++)
        EXPECT_EQ(wal_peer_hw_slot_alloc(pdev, &p), n);
    // Bits 1 to 12 set. One peer has asked for all of them: a new allocation does not give the old
    // slot back, only an explicit free does.
    EXPECT_EQ(wal_peer_hw_slot_bitmap(0), 0x1FFEu);
    EXPECT_EQ(wal_peer_hw_slot_alloc(pdev, &p), 0u);
    EXPECT_EQ(p.hw_slot, 0u);
    // A MAC number without a set of its own reads as an empty bitmap.
    EXPECT_EQ(wal_peer_hw_slot_bitmap(7), 0u);
    for (uint32_t s = 1; s <= 12; s++)
        wal_peer_hw_slot_free(pdev, s);
    EXPECT_EQ(wal_peer_hw_slot_bitmap(0), 0u);
    // The table outlives this test while the cache entry is on its stack, so the pointer is
    // removed.
    slot->entry = nullptr;
}

TEST_F(WalSocDevHw, ScanStatsPhyValueAndWhalDebugRecords)
{
    // Both reads accept a null pdev and answer 0, so they can be called before the attach.
    EXPECT_EQ(wal_pdev_scan_stat_a(nullptr), 0u);
    EXPECT_EQ(wal_pdev_scan_stat_b(nullptr), 0u);
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    uint32_t *blk = (uint32_t *)pdev->stats_blocks[WAL_PDEV_SCAN_STATS_BLOCK];
    ASSERT_NE(blk, nullptr);
    blk[0] = 0x11223344;
    blk[1] = 0x55667788;
    EXPECT_EQ(wal_pdev_scan_stat_a(pdev), 0x11223344u);
    EXPECT_EQ(wal_pdev_scan_stat_b(pdev), 0x55667788u);

    // A non-zero value is planted first, so the 0 read back proves that the call stored something.
    wal_phy_bb_value = 0x77;
    wal_pdev_phy_bb_value_read(pdev);
    EXPECT_EQ(wal_phy_bb_value, 0u) << "the baseband answers 0 in the model";

    /* The WHAL debug set-up takes two cleared records, one after the
     * other, from the SOC arena; the arena's next bytes are dirtied first. */
    const cmnos_allocram_arena *soc_arena = cmnos_allocram_arena_get(CMNOS_ALLOCRAM_SOC_ARENA);
    const uint32_t at = soc_arena->current, allocs = soc_arena->num_allocs;
    // Checked before the free bytes are overwritten, because the fill goes through the arena's raw
    // address and would otherwise run past its end.
    ASSERT_GE(soc_arena->remaining, 2 * WAL_WHAL_DEBUG_REC_BYTES);
    uint8_t *const recs = reinterpret_cast<uint8_t *>((uintptr_t)at);
    memset(recs, 0xA5, 2 * WAL_WHAL_DEBUG_REC_BYTES);
    wal_soc_whal_debug_init(nullptr);
    EXPECT_EQ(soc_arena->num_allocs, allocs + 2);
    // The position moves by exactly two record sizes, so the records are adjacent with no padding,
    // and the loop below can check them as one block.
    EXPECT_EQ(soc_arena->current, at + 2 * WAL_WHAL_DEBUG_REC_BYTES);
    for (uint32_t i = 0; i < 2 * WAL_WHAL_DEBUG_REC_BYTES; i++)
        ASSERT_EQ(recs[i], 0) << i;
}

TEST_F(WalSocDevHw, WhalForwardersCarryThePdevsHandleAndTheArguments)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    whal_ops_log_clear();
    const uint8_t bssid[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    // The operation log shows the address packed into two little-endian words: bytes 00 11 22 33
    // become 0x33221100 and bytes 44 55 become 0x5544.
    wal_vdev_write_bssid_associd(pdev, 2, bssid, 0xC001);
    wal_vdev_whal_cfg(pdev, 1, 2, 3, 4, 5, 6, 7, 8);
    EXPECT_EQ(wal_pdev_whal_cmd(pdev, 9, 10, 11, 12), 0u);
    wal_vdev_write_bssid_associd(nullptr, 2, bssid, 1);
    wal_vdev_whal_cfg(nullptr, 1, 2, 3, 4, 5, 6, 7, 8);
    // The command returns 0 with and without a pdev, so the caller cannot see from the result
    // whether anything was forwarded; only the operation log shows it.
    EXPECT_EQ(wal_pdev_whal_cmd(nullptr, 9, 10, 11, 12), 0u);
    const auto ops = whal_ops();
    ASSERT_EQ(ops.size(), 3u) << "nothing is forwarded without a pdev";
    const whal_op_rec want[] = {
        {WHAL_OP_BSSID_AID, pdev->whal, {2, 0x33221100, 0x5544, 0xC001}},
        {WHAL_OP_VDEV_CFG, pdev->whal, {1, 2, 3, 4, 5, 6, 7, 8}},
        {WHAL_OP_PDEV_CMD, pdev->whal, {9, 10, 11, 12}},
    };
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(ops[i].kind, want[i].kind) << i;
        EXPECT_EQ(ops[i].whal, want[i].whal) << i;
        // The whole argument array is compared. Elements not listed in want are zero, so a
        // forwarder must also leave its unused arguments at zero.
        EXPECT_EQ(memcmp(ops[i].arg, want[i].arg, sizeof(want[i].arg)), 0) << i;
    }
}

TEST_F(WalSocDevHw, CounterReadsAreCountedPerIndexAndFlagAndTheToggleAlternates)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    memset(wal_whal_counter_calls, 0, sizeof(wal_whal_counter_calls));
    whal_ops_log_clear();
    // Any non-zero flag counts in the second column, so {3, 5} and {3, 1} both add to entry [3][1]
    // and make it 2. Indices 4 and 0xFFFFFFFF lie outside the four rows and are ignored.
    struct {
        uint32_t idx, flag;
    } reads[] = {{0, 0}, {0, 1}, {3, 5}, {3, 1}, {4, 0}, {0xFFFFFFFFu, 1}};
    for (const auto &r : reads)
        wal_pdev_whal_counter_read(pdev, r.idx, r.flag);
    const uint32_t want[4][2] = {{1, 1}, {0, 0}, {0, 0}, {0, 2}};
    EXPECT_EQ(memcmp(wal_whal_counter_calls, want, sizeof(want)), 0);
    EXPECT_EQ(whal_ops().size(), 4u) << "indices outside the set read nothing";

    whal_ops_log_clear();
    // The toggle starts from a global word, so it is set to 0 to make the first call an ON. After
    // an even number of calls it is 0 again, and the call without a pdev must not disturb that.
    wal_whal_toggle_word = 0;
    for (int i = 0; i < 4; i++)
        wal_pdev_whal_toggle(pdev);
    wal_pdev_whal_toggle(nullptr);
    const auto ops = whal_ops();
    ASSERT_EQ(ops.size(), 4u);
    const uint32_t kinds[] = {WHAL_OP_TOGGLE_ON, WHAL_OP_TOGGLE_OFF, WHAL_OP_TOGGLE_ON, WHAL_OP_TOGGLE_OFF};
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(ops[i].kind, kinds[i]) << i;
    EXPECT_EQ(wal_whal_toggle_word, 0u);
}

/* ---- unit-test timer ----------------------------------------------------------------- */

class WalUnitTest : public WalSocDevHw {
protected:
    void SetUp() override
    {
        WalSocDevHw::SetUp();
        pdev = attach();
        ASSERT_NE(pdev, nullptr);
        // The record, the debug word and the operation log are cleared after the attach, so that
        // whatever the attach does to them is not counted by the tests.
        wal_unit_test_rec_reset();
        wal_dbg_word = 0;
        whal_ops_log_clear();
    }
    void TearDown() override
    {
        wal_unit_test_rec_reset();
        wal_dbg_word = 0;
        WalSocDevHw::TearDown();
    }
    // Calls the timer handler directly, so no real time passes. One call stands for one period of
    // 10 ms: in the tests below a 30 ms action runs on each third call.
    void tick(uint32_t n = 1)
    {
        for (uint32_t i = 0; i < n; i++)
            wal_unit_test_timer_hdlr(nullptr, (uint32_t)(uintptr_t)pdev);
    }
    // Filters by kind, because one tick can log starts, outputs and actions together.
    static std::vector<whal_op_rec> ops_of(uint32_t kind)
    {
        std::vector<whal_op_rec> out;
        for (const auto &o : whal_ops())
            if (o.kind == kind)
                out.push_back(o);
        return out;
    }
};

TEST_F(WalUnitTest, StartMakesTheRecordActiveForThePdevsMac)
{
    // Before the start the record belongs to no MAC, so the pdev's MAC id further down can only
    // come from the start call.
    EXPECT_EQ(wal_unit_test_ctx.mac_id, WAL_UT_MAC_NONE);
    EXPECT_EQ(wal_unit_test_ctx.period_us, WAL_UT_PERIOD_US_DEFAULT);
    wal_unit_test_timer_start(pdev);
    EXPECT_EQ(wal_unit_test_ctx.active, 1u);
    EXPECT_EQ(wal_unit_test_ctx.mac_id, pdev->mac_id);
    EXPECT_EQ(wal_unit_test_ctx.armed, 1u);
    ASSERT_NE(wal_unit_test_ctx.timer, nullptr);
    EXPECT_EQ(wal_unit_test_ctx.timer->handler, &wal_unit_test_timer_hdlr);
}

TEST_F(WalUnitTest, PeriodicActionsRunEveryPeriodWhileEnabled)
{
    // The index in this table is the action number. Six ticks are 60 ms: a 30 ms action runs 60 /
    // 30 = 2 times, a 10 ms one 6 times, and a 5 ms period, shorter than a tick, counts as not
    // active although its run flag is set.
    struct {
        uint32_t period_ms, flags;
        uint32_t runs_after_6;
        bool active;
    } cases[WAL_UT_ACTIONS] = {
        {30, WAL_UT_RUN, 2, true},   /* every third tick */
        {20, 0, 0, false},           /* not enabled */
        {5, WAL_UT_RUN, 0, false},   /* period below one tick */
        {10, WAL_UT_RUN, 6, true},   /* every tick */
    };
    for (uint32_t n = 0; n < WAL_UT_ACTIONS; n++) {
        wal_unit_test_ctx.action[n].period_ms = cases[n].period_ms;
        wal_unit_test_ctx.action[n].flags = cases[n].flags;
    }
    wal_unit_test_timer_start(pdev);
    tick(6);
    // The action's bit in the activity word. The fourth action uses bit 9 because bits 3 to 8
    // belong to the timer groups. With actions 0 and 3 active the word is 0x201.
    const uint32_t bits[WAL_UT_ACTIONS] = {0, 1, 2, 9};
    uint32_t want_activity = 0;
    uint32_t runs[WAL_UT_ACTIONS] = {};
    // The operations are counted apart from the record's own run counters, so a counter that
    // advances without its action being issued is caught.
    for (const auto &o : ops_of(WHAL_OP_UT_ACTION)) {
        ASSERT_LT(o.arg[0], WAL_UT_ACTIONS);
        EXPECT_EQ(o.whal, pdev->whal);
        runs[o.arg[0]]++;
    }
    for (uint32_t n = 0; n < WAL_UT_ACTIONS; n++) {
        EXPECT_EQ(wal_unit_test_ctx.action[n].runs, cases[n].runs_after_6) << n;
        EXPECT_EQ(runs[n], cases[n].runs_after_6) << n;
        if (cases[n].active)
            want_activity |= 1u << bits[n];
    }
    EXPECT_EQ(wal_unit_test_ctx.activity, want_activity);
    EXPECT_NE(wal_dbg_word & WAL_UT_DBG_ACTIVE_BIT, 0u);
    EXPECT_EQ(wal_unit_test_ctx.mac_id, pdev->mac_id);

    /* Disabled: the tick finds nothing to do, disarms and forgets the MAC. */
    wal_unit_test_ctx.action[0].flags = 0;
    wal_unit_test_ctx.action[3].flags = 0;
    // Sets a foreign bit in the debug word, to show that the handler changes only its own.
    wal_dbg_word |= 1u;
    tick();
    EXPECT_EQ(wal_unit_test_ctx.activity, 0u);
    EXPECT_EQ(wal_dbg_word, 1u) << "only the activity bit is cleared";
    EXPECT_EQ(wal_unit_test_ctx.armed, 0u);
    EXPECT_EQ(wal_unit_test_ctx.mac_id, WAL_UT_MAC_NONE);
}

TEST_F(WalUnitTest, TimerEntriesToggleForTheirTimeThenStop)
{
    struct {
        const char *name;
        uint32_t group, idx, state, kind;
        uint32_t activity_bit;
        // Whether the entry's enable bit is still set once its time is up. The host group keeps
        // it; in the other groups the handler clears it.
        bool keeps_enable;
    } cases[] = {
        {"host", WAL_UT_GROUP_HOST, 23, WAL_UT_RUN, 0, 3, true},
        {"firmware", WAL_UT_GROUP_FW, 5, WAL_UT_RUN, 0, 4, false},
        {"hardware", WAL_UT_GROUP_HW, 0, WAL_UT_RUN, 0, 5, false},
        {"further", WAL_UT_GROUP_FURTHER, 1, WAL_UT_RUN, 0, 6, false},
        {"last kind 0, no run bit needed", WAL_UT_GROUP_LAST, 2, 0, 0, 7, false},
        {"last kind 1", WAL_UT_GROUP_LAST, 0, 0, 1, 8, false},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh record, otherwise the activity bits and the owner of the
        // previous case would carry over.
        wal_unit_test_rec_reset();
        whal_ops_log_clear();
        wal_ut_group *g = &wal_unit_test_ctx.group[c.group];
        wal_ut_timer *t = &g->t[c.idx];
        *t = wal_ut_timer{20, 60, 0, 0, c.state, c.kind};
        // Only the entry under test is enabled; index 23, for example, gives the mask 0x00800000.
        g->mask = 1u << c.idx;
        wal_unit_test_timer_start(pdev);

        /* 60 ms of a 20 ms period: three toggles over six ticks. */
        tick(6);
        EXPECT_EQ(wal_unit_test_ctx.activity, 1u << c.activity_bit) << c.name;
        EXPECT_NE(wal_dbg_word & WAL_UT_DBG_ACTIVE_BIT, 0u) << c.name;
        EXPECT_EQ(t->toggles, 3u) << c.name;
        EXPECT_EQ(t->remaining_ms, 0u) << c.name;
        // Starting from low, three toggles give high, low, high, so the level bit is still set at
        // this point.
        EXPECT_EQ(t->state & (WAL_UT_ST_STARTED | WAL_UT_ST_LEVEL), WAL_UT_ST_STARTED | WAL_UT_ST_LEVEL) << c.name;
        const auto starts = ops_of(WHAL_OP_UT_START);
        // The start is issued once, on the first run, and not again with each toggle.
        ASSERT_EQ(starts.size(), 1u) << c.name;
        EXPECT_EQ(starts[0].arg[0], c.group);
        EXPECT_EQ(starts[0].arg[1], c.idx);
        EXPECT_EQ(starts[0].arg[2], 20u);
        auto outs = ops_of(WHAL_OP_UT_OUTPUT);
        ASSERT_EQ(outs.size(), 3u) << c.name;
        for (size_t i = 0; i < 3; i++)
            EXPECT_EQ(outs[i].arg[2], i % 2 == 0 ? 1u : 0u) << c.name << " toggle " << i;

        /* Time is up: the output returns to its start level and the tick
         * finds nothing more to run. */
        tick();
        // The seventh tick writes the fourth output. Without it the line would stay high after an
        // odd number of toggles.
        outs = ops_of(WHAL_OP_UT_OUTPUT);
        ASSERT_EQ(outs.size(), 4u) << c.name;
        EXPECT_EQ(outs[3].arg[2], 0u) << c.name;
        EXPECT_EQ(t->state & WAL_UT_ST_LEVEL, 0u) << c.name;
        EXPECT_EQ(t->toggles, 0u) << c.name;
        EXPECT_EQ(g->mask != 0, c.keeps_enable) << c.name;
        EXPECT_EQ(wal_unit_test_ctx.activity, 0u) << c.name;
        EXPECT_EQ(wal_dbg_word & WAL_UT_DBG_ACTIVE_BIT, 0u) << c.name;
        EXPECT_EQ(wal_unit_test_ctx.armed, 0u) << c.name;
        EXPECT_EQ(wal_unit_test_ctx.mac_id, WAL_UT_MAC_NONE) << c.name;
        // This matters most for the host entry, whose enable bit is still set: it must stay
        // stopped although the mask alone would let it run.
        tick();
        EXPECT_EQ(ops_of(WHAL_OP_UT_OUTPUT).size(), 4u) << c.name << ": a stopped timer is not written again";
    }
}

TEST_F(WalUnitTest, EnableBitsBeyondAGroupAreIgnored)
{
    for (uint32_t g = 0; g < WAL_UT_GROUPS; g++) {
        // Sets just the bits from the group's length upwards; a length of 24 would give
        // 0xFF000000. The shift is defined only for lengths below 32.
        wal_unit_test_ctx.group[g].mask = ~0u << wal_ut_group_len[g];
        // All real entries are made ready to run, so that a wrapped or clamped bit number would
        // start one of them and be seen.
        for (auto &t : wal_unit_test_ctx.group[g].t)
            t = wal_ut_timer{20, 60, 0, 0, WAL_UT_RUN, 0};
    }
    wal_unit_test_timer_start(pdev);
    tick(3);
    EXPECT_TRUE(whal_ops().empty());
    EXPECT_EQ(wal_unit_test_ctx.activity, 0u);
}

TEST_F(WalUnitTest, WowEnterStopsRunningTimersAndWowExitRestarts)
{
    const char kEnter[] = "unit_test_cmd : stop timer at WoW enter HOST:%04X: FW:%04X: HW:%04X:";
    const char kExit[] = "unit_test_cmd : restart timer at WoW exit";
    // Entry 6 of the host group is enabled but was not started, and the last entry belongs to a
    // group that the WoW stop does not handle. Neither may be stopped.
    struct {
        uint32_t group, idx;
        bool started;
    } entries[] = {
        {WAL_UT_GROUP_HOST, 0, true}, {WAL_UT_GROUP_HOST, 5, true}, {WAL_UT_GROUP_HOST, 6, false},
        {WAL_UT_GROUP_FW, 2, true},   {WAL_UT_GROUP_HW, 3, true},   {WAL_UT_GROUP_FURTHER, 0, true},
    };
    for (const auto &e : entries) {
        wal_unit_test_ctx.group[e.group].mask |= 1u << e.idx;
        wal_unit_test_ctx.group[e.group].t[e.idx].state =
            (e.started ? WAL_UT_ST_STARTED : 0u) | WAL_UT_ST_LEVEL | WAL_UT_RUN;
    }
    /* Not active, or another MAC: nothing. */
    wal_pdev other{};
    other.mac_id = 1;
    // The order matters: pdev is tried while the record is not yet active, and the timer is
    // started only in the second pass, where the other pdev fails on its MAC id.
    for (wal_pdev *p : {pdev, &other}) {
        const uint32_t mark = wlan_log_mem_written();
        if (p == &other)
            wal_unit_test_timer_start(pdev);
        wal_unit_test_wow_enter(p);
        wal_unit_test_wow_exit(p, 0);
        EXPECT_TRUE(soc_logs_since(mark).empty());
        EXPECT_TRUE(ops_of(WHAL_OP_UT_STOP).empty());
    }
    wal_unit_test_wow_enter(nullptr);

    uint32_t mark = wlan_log_mem_written();
    wal_unit_test_wow_enter(pdev);
    EXPECT_EQ(wal_unit_test_ctx.armed, 0u);
    const auto enter = soc_logs_since(mark, kEnter);
    ASSERT_EQ(enter.size(), 1u);
    // One mask of stopped entries per group: host bits 0 and 5 give 0x21, firmware bit 2 gives 0x4
    // and hardware bit 3 gives 0x8. Host bit 6 would have made the first 0x61.
    EXPECT_EQ(enter[0].args, (std::vector<uint32_t>{0x21, 0x4, 0x8}));
    const auto stops = ops_of(WHAL_OP_UT_STOP);
    ASSERT_EQ(stops.size(), 4u);
    for (const auto &e : entries) {
        const uint32_t st = wal_unit_test_ctx.group[e.group].t[e.idx].state;
        // The comparison relies on the host, firmware and hardware groups being numbered before
        // the further one.
        const bool stopped = e.started && e.group <= WAL_UT_GROUP_HW;
        // The setup gave the level bit to all of the entries, so it is clear now only where the
        // stop rewrote the state.
        EXPECT_EQ((st & WAL_UT_ST_LEVEL) == 0, stopped) << e.group << "/" << e.idx << ": bit 1 moved into bit 2";
    }

    mark = wlan_log_mem_written();
    wal_unit_test_wow_exit(pdev, 0);
    EXPECT_EQ(soc_logs_since(mark, kExit).size(), 1u);
    EXPECT_EQ(wal_unit_test_ctx.armed, 1u);
}

TEST_F(WalSocDevHw, SchedulerCbfSignalRunsTheControlForItsPdevOnly)
{
    /* Before the attach there is no pdev for the signal. */
    g_wal_soc = nullptr;
    uint32_t runs = cbf_mimo_ctrl_runs();
    // The handler lets signal processing continue even when it finds no pdev, so a missing pdev is
    // not reported as an error to the thread.
    EXPECT_EQ(wal_sched_thread_cbf_hdlr(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(cbf_mimo_ctrl_runs(), runs);
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    // A marker value: the model's baseband answers 0, so a 0 afterwards shows that the handler has
    // read it again.
    wal_phy_bb_value = 0x42;
    EXPECT_EQ(wal_sched_thread_cbf_hdlr(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    EXPECT_EQ(cbf_mimo_ctrl_runs(), runs + 1);
    EXPECT_EQ(wal_phy_bb_value, 0u) << "the PHY value is read again";
}

/* ---- real-time pause -------------------------------------------------------------------- */

TEST_F(WalSocDevHw, RtPauseParksTheNamedPdevAndBringsItsScanBack)
{
    const char kAbort[] = "SSCAN abort at wlan_rt_thread_pause_hdlr";
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    // Two conditions are independent here. The scan is aborted and resumed if it runs and the mode
    // is not the keeping one, even for a signal that names no pdev; stopping the contexts and
    // parking depend only on the signal, and 37 is the one that names this pdev.
    struct {
        const char *name;
        uint32_t mode, sig;
        bool running;
        bool aborted;     /* the scan was aborted (and resumed) */
        bool named;       /* contexts stopped, parked on the release object */
    } cases[] = {
        {"named, scan running", 0, 37, true, true, true},
        {"mode 2 keeps the scan", WLAN_RT_PAUSE_MODE_KEEP, 37, true, false, true},
        {"another signal names no pdev", 0, 12, true, true, false},
        {"no scan", 0, 37, false, false, true},
    };
    EXPECT_EQ(wlan_rt_thread_pause_hdlr(nullptr), (uint32_t)CMNOS_SIG_RES_CONTINUE);
    for (const auto &c : cases) {
        // The counters of aborts, resumes and context stops start at 0 for each case, so they can
        // be compared as absolute numbers.
        wal_spectral_state_reset();
        wlan_rt_pause_req_init(c.mode, c.sig);
        wlan_rt_pause.parked = wlan_rt_pause.resumed = 0;
        wal_spectral_state_get(pdev)->running = c.running ? 1 : 0;
        /* Released in advance, so the named pdev's wait returns at once. */
        kora_sem_up(&wlan_rt_pause.release);
        const uint32_t mark = wlan_log_mem_written();
        EXPECT_EQ(wlan_rt_thread_pause_hdlr(pdev), (uint32_t)CMNOS_SIG_RES_CONTINUE) << c.name;
        const wal_spectral_state *st = wal_spectral_state_get(pdev);
        EXPECT_EQ(soc_logs_since(mark, kAbort).size(), c.aborted ? 1u : 0u) << c.name;
        EXPECT_EQ(st->aborts, c.aborted ? 1u : 0u) << c.name;
        EXPECT_EQ(st->resumes, c.aborted ? 1u : 0u) << c.name;
        // An aborted scan must be running again after the handler, and one that was not running
        // must not have been started.
        EXPECT_EQ(st->running, c.running ? 1u : 0u) << c.name << ": the scan is as it was";
        EXPECT_EQ(st->ctx_stops[0], c.named ? 1u : 0u) << c.name;
        EXPECT_EQ(st->ctx_stops[1], c.named ? 1u : 0u) << c.name;
        EXPECT_EQ(wlan_rt_pause.parked, c.named ? 1u : 0u) << c.name;
        // A result of 0 means the release was still available. The named pdev has used it up while
        // parked; in the other case this very call takes it, so the next case does not begin with
        // a spare release.
        EXPECT_EQ(kora_sem_try_down(&wlan_rt_pause.release) == 0, !c.named) << c.name << ": release consumed";
        // Counted also for the case that never parks, so it marks the end of the handler and not a
        // wake-up.
        EXPECT_EQ(wlan_rt_pause.resumed, 1u) << c.name;
    }
}

TEST_F(WalSocDevHw, RtPauseWaitsUntilReleased)
{
    wal_pdev *pdev = attach();
    ASSERT_NE(pdev, nullptr);
    wal_spectral_state_reset();
    wlan_rt_pause_req_init(0, 37);
    wlan_rt_pause.parked = wlan_rt_pause.resumed = 0;
    // Atomic because the second thread sets it while this one reads it.
    std::atomic<bool> done{false};
    std::thread rt([&] {
        wlan_rt_thread_pause_hdlr(pdev);
        done = true;
    });
    // Spins until the other thread reports that it is parked, so the check below does not pass
    // merely because that thread has not begun. The atomic load is needed as the counter is
    // written by the other thread.
    while (__atomic_load_n(&wlan_rt_pause.parked, __ATOMIC_SEQ_CST) == 0)
        std::this_thread::yield();
    EXPECT_FALSE(done.load()) << "parked until the release";
    kora_sem_up(&wlan_rt_pause.release);
    // The thread uses this function's locals by reference, so it has to end before they go out of
    // scope; after the join the values it wrote can be read without a race.
    rt.join();
    EXPECT_TRUE(done.load());
    EXPECT_EQ(wlan_rt_pause.resumed, 1u);
}

/* The pdev attach fills its MAC's capability block with the widest channel
 * the chip's phy modes reach: 160 MHz (code 3) on this chip, whose 5 GHz
 * table has a 160 MHz mode and no wider one. */
TEST_F(WalSocDevHw, AttachGivesTheMacItsWidestChannel)
{
    wal_mac_hw_caps *caps = wal_mac_hw_caps_get(0);
    ASSERT_NE(caps, nullptr);
    // The capability block is global, so a copy is kept to restore it at the end.
    const wal_mac_hw_caps saved = *caps;
    // Set to 0 first, so that the 3 checked below is written by the attach and not left from an
    // earlier one.
    caps->max_bw_code = 0;
    wal_channel ch = {};
    ch.mhz = 5180;
    bool has160 = false;
    // One phy family with a 160 MHz mode is enough. This confirms the condition behind the
    // expected code 3 before the attach is judged by it.
    for (uint32_t family = 0; family < WAL_PHY_FAMILIES; family++)
        has160 = has160 || wal_phy_mode_lookup(&ch, family, WAL_PHY_BW_160) != WAL_PHY_MODE_NONE;
    ASSERT_TRUE(has160);
    ASSERT_NE(attach(), nullptr);
    EXPECT_EQ(caps->max_bw_code, 3u);
    /* A MAC above the last is ignored. */
    wal_mac_hw_caps_attach(1000);
    *caps = saved;
}
