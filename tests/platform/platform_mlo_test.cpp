/*
 * The multi-link platform configuration: host capability requests (good
 * and hostile) to configuration word, mode and group answers; the shared
 * memory's size formula; the chip-state answer for every 3-bit id; the
 * named region per host memory mode with this chip's rows of the shared
 * table; and the firmware service's host-capability request asking for the
 * multi-link memory only when the configuration needs it.
 *
 * The stops (a region the RTOS refuses, a partner chip's crash) run in
 * children that end for real and leave an exit record.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/err/err_kvi_client.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "platform/platform_ctx.h"
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_shmem.h"
#include "platform/platform_mlo_testing.h"
#include "platform/service/wlfw_service_v01.h"
#include "platform/service/zeph_plat_handlers.h"
#include "platform/service/zeph_platform.h"
#include "tests/platform/plat_test_util.h"
#include "tests/platform/service/zeph_plat_test_util.h"
#include "tests/support/mlo_host_cap.h"

/* The last memory request the service built (zeph_plat_client.cpp). */
extern wlfw_request_mem_ind_msg g_zeph_plat_mem_req_ind;

using namespace plat_test;
using namespace mlo_cap_test;
using ::testing::ExitedWithCode;

namespace {

constexpr uint32_t kHost = 0xB0000000u; /* host memory: bus address = virtual */
// The flag for chip n is B26 << n, which is how the expected words below are built. Chip 5 takes
// bit 31, the last one in the word, so ids 6 and 7 have no bit of their own.
constexpr uint32_t B26 = 1u << 26;

// Packs the expected configuration word: self id from bit 0, chip count from bit 3, link count
// from bit 6, the 16-bit value from bit 10 and the chip flags from bit 26. Nothing is masked, so
// an argument too wide for its field would spill into the next one. For example word(0, 2, 2,
// 0x1234, B26 | B26 << 1) is 0x10 | 0x80 | 0x48D000 | 0x0C000000 = 0x0C48D090.
uint32_t word(uint32_t self, uint32_t chips, uint32_t links, uint32_t value, uint32_t chip_bits)
{
    return self | chips << 3 | links << 6 | value << 10 | chip_bits;
}

// The parsed configuration, the region table and the simulated named shared memory are
// process-wide, so they are reset both before and after each test. Without that, a name mapped by
// one test would still be found by the next.
class PlatformMlo : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform_mlo_reset();
        platform_mem_region_reset();
        kora_sim::shm_reset();
        /* What the host link maps of the host window. */
        kora_sim::set_host_memory_bytes(64u << 20);
    }
    void TearDown() override
    {
        platform_mlo_reset();
        platform_mem_region_reset();
        kora_sim::shm_reset();
        kora_sim::set_host_memory_bytes(0);
    }
};

/* ---- host capability to configuration ----------------------------------------------- */

struct cap_case {
    const char *name;
    // The request handed to the parser. The helpers take a chip as id, link count, then pairs of
    // link id and valid flag, so chip(1, 2, 2, 1, 3, 1) is chip 1 with links 2 and 3.
    wlfw_host_cap_req_msg cap;
    uint32_t word;
    // 1 when the request does not ask for multi-link, 2 when it does but fewer than two links were
    // accepted, and 3 from two links on. Two links on a single chip are enough for 3.
    int mode;
    int first, second;
    // A partner resolves to the group that lists it, not to one of its own: with self 1 and
    // partner 2, both chips answer group 1. A chip without an accepted link answers -1.
    std::vector<std::pair<uint32_t, int>> group_of;   /* chip -> group */
    // The union of the accepted hardware link ids, one bit per id. Links 2, 3 and 4 give 0x4 | 0x8
    // | 0x10 = 0x1C.
    uint32_t mask;
    // The index is the number of links held by the groups before this one. When chip 1 has two
    // links and chip 2 has one, group 1 starts at 0 and group 2 at 2; an unknown group answers -1.
    std::vector<std::pair<uint32_t, int>> link_index;  /* group -> first link index */
    std::vector<uint32_t> partners;                     /* chips that are partners */
};

