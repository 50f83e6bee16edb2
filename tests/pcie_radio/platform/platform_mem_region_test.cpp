// The PCIe-radio image's memory regions and host memory: translations
// through the rows the layouts give, the stops for an address no region
// holds and for a misplaced mapping, the host-memory indication's segment
// lists and its once-only sending, the host's answer (refused rows, the
// regions and arenas it defines, the interrupt layer it starts), and the
// register windows the platform reads over MHI.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/gsli/gsli.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf.h"
#include "pcie_radio/platform/cmnos/cmnos_intrinf_testing.h"
#include "pcie_radio/platform/cmnos/cmnos_timer_svc.h"
#include "pcie_radio/platform/mem/platform_host_mem.h"
#include "pcie_radio/platform/mem/platform_host_mem_testing.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/mem/platform_mem_region_testing.h"
#include "pcie_radio/platform/platform_thread.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"

namespace {

// The interrupt layer opens a record named "IE" when it starts. This one satisfies it with two
// callbacks that report success and leaves the other hooks null.
int32_t ok_init(GSLIRecord *) { return 0; }
const GSLISpec k_quiet_ie = {
    241, ok_init, ok_init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Puts the chip, the regions, the host-memory state, the allocator and the interrupt layer back to
// their start, since all of them are global. The window must be set before regions are
// initialised, because REGION_HWIO is placed at it. Fixed mappings are not dropped here, so a
// caller that already mapped regions has to do that first.
void fresh(uint8_t variant = 0)
{
    pcie_test::reset_chip();
    pcie_test::map_windows(0);
    plat_main_window = pcie_axi_base;
    plat_chip_variant = variant;
    plat_region_reset();
    plat_host_mem_reset();
    cmnos_allocram_reset();
    cmnos_intr_reset();
    // The registry is initialised before "IE" is registered in it.
    gsli_init();
    GSLIRecord *rec = nullptr;
    RegisterGSLISpec(&k_quiet_ie, "IE", &rec);
}

struct PlatMemRegion : ::testing::Test {
    void SetUp() override { fresh(); }
    void TearDown() override
    {
        GSLI_Deregister("IE");
        plat_region_reset();
        kora_sim::fixed_map_reset();
    }
};

// Defines the domain's own regions without a host answer, for tests of translation and layout
// alone. The sizes and bases of SRAM and HRAM depend on the variant, so fresh() has to run first.
void own_regions()
{
    plat_region_set(REGION_CMEM_NON_SECURE, 0, 0x18000);
    for (uint32_t id : {REGION_HWIO, REGION_SRAM, REGION_HRAM, REGION_HCRAM})
        plat_region_init(id);
}

TEST_F(PlatMemRegion, TranslationsGoThroughTheRows)
{
    own_regions();
    EXPECT_STREQ(mem_region_tbl[REGION_HRAM].name, "HRAM");
    EXPECT_EQ(convert_virt_to_phys(mem_region_tbl[REGION_HRAM].vaddr), 0x4EDA0000u);
    struct v2p {
        uint32_t va;
        uint64_t pa;
    };
    const uint32_t main = pcie_axi_base;
    // The regions lie back to back on variant 0: SRAM ends at 0x4EDA0000 where HRAM begins, and
    // HRAM's 0x300000 bytes end at 0x4F0A0000 where HCRAM begins. First and last bytes are used
    // because an off-by-one there would pick the neighbour or nothing.
    const v2p rows[] = {
        {0x4E4A0000u + 0x900000u - 1, 0x4E4A0000ull + 0x900000u - 1}, /* SRAM's last byte */
        {0x4EDA0000u + 0x300000u, 0x4F0A0000ull},                     /* HCRAM's first */
        {0x4F0A0000u + 0x100000u - 1, 0x4F19FFFFull},                 /* HCRAM's last */
        {main + 0x10, 0x1000000010ull},
        {main + 0x104000 + 0x17FFF, 0x1000104000ull + 0x17FFF},
    };
    for (const v2p &r : rows)
        EXPECT_EQ(convert_virt_to_phys(r.va), r.pa) << std::hex << r.va;
    // This address also lies in the register window at offset 0x104000, and both regions give the
    // same virtual address.
    EXPECT_EQ(convert_phys_to_virt(0x1000104000ull), main + 0x104000) << "CMEM_NON_SECURE, the first match";
    EXPECT_EQ(convert_phys_to_virt(0x4EDA0010ull), 0x4EDA0010u);
    EXPECT_EQ(convert_phys_to_virt(0x2000000000ull), MEM_REGION_BAD_VIRT);
    // One byte past HCRAM's last, 0x4F19FFFF. This direction reports a miss by its return value,
    // whereas convert_virt_to_phys asserts on the same address.
    EXPECT_EQ(convert_phys_to_virt(0x4F1A0000ull), MEM_REGION_BAD_VIRT);
}

TEST_F(PlatMemRegion, VariantsLayTheDomainsDdrOut)
{
    struct variant_case {
        uint8_t v;
        uint32_t sram, hram_base;
    };
    // Variants 1 and 2 have 0x100000 less SRAM than variant 0, so HRAM moves down by as much:
    // 0x4E4A0000 + 0x800000 = 0x4ECA0000. On variant 3 both regions stay undefined.
    for (const variant_case c :
         {variant_case{1, 0x800000, 0x4ECA0000}, variant_case{2, 0x800000, 0x4ECA0000}, variant_case{3, 0, 0}}) {
        SCOPED_TRACE(c.v);
        // SetUp or the previous case may have left mappings at addresses the next layout uses
        // differently.
        kora_sim::fixed_map_reset();
        fresh(c.v);
        own_regions();
        EXPECT_EQ(mem_region_tbl[REGION_SRAM].size, c.sram);
        EXPECT_EQ(mem_region_tbl[REGION_HRAM].vaddr, c.hram_base);
    }
    // The call returns nothing to check, so an unknown arena is recognised by its message and by
    // the row staying empty.
    testing::internal::CaptureStdout();
    plat_region_init(2);
    EXPECT_NE(
        testing::internal::GetCapturedStdout().find("plat_alloc_and_init_arena_hk: error - arena 2 does not exist."),
        std::string::npos);
    EXPECT_EQ(mem_region_tbl[2].size, 0u);
}

// Each stop runs in its own child, which calls fresh() itself because a plain TEST has no fixture
// to do it.
TEST(PlatMemRegionDeath, AnAddressNoRegionHoldsAndAMisplacedMappingAssert)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto s = pcie_test::fatal_child(
        [] {
            fresh();
            own_regions();
            pcie_assert::print_on_assert();
            convert_virt_to_phys(0x4F1A0000u);
        },
        pcie_assert::asserted("platform_allocram", "convert_virt_to_phys", 270));
    pcie_assert::expect_assert_stop(s, 270);
    s = pcie_test::fatal_child(
        [] {
            fresh();
            pcie_assert::print_on_assert();
            // Armed before the region is initialised, so that SRAM's mapping comes back at
            // 0x4E4B0000, 0x10000 above the 0x4E4A0000 it asks for. The second child skips
            // own_regions() since that would map SRAM first.
            kora_sim::fixed_map_answer_next("WLAN_SRAM", 0x4E4B0000u);
            plat_region_init(REGION_SRAM);
        },
        pcie_assert::asserted("platform_allocram", "platform_alloc_and_init_arena_internal", 675));
    pcie_assert::expect_assert_stop(s, 675);
}

TEST_F(PlatMemRegion, TheIndicationsSegmentList)
{
    struct list_case {
        uint8_t variant, scratch;
        std::vector<std::pair<uint32_t, uint32_t>> segs; /* size, type */
    };
    // Row order matters as well as content. Variant 2 drops the type-4 row, the calibration
    // database, and the scratch flag appends a type-1 row at the end. That row is 0x100000 smaller
    // on variants 1 and 2, the same step by which their SRAM shrinks.
    const list_case cases[] = {
        {0, 0, {{0x31C000, 4}, {0x40000, 2}, {0x100000, 3}, {0x2000, 10}}},
        {0, 1, {{0x31C000, 4}, {0x40000, 2}, {0x100000, 3}, {0x2000, 10}, {0xD40000, 1}}},
        {1, 1, {{0x31C000, 4}, {0x40000, 2}, {0x100000, 3}, {0x2000, 10}, {0xC40000, 1}}},
        {2, 0, {{0x40000, 2}, {0x100000, 3}, {0x2000, 10}}},
        {2, 1, {{0x40000, 2}, {0x100000, 3}, {0x2000, 10}, {0xC40000, 1}}},
    };
    for (const list_case &c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << int(c.variant) << " scratch " << int(c.scratch));
        plat_chip_variant = c.variant;
        plat_host_mem.scratch_mem = c.scratch;
        wlfw_host_mem_ind ind;
        wlfw_host_mem_ind_build(&ind);
        ASSERT_EQ(ind.count, c.segs.size());
        EXPECT_EQ(ind.valid, 1u);
        for (size_t i = 0; i < c.segs.size(); i++) {
            EXPECT_EQ(ind.seg[i].size, c.segs[i].first) << i;
            EXPECT_EQ(ind.seg[i].type, c.segs[i].second) << i;
        }
    }
}

