/*
 * The memory-region table: translations both ways, the fixed rows, the
 * per-mode sizes, and the host's memory segments (good requests, and every
 * kind of bad one, which must be refused with -1 and change nothing).
 *
 * The stops (a virtual address in no region, a row the RTOS cannot map)
 * run in children that end for real and leave an exit record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_mlo.h"
#include "tests/platform/plat_test_util.h"

using namespace plat_test;
using ::testing::ExitedWithCode;

namespace {

// Bus base of the HWIO row. It lies above 4 GB, so it cannot equal a 32-bit virtual address and
// the two bases are kept apart: an offset moves unchanged between them, for example 0x1000100000
// to 0xE5100000.
constexpr uint64_t kWlsxPhys = 0x1000000000ULL;
constexpr uint32_t kWlsxVirt = 0xE5000000u;
// Size in bytes, end-exclusive: the last virtual address inside is 0xE5000000 + 0x12515B1F =
// 0xF7515B1F. The sum stays below 2^32, so the tests can add an offset to the virtual base without
// wrapping.
constexpr uint32_t kHwioSize = 0x12515B20u;
constexpr uint32_t kHost = 0xB0000000u; /* host memory: bus address = virtual */
// 64 MB is 0x4000000 bytes, so the mapped part ends at 0xB4000000. Segments that a test wants
// accepted have to end at or below that address.
constexpr uint32_t kHostBytes = 64u << 20; /* what the host link maps there */

// Counters behind the two hooks that the fixture installs. They show how often an accepted request
// started the modules, and that a refused one started none.
int g_intr_inits, g_timer_inits;
void count_intr() { g_intr_inits++; }
void count_timer() { g_timer_inits++; }

// Gives each test an empty region table, counting hooks in place of the two setup-done hooks, a
// zeroed multi-link configuration and 64 MB of host memory. The region code works on globals, so
// what a test changes would reach the next one without the resets in both SetUp and TearDown.
// Tests that call the segment setter need the host memory size set here, because segments beyond
// it are refused.
class MemRegion : public ::testing::Test {
protected:
    // The old hooks are saved before the counting ones replace them; in the other order TearDown
    // would put back the counters. The process id is saved too, because several tests switch to
    // process 3.
    void SetUp() override
    {
        platform_mem_region_reset();
        saved_[0] = platform_mem_regions_setup_done[0];
        saved_[1] = platform_mem_regions_setup_done[1];
        platform_mem_regions_setup_done[0] = count_intr;
        platform_mem_regions_setup_done[1] = count_timer;
        g_intr_inits = g_timer_inits = 0;
        g_platform_mlo_cfg_buf = platform_mlo_cfg{};
        pid_ = kora_process_get_id();
        kora_sim::set_host_memory_bytes(kHostBytes);
    }
    // Puts back the hooks and the process id even when a test ended early on an ASSERT, since
    // gtest still runs TearDown then. Host memory goes back to 0 bytes.
    void TearDown() override
    {
        platform_mem_region_reset();
        platform_mem_regions_setup_done[0] = saved_[0];
        platform_mem_regions_setup_done[1] = saved_[1];
        g_platform_mlo_cfg_buf = platform_mlo_cfg{};
        kora_sim::set_process_id(pid_);
        kora_sim::set_host_memory_bytes(0);
    }

    /* A request the image accepts in mode 0 as process 2. */
    static std::vector<plat_host_mem_seg> good_segments()
    {
        // The mode area must have the size that the current process and mode call for, so it is
        // asked for and not written as a number. For process 2 it is 0xC18000 + 0x500000 +
        // 0x300000 = 0x1418000, which ends below the board data at +0x2000000. The tests change
        // entries by position: 0 mode area, 1 board data, 2 M3, 3 calibration database.
        uint32_t total = platform_mem_mode_total_size(0);
        return {
            {kHost, total, PLAT_MEM_SEG_MODE, 0},
            {kHost + 0x2000000, 0x40000, PLAT_MEM_SEG_BDF, 0},
            {kHost + 0x2100000, 0x100000, PLAT_MEM_SEG_M3, 0},
            {kHost + 0x2400000, 0x400000, PLAT_MEM_SEG_CALDB, 1},
        };
    }

    // Compares whole rows byte by byte, so a row that has size 0 but kept a name, a flag or an
    // address counts as written. The static zero row has zeroed padding as well, which memcmp also
    // looks at.
    static bool table_empty()
    {
        static const mem_region zero = {};
        for (const mem_region &r : mem_region_tbl)
            if (memcmp(&r, &zero, sizeof(r)) != 0)
                return false;
        return true;
    }