std::vector<cap_case> cap_cases()
{
    std::vector<cap_case> v;
    wlfw_host_cap_req_msg two = cap_v1(0, 2, 0x1234, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});

    wlfw_host_cap_req_msg none = two;
    // The chip list stays filled in. The cleared valid flag alone must keep the parser from
    // reading it, so the word is 0 and the mode is 1.
    none.mlo_capable_valid = 0;
    v.push_back({"no TLV 0x21", none, 0, 1, -1, -1, {{0, -1}, {1, -1}}, 0, {{0, -1}, {1, -1}}, {}});
    wlfw_host_cap_req_msg zero = two;
    zero.mlo_capable = 0;
    v.push_back({"TLV 0x21 zero", zero, 0, 1, -1, -1, {{0, -1}}, 0, {{0, -1}}, {}});

    v.push_back({"v1 two chips, one link each", two, word(0, 2, 2, 0x1234, B26 | B26 << 1), 3, 0, 1,
                 {{0, 0}, {1, 0}, {2, -1}, {6, -1}, {7, -1}}, 0x3, {{0, 0}, {1, 1}, {2, -1}}, {1}});

    wlfw_host_cap_req_msg no25 = two;
    no25.mlo_num_chips_valid = 0; /* no count: no chips, no group */
    // The value is still stored, so the word is 0x1234 << 10 = 0x48D000, while chip count, link
    // count and flags stay 0. The request does ask for multi-link, hence mode 2 and not 1.
    v.push_back({"v1 without TLV 0x25", no25, word(0, 0, 0, 0x1234, 0), 2, -1, -1, {{0, -1}}, 0, {{0, -1}}, {}});

    v.push_back({"v1 one link: bit 6 only", cap_v1(2, 1, 0, {chip(2, 1, 5, 1)}), word(2, 1, 1, 0, B26 << 2), 2, 2,
                 -1, {{2, 2}}, 1u << 5, {{2, 0}}, {}});

    v.push_back({"v2 two chips and their partners",
                 cap_v2(1, 2, 0xFF, {{chip(1, 2, 2, 1, 3, 1), {chip(2, 1, 4, 1)}},
                                     {chip(2, 1, 4, 1), {chip(1, 2, 2, 1, 3, 1)}}}),
                 word(1, 2, 3, 0xFF, B26 << 1 | B26 << 2), 3, 1, 2, {{1, 1}, {2, 1}, {3, -1}}, 0x1C,
                 {{1, 0}, {2, 2}, {0, -1}}, {2}});

    // Here the request asks for multi-link but carries nothing to build it from. The answers match
    // those of a refused configuration: an empty word and mode 2.
    wlfw_host_cap_req_msg only21 = {};
    only21.mlo_capable_valid = 1;
    only21.mlo_capable = 1;
    v.push_back({"TLV 0x21 without a chip list", only21, 0, 2, -1, -1, {{0, -1}}, 0, {{0, -1}}, {}});

    wlfw_host_cap_req_msg both = two;
    both.mlo_chip_v2_info_valid = 1; /* TLV 0x26 wins */
    // Chip 3 appears in the losing list alone, so its group answer of -1 shows that the two lists
    // are not merged.
    both.mlo_chip_v2_info[0].mlo_chip_info = chip(3, 1, 4, 1);
    v.push_back({"TLV 0x26 before 0x2F", both, word(0, 2, 2, 0x1234, B26 | B26 << 1), 3, 0, 1, {{3, -1}}, 0x3,
                 {{0, 0}}, {1}});

    /* Hostile input. */
    v.push_back({"chip count beyond 3 bits", cap_v1(0, 200, 1, {chip(0, 1, 0, 1)}), 0, 2, -1, -1, {{0, -1}}, 0,
                 {{0, -1}}, {}});
    // An id too wide for its field refuses the whole configuration. Cut to three bits, 9 would
    // read as chip 1 and give this chip another one's identity.
    v.push_back({"self id beyond 3 bits", cap_v1(9, 1, 1, {chip(0, 1, 0, 1)}), 0, 2, -1, -1, {{0, -1}}, 0,
                 {{0, -1}}, {}});
    // The chip count field keeps the reported 3 although two records are dropped, while the link
    // count and the flags cover what was accepted. The word is therefore 0x18 | 0x40 | 0x04000000
    // = 0x04000058.
    v.push_back({"chip ids 6 and 7 are dropped",
                 cap_v1(0, 3, 0, {chip(6, 1, 0, 1), chip(7, 1, 1, 1), chip(0, 1, 2, 1)}),
                 word(0, 3, 1, 0, B26), 2, 0, -1, {{0, 0}, {6, -1}, {7, -1}}, 1u << 2, {{0, 0}}, {}});
    // The first record for an id wins. Link 1 of the second record is not added, so the mask stays
    // 0x1 and the link count stays 1.
    v.push_back({"repeated chip id", cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(0, 1, 1, 1)}), word(0, 2, 1, 0, B26), 2,
                 0, -1, {{0, 0}}, 0x1, {{0, 0}}, {}});
    v.push_back({"link ids above 5, repeated or not valid",
                 cap_v1(0, 3, 0, {chip(0, 2, 9, 1, 1, 1), chip(1, 2, 1, 1, 2, 0), chip(2, 1, 255, 1)}),
                 word(0, 3, 1, 0, B26), 2, 0, -1, {{0, 0}, {1, -1}, {2, -1}}, 0x2, {{0, 0}, {1, -1}}, {}});
    // The count of 200 is cut to the two link slots of a record. Both slots are valid, so one chip
    // alone reaches two links and mode 3, with no second group and no partner.
    v.push_back({"link count above 2 is clipped", cap_v1(0, 1, 0, {chip(0, 200, 0, 1, 1, 1)}),
                 word(0, 1, 2, 0, B26), 3, 0, -1, {{0, 0}}, 0x3, {{0, 0}}, {}});
    // The chip count field holds the reported 7, but four records are read, one link each. Chip 0
    // lists id 7 and itself as neighbours; neither may become a partner. The word is 0x38 | 0x100
    // | 0x3C000000 = 0x3C000138.
    v.push_back({"v2 count above 4 records reads 4",
                 cap_v2(0, 7, 0, {{chip(0, 1, 0, 1), {chip(7, 1, 1, 1), chip(0, 1, 0, 1)}},
                                  {chip(1, 1, 1, 1), {}},
                                  {chip(2, 1, 2, 1), {}},
                                  {chip(3, 1, 3, 1), {}}}),
                 word(0, 7, 4, 0, B26 | B26 << 1 | B26 << 2 | B26 << 3), 3, 0, 1,
                 {{0, 0}, {1, 1}, {3, 3}, {7, -1}}, 0xF, {{3, 3}}, {}});
    return v;
}

