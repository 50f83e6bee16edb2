// The "mhi" stand-in's image transfer (method 357): the check of what it is
// handed (only a 32-bit executable of this machine, zeroes after it), and a
// transfer from the temporary heap through KVI that starts the always-on
// core, with the refusals a client can meet.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "hw/hw_aon.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_bhi.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/pcie_mhi.h"

namespace {

// A file that cannot be opened gives an empty vector, which the size check in the first test
// catches.
std::vector<uint8_t> program()
{
    std::ifstream in(AONFW_PATH, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Writes little-endian, as the program's header fields are stored. There is no bounds check: at +
// 1 must lie inside b.
void put16(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    for (int k = 0; k < 4; k++)
        b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at)
{
    // The top byte is widened to unsigned before the shift; as an int, a byte of 0x80 or more
    // shifted by 24 would not fit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(MhiImageCheck, TakesTheProgramWithOrWithoutItsZeroesAndRefusesAnythingElse)
{
    const auto prog = program();
    // A 32-bit ELF header is 52 bytes, and the rows below patch fields inside it.
    ASSERT_GT(prog.size(), 52u);
    size_t elf = 0;
    std::string why;
    ASSERT_TRUE(rootpd_mhi_image_check(prog.data(), prog.size(), &elf, &why)) << why;
    EXPECT_EQ(elf, prog.size()) << "the stripped program ends with its last header or section";
    auto padded = prog;
    // The zeroes bring it to the size the transfer tests use. The reported length must still be
    // that of the program alone, and elf is cleared first so that the earlier answer cannot pass
    // for it.
    padded.resize(0x30000, 0);
    elf = 0;
    ASSERT_TRUE(rootpd_mhi_image_check(padded.data(), padded.size(), &elf, &why)) << why;
    EXPECT_EQ(elf, prog.size());

    // Offsets 28 and 32 of the header hold the file offsets of the program headers and section
    // headers. They are read from the intact program for the rows that patch those tables.
    const uint32_t phoff = get32(prog, 28), shoff = get32(prog, 32);
    struct row {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> spoil;
    };
    // The patched header fields are the class (4), byte order (5), type (16), machine (18) and
    // program header count (44). phoff + 16 is the first segment's file size. shoff + 40 + 20 is
    // the size of section 1, since a section header is 40 bytes and section 0 is the null one.
    const row rows[] = {
        {"no magic", [](auto &b) { b[1] = 'X'; }},
        {"64-bit", [](auto &b) { b[4] = 2; }},
        {"big-endian", [](auto &b) { b[5] = 2; }},
        {"a shared object", [](auto &b) { put16(b, 16, 3); }},
        {"another machine", [](auto &b) { put16(b, 18, 62); }},
        {"no program headers", [](auto &b) { put16(b, 44, 0); }},
        {"program headers past the end", [](auto &b) { put32(b, 28, static_cast<uint32_t>(b.size()) - 16); }},
        {"a segment past the end", [phoff](auto &b) { put32(b, phoff + 16, 0xFFFFFF00u); }},
        {"a section past the end", [shoff](auto &b) { put32(b, shoff + 40 + 20, 0x7FFFFFFFu); }},
        {"cut short", [](auto &b) { b.resize(b.size() - 1); }},
        {"shorter than a header", [](auto &b) { b.resize(40); }},
        {"a byte after the program", [](auto &b) { b.back() = 1; }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The trailing byte needs the padded copy, whose last byte lies in the zeroes. On the bare
        // program the last byte belongs to the program itself.
        auto b = std::string(r.what) == "a byte after the program" ? padded : prog;
        r.spoil(b);
        // Cleared so that a non-empty reason comes from this refusal and not from the row before.
        why.clear();
        EXPECT_FALSE(rootpd_mhi_image_check(b.data(), b.size(), &elf, &why));
        EXPECT_FALSE(why.empty());
    }
    EXPECT_FALSE(rootpd_mhi_image_check(nullptr, 0, &elf, &why));
}

/* A device opened through the driver, and the heap of domain 3 mapped
 * where nothing is. */
struct MhiTransfer : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(hw_chip::install());
        rootpd_pcie_reset();
        h = kora_kvi_open("mhi", nullptr, 0);
        ASSERT_GE(h, 0);
        // Method 257 fills in handle, which the transfers then name as their device.
        const uint32_t a[4] = {w(id), w(&handle), w(buf), w(slot)};
        ASSERT_EQ(kora_kvi_handle_invoke(h, 257, a, 4), 0);
        // Mapping and unmapping at once finds a free range of 0x30000 bytes. The fixed mapping
        // below then takes that address, so nothing else may be mapped in between, and the address
        // has to fit in 32 bits.
        void *p = mmap(nullptr, 0x30000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        munmap(p, 0x30000);
        va = w(p);
        ASSERT_EQ(kora_mem_region_map_fixed("USER_PD_HEAP", va, 0x30000, 0x10003, 0x14, 0), va);
        uint32_t size = 0;
        // The driver is handed the physical address, while the test writes through va.
        ASSERT_EQ(kora_mem_mapping_query(va, &pa, &size), KORA_EOK);
    }
    void TearDown() override
    {
        rootpd_pcie_reset();
        kora_kvi_close(h);
        kora_sim::fixed_map_reset();
    }
    static uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
    // Writes through the mapping, so bytes must not exceed the 0x30000 mapped in SetUp.
    void fill(const std::vector<uint8_t> &bytes) { memcpy(reinterpret_cast<void *>(va), bytes.data(), bytes.size()); }
    int transfer(uint32_t dev, uint32_t at, uint32_t bytes)
    {
        const uint32_t a[4] = {dev, at, 0, bytes};
        return kora_kvi_handle_invoke(h, 357, a, 4);
    }
    int h = -1;
    uint32_t id[2] = {0x1103, 0x10000}, handle = 0xFFFF, buf[8] = {}, slot[2] = {0, 3};
    uint32_t va = 0, pa = 0;
};

TEST_F(MhiTransfer, TheProgramInTheHeapRunsOnTheChip)
{
    auto area = program();
    area.resize(0x30000, 0);
    fill(area);
    EXPECT_EQ(pa, kora_sim::USER_PD_HEAP_PHYS);
    ASSERT_EQ(transfer(handle, pa, 0x30000), 0);
    // The kept image is the whole area, zeroes included, not just the program.
    EXPECT_EQ(rootpd_mhi_image(), area);
    EXPECT_GT(hw_chip::aon_pid(), 0);
    // Loaded, then started by the driver's MHI side to M0, whose
    // execution-environment change the boot interface shows.
    EXPECT_EQ(rootpd_mhi_state(), 2u);
    EXPECT_EQ(hw_chip::reg_read(hw_chip::BHI_INT_STATUS), hw_chip::BHI_INT_LOADED | hw_chip::BHI_INT_EE_CHANGE);
    // The driver's host side reaches the running core: a doorbell on
    // channel 0 comes back as the MSI on the +0x220 vector (1).
    size_t before = hw_chip::aon_msis().size();
    ASSERT_TRUE(hw_chip::aon_mhi_write(hw_aon::MHI_CHDB0, 12));
    auto msis = hw_chip::aon_msis();
    ASSERT_EQ(msis.size(), before + 1);
    EXPECT_EQ(msis.back(), 1u);
}

TEST_F(MhiTransfer, WhatTheDriverCannotTakeIsRefusedAndLoadsNothing)
{
    auto area = program();
    area.resize(0x30000, 0);
    fill(area);
    EXPECT_EQ(transfer(handle + 1, pa, 0x30000), KORA_EINVAL) << "a device nobody opened";
    EXPECT_EQ(transfer(handle, pa, 0), KORA_EINVAL) << "no bytes";
    EXPECT_EQ(transfer(handle, 0x1000, 0x30000), KORA_EFAILED) << "memory nobody provides";
    // The region is 0x30000 bytes long, so a start at 0x70000 lies beyond its end.
    EXPECT_EQ(transfer(handle, pa + 0x70000, 0x30000), KORA_EFAILED) << "past the region";
    const uint32_t short_args[3] = {handle, pa, 0};
    EXPECT_EQ(kora_kvi_handle_invoke(h, 357, short_args, 3), KORA_EINVAL);
    // A set result is returned ahead of the transfer itself: the valid program is in place, yet
    // nothing is read. Setting 0 afterwards brings back the normal path, which the next step
    // needs.
    rootpd_mhi_set_result(357, 5);
    EXPECT_EQ(transfer(handle, pa, 0x30000), 5);
    EXPECT_TRUE(rootpd_mhi_image().empty()) << "a set result reads nothing";
    rootpd_mhi_set_result(357, 0);
    // Here the memory is readable but holds no program, so the bytes are read and kept before the
    // check refuses them, and the core is not started.
    fill(std::vector<uint8_t>(0x30000, 'X'));
    EXPECT_EQ(transfer(handle, pa, 0x30000), KORA_ENOTSUP) << "no program";
    EXPECT_EQ(rootpd_mhi_image().size(), 0x30000u) << "what it read";
    EXPECT_EQ(hw_chip::aon_pid(), -1);
    EXPECT_EQ(hw_chip::reg_read(hw_chip::BHI_INT_STATUS), 0u);
}

}  // namespace
