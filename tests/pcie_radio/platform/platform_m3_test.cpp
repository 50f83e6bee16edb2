// The M3 load, start and restart against the chip model's M3 control
// registers and copy DMAs: what lands in a MAC's M3 memory, the chunks and
// descriptors the copies take, the inputs the load refuses, and the restart
// copies.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/pcie/m3.h"
#include "hw/hw_chip_m3.h"
#include "pcie_radio/platform/ce/platform_ce.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_m3.h"
#include "tests/support/pcie_chip.h"

namespace platform_m3_cases {

// The program fills 262144 bytes from 0x4E440000. A dump of the same size at 0x4C000000 ends at
// 0x4C040000, below the 0x4C100000 that the host-program test uses, so none of these areas
// overlap.
constexpr uint64_t k_program_pa = 0x4E440000ull;
constexpr uint64_t k_dump_pa = 0x4C000000ull;

// Each test starts with the PCIe device index, no host program, no platform copier and a patterned
// program in the modelled SRAM. Results are read from two global places: plat_m3_state holds the
// chunks the load recorded, and the chip model logs the register writes and the copies made. A
// test that runs several cases must therefore reset both between cases.
struct M3 : pcie_test::fixture {
    void SetUp() override
    {
        pcie_test::fixture::SetUp();
        pcie_test::map_windows(0);
        hw_chip::m3_reset();
        plat_m3_reset();
        plat_ce_copier = nullptr;
        plat_ctx.device_index = PLAT_DEVICE_INDEX_PCIE;
        plat_ctx.m3_paddr = 0;
        plat_ctx.m3_size = 0;
        uint8_t *p = hw_chip::sram(k_program_pa, M3_MEM_BYTES);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // program that was never written.
        ASSERT_NE(p, nullptr);
        // i * 7 alone repeats every 256 bytes. Adding i >> 9 changes the pattern from one 512-byte
        // block to the next, so a block copied to the wrong place shows up in the memcmp; for
        // example, byte 0 is 0 and byte 512 is 1.
        for (uint32_t i = 0; i < M3_MEM_BYTES; i++)
            p[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    }
    void TearDown() override
    {
        hw_chip::m3_reset();
        plat_m3_reset();
        plat_ce_copier = nullptr;
        plat_ctx.device_index = 0;
        pcie_test::fixture::TearDown();
    }
    // Only the first mem_count entries are read, so the result has the length the tests compare
    // against and ignores whatever lies beyond the count.
    static std::vector<uint32_t> chunk_lengths()
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < plat_m3_state.mem_count; i++)
            v.push_back(plat_m3_state.mem_chunks[i].len);
        return v;
    }
    // One entry per logged copy, in the order the copies were made. A unit is 8 bytes.
    static std::vector<uint32_t> units()
    {
        std::vector<uint32_t> v;
        for (const hw_chip::m3_dma_copy &c : hw_chip::m3_dma_log())
            v.push_back(c.units);
        return v;
    }
};

TEST_F(M3, LoadStartsMacZeroAndMovesTheProgram)
{
    plat_m3_load();
    EXPECT_EQ(hw_chip::m3_ctrl_writes(0), std::vector<uint32_t>{M3_CTRL_START});
    EXPECT_TRUE(hw_chip::m3_ctrl_writes(1).empty());
    EXPECT_TRUE(hw_chip::m3_ctrl_writes(2).empty());
    EXPECT_EQ(plat_m3_state.loaded, 1u);
    EXPECT_EQ(memcmp(hw_chip::m3_mem(0), hw_chip::sram(k_program_pa, M3_MEM_BYTES), M3_MEM_BYTES), 0);
    uint32_t total = 0;
    // A descriptor carries at most 4095 units, or 32760 bytes. The program's 262144 bytes are
    // 32768 units: eight full descriptors cover 32760 of them and a ninth takes the last 8.
    for (const hw_chip::m3_dma_copy &c : hw_chip::m3_dma_log()) {
        EXPECT_LE(c.units, 4095u);
        EXPECT_TRUE(c.made);
        EXPECT_EQ(c.mac, 0u);
        total += c.units;
    }
    EXPECT_EQ(total * 8, M3_MEM_BYTES);
    EXPECT_EQ(hw_chip::m3_dma_log().size(), 9u);
    // Chunks are cut at 65532 bytes, independently of the descriptors: 4 * 65532 = 262128, which
    // leaves 16.
    EXPECT_EQ(chunk_lengths(), (std::vector<uint32_t>{65532, 65532, 65532, 65532, 16}));
}