    void (*saved_[2])(void) = {};
    int pid_ = 2;
};

/* ---- translations ---------------------------------------------------------------- */

TEST_F(MemRegion, UnmappedBusAddressTranslatesToTheNoneValue)
{
    // The two lookups report a miss differently: the full translation gives 0xDEADC0D1, while the
    // window lookup gives 0. Code that tests one result against the other's miss value would take
    // a miss for an address.
    EXPECT_EQ(platform_phys_to_virt(0), 0xDEADC0D1u);
    EXPECT_EQ(platform_phys_to_virt(kHost), 0xDEADC0D1u);
    EXPECT_EQ(platform_phys_to_virt(kWlsxPhys), 0xDEADC0D1u);
    EXPECT_EQ(platform_region_lookup(kHost), 0u);
}

TEST_F(MemRegion, HwioCoversItsSizeEndExclusive)
{
    platform_mem_region_set(MEM_REGION_HWIO, 0x1234, 0x10);  /* a fixed row ignores both */
    const mem_region &r = mem_region_tbl[MEM_REGION_HWIO];
    EXPECT_STREQ(r.name, "HWIO");
    EXPECT_EQ(r.size, kHwioSize);
    EXPECT_EQ(r.flags, 9u);

    // The edges are the point here: offset 0x12515B1F is the last one inside and 0x12515B20 the
    // first one outside. A comparison with <= instead of < would fail on the latter.
    struct {
        uint64_t off;
        bool inside;
    } cases[] = {{0, true}, {1, true}, {0x1100000, true}, {kHwioSize - 1, true}, {kHwioSize, false},
                 {kHwioSize + 1, false}};
    for (const auto &c : cases) {
        uint32_t v = platform_phys_to_virt(kWlsxPhys + c.off);
        if (c.inside) {
            EXPECT_EQ(v, kWlsxVirt + (uint32_t)c.off) << std::hex << c.off;
            // The way back is tried for inside offsets only. A virtual address that no region
            // holds ends the process instead of returning a value, so that case has to run in a
            // child.
            EXPECT_EQ(platform_virt_to_phys(kWlsxVirt + (uint32_t)c.off), kWlsxPhys + c.off);
        } else {
            EXPECT_EQ(v, 0xDEADC0D1u) << std::hex << c.off;
        }
    }
    EXPECT_EQ(platform_phys_to_virt(kWlsxPhys - 1), 0xDEADC0D1u);
}

TEST_F(MemRegion, SlotSixIsAnotherHwioRow)
{
    // Rows 6 and 9 can describe the same range with the same bases. A change to the fixed HWIO
    // values has to reach both.
    platform_mem_region_set(MEM_REGION_HWIO_ALIAS, 0, 0);
    EXPECT_STREQ(mem_region_tbl[6].name, "HWIO");
    EXPECT_EQ(mem_region_tbl[6].vaddr, kWlsxVirt);
    EXPECT_EQ(mem_region_tbl[6].paddr, kWlsxPhys);
    EXPECT_EQ(mem_region_tbl[6].size, kHwioSize);
}

TEST_F(MemRegion, RowsOfSizeZeroNeverMatch)
{
    // With size 0 the row's own start address must not match, although it equals the row's bus
    // address. With size 0x1000 the same row covers 0xB0001000 to 0xB0001FFF, and 0xB0002000 is a
    // miss again.
    platform_mem_region_set(MEM_REGION_SLOT8, kHost + 0x1000, 0);
    EXPECT_EQ(platform_phys_to_virt(kHost + 0x1000), 0xDEADC0D1u);
    platform_mem_region_set(MEM_REGION_SLOT8, kHost + 0x1000, 0x1000);
    EXPECT_EQ(platform_phys_to_virt(kHost + 0x1000), kHost + 0x1000);
    EXPECT_EQ(platform_phys_to_virt(kHost + 0x2000), 0xDEADC0D1u);
}

TEST_F(MemRegion, TheMultiLinkWindowsAreSearchedFirst)
{
    /* A row and a window hold the same bus address at different virtual
     * addresses: the window wins both ways. */
    platform_mem_region_set(MEM_REGION_SLOT8, 0x40000000, 0x10000);
    // Row 8 maps 0x40000000 to itself over 0x10000 bytes, and the window maps the first 0x1000 of
    // them to 0x50000000. So 0x40000010 gives 0x50000010 by the window, while 0x40001000 is past
    // the window and falls to the row.
    platform_mlo_window_set(1, 0x40000000, 0x50000000, 0x1000);
    EXPECT_EQ(platform_region_lookup(0x40000010), 0x50000010u);
    EXPECT_EQ(platform_phys_to_virt(0x40000010), 0x50000010u);
    EXPECT_EQ(platform_phys_to_virt(0x40001000), 0x40001000u); /* past the window: the row */
    EXPECT_EQ(platform_virt_to_phys(0x50000FFF), 0x40000FFFull);
    // The window lookup does not search the table: it gives 0 for an address that the full
    // translation has just found in row 8.
    EXPECT_EQ(platform_region_lookup(0x40001000), 0u);
    platform_mlo_window_set(2, 1, 1, 1); /* no third window */
    EXPECT_EQ(platform_region_lookup(1), 0u);
}

