// The radio chip's CoreSight components as its window shows them: every
// component locked until its key is written, writes while locked refused,
// the controllers' status, RAM read data and identity, the router writing
// trace words into one block or the pages of a scatter-gather table, and
// the NOC probe and MAC event-trace registers kept as written.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "chips/pcie/qdss.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_qdss.h"

using namespace hw_chip;

namespace {

// The tests pass chip offsets straight to the host read and write calls, with no window mapped.
// They use reg_read to see the value a register holds, whatever the host access made of it.
struct HwChipQdss : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(install());
        qdss_chip_reset();
    }
    void TearDown() override
    {
        // The tests expect untouched words to read 0, so router memory is wiped after each one.
        // The pointer is checked because TearDown also runs when install failed in SetUp.
        if (uint8_t *p = sram(k_mem, k_mem_bytes))
            std::memset(p, 0, k_mem_bytes);
        qdss_chip_reset();
    }
    static uint32_t rd(uint32_t off)
    {
        // If a read is accepted but stores nothing, this pattern comes back instead of a
        // believable 0.
        uint32_t v = 0xDEADBEEFu;
        EXPECT_TRUE(qdss_host_read(off, &v)) << std::hex << off;
        return v;
    }
    static void wr(uint32_t off, uint32_t v) { EXPECT_TRUE(qdss_host_write(off, v)) << std::hex << off; }
    // pa must lie in memory that sram() serves, since its result goes straight to memcpy.
    static uint32_t word(uint64_t pa)
    {
        uint32_t w = 0;
        std::memcpy(&w, sram(pa, 4), 4);
        return w;
    }
    // Router memory inside the chip's view of host memory.
    static constexpr uint64_t k_mem = SRAM_PHYS + 0x100000u;
    // Eight 4 KiB pages cover the six pages of the scatter-gather test and the 1001 words the
    // single-block test looks at.
    static constexpr uint32_t k_mem_bytes = 8 * 4096;
};

TEST_F(HwChipQdss, EveryComponentRefusesWritesUntilItsKeyAndAfterItsLock)
{
    struct row {
        const char *what;
        uint32_t base, reg;
    };
    const row rows[] = {
        {"the on-chip buffer's mode", QDSS_TMC_ETB_CX, TMC_MODE},
        {"the router's buffer base", QDSS_TMC_ETR, TMC_DBALO},
        {"the second on-chip buffer's size", QDSS_TMC_ETB_WLSX, TMC_RSZ},
        {"funnel 0's control word", QDSS_FUNNEL_AT(0), FUNNEL_CTRL},
        {"funnel 9's control word", QDSS_FUNNEL_AT(9), FUNNEL_CTRL},
        {"a low funnel's control word", QDSS_LOW_FUNNEL_A, FUNNEL_CTRL},
        {"the first control window's word 14", QDSS_CTRL_WIN1, 0x38},
        {"the MAC's TLV trace component", MAC_TLV_TRACE, 0x80},
        {"a MAC trace funnel", MAC_TRC_FUNNEL_C, FUNNEL_CTRL},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(rd(r.base + QDSS_LSR) & QDSS_LSR_LOCKED, QDSS_LSR_LOCKED) << "locked from reset";
        // The write is still accepted as an access, since wr expects true; only the value is
        // dropped. 0x155 and the later 0x2AA share no set bit, so even a partial update would
        // show.
        wr(r.base + r.reg, 0x155);
        EXPECT_EQ(reg_read(r.base + r.reg), 0u) << "refused while locked";
        wr(r.base + QDSS_LAR, QDSS_UNLOCK_KEY);
        EXPECT_EQ(rd(r.base + QDSS_LSR) & QDSS_LSR_LOCKED, 0u);
        wr(r.base + r.reg, 0x155);
        EXPECT_EQ(reg_read(r.base + r.reg), 0x155u) << "taken while unlocked";
        wr(r.base + QDSS_LAR, QDSS_LOCK_KEY);
        wr(r.base + r.reg, 0x2AA);
        EXPECT_EQ(reg_read(r.base + r.reg), 0x155u) << "refused once locked again";
        // Any value but the key locks, not only the lock key.
        wr(r.base + QDSS_LAR, QDSS_UNLOCK_KEY);
        wr(r.base + QDSS_LAR, QDSS_UNLOCK_KEY + 1);
        EXPECT_EQ(rd(r.base + QDSS_LSR) & QDSS_LSR_LOCKED, QDSS_LSR_LOCKED);
    }
    // A component's key opens only its own window.
    wr(QDSS_FUNNEL_AT(1) + QDSS_LAR, QDSS_UNLOCK_KEY);
    wr(QDSS_FUNNEL_AT(2) + FUNNEL_CTRL, 1);
    EXPECT_EQ(reg_read(QDSS_FUNNEL_AT(2) + FUNNEL_CTRL), 0u);
}