TEST_F(M3, SegmentChunksAndDescriptors)
{
    // Chunks follow the file size, while descriptors are cut from the segment's whole length.
    // 65533 bytes make chunks of 65532 and 1, yet the copy is 8192 units rounded up, sent as 4095
    // + 4095 + 2 rather than restarted for the second chunk. In the last case the 8 bytes beyond
    // the file add one more unit to the copies but no chunk.
    struct seg_case {
        const char *what;
        uint32_t filesz, memsz;
        std::vector<uint32_t> chunks;
        std::vector<uint32_t> units;
    } cases[] = {
        {"65533 bytes: two chunks", 65533, 65533, {65532, 1}, {4095, 4095, 2}},
        {"65532 bytes: one chunk", 65532, 65532, {65532}, {4095, 4095, 2}},
        {"equal sizes: no zero-fill", 32760, 32760, {32760}, {4095}},
        {"memory beyond the file: zero-fill", 32760, 32768, {32760}, {4095, 1}},
    };
    for (const seg_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The expected lists hold one case's copies and chunks only, so what the previous case
        // logged and recorded has to go first.
        hw_chip::m3_reset();
        plat_m3_reset();
        // Static because plat_m3_state.table still points here when TearDown runs after the body
        // has returned. It is assigned on a separate line since a static initialiser would run on
        // the first pass only.
        static plat_m3_seg seg;
        seg = {1, 0, 0x4E440000u, 0x4E440000u, c.filesz, c.memsz, 6, 0x1000u};
        plat_m3_state.table = &seg;
        plat_m3_state.count = 1;
        plat_m3_state.ddr_addr = k_program_pa;
        ASSERT_EQ(plat_m3_segments_copy(), 0);
        EXPECT_EQ(chunk_lengths(), c.chunks);
        EXPECT_EQ(units(), c.units);
    }
}

TEST_F(M3, CopyOf32761BytesTakesTwoDescriptors)
{
    // 32760 bytes fill the first descriptor and the one byte left is rounded up to a whole unit.
    // Source and destination both advance by 32760 for the second.
    ASSERT_EQ(plat_m3_dma_bytes(0, 0, k_program_pa, 32761), 0);
    EXPECT_EQ(units(), (std::vector<uint32_t>{4095, 1}));
    auto log = hw_chip::m3_dma_log();
    EXPECT_EQ(log[1].src, k_program_pa + 32760);
    EXPECT_EQ(log[1].dst, 32760u);
    // The single-descriptor call takes units, not bytes, and refuses 4096, one more than a
    // descriptor holds. Splitting is the job of plat_m3_dma_bytes.
    EXPECT_EQ(plat_m3_dma_copy(0, 0, k_program_pa, 4096), -1);
}

TEST_F(M3, RefusedLoadsCopyNothing)
{
    // A nonzero host_size also supplies an address. The last row is the largest 32-bit size, where
    // adding 7 to round up to whole units would wrap round to 6 and pass for a small program.
    struct refuse_case {
        const char *what;
        uint32_t mask;
        uint8_t device_index;
        uint8_t mode;
        uint32_t host_size;
    } cases[] = {
        {"MAC mask 3", 3, PLAT_DEVICE_INDEX_PCIE, 0, 0},
        {"MAC mask 8", 8, PLAT_DEVICE_INDEX_PCIE, 0, 0},
        {"MAC mask 0", 0, PLAT_DEVICE_INDEX_PCIE, 0, 0},
        {"device index 0", 1, 0, 0, 0},
        {"host program above the M3 memory", 1, PLAT_DEVICE_INDEX_PCIE, 2, M3_MEM_BYTES + 1},
        {"host program of 4 GiB - 1", 1, PLAT_DEVICE_INDEX_PCIE, 2, 0xFFFFFFFFu},
    };
    for (const refuse_case &c : cases) {
        SCOPED_TRACE(c.what);
        hw_chip::m3_reset();
        plat_m3_reset();
        // The inputs are set after the resets, which act on the same global state.
        plat_m3_mac_mask = c.mask;
        plat_ctx.device_index = c.device_index;
        plat_m3_mode = c.mode;
        plat_ctx.m3_paddr = c.host_size != 0 ? k_program_pa : 0;
        plat_ctx.m3_size = c.host_size;
        plat_m3_load();
        EXPECT_TRUE(hw_chip::m3_dma_log().empty());
        EXPECT_EQ(plat_m3_state.loaded, 0u);
        // Device index 0 is the one case where the start register must also stay untouched; for
        // the others the test checks just the copies and the loaded flag.
        if (c.device_index == 0)
            EXPECT_TRUE(hw_chip::m3_ctrl_writes(0).empty());
    }
}

