// The attached build's ring endpoints signal as PCIe MSIs: every ring id
// from 0 to 27 on both endpoint kinds and on a hardware end without its
// register block (the MSI-capable hardware endpoints
// get the address and data the interrupt engine gives for their index, the
// enable bit even with a zero upper address byte; anything else makes no
// access), the TQM and WBM set-ups that end with the MSI step after their
// SRNG programming, the engine's remap and its refusal of an index nobody
// registered, the IPC ring's finishing step, and the model's endpoint that
// writes its MSI only while enabled.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "chips/int/window.h"
#include "ext_radio/whal/whal_ring_msi.h"
#include "hw/hw_model.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/pool_mgr_api.h"
#include "tests/platform/plat_test_util.h"
#include "tests/support/ext_chip_rig.h"

namespace ext_ring_msi {

namespace {

alignas(4096) uint8_t g_arena[0x10000];
// One ring's storage: 8 entries of 16 four-byte words are 8 * 64 = 512 bytes, the same sizes
// ring() hands to the record, so the two must change together.
alignas(64) uint8_t g_ring_mem[64 * 8];

constexpr uint32_t k_group = 0xA3C124u; /* any SRNG group of the space */

/* The chip's accesses at or above the register space's offset first. */
std::vector<hw_ext::access> space_writes(uint32_t first, uint32_t size)
{
    std::vector<hw_ext::access> out;
    // The subtraction is unsigned, so an address below the window's start wraps to a huge value
    // and fails the same comparison that catches one past its end. Reads are dropped, and the
    // writes keep the order they were made in.
    for (const hw_ext::access &a : hw_ext::log())
        if (a.write && a.addr - (ext_rig::k_v + first) < size)
            out.push_back(a);
    return out;
}

struct RingMsi : ext_rig::fixture {
    void SetUp() override
    {
        ext_rig::fixture::SetUp();
        platform_target_reg_base_init();
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        // Taken before any test changes the interrupt configuration. Tests overwrite addr_hi,
        // data_base and remap in this global, and TearDown puts the copy back.
        saved_cfg = ie_msi_cfg;
        /* Every engine interrupt has a handler: each index is known. */
        for (ie_intr_rec &r : ie_intr_tbl)
            r.handler = [](uint32_t) {};
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_arena, sizeof g_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
        whal_sring_hp_tp_pool_set(pool_mgr_create(4, 16, 0, 0, 0));
        // Cleared as the last step, so a test's log starts without the accesses the set-up itself
        // may have made.
        hw_ext::log_clear();
    }
    void TearDown() override
    {
        // The pool pointer, the handler table and the MSI configuration are process-wide, so they
        // are reset here before the base fixture goes down; otherwise the next test would start
        // with this one's pool and handlers.
        whal_sring_hp_tp_pool_set(nullptr);
        memset(ie_intr_tbl, 0, sizeof ie_intr_tbl);
        ie_msi_cfg = saved_cfg;
        ext_rig::fixture::TearDown();
    }
    /* A ring of 8 entries of 16 words whose memory is a bus address (no
     * region translation in this test). */
    static whal_sring ring(uint8_t id)
    {
        whal_sring r;
        // Zeroing the whole record also gives its padding bytes a known value, which matters
        // because tests compare complete records with memcmp. It also leaves the head and tail
        // words at zero.
        memset(&r, 0, sizeof r);
        whal_sring_record_init(&r, id, 0, 16, 8, 0);
        r.base = reinterpret_cast<uintptr_t>(g_ring_mem);
        r.flags = SRING_BASE_DMA_ADDR_VALID | SRING_HEAD_PTR_DMA_ADDR_VALID | SRING_TAIL_PTR_DMA_ADDR_VALID;
        return r;
    }
    ie_msi_cfg_t saved_cfg{};
};

/* The three MSI writes a programmed endpoint makes at group g. */
void expect_msi_writes(const std::vector<hw_ext::access> &w, uint32_t g, uint64_t addr, uint32_t data)
{
    // A failed ASSERT in a helper returns from the helper alone, and the calling test goes on. It
    // is needed here because the lines below index entries 0 to 2.
    ASSERT_EQ(w.size(), 3u);
    // The log gives addresses relative to ext_rig::k_v, while the code under test is handed
    // WLSX_BASE_ADDR plus the group. The group offset g is common to both.
    EXPECT_EQ(w[0].addr, ext_rig::k_v + g + 0x48);
    EXPECT_EQ(w[0].value, static_cast<uint32_t>(addr));
    EXPECT_EQ(w[1].addr, ext_rig::k_v + g + 0x4C);
    // The word holds address bits 32-39 in its low byte and the enable bit at 0x100. An upper byte
    // of 0x5A gives 0x15A, and an upper byte of 0 still gives 0x100.
    EXPECT_EQ(w[1].value, (static_cast<uint32_t>(addr >> 32) & 0xFF) | 0x100u);
    EXPECT_EQ(w[2].addr, ext_rig::k_v + g + 0x50);
    EXPECT_EQ(w[2].value, data);
}

}  // namespace

TEST_F(RingMsi, EveryRingIdOnBothEndpointKindsAndBothEnds)
{
    // The ids expected to program an MSI on a hardware endpoint. Any other id up to 27 must leave
    // both the registers and the record alone. Id 0 has to stay out, because the index lookup
    // below uses id - 1.
    const std::set<uint32_t> capable = {1, 2, 3, 4, 6, 7, 13, 18, 24, 25, 26};
    for (uint32_t hi : {0u, 0x5Au}) {
        ie_msi_cfg.addr_hi = hi;
        std::set<uint32_t> datas;
        for (uint32_t id = 0; id <= 27; id++) {
            /* A hardware endpoint never given its register block (a
             * record's untouched end) is the third kind. */
            constexpr uint32_t k_hw_no_block = 2;
            for (uint32_t kind : {SRING_ENDPOINT_HW, SRING_ENDPOINT_FW, k_hw_no_block}) {
                for (uint32_t end : {0u, 1u}) {
                    SCOPED_TRACE(testing::Message()
                                 << "ring " << id << " kind " << kind << " end " << end << " upper byte " << hi);
                    whal_sring r = ring(static_cast<uint8_t>(id));
                    if (kind == SRING_ENDPOINT_HW)
                        whal_ring_params_init(&r.ep[end], WLSX_BASE_ADDR + k_group);
                    else if (kind == SRING_ENDPOINT_FW)
                        whal_sring_fw_ep_init(&r.ep[end]);
                    else
                        ASSERT_EQ(r.ep[end].type, SRING_ENDPOINT_HW);
                    // The snapshot and the log reset come after the endpoint's initialisation, so
                    // the checks below see just what the MSI step changes.
                    const whal_sring before = r;
                    hw_ext::log_clear();
                    whal_umac_sring_msi_config(&r, end);
                    if (kind != SRING_ENDPOINT_HW || capable.count(id) == 0) {
                        EXPECT_TRUE(hw_ext::log().empty());
                        EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
                        continue;
                    }
                    uint64_t want_addr = 0;
                    uint32_t want_data = 0;
                    // The index table starts at ring 1, so ring 1 uses entry 0. The engine is
                    // asked directly for the expected pair, which ties the endpoint to the
                    // engine's answer and not to fixed numbers.
                    plat_irq_msi_get(whal_sring_msi_index[id - 1], &want_addr, &want_data);
                    EXPECT_EQ(want_addr >> 32, hi);
                    EXPECT_EQ(r.ep[end].hw.msi_addr, want_addr);
                    EXPECT_EQ(r.ep[end].hw.msi_data, want_data);
                    // The unfiltered log is passed, so a stray read or a write outside the group
                    // would also break the count of three.
                    expect_msi_writes(hw_ext::log(), k_group, want_addr, want_data);
                    /* The other end stays as it was. */
                    EXPECT_EQ(memcmp(&r.ep[1 - end], &before.ep[1 - end], sizeof r.ep[0]), 0);
                    // The index depends on the ring id and not on the end, so one end is enough to
                    // collect the data values. Two rings sharing a value would make the set
                    // smaller than the capable list.
                    if (end == 0)
                        datas.insert(want_data);
                }
            }
        }
        /* Each MSI-capable ring signals under an interrupt of its own. */
        EXPECT_EQ(datas.size(), capable.size());
    }
}

TEST_F(RingMsi, TheSetUpsProgramTheRingThenItsMsiAndAnUnservedIdMakesNoAccess)
{
    struct row {
        const char *name;
        void (*setup)(whal_sring *);
        // The id picks the ring within a set-up function: the same TQM command set-up serves 3 and
        // 4 at different groups and turns 5 away. hw_end is the endpoint the hardware owns, 1 for
        // the command and input rings and 0 for the status and WBM ones.
        uint8_t id;
        uint32_t group; /* 0: no access at all */
        uint32_t hw_end;
    };
    const row rows[] = {
        {"TQM command ring 4", whal_tqm_init_cmd_ring, 4, 0xA3C124u, 1},
        {"TQM command ring 3", whal_tqm_init_cmd_ring, 3, 0xA3C19Cu, 1},
        {"TQM command ring 5", whal_tqm_init_cmd_ring, 5, 0, 1},
        {"TQM status ring 7", whal_tqm_init_status_ring, 7, 0xA3C304u, 0},
        {"TQM status ring 6", whal_tqm_init_status_ring, 6, 0xA3C37Cu, 0},
        {"TQM status ring 5", whal_tqm_init_status_ring, 5, 0, 0},
        {"WBM hardware to firmware", whal_wbm_hw2fw_ring_init, 18, 0xA34E08u, 0},
        {"TCL software input", whal_tcl_init_sw_input_ring, 13, 0xA44910u, 1},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        whal_sring r = ring(c.id);
        const whal_sring before = r;
        hw_ext::log_clear();
        c.setup(&r);
        if (c.group == 0) {
            EXPECT_TRUE(hw_ext::log().empty());
            EXPECT_EQ(memcmp(&r, &before, sizeof r), 0);
            continue;
        }
        EXPECT_EQ(r.ep[c.hw_end].type, SRING_ENDPOINT_HW);
        EXPECT_EQ(r.ep[1 - c.hw_end].type, SRING_ENDPOINT_FW);
        // The window of 0x100 bytes takes in the SRNG registers below 0x48 as well as the MSI
        // words at 0x48, 0x4C and 0x50. The size check after it keeps end() - 3 valid and demands
        // at least one programming write before the MSI.
        const std::vector<hw_ext::access> w = space_writes(c.group, 0x100);
        /* The SRNG group's programming first, the MSI last. */
        ASSERT_GT(w.size(), 3u);
        const std::vector<hw_ext::access> tail(w.end() - 3, w.end());
        expect_msi_writes(tail, c.group, r.ep[c.hw_end].hw.msi_addr, r.ep[c.hw_end].hw.msi_data);
        // Written as i + 3 < size so that nothing is subtracted from an unsigned size. With 10
        // writes it covers 0 to 6, leaving the last three to the MSI check.
        for (size_t i = 0; i + 3 < w.size(); i++)
            EXPECT_LT(w[i].addr - (ext_rig::k_v + c.group), 0x48u) << i;
        /* The model's endpoint now signals with what the engine gave. */
        ASSERT_TRUE(hw_ext::ring_msi(c.group));
        // The newest message is taken, so the check does not depend on how many earlier rows have
        // left in the list.
        const hw_ext::msi m = hw_ext::msis().back();
        EXPECT_EQ(m.addr, (uint64_t)EXT_MSI_DOORBELL_HI << 32 | EXT_MSI_DOORBELL_LO);
        EXPECT_EQ(m.data, r.ep[c.hw_end].hw.msi_data);
    }
}

TEST_F(RingMsi, TheModelsEndpointWritesItsMsiOnlyWhileEnabled)
{
    const uint32_t g = WLSX_BASE_ADDR + k_group;
    hw_model::poke(g + 0x48, 0x12345678u);
    hw_model::poke(g + 0x50, 77);
    // 0xAB has bit 8 clear, so the address byte is there but the endpoint is disabled. The later
    // 0x1AB differs in that bit alone.
    hw_model::poke(g + 0x4C, 0xAB);
    EXPECT_FALSE(hw_ext::ring_msi(k_group));
    EXPECT_TRUE(hw_ext::msis().empty());
    hw_model::poke(g + 0x4C, 0x1AB);
    ASSERT_TRUE(hw_ext::ring_msi(k_group));
    ASSERT_EQ(hw_ext::msis().size(), 1u);
    // The enable bit does not leak into the address: 0x1AB contributes 0xAB, which sits above the
    // low word 0x12345678.
    EXPECT_EQ(hw_ext::msis()[0], (hw_ext::msi{0xAB12345678ull, 77}));
}

TEST_F(RingMsi, TheEngineRemapsItsShiftedIndicesAndRefusesAnUnknownOne)
{
    ie_msi_cfg.data_base = 0x40;
    // An identity remap makes the data value show which slot was used. Index 24 uses slot 24 - 19
    // = 5 and so gives 0x45, while 21 is inside the range but has its mask bit clear and gives
    // 0x40 + 21.
    for (uint32_t k = 0; k < 10; k++)
        ie_msi_cfg.remap[k] = static_cast<uint8_t>(k);
    struct row {
        uint32_t index, engine;
    };
    /* 0x363: indices 19, 20, 24, 25, 27 and 28 are remapped. */
    const row rows[] = {{5, 5}, {18, 18}, {19, 0}, {20, 1}, {21, 21}, {23, 23}, {24, 5}, {27, 8}, {28, 9}, {29, 29}};
    for (const row &c : rows) {
        SCOPED_TRACE(c.index);
        uint64_t a = 0;
        uint32_t d = 0;
        plat_irq_msi_get(c.index, &a, &d);
        EXPECT_EQ(d, 0x40 + c.engine);
        EXPECT_EQ(a, (uint64_t)EXT_MSI_DOORBELL_HI << 32 | EXT_MSI_DOORBELL_LO);
    }
    // Removing one handler makes index 3 unregistered while the others stay known. The parentheses
    // in the expected text are escaped because it is matched as a regular expression.
    PLAT_EXPECT_STOP(
        {
            ie_intr_tbl[3].handler = nullptr;
            uint64_t a = 0;
            uint32_t d = 0;
            plat_irq_msi_get(3, &a, &d);
        },
        "msg=<Assertion plat_irq_is_registered\\(irq\\) failed> file=<plat_irq>");
}

TEST_F(RingMsi, AShadowAllocationFailureStopsTheTqmSetUpsAtTheirLines)
{
    struct row {
        void (*setup)(whal_sring *);
        uint8_t id;
        const char *stop;
    };
    const row rows[] = {
        {whal_tqm_init_cmd_ring, 4, "desc line=705 msg=<Assertion cfg->tail_ptr.addr failed> file=<whal_tqm_control>"},
        {whal_tqm_init_status_ring,
         7,
         "desc line=787 msg=<Assertion cfg->head_ptr.addr failed> file=<whal_tqm_control>"},
        {whal_tcl_init_sw_input_ring,
         13,
         "desc line=118 msg=<Assertion cfg->tail_ptr.addr failed> file=<whal_tcl_control>"},
    };
    // The pointer named in each stop follows the hardware end: rings 4 and 13, with hardware at
    // end 1, miss the tail word, and ring 7, with hardware at end 0, misses the head word. The ids
    // must be ones the set-ups serve, since ring 5 returns before it needs a word.
    for (const row &c : rows) {
        SCOPED_TRACE(c.stop);
        PLAT_EXPECT_STOP(
            {
                whal_sring_hp_tp_pool_set(nullptr);
                whal_sring r = ring(c.id);
                c.setup(&r);
            },
            c.stop);
    }
}

TEST_F(RingMsi, TheIpcRingsHardwareEndpointFinishesFromTheRadiosLevel)
{
    constexpr uint32_t k_a = 0xA35300u, k_b = 0xA35304u;
    struct row {
        int8_t level;
        uint32_t index;
        // In the rows, x lands in bits 1-4 of the first register with bit 0 set: x = 12 gives 12
        // << 1 | 1 = 0x19, and x = 16 falls out of the field and leaves 0x1. Bit 0 of the second
        // register is cleared in the rows with mode bits 2 and kept for 0, 1 and 3.
        uint32_t mode_bits; /* bits 3-5 of the mode word */
        uint32_t want_a;
        bool clears_b;
    };
    const row rows[] = {
        {0, 0, 2, 0x3, true},   /* x = 1 */
        {2, 1, 2, 0x7, true},   /* x = 3 */
        {3, 0, 1, 0x19, false}, /* a level of 3 counts as 12 */
        {-1, 1, 0, 0x1, false}, /* x = 0 */
        {15, 0, 3, 0x1, false}, /* x = 16: the field keeps its low bits */
    };
    for (const row &c : rows) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " index " << c.index);
        memset(ext_radio_ring_cfg, 0, sizeof ext_radio_ring_cfg);
        // Radio 1 is selected while row 0 stays zeroed, so a read of the wrong radio's row would
        // show up as level 0 with mode 0.
        ext_radio_index = 1;
        ext_radio_ring_cfg[1].mode = c.mode_bits << 3 | 0x7u;
        ext_radio_ring_cfg[1].entry[c.index][0] = c.level;
        // A level of 9 would give 0x15, a value no row expects, so picking the wrong entry cannot
        // pass unnoticed.
        ext_radio_ring_cfg[1].entry[1 - c.index][0] = 9; /* the other entry is not read */
        // Set again for each row because an earlier row may have cleared bit 0. The other bits
        // show that the rest of the word survives.
        hw_model::poke(WLSX_BASE_ADDR + k_b, 0xF1u);
        whal_sring r = ring(40);
        whal_ring_params_init(&r.ep[0], WLSX_BASE_ADDR + 0xA35378u);
        whal_ipc_ring_hw_ep_finish(&r, c.index, k_a, k_b);
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + k_a), c.want_a);
        EXPECT_EQ(hw_model::peek(WLSX_BASE_ADDR + k_b), c.clears_b ? 0xF0u : 0xF1u);
        /* The endpoint was programmed as a hardware endpoint first. */
        EXPECT_FALSE(space_writes(0xA35378u, 0x48).empty());
    }
    // The fixture's TearDown does not cover these two globals, so the test resets them itself.
    ext_radio_index = 0;
    memset(ext_radio_ring_cfg, 0, sizeof ext_radio_ring_cfg);
}

}  // namespace ext_ring_msi