TEST_F(PlatformMlo, HostCapabilityTable)
{
    // There is no reset between the rows, so each parse has to replace everything the row before
    // it left. A field the parser forgets to clear shows up as a failure in a later row.
    for (const cap_case &c : cap_cases()) {
        SCOPED_TRACE(c.name);
        platform_mlo_host_cap_parse(&c.cap);
        EXPECT_EQ(g_platform_mlo_cfg_buf.cfg_word, c.word) << std::hex << g_platform_mlo_cfg_buf.cfg_word;
        EXPECT_EQ(platform_mlo_get_mode(), c.mode);
        EXPECT_EQ(plat_mlo_group_enabled(), c.mode == 3);
        EXPECT_EQ(platform_mlo_first_group(), c.first);
        EXPECT_EQ(platform_mlo_find_group(), c.second);
        for (auto [chip_id, g] : c.group_of)
            EXPECT_EQ(platform_mlo_group_of_chip(chip_id), g) << "chip " << chip_id;
        EXPECT_EQ(platform_mlo_link_mask(), c.mask);
        for (auto [g, idx] : c.link_index)
            EXPECT_EQ(platform_mlo_link_count(g), idx) << "group " << g;
        // Asks for all eight ids that fit in three bits, so 6 and 7, which have no flag in the
        // word, are covered as well.
        for (uint32_t id = 0; id < 8; id++) {
            bool want = std::find(c.partners.begin(), c.partners.end(), id) != c.partners.end();
            EXPECT_EQ(platform_mlo_chip_is_partner(id), want) << "chip " << id;
        }
    }
}

TEST_F(PlatformMlo, LinkIdsOfAChip)
{
    // Chip 0 reports link 4 and then link 9. Refusing 9 leaves its slot at -1 and does not disturb
    // slot 0.
    wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 2, 4, 1, 9, 1), chip(1, 1, 3, 1)});
    platform_mlo_host_cap_parse(&c);
    EXPECT_EQ(platform_mlo_chip_link_id(0, 0), 4);
    EXPECT_EQ(platform_mlo_chip_link_id(0, 1), -1) << "link id 9 was refused";
    EXPECT_EQ(platform_mlo_chip_link_id(0, 2), -1);
    EXPECT_EQ(platform_mlo_chip_link_id(1, 0), 3);
    EXPECT_EQ(platform_mlo_chip_link_id(2, 0), -1);
    // With both arguments at their largest value, an index computed before the range check would
    // wrap and could land inside the table.
    EXPECT_EQ(platform_mlo_chip_link_id(0xFFFFFFFFu, 0xFFFFFFFFu), -1);

    /* A later request without TLV 0x21 forgets all of it. */
    wlfw_host_cap_req_msg off = {};
    platform_mlo_host_cap_parse(&off);
    EXPECT_EQ(platform_mlo_get_mode(), 1);
    EXPECT_EQ(g_platform_mlo_cfg_buf.cfg_word, 0u);
    EXPECT_EQ(platform_mlo_chip_link_id(0, 0), -1);
    EXPECT_EQ(platform_mlo_link_mask(), 0u);
}

/* ---- sizes -------------------------------------------------------------------------- */