TEST_F(MemRegion, FixedRowsOfTheWlsxBlock)
{
    // CMEM takes its size from the call but not its bus address, which is passed as 0 here. PHY_HW
    // ignores both. Each row keeps the offset it has from the block's base: 0x100000 for CMEM and
    // 0x300000 for PHY_HW, on the bus and in virtual addresses alike.
    platform_mem_region_set(MEM_REGION_CMEM, 0, 0xA000);
    platform_mem_region_set(MEM_REGION_PHY_HW, 0, 0);
    EXPECT_STREQ(mem_region_tbl[5].name, "CMEM");
    EXPECT_EQ(mem_region_tbl[5].vaddr, 0xE5100000u);
    EXPECT_EQ(mem_region_tbl[5].paddr, 0x1000100000ull);
    EXPECT_EQ(mem_region_tbl[5].size, 0xA000u);
    EXPECT_STREQ(mem_region_tbl[10].name, "PHY_HW");
    EXPECT_EQ(mem_region_tbl[10].size, 0x40000u);
    EXPECT_EQ(platform_virt_to_phys(0xE5300000 + 0x3FFFF), 0x100033FFFFull);
    EXPECT_EQ(platform_phys_to_virt(0x1000300000ull + 0x40000), 0xDEADC0D1u);
}

TEST_F(MemRegion, SlotTwoAndSlotsAboveFifteenChangeNothing)
{
    // Row 16 exists in the table, yet the setter does not write it. The value 0xFFFFFFFF shows
    // that a large slot number is turned away before it is used as an index.
    platform_mem_region_set(2, kHost, 0x1000);
    platform_mem_region_set(16, kHost, 0x1000);
    platform_mem_region_set(0xFFFFFFFF, kHost, 0x1000);
    EXPECT_TRUE(table_empty());
}

TEST_F(MemRegion, MultiLinkRowsNeedTheConfigurationAndAWindow)
{
    // The bus address needs 33 bits, so it cannot serve as its own virtual address. The row gets
    // the virtual address that the window gives for it, which is why the window has to be set
    // before the row.
    platform_mlo_window_set(0, 0x100000000ull, kHost + 0x100000, 0x100000);
    platform_mem_region_set(MEM_REGION_MLO_SHMEM, 0x100000000ull, 0x1000);
    EXPECT_EQ(mem_region_tbl[13].size, 0u); /* no multi-link capability */
    // From here each call lacks at most one condition: 0x200000000 fails only for want of a
    // window, and 0x100000000 then meets both.
    g_platform_mlo_cfg_buf.mlo_capable = 1;
    platform_mem_region_set(MEM_REGION_MLO_H_SHMEM, 0x200000000ull, 0x1000);
    EXPECT_EQ(mem_region_tbl[14].size, 0u); /* not in a window */
    platform_mem_region_set(MEM_REGION_MLO_SHMEM, 0x100000000ull, 0x1000);
    EXPECT_STREQ(mem_region_tbl[13].name, "MLO_SHMEM");
    EXPECT_EQ(mem_region_tbl[13].vaddr, kHost + 0x100000);
}

/* ---- stops ------------------------------------------------------------------------- */

__attribute__((noinline)) void translate_unmapped(uint32_t v)
{
    // Had the translation returned, the child would print the value and run off the end of its
    // statement. EXPECT_EXIT counts that as a failure, and the printed value shows what was
    // returned.
    uint64_t p = platform_virt_to_phys(v);
    fprintf(stderr, "no stop: 0x%llx\n", (unsigned long long)p);
}

TEST(MemRegionDeath, UnmappedVirtualAddressStopsTheImage)
{
    // The record is armed in the parent before the child starts, and its contents are read after
    // the child has ended. The table changes made in the child do not reach the parent, so the
    // child sets up its own. There is no fixture here, which is why it starts with a reset.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            platform_mem_region_reset();
            platform_mem_region_set(MEM_REGION_HWIO, 0, 0);
            translate_unmapped(kWlsxVirt + kHwioSize); /* one past the end */
        },
        ExitedWithCode(EXIT_CODE_FATAL),
        "desc line=[0-9]+ msg=<Assertion FALSE failed> file=<platform_allocram>\n");
    expect_fatal_record(read_record(rec));
}

