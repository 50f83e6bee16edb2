// Register and memory access through the host: a register written then
// read gives its value back and shows in the model's write log; the alias
// above 0x0BFFFFFF reaches the same register; misaligned or out-of-window
// addresses answer 4 and touch nothing.  Memory reads and writes reach
// only rows of the memory-region table, in whole words, keeping the bytes
// outside a partial write.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "chips/int/window.h"
#include "ftm/ftm_regmem.h"
#include "hw/hw_model.h"
#include "platform/mem/platform_allocram.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/hw_write_log.h"

namespace {

using ftm_rig::cmd;
using ftm_rig::parm;

/* Memory the table reaches: one page below the memory limit, entered as
 * a row of the region table for the test. */
constexpr uint32_t k_mem = 0x10000000u;
constexpr uint32_t k_slot = MEM_REGION_SLOT8;

class FtmRegMem : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        // The log is cleared after init, so a test sees just the register writes it causes itself.
        FtmRig::SetUp();
        init();
        hw_model::write_log_clear();
        // The region table is shared by the whole program. The row is saved ahead of the mapping
        // and its assertion, because TearDown also runs after a failed SetUp and would otherwise
        // put back a zeroed row.
        saved_ = mem_region_tbl[k_slot];
        // The page has to sit at exactly k_mem, since the row and the commands carry 32-bit
        // addresses. MAP_FIXED_NOREPLACE makes the call fail if something is already mapped there,
        // instead of replacing it.
        void *p = mmap(reinterpret_cast<void *>((uintptr_t)k_mem),
                       4096,
                       PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                       -1,
                       0);
        ASSERT_EQ(p, reinterpret_cast<void *>((uintptr_t)k_mem));
        // Set after the assertion, so a failed mapping leaves it null and TearDown skips the
        // munmap.
        mem_ = static_cast<uint8_t *>(p);
        // Neighbouring bytes differ by 7 and the pattern repeats after 256 bytes, so data taken
        // from a slightly wrong offset does not match.
        for (uint32_t i = 0; i < 4096; i++)
            mem_[i] = (uint8_t)(i * 7 + 1);
        mem_region row{};
        row.vaddr = k_mem;
        // The row covers the first quarter of the page. The rest stays mapped, so an access beyond
        // the row is refused by the table and not by a fault.
        row.size = 1024;
        mem_region_tbl[k_slot] = row;
    }
    void TearDown() override
    {
        // The row goes back before the page is unmapped, so the table does not name memory that is
        // gone.
        mem_region_tbl[k_slot] = saved_;
        if (mem_ != nullptr)
            munmap(mem_, 4096);
        FtmRig::TearDown();
    }
    std::map<uint32_t, host::tlv2_parm> mem_read(uint32_t addr, uint32_t len, uint32_t width = 1)
    {
        return ask_one(cmd(42, {parm(162, {addr}), parm(163, {len}), parm(165, {width})}), 43);
    }
    uint32_t word(uint32_t off) const
    {
        uint32_t v;
        memcpy(&v, mem_ + off, 4);
        return v;
    }
    mem_region saved_{};
    uint8_t *mem_ = nullptr;
};

uint32_t v(const std::map<uint32_t, host::tlv2_parm> &m, uint32_t id)
{
    auto it = m.find(id);
    // A missing or empty parm gives a marker value, not 0, so it cannot pass for status 0 or
    // length 0.
    return it != m.end() && !it->second.values.empty() ? it->second.values[0] : 0xBAD0BAD0u;
}

TEST_F(FtmRegMem, ARegisterWrittenReadsBackThroughBothAddresses)
{
    const uint32_t off = 0x100;
    EXPECT_EQ(ask(cmd(11, {parm(50, {off}), parm(51, {0xA5A55A5Au})})), std::vector<std::string>{"12: 41=0"});
    EXPECT_EQ(hw_write_log::writes_to(WLSX_BASE_ADDR + off), std::vector<uint32_t>{0xA5A55A5Au});
    for (uint32_t addr : {off, FTM_REG_ALIAS_BASE + off}) {
        const auto r = ask_one(cmd(9, {parm(50, {addr})}), 10);
        EXPECT_EQ(v(r, 41), 0u) << addr;
        EXPECT_EQ(v(r, 51), 0xA5A55A5Au) << addr;
    }
}

TEST_F(FtmRegMem, BadRegisterAddressesAnswer4AndTouchNothing)
{
    // Misaligned offsets, the first offset past the window and its alias, and the aligned word
    // just below the alias.
    const uint32_t bad[] = {
        0x102, 0x1, WLSX_SIZE, WLSX_SIZE - 2, FTM_REG_ALIAS_BASE + WLSX_SIZE, 0xFFFFFFFCu, FTM_REG_ALIAS_BASE - 4};
    for (uint32_t addr : bad) {
        hw_model::write_log_clear();
        EXPECT_EQ(ask(cmd(11, {parm(50, {addr}), parm(51, {7})})), std::vector<std::string>{"12: 41=4"}) << addr;
        EXPECT_TRUE(hw_model::write_log().empty()) << addr;
        const auto r = ask_one(cmd(9, {parm(50, {addr})}), 10);
        EXPECT_EQ(v(r, 41), 4u) << addr;
        EXPECT_EQ(v(r, 51), FTM_REG_BAD_VALUE) << addr;
    }
}