struct sent_ind {
    uint32_t id, bytes, count;
};
std::vector<sent_ind> g_sent;
bool g_allow = true;

// The calls go from no service, to a refusing state, to too few clients, to success. The three
// attempts that return 1 must not use up the single send, or the fourth could not return 0.
TEST_F(PlatMemRegion, TheIndicationWaitsForTheExpectedClientsAndGoesOnce)
{
    g_sent.clear();
    plat_host_mem.expected_clients = 2;
    EXPECT_EQ(wlfw_send_remote_ddr_mem_cfg_ind(2), 1) << "no service yet";
    plat_host_mem_svc_ops.state_allows = [](uint32_t) { return g_allow; };
    plat_host_mem_svc_ops.send_ind = [](uint32_t id, const void *ind, uint32_t bytes) {
        g_sent.push_back({id, bytes, static_cast<const wlfw_host_mem_ind *>(ind)->count});
        return 0;
    };
    g_allow = false;
    EXPECT_EQ(wlfw_send_remote_ddr_mem_cfg_ind(2), 1) << "the service state refuses it";
    g_allow = true;
    EXPECT_EQ(wlfw_send_remote_ddr_mem_cfg_ind(1), 1) << "one client short";
    EXPECT_EQ(wlfw_send_remote_ddr_mem_cfg_ind(2), 0);
    EXPECT_EQ(wlfw_send_remote_ddr_mem_cfg_ind(3), 1) << "never twice";
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id, 0x35u);
    EXPECT_EQ(g_sent[0].bytes, 2504u);
    EXPECT_EQ(g_sent[0].count, 4u);
    // Sending also records the AFC request: state 1 and the 0x2000 bytes of the type-10 row. A
    // later answer's AFC row is accepted against this.
    EXPECT_EQ(plat_afc_mem.state, 1u);
    EXPECT_EQ(plat_afc_mem.req_size, 0x2000u);
}