namespace ext_ring_msi {

namespace {

// Kept apart from g_arena so that an address range check can tell which arena a shadow word came
// from.
alignas(4096) uint8_t g_shadow_arena[0x1000];

struct IpcRings : RingMsi {
    void SetUp() override
    {
        RingMsi::SetUp();
        memset(g_shadow_arena, 0, sizeof g_shadow_arena);
        // The region row is saved before it is replaced. TearDown restores it before the base
        // fixture's own clean-up.
        saved_row = mem_region_tbl[MEM_REGION_SLOT8];
        platform_mem_region_set(MEM_REGION_SLOT8,
                                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_shadow_arena)),
                                sizeof g_shadow_arena);
        cmnos_allocram_arena_set(15, g_shadow_arena, sizeof g_shadow_arena, 4, CMNOS_ALLOCRAM_SOC_ARENA);
    }
    void TearDown() override
    {
        mem_region_tbl[MEM_REGION_SLOT8] = saved_row;
        RingMsi::TearDown();
    }
    mem_region saved_row{};
    static uint64_t bus_in_arena(uint64_t bus)
    {
        // The arena's address is cut to 32 bits exactly as it was when the region was set. The
        // unsigned difference then checks both bounds at once.
        const uint64_t va = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_shadow_arena));
        return bus - va < sizeof g_shadow_arena;
    }
};

}  // namespace