TEST(MemRegionDeath, VirtualAddressJustBelowARowStopsTheImage)
{
    // The address is 0xE4FFFFFF, one below the row's start. Together with the test for one past
    // the end, this fixes both edges of the range for virtual addresses.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            platform_mem_region_reset();
            platform_mem_region_set(MEM_REGION_HWIO, 0, 0);
            translate_unmapped(kWlsxVirt - 1);
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion FALSE failed> file=<platform_allocram>\n");
    expect_fatal_record(read_record(rec));
}

TEST(MemRegionDeath, ARowTheRtosCannotMapStopsTheImage)
{
    // 0x200000000 does not fit in 32 bits, and an M3 dump row uses its bus address as the virtual
    // one. The stop comes while the row is being set, with another message and file name than a
    // failed translation, so the pattern tells the two apart.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            platform_mem_region_reset();
            /* The image's own call with a bus address it cannot reach. */
            platform_mem_region_set(MEM_REGION_M3_DUMP, 0x200000000ull, 0x1000);
            fprintf(stderr, "no stop\n");
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion 0 failed> file=<platform>\n");
    expect_fatal_record(read_record(rec));
}

/* ---- per-mode sizes ---------------------------------------------------------------- */

TEST_F(MemRegion, PerModeSizesByProcess)
{
    // The expected sizes depend on process and mode together: mode 2 gives 0x678000 for process 2
    // but 0x7A6000 for process 3. Mode 7 has sizes of 0, and mode 8 reads as 0 as well instead of
    // reaching past a table.
    struct {
        int pid;
        uint8_t mode;
        uint32_t a, b, h;
    } cases[] = {
        {2, 0, 0xC18000, 0x500000, 0x300000}, {2, 1, 0xA18000, 0x400000, 0x200000},
        {2, 2, 0x678000, 0x3E0000, 0x1C0000}, {2, 6, 0xC18000, 0x500000, 0x300000},
        {2, 7, 0, 0, 0},                       {3, 0, 0xCA6000, 0x500000, 0x300000},
        {3, 1, 0x9A6000, 0x400000, 0x200000}, {3, 2, 0x7A6000, 0x400000, 0x200000},
        {3, 5, 0xCA6000, 0x500000, 0x300000}, {3, 7, 0, 0, 0},
        {3, 8, 0, 0, 0},
    };
    for (const auto &c : cases) {
        kora_sim::set_process_id(c.pid);
        // The sizes are worked out for the process id that holds at this call, so it has to come
        // after the id is changed. Without it the checks would read the sizes of the row before.
        platform_mem_region_sizes_init();
        EXPECT_EQ(platform_mem_size_a(c.mode), c.a) << c.pid << "/" << (int)c.mode;
        EXPECT_EQ(platform_mem_size_b(c.mode), c.b) << c.pid << "/" << (int)c.mode;
        EXPECT_EQ(platform_mem_size_h(c.mode), c.h) << c.pid << "/" << (int)c.mode;
        EXPECT_EQ(platform_mem_mode_total_size(c.mode), c.a + c.b + c.h);
    }
}

TEST_F(MemRegion, IniCountsShrinkTheAreasInWholeSixtyFourKilobytes)
{
    kora_sim::set_process_id(3);
    platform_mem_region_sizes_init();
    // The two flags say whether each count was given; only when both are set do the counts take
    // effect. In mode 0 the maxima are 32 and 256, so counts of 16 and 100 leave 16 and 156 spare,
    // and area b shrinks by both together, 172 entries.
    struct {
        bool vf, cf;
        uint8_t nv;
        uint16_t nc;
        uint8_t mode;
        uint32_t a, b;
    } cases[] = {
        /* 0xCA6000 - 16*5576 - 156*8152 = 0xB59BE0 -> 0xB60000;
         * 0x500000 - 172*3840 = 0x45EC00 -> 0x460000 */
        {true, true, 16, 100, 0, 0xB60000, 0x460000},
        /* counts above the maxima count as the maxima: nothing spare */
        {true, true, 200, 500, 2, 0x7B0000, 0x400000},
        {true, true, 32, 256, 0, 0xCB0000, 0x500000},
        /* one of the two missing: the table values, unrounded */
        {true, false, 1, 1, 2, 0x7A6000, 0x400000},
        {false, true, 1, 1, 0, 0xCA6000, 0x500000},
        /* mode 7 has nothing to shrink */
        {true, true, 0, 0, 7, 0, 0},
    };
    // Rounding up to 0x10000 also applies when nothing is spare: counts of 32 and 256 turn
    // 0xCA6000 into 0xCB0000. In mode 7 the size is 0 and the counts are 0, and the result has to
    // stay 0 instead of wrapping to a huge size.
    for (const auto &c : cases) {
        platform_mem_ini_counts_set(c.vf, c.nv, c.cf, c.nc);
        EXPECT_EQ(platform_mem_size_a(c.mode), c.a) << (int)c.nv << "/" << c.nc;
        EXPECT_EQ(platform_mem_size_b(c.mode), c.b) << (int)c.nv << "/" << c.nc;
    }
}