/* The host's program in one chunk of up to 262144 bytes from its address;
 * exactly the M3 memory's size still loads. */
TEST_F(M3, HostProgramLoadsFromTheHostsAddress)
{
    struct host_case {
        uint32_t size;
        std::vector<uint32_t> chunks;
    } cases[] = {{0x1000, {0x1000}}, {M3_MEM_BYTES, {M3_MEM_BYTES}}};
    for (const host_case &c : cases) {
        hw_chip::m3_reset();
        plat_m3_reset();
        const uint64_t host_pa = 0x4C100000ull;
        uint8_t *p = hw_chip::sram(host_pa, c.size);
        ASSERT_NE(p, nullptr);
        // Byte 0 is 0x3C here but 0 in the fixture's program, so a load from the wrong address
        // fails the comparison.
        for (uint32_t i = 0; i < c.size; i++)
            p[i] = static_cast<uint8_t>(i ^ 0x3C);
        plat_m3_mode = 2;
        plat_ctx.m3_paddr = host_pa;
        plat_ctx.m3_size = c.size;
        plat_m3_load();
        EXPECT_EQ(plat_m3_state.loaded, 1u);
        // Unlike the built-in program, the host's is not cut at 65532 bytes: the full 262144 stay
        // one chunk.
        EXPECT_EQ(chunk_lengths(), c.chunks);
        EXPECT_EQ(memcmp(hw_chip::m3_mem(0), p, c.size), 0);
        EXPECT_EQ(hw_chip::m3_dma_log().front().src, host_pa);
    }
}

TEST_F(M3, OversizedSegmentFailsTheCheck)
{
    static plat_m3_seg segs[2];
    // The values follow the order of an ELF32 program header: type, offset, virtual and physical
    // address, file size, memory size, flags, alignment.
    segs[0] = {1, 0, 0x4E440000u, 0x4E440000u, 0x40000u, 0x40000u, 6, 0x1000u};
    segs[1] = {1, 0, 0x4FF80000u, 0x4FF80000u, 0x1000u, PLAT_M3_SEG_MAX + 1, 7, 0x10u};
    plat_m3_state.table = segs;
    plat_m3_state.count = 2;
    EXPECT_EQ(plat_m3_image_check(), 0u);
    // The size is still one above the limit, but a segment whose type is not 1 is passed over.
    segs[1].type = 2;
    EXPECT_EQ(plat_m3_image_check(), 1u);
    segs[1] = {1, 0, 0x12340000u, 0x12340000u, PLAT_M3_SEG_MAX + 1, 0, 7, 0x10u};
    EXPECT_EQ(plat_m3_image_check(), 1u) << "a segment of neither table is not checked";
}

/* A copy that never ends fails the load after a bounded wait. */
TEST_F(M3, HungCopyFailsTheLoad)
{
    hw_chip::m3_set_never_done(true);
    plat_m3_load();
    EXPECT_EQ(plat_m3_state.loaded, 0u);
    // The first copy is logged and the load gives up there, without queueing the remaining eight.
    EXPECT_EQ(hw_chip::m3_dma_log().size(), 1u);
    EXPECT_EQ(hw_chip::reg_read(M3_MAC_BASE(0) + M3_DMA_RUN), 0u);
}