TEST_F(HwChipQdss, ControllersTellTheRouterByIdentityAndReadTheirRamUntilAllOnes)
{
    EXPECT_EQ(rd(QDSS_TMC_ETR + TMC_DEVID) & TMC_DEVID_CONFIG_MASK, TMC_DEVID_ETR);
    for (uint32_t etb : {QDSS_TMC_ETB_CX, QDSS_TMC_ETB_WLSX})
        EXPECT_NE(rd(etb + TMC_DEVID) & TMC_DEVID_CONFIG_MASK, TMC_DEVID_ETR) << std::hex << etb;
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_RRD), 0xFFFFFFFFu) << "empty";
    const uint32_t words[] = {0x01020304u, 0xA0B0C0D0u};
    ASSERT_TRUE(qdss_chip_tmc_ram_load(QDSS_TMC_ETB_WLSX, words, 2));
    // Reading TMC_RRD has a side effect: each read takes one word out, and all ones means none is
    // left. An extra read between these checks would shift the words that follow.
    EXPECT_EQ(rd(QDSS_TMC_ETB_WLSX + TMC_RRD), words[0]);
    EXPECT_EQ(rd(QDSS_TMC_ETB_WLSX + TMC_RRD), words[1]);
    EXPECT_EQ(rd(QDSS_TMC_ETB_WLSX + TMC_RRD), 0xFFFFFFFFu);
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_RRD), 0xFFFFFFFFu) << "the other buffer holds none of them";
    // Ready follows enable and a manual flush; a held controller stays busy.
    wr(QDSS_TMC_ETB_CX + QDSS_LAR, QDSS_UNLOCK_KEY);
    wr(QDSS_TMC_ETB_CX + TMC_CTL, 1);
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_STS) & TMC_STS_READY, 0u);
    // The hold is set before the flush is requested, so the request meets a controller that cannot
    // finish: ready stays clear and the flush bit stays set.
    ASSERT_TRUE(qdss_chip_tmc_hold_busy(QDSS_TMC_ETB_CX, true));
    wr(QDSS_TMC_ETB_CX + TMC_FFCR, TMC_FFCR_FLUSHMAN | TMC_FFCR_STOPONFL);
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_STS) & TMC_STS_READY, 0u);
    EXPECT_NE(rd(QDSS_TMC_ETB_CX + TMC_FFCR) & TMC_FFCR_FLUSHMAN, 0u) << "the flush stays pending";
    ASSERT_TRUE(qdss_chip_tmc_hold_busy(QDSS_TMC_ETB_CX, false));
    // The flush is requested again after the hold is lifted. This time it completes, which sets
    // ready and drops the flush bit by itself.
    wr(QDSS_TMC_ETB_CX + TMC_FFCR, TMC_FFCR_FLUSHMAN);
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_STS) & TMC_STS_READY, TMC_STS_READY);
    EXPECT_EQ(rd(QDSS_TMC_ETB_CX + TMC_FFCR) & TMC_FFCR_FLUSHMAN, 0u);
}

// The router's buffer read from its oldest word (at the write pointer once
// it has wrapped, else at its start) to its newest: consecutive words, each
// one more than the last.
void expect_run(const std::vector<uint32_t> &buf, uint32_t wp_words, bool full, uint32_t written)
{
    // When the buffer has wrapped, the word at the write pointer is the next to be replaced and so
    // the oldest; reading starts there and goes round. With 1000 words and the pointer at 200, the
    // order is 200 to 999, then 0 to 199. Before a wrap only the first wp_words hold trace.
    std::vector<uint32_t> w;
    if (full)
        for (uint32_t i = 0; i < buf.size(); i++)
            w.push_back(buf[(wp_words + i) % buf.size()]);
    else
        w.assign(buf.begin(), buf.begin() + wp_words);
    // This assertion also guards the indexing below: written must be above 0, because w[0] is read
    // without a further check.
    ASSERT_EQ(w.size(), written < buf.size() ? written : (uint32_t)buf.size());
    // Only the oldest word's top byte is checked; the rest follow from the steps of one, so a
    // lost, repeated or misplaced word breaks the run.
    EXPECT_EQ(w[0] & 0xFF000000u, 0x7E000000u);
    for (size_t i = 1; i < w.size(); i++)
        ASSERT_EQ(w[i], w[i - 1] + 1) << "word " << i;
}