TEST_F(MemRegion, MaxCaldbSizeByMode)
{
    // Mode 1 has the smaller limit. Mode 2 still reports 0x400000, although a request in that mode
    // may leave the calibration segment out.
    platform_host_mem_mode_set(1);
    EXPECT_EQ(platform_get_max_caldb_size(), 0x300000u);
    platform_host_mem_mode_set(0);
    EXPECT_EQ(platform_get_max_caldb_size(), 0x400000u);
    platform_host_mem_mode_set(2);
    EXPECT_EQ(platform_get_max_caldb_size(), 0x400000u);
}

/* ---- host segments: accepted ----------------------------------------------------- */

TEST_F(MemRegion, GoodSegmentsSetEveryRowAndStartTheModules)
{
    auto segs = good_segments();
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);

    // The mode area is cut into three in the order a, b, h: row 3 at 0xB0000000, row 0 at
    // 0xB0C18000 and row 1 at 0xB1118000, ending at 0xB1418000. The row numbers do not follow the
    // order of the addresses.
    const uint32_t a = 0xC18000, b = 0x500000, h = 0x300000;
    struct {
        uint32_t slot;
        const char *name;
        uint64_t paddr;
        uint32_t size;
        uint8_t flags;
    } rows[] = {
        {0, "HRAM", kHost + a, b, 1},
        {1, "HCRAM", kHost + a + b, h, 2},
        {3, "BDF", kHost, a, 0},
        {4, "CALDB", kHost + 0x2400000, 0x400000, 9},
        {5, "CMEM", 0x1000100000ull, 0xA000, 1},
        {7, "BDF", kHost + 0x2000000, 0x40000, 8},
        {9, "HWIO", kWlsxPhys, kHwioSize, 9},
        {10, "PHY_HW", 0x1000300000ull, 0x40000, 1},
        {11, "M3_DUMP", kHost + 0x2100000, 0xE0000, 9}, /* process 2 */
        {12, "eDPD", kHost + 0x2100000 + 0xE0000, 0x20000, 9},
    };
    // The M3 segment fills two rows: 0xE0000 bytes for the dump and the remaining 0x20000 for
    // eDPD, which starts at 0xB21E0000. Rows 3 and 7 share the name BDF but come from different
    // segments, so a row has to be told by its number.
    for (const auto &r : rows) {
        const mem_region &m = mem_region_tbl[r.slot];
        EXPECT_STREQ(m.name, r.name) << r.slot;
        EXPECT_EQ(m.paddr, r.paddr) << r.slot;
        EXPECT_EQ(m.size, r.size) << r.slot;
        EXPECT_EQ(m.flags, r.flags) << r.slot;
        // Bus addresses below 4 GB are host memory, where virtual and bus address are equal. The
        // rows of the 0x1000000000 block are left out, as their virtual addresses start at
        // 0xE5000000.
        if (r.paddr < 0x100000000ull) {
            EXPECT_EQ(m.vaddr, (uint32_t)r.paddr) << r.slot;
        }
    }
    EXPECT_EQ(mem_region_tbl[3].cache_attr, 2u);
    // Accepting a request writes the rows it needs and no others. Without a multi-link segment
    // rows 13 and 14 stay empty, and the second HWIO row is not set here.
    for (uint32_t s : {2u, 6u, 8u, 13u, 14u, 15u, 16u})
        EXPECT_EQ(mem_region_tbl[s].size, 0u) << s;

    EXPECT_EQ(plat_caldb_loc.addr, kHost + 0x2400000ull);
    EXPECT_EQ(plat_caldb_loc.size, 0x400000u);
    // Taken from the last field of the calibration segment, which is 1 in the good request. The M3
    // size kept beside it is that of the whole segment, before the split into two rows.
    EXPECT_EQ(plat_host_mem.caldb_restore, 1u);
    EXPECT_EQ(plat_host_mem.m3_size, 0x100000u);
    EXPECT_EQ(platform_mem_mode_base(0), (uint64_t)kHost);
    EXPECT_EQ(g_intr_inits, 1);
    EXPECT_EQ(g_timer_inits, 1);

    /* A DMA buffer in host memory round-trips; the gap between areas does not. */
    EXPECT_EQ(platform_virt_to_phys(kHost + a + 0x10), (uint64_t)kHost + a + 0x10);
    EXPECT_EQ(platform_phys_to_virt(kHost + 0x2400000ull + 0x3FFFFF), kHost + 0x27FFFFFu);
    EXPECT_EQ(platform_phys_to_virt(kHost + 0x2040000ull), 0xDEADC0D1u);
}