// Builds an answer from rows of address, size, type and flag. The request starts zeroed and count
// grows with each row, so unused rows stay zero. The list must fit the 52 rows an answer may have,
// since nothing here checks it.
wlfw_remote_ddr_mem_req answer(std::initializer_list<wlfw_remote_ddr_seg> rows)
{
    wlfw_remote_ddr_mem_req r{};
    for (const wlfw_remote_ddr_seg &s : rows)
        r.seg[r.count++] = s;
    return r;
}

// A size of 0 marks a row that has not been defined.
bool no_region(void)
{
    for (const plat_mem_region &r : mem_region_tbl)
        if (r.size != 0)
            return false;
    return true;
}

// Spaced so that the largest rows used here stay apart: the calibration database of 0x500000 bytes
// ends at 0x4D700000, below the AFC memory.
constexpr uint64_t k_bdf = 0x4D000000, k_m3 = 0x4D100000, k_cal = 0x4D200000, k_afc = 0x4D800000;

TEST_F(PlatMemRegion, AnswersThatAreRefusedChangeNoRegion)
{
    struct refused {
        const char *what;
        wlfw_remote_ddr_mem_req req;
        uint8_t modem;
    };
    wlfw_remote_ddr_mem_req too_many = answer({{k_bdf, 0x40000, 2, 0}});
    too_many.count = 53;
    // The cases share one fixture state with no reset between them, so each also relies on the
    // refusals before it having changed nothing. Variant 0 is in force, which makes a type-4 row
    // mandatory. The board data at 0x4FFF0000 starts inside the pool but its 0x40000 bytes run to
    // 0x50030000. With the modem, 0x31C000 bytes are too few for a calibration database that is
    // accepted without it.
    const refused cases[] = {
        {"a type-5 row", answer({{k_bdf, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}, {k_afc, 0x2000, 5, 0}}), 0},
        {"a count above 52", too_many, 0},
        {"no type-4 row on variant 0", answer({{k_bdf, 0x40000, 2, 0}}), 0},
        {"board data outside the lent pool", answer({{0x10000000, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}), 0},
        {"board data in the domain's own DDR", answer({{0x4E4A0000, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}), 0},
        {"board data past the pool's end", answer({{0x4FFF0000, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}), 0},
        {"board data on the copy engines' memory", answer({{0x4C100000, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}), 0},
        {"an unaligned calibration database", answer({{k_bdf, 0x40000, 2, 0}, {k_cal + 4, 0x31C000, 4, 0}}), 0},
        {"overlapping rows", answer({{k_bdf, 0x40000, 2, 0}, {k_bdf + 0x1000, 0x31C000, 4, 0}}), 0},
        {"two board-data rows", answer({{k_bdf, 0x40000, 2, 0}, {k_m3, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}), 0},
        {"M3 memory smaller than its regions",
         answer({{k_bdf, 0x40000, 2, 0}, {k_m3, 0x1000, 3, 0}, {k_cal, 0x31C000, 4, 0}}),
         0},
        {"a calibration database of 0x31C000 with the modem",
         answer({{k_bdf, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}}),
         1},
    };
    for (const refused &c : cases) {
        SCOPED_TRACE(c.what);
        plat_host_mem.modem_client = c.modem;
        EXPECT_EQ(platform_proc_remote_ddr_mem_req(&c.req), -1);
        EXPECT_TRUE(no_region());
        EXPECT_EQ(cmnos_intr_map, nullptr) << "the interrupt layer is not started";
    }
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(nullptr), -1);
}

TEST_F(PlatMemRegion, BoardDataOnMemoryAnEarlierAnswerLeftIsRefused)
{
    // Variant 2 needs no type-4 row, so the later answers can carry board data alone without being
    // refused for that.
    plat_chip_variant = 2;
    // Type 4 at k_bdf: this answer has no board data and so defines no region, but the addresses
    // it gave are remembered and count as taken.
    auto first = answer({{k_bdf, 0x40000, 4, 0}, {k_m3, 0x100000, 3, 0}});
    ASSERT_EQ(platform_proc_remote_ddr_mem_req(&first), 0);
    auto on_caldb = answer({{k_bdf, 0x40000, 2, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&on_caldb), -1);
    // Starts in the middle of the remembered M3 memory, which spans 0x100000 bytes, so an overlap
    // is enough and the start addresses need not match.
    auto on_m3 = answer({{k_m3 + 0x80000, 0x40000, 2, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&on_m3), -1);
    EXPECT_TRUE(no_region());
    auto elsewhere = answer({{k_afc, 0x40000, 2, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&elsewhere), 0);
    // The accepted answer brings board data only. The other two regions are built from what the
    // first answer left.
    EXPECT_EQ(mem_region_tbl[REGION_CALDB].paddr, k_bdf) << "the kept calibration database";
    EXPECT_EQ(mem_region_tbl[REGION_M3_DUMP].paddr, k_m3);
}

TEST_F(PlatMemRegion, AnAnswerWithoutBoardDataDefinesNoRegion)
{
    // The type-1 row has address 0 and is still accepted. Success here means the rows were taken,
    // not that anything was set up, which waits for board data.
    auto req = answer({{k_cal, 0x31C000, 4, 0}, {k_m3, 0x100000, 3, 0}, {0, 0xD40000, 1, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&req), 0);
    EXPECT_TRUE(no_region());
    plat_chip_variant = 2;
    auto bare = answer({});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&bare), 0) << "variant 2 needs no calibration database";
}

TEST_F(PlatMemRegion, AFullAnswerDefinesTheRegionsArenasAndStartsTheInterruptLayer)
{
    // Stands in for a sent indication: without state 1 the AFC row would be refused.
    plat_afc_mem.state = 1;
    plat_afc_mem.req_size = 0x2000;
    plat_host_mem.modem_client = 1;
    auto req = answer({{k_bdf, 0x40000, 2, 0},
                       {k_m3, 0x100000, 3, 0},
                       {k_cal, 0x500000, 4, 7},
                       {k_afc, 0x3000, 10, 0},
                       {0, 0xD40000, 1, 0}});
    // An AFC size different from the request is reported on stdout but still accepted: 0x3000 is
    // 12288 against the 8192 asked for, and the granted size is what gets stored.
    testing::internal::CaptureStdout();
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&req), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("AFC MEM Alloc size (12288) != Req Size (8192)"), std::string::npos) << out;
    EXPECT_EQ(plat_afc_mem.state, 2u);
    EXPECT_EQ(plat_afc_mem.size, 0x3000u);
    EXPECT_EQ(plat_afc_mem.addr, k_afc);
    struct row {
        uint32_t id;
        const char *name;
        uint64_t pa;
        uint32_t size;
    };
    // The single M3 row is split in two. The dump takes 0xD8000 bytes from its start, and eDPD
    // takes 0x20000 from offset 0xE0000, ending exactly at the row's 0x100000; a smaller row is
    // refused.
    const row rows[] = {
        {REGION_BDF, "BDF", k_bdf, 0x40000},
        {REGION_CALDB, "CALDB", k_cal, 0x500000},
        {REGION_M3_DUMP, "M3_DUMP", k_m3, 0xD8000},
        {REGION_EDPD, "eDPD", k_m3 + 0xE0000, 0x20000},
        {REGION_SRAM, "SRAM", 0x4E4A0000, 0x900000},
        {REGION_CMEM_NON_SECURE, "CMEM_NON_SECURE", 0x1000104000ull, 0x18000},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(mem_region_tbl[r.id].name, r.name);
        EXPECT_EQ(mem_region_tbl[r.id].paddr, r.pa);
        EXPECT_EQ(mem_region_tbl[r.id].size, r.size);
    }
    // The host's memory is mapped at a virtual address equal to its physical one, so the low 32
    // bits of k_bdf serve as the pointer.
    EXPECT_EQ(convert_virt_to_phys(static_cast<uint32_t>(k_bdf) + 0x10), k_bdf + 0x10);
    // The host's board data is memory the image reads.
    EXPECT_EQ(*reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(k_bdf)), 0u);
    EXPECT_EQ(cmnos_allocram_arenas[REGION_SRAM].start, 0x4E4A0000u);
    EXPECT_EQ(cmnos_allocram_arenas[REGION_SRAM].align, 8u) << "allocator class 2";
    EXPECT_EQ(cmnos_allocram_arenas[REGION_HRAM].start, 0x4EDA0000u);
    EXPECT_EQ(cmnos_allocram_arenas[REGION_BDF].start, 0u) << "flag bit 3: no arena";
    // Arenas start at virtual addresses: this is the window plus 0x104000, not the physical
    // 0x1000104000 in the region's row.
    EXPECT_EQ(cmnos_allocram_arenas[REGION_CMEM_NON_SECURE].start, pcie_axi_base + 0x104000);
    EXPECT_EQ(cmnos_intr_map, cmnos_intr_map_tbl);
    EXPECT_EQ(cmnos_intr_map_count, 58u);
    EXPECT_NE(cmnos_intr_state.gsli, nullptr) << "the interrupt layer opened \"IE\"";
    EXPECT_EQ(plat_host_mem.caldb_flag, 7u);
}

// Kept outside the test so that the captureless callback can count in it.
uint32_t g_timer_starts;
const cmnos_timer_svc k_timer_svc = {[] { g_timer_starts++; }};

TEST_F(PlatMemRegion, TheFirstAnswerWithBoardDataSetsUpALaterOneChangesNothing)
{
    g_timer_starts = 0;
    cmnos_timer_svc_register(&k_timer_svc);
    auto req = answer({{k_bdf, 0x40000, 2, 0}, {k_m3, 0x100000, 3, 0}, {k_cal, 0x31C000, 4, 0}});
    ASSERT_EQ(platform_proc_remote_ddr_mem_req(&req), 0);
    EXPECT_EQ(g_timer_starts, 1u) << "the timer service is started with the interrupt layer";
    // Saved to show that later answers, accepted or refused, register no interrupts a second time.
    uint64_t registered = cmnos_intr_state.registered;
    EXPECT_NE(registered, 0u);
    // Repeating the identical answer succeeds without redoing the set-up; the timer count below
    // stays at 1.
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&req), 0) << "the same answer again";
    auto moved = answer({{k_bdf + 0x100000, 0x40000, 2, 0}, {k_m3, 0x100000, 3, 0}, {k_cal, 0x31C000, 4, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&moved), -1) << "board data elsewhere";
    // Once set up, an answer that leaves out the M3 memory is refused. Before set-up, remembered
    // memory may be left out of a later answer.
    auto no_m3 = answer({{k_bdf, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&no_m3), -1);
    EXPECT_EQ(g_timer_starts, 1u);
    EXPECT_EQ(cmnos_intr_state.registered, registered);
    EXPECT_EQ(mem_region_tbl[REGION_BDF].paddr, k_bdf);
    EXPECT_EQ(plat_host_mem.m3_addr, k_m3);
    // The service pointer is global, so it is taken back before other tests start the interrupt
    // layer.
    cmnos_timer_svc_register(nullptr);
}

// With no request outstanding the AFC row is dropped, but the rest of the answer still counts and
// the call returns 0. The only trace is one new entry in the error trace.
TEST_F(PlatMemRegion, ARefusedAfcRowIsOnlyRecorded)
{
    uint32_t before = cmnos_error_trace.index;
    auto req = answer({{k_bdf, 0x40000, 2, 0}, {k_cal, 0x31C000, 4, 0}, {k_afc, 0x2000, 10, 0}});
    EXPECT_EQ(platform_proc_remote_ddr_mem_req(&req), 0) << "no AFC memory was requested";
    // The index wraps at the end of the trace, so the expected value has to wrap too, for example
    // from the last entry back to 0.
    EXPECT_EQ(cmnos_error_trace.index, (before + 1) % CMNOS_ERROR_TRACE_ENTRIES);
    EXPECT_EQ(plat_afc_mem.state, 0u);
}

TEST_F(PlatMemRegion, TheWindowsComeFromWords0And2OfTheResources)
{
    mhi_kvi_open();
    // fresh() has already set this window, so it is cleared to show that the value checked below
    // comes from plat_mhi_get_windows.
    plat_main_window = 0;
    plat_mhi_get_windows();
    EXPECT_EQ(plat_second_window, 0x23B40000u);
    EXPECT_EQ(plat_main_window, 0x20000000u);
    EXPECT_EQ(plat_main_window, plat_mhi_ctx.res.main_window);
    EXPECT_EQ(plat_second_window, plat_mhi_ctx.res.second_window);
}

}  // namespace