TEST_F(HwChipQdss, TheRouterWritesTraceWordsIntoOneBlockAndWrapsIt)
{
    const uint32_t b = QDSS_TMC_ETR, words = 1000; /* not a whole page */
    wr(b + QDSS_LAR, QDSS_UNLOCK_KEY);
    wr(b + TMC_DBALO, (uint32_t)k_mem);
    // The size register counts words, not bytes: 1000 here is 4000 bytes.
    wr(b + TMC_RSZ, words);
    wr(b + TMC_FFCR, TMC_FFCR_FLUSHMAN);
    EXPECT_EQ(word(k_mem), 0u) << "a disabled router writes nothing";
    EXPECT_EQ(rd(b + TMC_RWP), (uint32_t)k_mem) << "the base given is the write pointer";
    wr(b + TMC_CTL, 1);
    for (uint32_t flushes = 1; flushes <= 2; flushes++) {
        SCOPED_TRACE(flushes);
        wr(b + TMC_FFCR, TMC_FFCR_FLUSHMAN);
        // Suppose a flush wrote 600 words: after the second, written is 1200, full is set and the
        // pointer stands at 1200 % 1000 = 200. If written equals the size exactly, full is set and
        // the pointer is back at 0.
        const uint32_t written = flushes * QDSS_ETR_WORDS_PER_FLUSH;
        const bool full = (rd(b + TMC_STS) & TMC_STS_FULL) != 0;
        EXPECT_EQ(full, written >= words);
        const uint32_t wp = rd(b + TMC_RWP);
        // Checked before the division by 4, which would hide a pointer that is not on a word
        // boundary.
        ASSERT_EQ((wp - (uint32_t)k_mem) % 4, 0u);
        EXPECT_EQ((wp - (uint32_t)k_mem) / 4, written % words);
        std::vector<uint32_t> buf;
        for (uint32_t i = 0; i < words; i++)
            buf.push_back(word(k_mem + 4 * i));
        expect_run(buf, (wp - (uint32_t)k_mem) / 4, full, written);
        EXPECT_EQ(word(k_mem + 4 * words), 0u) << "nothing past the block";
    }
}

TEST_F(HwChipQdss, TheRouterWritesTheDataPagesOfItsScatterGatherTableInOrder)
{
    // Table in page 0: pages 3, 1 and 5 (last); pages 2 and 4 unlisted.
    uint64_t page[6];
    // Indexes 0 to 5 are page numbers from k_mem; the table lists three of them out of address
    // order, so a router that simply ran on through memory would fail.
    for (uint32_t i = 0; i < 6; i++)
        page[i] = k_mem + 4096ull * i;
    // A page address shifted right by 8 has four zero low bits, which leaves room for the flag: 2
    // when another entry follows, 1 on the last. Page address 0x3000 would give 0x32.
    const uint32_t table[] = {
        (uint32_t)(page[3] >> 8) | 2u, (uint32_t)(page[1] >> 8) | 2u, (uint32_t)(page[5] >> 8) | 1u};
    std::memcpy(sram(page[0], sizeof table), table, sizeof table);
    // TMC_RSZ is not written in this test: the capacity comes from the table, three pages of 1024
    // words.
    const uint32_t b = QDSS_TMC_ETR, words = 3 * 1024;
    wr(b + QDSS_LAR, QDSS_UNLOCK_KEY);
    // In scatter-gather mode the base register points at the table, not at trace memory.
    wr(b + TMC_DBALO, (uint32_t)page[0]);
    wr(b + TMC_AXICTL, TMC_AXICTL_SG);
    wr(b + TMC_CTL, 1);
    for (uint32_t flushes = 1; flushes <= 2; flushes++) {
        SCOPED_TRACE(flushes);
        wr(b + TMC_FFCR, TMC_FFCR_FLUSHMAN);
        const uint32_t written = flushes * QDSS_ETR_WORDS_PER_FLUSH;
        const bool full = (rd(b + TMC_STS) & TMC_STS_FULL) != 0;
        EXPECT_EQ(full, written >= words);
        // The pointer is not the address of a data page. After 1500 words, for instance, the
        // offset would be 6000 bytes, which means word 476 of the second listed page, page 1.
        const uint32_t off = rd(b + TMC_RWP) - (uint32_t)page[0];
        EXPECT_EQ(off / 4, written % words) << "the write pointer is the base plus the offset";
        std::vector<uint32_t> buf;
        // The pages are joined in table order, so expect_run sees one unbroken sequence only if
        // the router moved from page 3 to 1 to 5.
        for (uint64_t p : {page[3], page[1], page[5]})
            for (uint32_t i = 0; i < 1024; i++)
                buf.push_back(word(p + 4 * i));
        expect_run(buf, off / 4, full, written);
        for (uint64_t p : {page[2], page[4]})
            EXPECT_EQ(word(p), 0u) << "an unlisted page";
        EXPECT_EQ(word(page[0]), table[0]) << "the table itself is not written over";
    }
}

TEST_F(HwChipQdss, NocProbeAndMacEventTraceRegistersKeepWhatIsWritten)
{
    // None of these is unlocked first: unlike the components above, they take a write without a
    // key.
    const uint32_t regs[] = {UMAC_NOC_PROBE + 0x608,
                             UMAC_NOC_PROBE + 0x008,
                             MAC_EVT_CTRL,
                             MAC_TRC_CTI,
                             MAC_EVT_BLOCK_COUNT,
                             MAC_EVT_SEL,
                             MAC_TLV_PORT_SEL,
                             QDSS_CTRL_WIN2 + 4};
    // The value differs for each register, so one carried over from the previous step cannot pass.
    uint32_t v = 0x11;
    for (uint32_t r : regs) {
        wr(r, v);
        EXPECT_EQ(reg_read(r), v) << std::hex << r;
        v += 0x22;
    }
    uint32_t out = 0;
    // False means the address is not served at all, whereas a write to a locked component returns
    // true and is dropped.
    EXPECT_FALSE(qdss_host_write(0x100, 1)) << "not a trace register";
    EXPECT_FALSE(qdss_host_read(0x100, &out));
}

}  // namespace