TEST_F(MemRegion, TheRuntimesBusMapResolvesExactlyWhatTheTableTranslates)
{
    /* Rows from the host's segments and the fixed ones, and a window over
     * the board-data row that must win there as it does in the table. */
    auto segs = good_segments();
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    platform_mem_region_set(MEM_REGION_CMEM, 0, 0);
    // Covers the first 0x1000 bytes of the board-data row with another virtual address. A bus map
    // that only copied the rows would give 0xB2000000 here, where the table gives 0x50000000.
    platform_mlo_window_set(1, kHost + 0x2000000ull, 0x50000000u, 0x1000);

    std::vector<uint64_t> probes = {kHost + 0x2000000ull};
    for (const mem_region &r : mem_region_tbl) {
        if (r.size == 0)
            continue;
        // First byte, last byte and one past the end of each row in use. One past the end need not
        // be a miss: row 3 ends at 0xB0C18000, where row 0 starts. That is why the expected value
        // is asked of the table and not assumed.
        probes.insert(probes.end(), {r.paddr, r.paddr + r.size - 1, r.paddr + r.size});
    }
    // Guards the loop below against passing with nothing to check, should the request have left
    // the table nearly empty.
    ASSERT_GT(probes.size(), 10u);
    for (uint64_t bus : probes) {
        uint32_t want = platform_phys_to_virt(bus), got = 0;
        bool resolved = kora_sim::bus_to_virt(bus, 1, &got);
        EXPECT_EQ(resolved, want != PLAT_PHYS_TO_VIRT_NONE) << std::hex << bus;
        if (resolved) {
            EXPECT_EQ(got, want) << std::hex << bus;
        }
    }

    /* A row written whole is announced too; the reset takes every range away. */
    platform_mem_region_row_set(MEM_REGION_SLOT8,
                                mem_region{.vaddr = 0x60000000u, .paddr = 0x7000000000ull, .size = 16});
    // The 8 bytes from 0x7000000008 end exactly at the end of the 16-byte row, so the range check
    // has to accept an access that touches the limit.
    uint32_t got = 0;
    ASSERT_TRUE(kora_sim::bus_to_virt(0x7000000008ull, 8, &got));
    EXPECT_EQ(got, 0x60000008u);
    platform_mem_region_reset();
    for (uint64_t bus : probes)
        EXPECT_FALSE(kora_sim::bus_to_virt(bus, 1, &got)) << std::hex << bus;
}

TEST_F(MemRegion, OtherProcessesSizeTheM3DumpAndTheBoardDataDifferently)
{
    kora_sim::set_process_id(3);
    // Has to run before the good request is built, since that takes the mode area's size from the
    // current process. For process 3 the total is 0xCA6000 + 0x800000 = 0x14A6000.
    platform_mem_region_sizes_init();
    auto segs = good_segments();
    segs[0].size = platform_mem_mode_total_size(0);
    // Process 3 wants 0x5A000 bytes of board data, so the size that process 2 accepts is refused.
    // The second call differs only in that size, and it works after the refusal without a reset in
    // between.
    EXPECT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), -1); /* 0x40000 */
    segs[1].size = 0x5A000;
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(mem_region_tbl[11].size, 0xD8000u);
    EXPECT_EQ(mem_region_tbl[0].paddr, kHost + 0xCA6000ull);
}

TEST_F(MemRegion, ModeTwoNeedsNoCalibrationSegment)
{
    // Board data alone is enough in mode 2. The rows of the parts left out stay at size 0, and the
    // calibration address stays 0.
    platform_host_mem_mode_set(2);
    std::vector<plat_host_mem_seg> segs = {{kHost + 0x2000000, 0x40000, PLAT_MEM_SEG_BDF, 0}};
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), 1), 0);
    EXPECT_EQ(mem_region_tbl[4].size, 0u);
    EXPECT_EQ(mem_region_tbl[0].size, 0u); /* no type-1 area: no mode rows */
    EXPECT_EQ(mem_region_tbl[7].size, 0x40000u);
    EXPECT_EQ(plat_caldb_loc.addr, 0u);
}