TEST_F(PlatformMlo, SharedMemorySizesFollowTheFormula)
{
    // The uncached size is chips * 0x280000 + 0x4EF38 + links * 0x50, rounded up to 1 MiB. For two
    // chips and two links that is 0x500000 + 0x4EF38 + 0xA0 = 0x54EFD8, which becomes 0x600000.
    // The cached size also depends on the link count: a third link takes it from 0x300000 to
    // 0x400000.
    struct row {
        uint32_t chips, links, uncached, cached;
    } rows[] = {
        {0, 0, 0x100000, 0x100000},   {1, 0, 0x300000, 0x200000},   {2, 2, 0x600000, 0x300000},
        {2, 3, 0x600000, 0x400000},   {4, 6, 0xB00000, 0x700000},   {7, 15, 0x1200000, 0xD00000},
    };
    for (const row &r : rows) {
        /* Only bits 3-5 and 6-9 count. */
        g_platform_mlo_cfg_buf.cfg_word = 0xFC000007u | r.chips << 3 | r.links << 6;
        EXPECT_EQ(platform_mlo_size_uncached_regions(), r.uncached) << r.chips << " chips " << r.links << " links";
        EXPECT_EQ(platform_mlo_size_cached_regions(), r.cached) << r.chips << " chips " << r.links << " links";
        uint32_t raw_unc = r.chips * 0x280000u + 0x4EF38u + r.links * 0x50u;
        // This check and the two after it pin the rounding down: not below the raw size, less than
        // 1 MiB above it, and a whole number of MiB.
        EXPECT_GE(platform_mlo_size_uncached_regions(), raw_unc);
        EXPECT_LT(platform_mlo_size_uncached_regions() - raw_unc, 0x100000u);
        EXPECT_EQ(platform_mlo_size_uncached_regions() % 0x100000u, 0u);
    }
}

/* ---- chip state --------------------------------------------------------------------- */