TEST_F(M3, RestartOfAMacDumpsAndReloads)
{
    plat_m3_load();
    ASSERT_EQ(plat_m3_state.loaded, 1u);
    std::vector<uint8_t> program(hw_chip::m3_mem(0), hw_chip::m3_mem(0) + M3_MEM_BYTES);
    // Overwriting the M3 memory tells the two halves of the restart apart: the dump must hold 0xA5
    // and the memory must hold the program again. Reloading before dumping would put the program
    // into the dump.
    memset(hw_chip::m3_mem(0), 0xA5, M3_MEM_BYTES);
    plat_m3_dump_pa[0] = k_dump_pa;
    size_t before = hw_chip::m3_dma_log().size();
    plat_m3_state.restart_target = 0;
    plat_m3_restart_reload();
    EXPECT_EQ(plat_m3_state.restart_target, PLAT_M3_TARGET_NONE);
    EXPECT_EQ(plat_m3_state.restart_mask, 0u);
    uint8_t *dump = hw_chip::sram(k_dump_pa, M3_MEM_BYTES);
    for (uint32_t i = 0; i < M3_MEM_BYTES; i += 4096)
        ASSERT_EQ(dump[i], 0xA5) << i;
    EXPECT_EQ(memcmp(hw_chip::m3_mem(0), program.data(), M3_MEM_BYTES), 0);
    auto log = hw_chip::m3_dma_log();
    ASSERT_GT(log.size(), before);
    // The index taken before the restart picks its first copy, which runs from offset 0 of the M3
    // memory out to the dump address.
    EXPECT_EQ(log[before].src, 0u);
    EXPECT_EQ(log[before].dst, k_dump_pa);
}

TEST_F(M3, RestartOfTheDdrGoesThroughThePlatformCopy)
{
    struct copy {
        uint64_t dst, src;
        uint32_t len;
    };
    // The copier lambda captures nothing, so it can reach the list only if the list is static.
    // Being static, it also keeps its contents if the test is repeated, hence the clear.
    static std::vector<copy> copies;
    copies.clear();
    plat_ce_copier = [](uint64_t dst, uint64_t src, uint32_t len, uint32_t mode) -> int {
        EXPECT_EQ(mode, PLAT_CE_COPY_MODE);
        copies.push_back({dst, src, len});
        return 0;
    };
    static plat_m3_seg seg;
    // This address sends the segment through the platform copier instead of the M3's DMA. Its
    // 131072 bytes split into 65532, 65532 and 8, and its offset 0x34 is added on both the source
    // and the destination side.
    seg = {1, 0x34, 0x4FF80000u, 0x4FF80000u, 0x20000u, 0x20000u, 7, 0x10u};
    plat_m3_state.table = &seg;
    plat_m3_state.count = 1;
    plat_m3_state.ddr_addr = k_program_pa;
    plat_m3_state.ddr_load = 1;
    ASSERT_EQ(plat_m3_segments_copy(), 0);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].dst, 0x34u + PLAT_M3_DDR_DEST_OFFSET);
    EXPECT_EQ(copies[0].src, k_program_pa + 0x34);
    EXPECT_EQ(copies[2].len, 0x20000u - 2 * 65532u);
    copies.clear();
    plat_m3_state.restart_target = PLAT_M3_TARGET_DDR;
    plat_m3_restart_reload();
    EXPECT_EQ(copies.size(), 6u) << "copied out, then in again";
    EXPECT_TRUE(hw_chip::m3_dma_log().empty());
    /* Without a copier the copy fails. */
    plat_ce_copier = nullptr;
    EXPECT_EQ(plat_m3_reload(8, 0), -1);
}

TEST_F(M3, BadRestartTargetDoesNothing)
{
    plat_m3_load();
    size_t before = hw_chip::m3_dma_log().size();
    for (uint8_t target : {4, 5, 0xFF}) {
        plat_m3_state.restart_target = target;
        plat_m3_restart_reload();
        // A target that is refused is still consumed, so the same bad request is not left pending.
        EXPECT_EQ(plat_m3_state.restart_target, PLAT_M3_TARGET_NONE);
    }
    EXPECT_EQ(hw_chip::m3_dma_log().size(), before);
}

TEST_F(M3, RadioTypeSelectsTheMac)
{
    plat_m3_state.table = nullptr;
    struct radio_case {
        uint8_t type;
        int mac;
    } cases[] = {{0x11, 0}, {'1', 1}, {'5', 2}, {0, -1}, {'2', -1}, {0x12, -1}};
    for (const radio_case &c : cases) {
        // The write counts are per case: without the reset, MAC 0's start from the first row would
        // still be counted in the second.
        hw_chip::m3_reset();
        // The type is printed as an int because a uint8_t streams as a character.
        EXPECT_EQ(plat_m3_radio_start(c.type), c.mac < 0 ? -1 : 0) << int(c.type);
        for (uint32_t mac = 0; mac < 3; mac++)
            EXPECT_EQ(hw_chip::m3_ctrl_writes(mac).size(), c.mac == static_cast<int>(mac) ? 1u : 0u) << int(c.type);
    }
}

}  // namespace platform_m3_cases