TEST_F(MemRegion, ModeOneWantsTheSmallerCalibrationDatabase)
{
    platform_host_mem_mode_set(1);
    auto segs = good_segments();
    segs[0].size = platform_mem_mode_total_size(1);
    // The calibration size has to match the mode exactly and is no upper or lower limit: mode 1
    // refuses 0x400000 and takes 0x300000, while mode 0 refuses 0x300000.
    EXPECT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), -1);
    segs[3].size = 0x300000;
    EXPECT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
}

TEST_F(MemRegion, AfcMemoryIsTakenOnlyForAPendingRequest)
{
    // The states seen here are 0 for no request, 1 for pending and 2 for taken. An AFC segment
    // that comes without a request is ignored, and the rest of the request is still accepted with
    // 0.
    auto segs = good_segments();
    segs.push_back({kHost + 0x3000000, 0x3000, PLAT_MEM_SEG_AFC, 0});
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(plat_afc.state, 0u);

    platform_afc_mem_request(0x2000);
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(plat_afc.state, 2u); /* another size is logged and taken all the same */
    EXPECT_EQ(plat_afc.addr, kHost + 0x3000000ull);
    EXPECT_EQ(plat_afc.size, 0x3000u);

    platform_afc_mem_request(0x2000);
    segs.back().size = 0; /* an empty answer leaves the request pending */
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(plat_afc.state, 1u);
}

TEST_F(MemRegion, MultiLinkSegmentSetsTheWindows)
{
    // The segment has to hold both parts, 0x200000 bytes in all. The uncached part comes first, so
    // with the segment at 0xB3000000 window 0 holds the cached part from 0xB3100000.
    uint32_t unc = platform_mlo_size_uncached_regions(), cac = platform_mlo_size_cached_regions();
    ASSERT_EQ(unc, 0x100000u);
    ASSERT_EQ(cac, 0x100000u);
    auto segs = good_segments();
    segs.push_back({kHost + 0x3000000, unc + cac, PLAT_MEM_SEG_MLO, 0});
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(g_platform_mlo_cfg_buf.shmem_base, kHost + 0x3000000ull);
    EXPECT_EQ(plat_mlo_windows[0].paddr, kHost + 0x3000000ull + unc);
    EXPECT_EQ(plat_mlo_windows[0].size, cac);
    // This address lies in the uncached part, before window 0. The lookup searches only the
    // windows, so a hit shows that the uncached part got a window too.
    EXPECT_EQ(platform_region_lookup(kHost + 0x3000000ull + 8), kHost + 0x3000008u);
}

/* ---- host segments: refused ------------------------------------------------------- */