TEST_F(IpcRings, ShadowWordsComeFromTheirArenaOnlyWhenZeroAndTheEndpointsSitAtThisChipsBlocks)
{
    struct row {
        const char *name;
        uint32_t (*init)(whal_sring *, uint32_t, uint32_t, uint32_t);
        uint32_t role, group;
    };
    const row rows[] = {
        {"TQM role 1", whal_tqm_ipc_ring_init, 1, 0xA3C6B8u},
        {"TQM role 0", whal_tqm_ipc_ring_init, 0, 0xA3C628u},
        {"WBM role 1", whal_wbm_ipc_ring_init, 1, 0xA35378u},
        {"WBM role 0", whal_wbm_ipc_ring_init, 0, 0xA352E8u},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        for (bool preset : {false, true}) {
            // The qualified name is required: the local variable is already in scope in its own
            // initialiser and would hide the fixture's function.
            whal_sring ring = RingMsi::ring(34);
            // Drops the head and tail flags that ring() sets, so finding all three set afterwards
            // proves the initialisation added them, for preset words too.
            ring.flags = SRING_BASE_DMA_ADDR_VALID;
            if (preset) {
                ring.tail_ptr = 0x11110000u;
                ring.head_ptr = 0x22220000u;
            }
            hw_ext::log_clear();
            (void)r.init(&ring, 0, 0, r.role);
            EXPECT_EQ(ring.flags & 7u, 7u);
            if (preset) {
                EXPECT_EQ(ring.tail_ptr, 0x11110000u);
                EXPECT_EQ(ring.head_ptr, 0x22220000u);
            } else {
                EXPECT_TRUE(bus_in_arena(ring.tail_ptr));
                EXPECT_TRUE(bus_in_arena(ring.head_ptr));
                EXPECT_NE(ring.tail_ptr, ring.head_ptr);
            }
            EXPECT_EQ(ring.ep[0].type, SRING_ENDPOINT_HW);
            // The two roles' blocks lie 0x90 apart in both TQM and WBM, so the 0x48-byte window
            // below cannot pick up writes to the other role's block.
            EXPECT_EQ(ring.ep[0].hw.regs, WLSX_BASE_ADDR + r.group);
            /* Endpoint 0 was programmed on its block. */
            EXPECT_FALSE(space_writes(r.group, 0x48).empty());
        }
    }
}