TEST_F(PlatformMlo, ChipStateAnswersEveryIdWithoutStopping)
{
    wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(3, 1, 1, 1)});
    platform_mlo_host_cap_parse(&c);
    // The request does not name chip 5, yet its state can be set: the setter checks the id's
    // range, not its membership in the configuration.
    ASSERT_EQ(platform_mlo_chip_state_set(5, 4), 0);
    // Parsing put chips 0 and 3 in state 1 because the request names them. Chip 5 holds the 4 set
    // above, the other ids up to 5 stay 0, and 6 and 7 answer the invalid state.
    const uint8_t want[] = {1, 0, 0, 1, 0, 4, PLAT_MLO_CHIP_STATE_INVALID, PLAT_MLO_CHIP_STATE_INVALID};
    for (uint32_t id = 0; id < 8; id++)
        EXPECT_EQ(platform_mlo_chip_state(id), want[id]) << "chip " << id;
    // The last two ids are negative when taken as signed numbers, so a signed check of the upper
    // bound alone would let them through.
    for (uint32_t id : {8u, 255u, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(platform_mlo_chip_state(id), PLAT_MLO_CHIP_STATE_INVALID) << "chip " << id;
    EXPECT_EQ(platform_mlo_chip_state_set(6, 1), -1);
    EXPECT_EQ(platform_mlo_chip_state_set(0xFFFFFFFFu, 1), -1);
}

/* ---- the named region per memory mode ------------------------------------------------ */

std::vector<plat_host_mem_seg> segments_with_mlo(uint32_t mlo_size)
{
    return {
        {kHost + 0x2000000, 0x40000, PLAT_MEM_SEG_BDF, 0},
        {kHost + 0x2100000, 0x100000, PLAT_MEM_SEG_M3, 0},
        {kHost + 0x2400000, 0x400000, PLAT_MEM_SEG_CALDB, 1},
        {kHost + 0x3000000, mlo_size, PLAT_MEM_SEG_MLO, 0},
    };
}

// The simulation maps these 32-bit addresses directly into the process, so the value can be used
// as a pointer. The address must be mapped and 4-byte aligned; volatile makes each call read
// memory again.
uint32_t rd(uint32_t a) { return *reinterpret_cast<const volatile uint32_t *>(static_cast<uintptr_t>(a)); }

TEST_F(PlatformMlo, MemoryModeNamesTheRegionAndThisChipFillsItsRows)
{
    const int pid = kora_process_get_id();
    // The two setup-done hooks are process-wide function pointers. They are replaced by empty
    // functions while the segments are set and put back at the end, as is the process id.
    void (*saved[2])(void) = {platform_mem_regions_setup_done[0], platform_mem_regions_setup_done[1]};
    platform_mem_regions_setup_done[0] = platform_mem_regions_setup_done[1] = [] {};
    kora_sim::set_process_id(2);
    const char *names[] = {"WLAN_MLO_MODE0", "WLAN_MLO_MODE1", "WLAN_MLO"};
    // Modes 0 and 1 each have a name of their own, while 3 and 7 share the common one.
    struct row {
        uint8_t mem_mode;
        const char *name;
    } rows[] = {{0, "WLAN_MLO_MODE0"}, {1, "WLAN_MLO_MODE1"}, {3, "WLAN_MLO"}, {7, "WLAN_MLO"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        // Each mode starts from an empty state. The name mapped for the mode before would
        // otherwise still be found, and the check that the other two names are absent would fail.
        platform_mlo_reset();
        platform_mem_region_reset();
        kora_sim::shm_reset();
        platform_host_mem_mode_set(r.mem_mode);
        /* This chip is 1 with links 2 and 3; chip 2 has link 4. */
        wlfw_host_cap_req_msg c = cap_v2(1, 2, 0, {{chip(1, 2, 2, 1, 3, 1), {chip(2, 1, 4, 1)}},
                                                   {chip(2, 1, 4, 1), {chip(1, 2, 2, 1, 3, 1)}}});
        platform_mlo_host_cap_parse(&c);
        // The sizes come from the configuration word, so the request has to be parsed first. Two
        // chips with three links give 0x600000 uncached and 0x400000 cached, and the segment has
        // to hold both.
        const uint32_t unc = platform_mlo_size_uncached_regions(), cac = platform_mlo_size_cached_regions();
        auto segs = segments_with_mlo(unc + cac);
        if (r.mem_mode == 1)
            segs[2].size = 0x300000;
        ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);

        for (const char *n : names) {
            uint32_t v = 0, sz = 0;
            uint64_t pa = 0;
            bool found = kora_sim::shm_find(n, &v, &sz, &pa);
            EXPECT_EQ(found, strcmp(n, r.name) == 0) << n;
            if (!found)
                continue;
            // The uncached part sits at the start of the segment and the cached part follows it,
            // here at 0xB3000000 + 0x600000 = 0xB3600000. The named region covers the cached part
            // alone.
            const uint64_t cached_pa = kHost + 0x3000000ull + unc;
            EXPECT_EQ(pa, cached_pa);
            EXPECT_EQ(sz, cac);
            // Window 0 describes the cached part and window 1 the uncached part, the reverse of
            // their order in memory.
            EXPECT_EQ(plat_mlo_windows[0].paddr, cached_pa);
            EXPECT_EQ(plat_mlo_windows[0].vaddr, v);
            EXPECT_EQ(plat_mlo_windows[0].size, cac);
            EXPECT_EQ(plat_mlo_windows[1].paddr, kHost + 0x3000000ull);
            EXPECT_EQ(plat_mlo_windows[1].size, unc);
            EXPECT_EQ(platform_phys_to_virt(cached_pa + 0x123), v + 0x123);
            // Translates the last word of the cached window, so an end bound that is one word too
            // small would be caught.
            EXPECT_EQ(platform_virt_to_phys(v + cac - 4), cached_pa + cac - 4);
            // The same base in two forms: the platform call answers the virtual address and the
            // wal call the bus address.
            EXPECT_EQ(platform_mlo_shmem_base(), v);
            EXPECT_EQ(wal_mlo_shmem_base_get(), cached_pa);
            /* Rows 13 and 14 find their virtual addresses in the windows. */
            EXPECT_STREQ(mem_region_tbl[MEM_REGION_MLO_SHMEM].name, "MLO_SHMEM");
            EXPECT_EQ(mem_region_tbl[MEM_REGION_MLO_SHMEM].vaddr, v);
            EXPECT_STREQ(mem_region_tbl[MEM_REGION_MLO_H_SHMEM].name, "MLO_H_SHMEM");
            EXPECT_EQ(mem_region_tbl[MEM_REGION_MLO_H_SHMEM].paddr, kHost + 0x3000000ull);

            /* Chip 1's rows: layout A at 80, layout B at 56. */
            const uint32_t a = v + 80, b = v + 56;
            EXPECT_EQ(rd(a + 0x20), 0x00060004u);
            // The mask here covers this chip's own links, 2 and 3, which is 0xC. The whole word is
            // 2 | 0x30 | 0x1000 = 0x1032.
            EXPECT_EQ(rd(a + 0x24), 2u | (0xCu << 2) | (1u << 12)) << std::hex << rd(a + 0x24);
            EXPECT_EQ(rd(a + 0x28), 0x0007000Cu);
            EXPECT_EQ(rd(a + 0x38), 0x0007000Cu);
            /* Layout B's link rows reach into this row (a + 0x30): not read. */
            EXPECT_EQ(rd(a + 0x2C), 2u);
            EXPECT_EQ(rd(a + 0x40), 1u);
            EXPECT_EQ(rd(a + 0x3C), 3u);
            EXPECT_EQ(wal_mlo_shmem_link_entry_get(3), 3u);
            EXPECT_EQ(wal_mlo_shmem_link_entry_get(4), 0u) << "link 4 is chip 2's";
            EXPECT_EQ(rd(b + 0x18), 0x00040004u);
            // Unlike the word at a + 0x24, this one carries the mask of all links in the
            // configuration, 0x1C, so it is 1 | 0x1C0 = 0x1C1.
            EXPECT_EQ(rd(b + 0x1C), 1u | (0x1Cu << 4));
            EXPECT_EQ(rd(b + 0x20), 0x00030014u);
            /* Links 2 and 3 are ranks 0 and 1 of the whole link mask 0x1C. */
            EXPECT_EQ(rd(b + 0x30), 2u);
            // Layout B's link rows are 24 bytes apart, so this is the second word of the second
            // row: link 3 with rank 1. That row begins at b + 0x48 = v + 128, which is also a +
            // 0x30.
            EXPECT_EQ(rd(b + 0x34 + 24), 1u);
        }
    }
    platform_host_mem_mode_set(0);
    kora_sim::set_process_id(pid);
    platform_mem_regions_setup_done[0] = saved[0];
    platform_mem_regions_setup_done[1] = saved[1];
}

/* ---- chip table ----------------------------------------------------------------------- */

std::vector<uint8_t> row_bytes(uint32_t index)
{
    // Comparing the raw bytes of a row also checks the bytes that should have stayed zero. A row
    // that is not in use comes back as an empty vector, so it cannot be mistaken for a row of
    // zeros.
    const platform_mlo_chip_row *r = platform_mlo_chip_row_get(index);
    if (r == nullptr)
        return {};
    const uint8_t *b = reinterpret_cast<const uint8_t *>(r);
    return std::vector<uint8_t>(b, b + sizeof(*r));
}

TEST_F(PlatformMlo, ChipTableRowsHoldEachChipWithItsPartners)
{
    /* v2: chip 1 (links 2, 3) next to chip 2 and a hostile adjacent id 7;
     * chip 2 (link 4) next to chip 1. */
    wlfw_host_cap_req_msg c = cap_v2(
        1,
        2,
        0,
        {{chip(1, 2, 2, 1, 3, 1), {chip(2, 1, 4, 1), chip(7, 1, 1, 1)}}, {chip(2, 1, 4, 1), {chip(1, 2, 2, 1, 3, 1)}}});
    platform_mlo_host_cap_parse(&c);
    // Rows follow the order of the chips in the request, not their ids: chip 1 was reported first
    // and gets row 0.
    ASSERT_EQ(platform_mlo_chip_row_index(1), 0);
    ASSERT_EQ(platform_mlo_chip_row_index(2), 1);
    EXPECT_EQ(platform_mlo_chip_row_index(0), -1);
    EXPECT_EQ(platform_mlo_chip_row_index(0xFFFFFFFFu), -1);
    // clang-format off
    const std::vector<uint8_t> row0 = {
        0x21, 0, 0, 0,                  /* chip 1, two links */
        2, 3, 1, 1,                     /* its links */
        2, 1, 4, 0xFF, 1, 0,            /* partner chip 2 with link 4 */
        0xFF, 0, 0xFF, 0xFF, 0, 0,      /* id 7 is no partner */
        1, 0, 0, 0, 0, 0,               /* chip 2's row */
        0xFF, 0, 0, 0, 0, 0,
        2, 0, 0, 0};
    // The first byte holds the link count in its high half and the chip id in its low half, so
    // 0x12 is chip 2 with one link. Chip 1 appears as the partner with links 2 and 3, and the row
    // index 0 further down points back to chip 1's row, as row 0 points to row 1.
    const std::vector<uint8_t> row1 = {
        0x12, 0, 0, 0,
        4, 0xFF, 1, 0,
        1, 1, 2, 3, 1, 1,
        0xFF, 0, 0xFF, 0xFF, 0, 0,
        0, 0, 0, 0, 0, 0,
        0xFF, 0, 0, 0, 0, 0,
        2, 0, 0, 0};
    // clang-format on
    EXPECT_EQ(row_bytes(0), row0);
    EXPECT_EQ(row_bytes(1), row1);
    EXPECT_TRUE(row_bytes(2).empty());
    EXPECT_EQ(platform_mlo_chip_row_get(0xFFFFFFFFu), nullptr);

    /* v1: every other reported chip with links is a partner, in order; a
     * chip without valid links is none. */
    wlfw_host_cap_req_msg v1 = cap_v1(0, 3, 0, {chip(0, 1, 0, 1), chip(3, 1, 9, 1), chip(4, 1, 5, 1)});
    // Chip 3 offers link 9 alone, which is refused, so it is no partner of chip 0. It still takes
    // row 1, and that is why the partner chip 4 is found in row 2.
    platform_mlo_host_cap_parse(&v1);
    // clang-format off
    const std::vector<uint8_t> v1_row0 = {
        0x10, 0, 0, 0,
        0, 0xFF, 1, 0,
        4, 1, 5, 0xFF, 1, 0,
        0xFF, 0, 0xFF, 0xFF, 0, 0,
        2, 0, 0, 0, 0, 0,
        0xFF, 0, 0, 0, 0, 0,
        2, 0, 0, 0};
    // clang-format on
    EXPECT_EQ(row_bytes(0), v1_row0);
    // Link count 0 in the high half, chip id 3 in the low half.
    EXPECT_EQ(row_bytes(1)[0], 0x03) << "chip 3 keeps its row with no valid link";

    /* A request without multi-link forgets the table. */
    wlfw_host_cap_req_msg off = {};
    platform_mlo_host_cap_parse(&off);
    EXPECT_TRUE(row_bytes(0).empty());
    EXPECT_EQ(platform_mlo_chip_row_index(0), -1);
}

TEST_F(PlatformMlo, WithoutMultiLinkTheRowsStayEmpty)
{
    const int pid = kora_process_get_id();
    void (*saved[2])(void) = {platform_mem_regions_setup_done[0], platform_mem_regions_setup_done[1]};
    platform_mem_regions_setup_done[0] = platform_mem_regions_setup_done[1] = [] {};
    kora_sim::set_process_id(2);
    auto segs = segments_with_mlo(0);
    // Removes the multi-link segment, which the helper puts last. The remaining list must still be
    // accepted, leaving the multi-link rows, windows and bases at zero.
    segs.pop_back();
    ASSERT_EQ(platform_host_mem_segments_set(segs.data(), (uint32_t)segs.size()), 0);
    EXPECT_EQ(mem_region_tbl[MEM_REGION_MLO_SHMEM].size, 0u);
    EXPECT_EQ(plat_mlo_windows[0].size, 0u);
    EXPECT_FALSE(kora_sim::shm_find("WLAN_MLO_MODE0", nullptr, nullptr, nullptr));
    EXPECT_EQ(platform_mlo_shmem_base(), 0u);
    EXPECT_EQ(wal_mlo_shmem_base_get(), 0u);
    kora_sim::set_process_id(pid);
    platform_mem_regions_setup_done[0] = saved[0];
    platform_mem_regions_setup_done[1] = saved[1];
}

TEST_F(PlatformMlo, FactoryTestConfigurationChecksItsIds)
{
    // Each of the three calls puts one argument just past its range: chip id 6, link slot 2 and
    // link id 6. The accepted call below uses the highest slot and the highest link id.
    EXPECT_EQ(platform_mlo_ftm_config_set(6, 0, 1), -1);
    EXPECT_EQ(platform_mlo_ftm_config_set(1, 2, 1), -1);
    EXPECT_EQ(platform_mlo_ftm_config_set(1, 0, 6), -1);
    uint32_t mark = zeph_test::log_mark();
    ASSERT_EQ(platform_mlo_ftm_config_set(1, 1, 5), 0);
    auto logs = zeph_test::logs_since(mark, "FTM_MLO");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(logs[0].args, std::vector<uint32_t>{1});
    EXPECT_EQ(logs[1].args, std::vector<uint32_t>{5});
    EXPECT_EQ(logs[2].args, (std::vector<uint32_t>{1, 2}));
    // Chip 1's setting is stored in entry 0, so the entries are not indexed by chip id. The slot
    // number does select the link.
    EXPECT_EQ(g_platform_mlo_cfg_buf.chip_config[0].link[1].hw_link_id, 5);
}

/* ---- through the firmware service ------------------------------------------------------ */

class MloHostCap : public PlatformMlo {
protected:
    void SetUp() override
    {
        // The base fixture resets the configuration before the service is connected. The client
        // table is emptied as well, so the connection made below is its one entry.
        PlatformMlo::SetUp();
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        plat_ctx.kind = PLAT_KIND_2;
        pid_ = kora_process_get_id();
        kora_sim::set_process_id(2);
        ASSERT_EQ(zeph_plat_connect_cb(0xE0000077u, &g_zeph_plat_svc, &conn_), 0);
        // Drops whatever was sent while connecting, so that the last response read later belongs
        // to the request under test.
        wlfw_sent_clear();
    }
    void TearDown() override
    {
        memset(g_zeph_plat_clients, 0, sizeof(g_zeph_plat_clients));
        g_zeph_plat_client_count = 0;
        wlfw_sent_clear();
        platform_host_mem_mode_set(0);
        kora_sim::set_process_id(pid_);
        PlatformMlo::TearDown();
    }
    /* One fresh host capability request; true when the memory request it
     * triggered carries a type-8 entry of the multi-link size. */
    bool mlo_entry_after(const wlfw_host_cap_req_msg &cap)
    {
        // The service keeps what it has already done in these fields. Clearing them, and the
        // stored request below, makes it send a new memory request and leaves no entry of an
        // earlier call to be counted.
        plat_ctx.svc_state = 0;
        plat_ctx.mem_req_ind_sent = 0;
        memset(&g_zeph_plat_mem_req_ind, 0, sizeof(g_zeph_plat_mem_req_ind));
        EXPECT_EQ(wlfw_process_req_cb(conn_, 0xE0005678u, ZEPH_WLFW_HOST_CAP_V01, const_cast<wlfw_host_cap_req_msg *>(&cap),
                                           sizeof(cap), &g_zeph_plat_svc),
                  0);
        uint32_t len = 0;
        const uint8_t *resp = wlfw_last_resp(&len);
        // The non-zero fill makes a missing or short response fail: in that case nothing is copied
        // and the result does not read as 0.
        wlfw_resp_result res = {0xEEEE, 0xEEEE};
        memcpy(&res, resp, sizeof(res) <= len ? sizeof(res) : 0);
        EXPECT_EQ(res.result, 0u);
        EXPECT_EQ(plat_ctx.mem_req_ind_sent, 1) << "the capability request sends the memory request";
        // Computed after the request has been handled, because the request itself sets the
        // configuration the sizes depend on.
        const uint32_t size = platform_mlo_size_uncached_regions() + platform_mlo_size_cached_regions();
        uint32_t n8 = 0;
        bool good = false;
        for (uint32_t i = 0; i < g_zeph_plat_mem_req_ind.mem_seg_len; i++) {
            if (g_zeph_plat_mem_req_ind.mem_seg[i].type == PLAT_MEM_SEG_MLO) {
                n8++;
                good = g_zeph_plat_mem_req_ind.mem_seg[i].size == size;
            }
        }
        EXPECT_LE(n8, 1u);
        return n8 == 1 && good;
    }

    zeph_test::plat_ctx_guard guard_;
    void *conn_ = nullptr;
    int pid_ = 0;
};

TEST_F(MloHostCap, MultiLinkMemoryIsAskedForOnlyWhenTheConfigurationNeedsIt)
{
    wlfw_host_cap_req_msg two = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
    EXPECT_TRUE(mlo_entry_after(two));
    EXPECT_EQ(platform_mlo_get_mode(), 3);
    // The multi-link entry is the last one in the memory request. Two chips with two links need
    // 0x600000 + 0x300000 = 0x900000 bytes.
    EXPECT_EQ(g_zeph_plat_mem_req_ind.mem_seg[g_zeph_plat_mem_req_ind.mem_seg_len - 1].size, 0x600000u + 0x300000u);

    wlfw_host_cap_req_msg one_link = cap_v1(0, 1, 0, {chip(0, 1, 0, 1)});
    EXPECT_FALSE(mlo_entry_after(one_link)) << "one link: bits 7-9 clear";

    // The same chip list as the first request, now with multi-link switched off. Memory asked for
    // here could come from nothing but the configuration parsed earlier.
    wlfw_host_cap_req_msg off = two;
    off.mlo_capable = 0;
    EXPECT_FALSE(mlo_entry_after(off)) << "the earlier configuration must not linger";
    EXPECT_EQ(platform_mlo_get_mode(), 1);

    wlfw_host_cap_req_msg v2 = cap_v2(1, 2, 0, {{chip(1, 2, 2, 1, 3, 1), {chip(2, 1, 4, 1)}},
                                                {chip(2, 1, 4, 1), {chip(1, 2, 2, 1, 3, 1)}}});
    EXPECT_TRUE(mlo_entry_after(v2));

    // The record itself holds two valid links, enough for mode 3, but the chip count of 200
    // refuses the configuration as a whole.
    wlfw_host_cap_req_msg bad = cap_v1(0, 200, 0, {chip(0, 2, 0, 1, 1, 1)});
    EXPECT_FALSE(mlo_entry_after(bad)) << "a refused configuration asks for nothing";
    EXPECT_EQ(platform_mlo_get_mode(), 2);
}

/* ---- stops -------------------------------------------------------------------------- */

TEST(PlatformMloDeath, ARegionTheRtosRefusesStopsTheImage)
{
    // Armed before the child starts and read after it has ended, since nothing the child changes
    // in its own memory reaches the parent. If the region is accepted, the statement runs to its
    // end and the death test fails.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            platform_mlo_reset();
            platform_host_mem_mode_set(0);
            uint32_t v = 0;
            /* The name is taken at another bus address. */
            kora_mem_shm_map("WLAN_MLO_MODE0", 0x1000, 0x1000, 7, &v);
            platform_mlo_shmem_setup(kHost + 0x3000000);
            fprintf(stderr, "no stop\n");
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion 0 failed> file=<platform_mlo>\n");
    expect_fatal_record(read_record(rec));
}

TEST(PlatformMloDeath, APartnerChipCrashStopsTheImage)
{
    // Chip 8 is out of range and answers -1, chip 3 is in range but no partner and answers 0. Chip
    // 1 is the partner, so the report for it must end the child.
    std::string rec = arm_exit_record();
    EXPECT_EXIT(
        {
            errPdInit();
            print_desc_on_exit();
            platform_mlo_reset();
            wlfw_host_cap_req_msg c = cap_v1(0, 2, 0, {chip(0, 1, 0, 1), chip(1, 1, 1, 1)});
            platform_mlo_host_cap_parse(&c);
            /* Out of range and not a partner: no stop. */
            if (platform_mlo_partner_crash_ind(8) != -1 || platform_mlo_partner_crash_ind(3) != 0)
                fprintf(stderr, "wrong answer\n");
            platform_mlo_partner_crash_ind(1);
            fprintf(stderr, "no stop\n");
        },
        ExitedWithCode(EXIT_CODE_FATAL), "msg=<Assertion !partner_chip_crash_ind failed> file=<platform_mlo>\n");
    expect_fatal_record(read_record(rec));
}

}  // namespace