TEST_F(MemRegion, BadSegmentsAreRefusedAndChangeNothing)
{
    const uint32_t total = platform_mem_mode_total_size(0);
    const uint32_t mlo = platform_mlo_size_uncached_regions() + platform_mlo_size_cached_regions();
    // Each entry spoils one segment of an otherwise good request. The end of a segment counts as
    // well as its start: 0xB3E00000 + 0x400000 = 0xB4200000 runs past the mapped end at
    // 0xB4000000. The start 0x1B0000000 has the low 32 bits of the host base, and
    // 0xFFFFFFFFFFFF0000 + 0x40000 wraps to 0x30000, so a check on cut or wrapped sums would see
    // small values.
    struct bad {
        const char *what;
        uint32_t idx; /* segment to change; 4 appends one */
        plat_host_mem_seg seg;
    } cases[] = {
        {"type 5", 4, {kHost + 0x3000000, 0x1000, 5, 0}},
        {"type 6", 4, {kHost + 0x3000000, 0x1000, 6, 0}},
        {"type 7", 4, {kHost + 0x3000000, 0x1000, 7, 0}},
        {"type 9", 4, {kHost + 0x3000000, 0x1000, 9, 0}},
        {"type 0", 4, {kHost + 0x3000000, 0x1000, 0, 0}},
        {"type 0xFFFFFFFF", 4, {kHost + 0x3000000, 0x1000, 0xFFFFFFFF, 0}},
        {"second type 1", 4, {kHost + 0x3000000, total, 1, 0}},
        {"second board data", 4, {kHost + 0x3000000, 0x40000, 2, 0}},
        /* Inside the window reserved for host memory, past the part the
         * host link maps. */
        {"board data past the host memory", 1, {kHost + kHostBytes, 0x40000, 2, 0}},
        {"caldb across the end of the host memory", 3, {kHost + kHostBytes - 0x200000, 0x400000, 4, 0}},
        {"caldb size", 3, {kHost + 0x2400000, 0x300000, 4, 0}},
        {"caldb past the window", 3, {0xBFE00000, 0x400000, 4, 0}},
        {"board data size", 1, {kHost + 0x2000000, 0x40001, 2, 0}},
        {"board data at 0", 1, {0, 0x40000, 2, 0}},
        {"board data below host memory", 1, {0x10000000, 0x40000, 2, 0}},
        {"board data above 4 GB", 1, {0x1B0000000ull, 0x40000, 2, 0}},
        {"board data wraps", 1, {0xFFFFFFFFFFFF0000ull, 0x40000, 2, 0}},
        {"mode area too small", 0, {kHost, total - 1, 1, 0}},
        {"mode area at 0", 0, {0, total, 1, 0}},
        {"m3 too small", 2, {kHost + 0x2100000, 0xFFFFF, 3, 0}},
        {"m3 of size 0", 2, {kHost + 0x2100000, 0, 3, 0}},
        {"multi-link size", 4, {kHost + 0x4000000, mlo - 1, 8, 0}},
        {"multi-link at 0", 4, {0, mlo, 8, 0}},
        {"board data overlaps caldb", 1, {kHost + 0x2400000, 0x40000, 2, 0}},
        {"m3 overlaps the mode area", 2, {kHost + total - 0x1000, 0x100000, 3, 0}},
        {"multi-link overlaps m3", 4, {kHost + 0x2180000, mlo, 8, 0}},
    };
    // There is no reset between the cases. A request that was taken by mistake leaves rows behind,
    // so the cases after it fail as well; the first failure is the one to look at.
    for (const bad &c : cases) {
        auto segs = good_segments();
        if (c.idx < segs.size())
            segs[c.idx] = c.seg;
        else
            segs.push_back(c.seg);
        // A refusal has to come before the first write. The checks after it therefore cover the
        // table, the calibration address, the mode base and a hook, not just the return value.
        EXPECT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), -1) << c.what;
        EXPECT_TRUE(table_empty()) << c.what;
        EXPECT_EQ(plat_caldb_loc.addr, 0u) << c.what;
        EXPECT_EQ(platform_mem_mode_base(0), 0u) << c.what;
        EXPECT_EQ(g_intr_inits, 0) << c.what;
    }
}

TEST_F(MemRegion, MissingSegmentsAndBadCountsAreRefused)
{
    auto segs = good_segments();
    /* without board data; without caldb outside mode 2 */
    std::vector<plat_host_mem_seg> no_bdf = {segs[0], segs[2], segs[3]};
    // The segments that remain are good ones, so the refusal can only come from the one left out.
    // The null pointer is tried with a count of 0 and of 4.
    std::vector<plat_host_mem_seg> no_cal = {segs[0], segs[1], segs[2]};
    EXPECT_EQ(platform_host_mem_segments_set(no_bdf.data(), 3), -1);
    EXPECT_EQ(platform_host_mem_segments_set(no_cal.data(), 3), -1);
    EXPECT_EQ(platform_host_mem_segments_set(nullptr, 0), -1);
    EXPECT_EQ(platform_host_mem_segments_set(nullptr, 4), -1);

    /* 53 segments: more than the table of the request holds */
    std::vector<plat_host_mem_seg> many(PLAT_HOST_MEM_SEG_MAX + 1, plat_host_mem_seg{0, 0, 10, 0});
    // The first four entries become the good request, and the rest are empty entries of type 10.
    // The same array is refused with 53 entries and accepted with 52, so the count alone decides.
    std::copy(segs.begin(), segs.end(), many.begin());
    EXPECT_EQ(platform_host_mem_segments_set(many.data(), (uint32_t)many.size()), -1);
    /* 52 are fine (empty AFC segments are skipped) */
    EXPECT_EQ(platform_host_mem_segments_set(many.data(), PLAT_HOST_MEM_SEG_MAX), 0);
}

TEST_F(MemRegion, AHostMemoryModeOutsideTheTablesIsRefused)
{
    // The setter itself takes the mode without complaint, and the refusal comes with the request.
    // The segments would be right for mode 0, so nothing but the mode can be the cause.
    platform_host_mem_mode_set(8);
    auto segs = good_segments();
    EXPECT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), -1);
    EXPECT_TRUE(table_empty());
}

}  // namespace