TEST_F(IpcRings, TheRingStatusOfTheKindsRingsAndNoReadForOthers)
{
    // The status is read from bits 7-8: 0x180 gives 3, 0x080 gives 1 and 0x100 gives 2.
    hw_model::poke(WLSX_BASE_ADDR + 0xA38214u, 0x180);
    hw_model::poke(WLSX_BASE_ADDR + 0xA38184u, 0x080);
    hw_model::poke(WLSX_BASE_ADDR + 0xA3C57Cu, 0x100);
    struct row {
        uint8_t id;
        uint32_t kind, want;
        bool reads;
    };
    const row rows[] = {{4, 1, 3, true},
                        {3, 1, 1, true},
                        {5, 1, 1, false},
                        {34, 1, 1, false},
                        {34, 0, 2, true},
                        {37, 0, 0, true},
                        {38, 0, 1, false},
                        {4, 0, 1, false}};
    for (const row &r : rows) {
        SCOPED_TRACE(testing::Message() << "ring " << int(r.id) << " kind " << r.kind);
        const whal_sring ring = RingMsi::ring(r.id);
        hw_ext::log_clear();
        EXPECT_EQ(whal_sring_hw_status_get(&ring, r.kind), r.want);
        // The count separates a real status from the default. Ring 3 reads a 1 from its register,
        // and ring 5 gives the same 1 without any access.
        EXPECT_EQ(hw_ext::log().size(), r.reads ? 1u : 0u);
    }
}

}  // namespace ext_ring_msi