TEST_F(FtmRegMem, MemoryReadsReturnTheAskedBytesOfWholeWords)
{
    struct row {
        uint32_t off, len, width;
        uint32_t want_len;
    };
    // The length is capped at 256 (300 gives 256) and need not be a multiple of the width: offset
    // 1020 with width 4 and length 1 returns one byte. Length 0 succeeds with an empty parm 164.
    const row rows[] = {{0, 3, 1, 3}, {8, 4, 4, 4}, {16, 300, 1, 256}, {0, 256, 2, 256}, {1020, 1, 4, 1}, {4, 0, 1, 0}};
    for (const row &r : rows) {
        const auto m = mem_read(k_mem + r.off, r.len, r.width);
        EXPECT_EQ(v(m, 41), 0u) << r.off;
        EXPECT_EQ(v(m, 163), r.want_len) << r.off;
        EXPECT_EQ(v(m, 162), k_mem + r.off);
        ASSERT_EQ(m.count(164), 1u);
        // The reply carries one 32-bit value per byte, so the expected bytes are widened the same
        // way.
        std::vector<uint32_t> want(mem_ + r.off, mem_ + r.off + r.want_len);
        EXPECT_EQ(m.at(164).values, want) << r.off;
    }
}

TEST_F(FtmRegMem, MemoryOutsideTheTableOrMisalignedAnswers4WithLengthZero)
{
    const struct {
        uint32_t addr, len, width;
    } rows[] = {
        {k_mem + 2, 4, 1},            /* not a word */
        {k_mem + 4, 4, 8},            /* not a multiple of the width */
        {k_mem + 4, 4, 0},            /* no width */
        {k_mem + 1020, 8, 4},         /* runs past the row */
        {k_mem + 2048, 4, 4},         /* mapped but in no row */
        {FTM_MEM_ADDR_MAX + 2, 4, 1}, /* above the limit */
        {0, 4, 1},
    };
    for (const auto &r : rows) {
        const auto m = mem_read(r.addr, r.len, r.width);
        EXPECT_EQ(v(m, 41), 4u) << r.addr;
        EXPECT_EQ(v(m, 163), 0u) << r.addr;
        // A refused read leaves parm 164 out altogether, unlike a read of length 0.
        EXPECT_EQ(m.count(164), 0u) << r.addr;
        // The copy spans the whole page, so a stray write past the row's 1024 bytes would show
        // too.
        const std::vector<uint8_t> before(mem_, mem_ + 4096);
        const auto w = ask_one(
            cmd(40,
                {parm(162, {r.addr}), parm(163, {r.len}), parm(165, {r.width}), parm(164, {1, 2, 3, 4, 5, 6, 7, 8})}),
            41);
        EXPECT_EQ(v(w, 41), 4u) << r.addr;
        EXPECT_EQ(std::vector<uint8_t>(mem_, mem_ + 4096), before) << r.addr;
    }
}

TEST_F(FtmRegMem, MemoryWritesChangeOnlyTheirBytes)
{
    struct row {
        uint32_t off, len;
    };
    /* Lengths of partial, whole and several words, and one past 256. */
    const row rows[] = {{0, 2}, {4, 4}, {8, 1}, {12, 7}, {32, 256}, {300, 300}};
    for (const row &r : rows) {
        std::vector<uint32_t> data;
        for (uint32_t i = 0; i < (r.len < 256 ? r.len : 256); i++)
            data.push_back((0xC0 + i) & 0xFF);
        // Taken afresh for each row, because the writes of earlier rows stay in memory.
        std::vector<uint8_t> want(mem_, mem_ + 1024);
        const uint32_t n = r.len < 256 ? r.len : 256;
        for (uint32_t i = 0; i < n; i++)
            want[r.off + i] = (uint8_t)data[i];
        const auto w =
            ask_one(cmd(40, {parm(162, {k_mem + r.off}), parm(163, {r.len}), parm(165, {1}), parm(164, data)}), 41);
        EXPECT_EQ(v(w, 41), 0u) << r.off;
        // The reply repeats the length asked for, even where less is written: {300, 300} changes
        // bytes 300 to 555 and still answers 300. A read answers its capped length.
        EXPECT_EQ(v(w, 163), r.len) << r.off;
        EXPECT_EQ(std::vector<uint8_t>(mem_, mem_ + 1024), want) << r.off;
    }
}

// Calls ftmMemWrite directly, because the write command refuses the misaligned starts used here.
TEST(FtmMemWrite, APartialWordKeepsItsOtherBytes)
{
    alignas(4) static uint8_t buf[16];
    const mem_region saved = mem_region_tbl[k_slot];
    const uintptr_t at = (uintptr_t)buf;
    // A row holds a 32-bit address, so the test is skipped when the buffer lies higher. This comes
    // before the table is changed, so there is nothing to restore.
    if (at > 0xFFFFFFF0u)
        GTEST_SKIP();
    mem_region row{};
    row.vaddr = (uint32_t)at;
    row.size = sizeof buf;
    mem_region_tbl[k_slot] = row;
    struct rowc {
        uint32_t off, len;
        std::vector<uint8_t> want;
    };
    const uint8_t d[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6};
    // The middle of one word, a run across a word boundary (byte 3, then bytes 4 and 5), and half
    // a word followed by a whole one.
    const rowc rows[] = {
        {1, 2, {0, 0xA1, 0xA2, 0, 0, 0, 0, 0}},
        {3, 3, {0, 0, 0, 0xA1, 0xA2, 0xA3, 0, 0}},
        {2, 6, {0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}},
    };
    for (const rowc &r : rows) {
        memset(buf, 0, sizeof buf);
        // EXPECT, not ASSERT, so that a failure still reaches the restore of the table row below.
        EXPECT_TRUE(ftmMemWrite((uint32_t)at + r.off, r.len, d));
        EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), r.want) << r.off;
    }
    mem_region_tbl[k_slot] = saved;
}

}  // namespace
