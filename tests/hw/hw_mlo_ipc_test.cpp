// The group's IPC rings in the hardware model: the block words an image
// writes through its registers land in its link's rows of the shared
// region, where a partner chip reads them; an entry posted on one chip's
// slot arrives on the partner's paired slot with a doorbell, both
// directions; and what a partner process may have written badly (bus
// addresses, ring indexes) drops the entry and counts it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"
#include "hw/hw_model.h"
#include "hw/hwio.h"

namespace {

using namespace hw_mlo_ipc;

// The high word is 0x10 and the low word 0x00942870, so set_up has to write both halves. The
// bad-address row uses the same low word with a high word of 0.
constexpr uint64_t kPtrBus = 0x1000942870ull; /* a pointer register's bus address */

// Gives the tests one shared region, cleared before and after, over which they build chip objects
// by link number. Two chips on the same region stand for the two partners, so no second process is
// needed.
struct MloIpc : ::testing::Test {
    region *r = nullptr;
    void SetUp() override
    {
        hw_model::reset();
        hw_mlo::install();
        r = region_open("");
        ASSERT_NE(r, nullptr);
        region_clear(r);
    }
    void TearDown() override
    {
        uninstall();
        region_clear(r);
        hw_mlo::uninstall();
    }
    /* Sets up slot of chip c as the firmware's role body does. */
    static void set_up(chip &c, uint32_t slot, uint64_t bus = kPtrBus)
    {
        // The control word comes to 0x73. A failed ASSERT here returns from set_up alone, and the
        // calling test runs on with the slot partly set up.
        ASSERT_TRUE(c.block_write(BLOCK_CTRL + 4 * slot, 0x71u | 1u << 1));
        ASSERT_TRUE(c.block_write(BLOCK_LO + 4 * slot, (uint32_t)bus));
        // The high register takes 8 bits, so a bus address is carried as 40 bits: 0x1000942870
        // gives 0x10 here.
        ASSERT_TRUE(c.block_write(BLOCK_HI + 4 * slot, (uint32_t)(bus >> 32) & 0xFFu));
    }
    // Bytes step by 7 modulo 256, so entries with different seeds differ in every byte and a
    // shifted copy does not compare equal.
    static std::vector<uint8_t> entry(uint8_t seed)
    {
        std::vector<uint8_t> e(ENTRY_BYTES);
        for (uint32_t i = 0; i < ENTRY_BYTES; i++)
            e[i] = (uint8_t)(seed + i * 7);
        return e;
    }
};

TEST_F(MloIpc, TheImagesBlockWordsLandInItsRowsWhereAPartnerReadsThem)
{
    ASSERT_TRUE(install(1));
    const uint32_t m = hw_mlo::MAC_WINDOW;
    hwio_write(m + BLOCK_CTRL, 0x73u);
    hwio_write(m + BLOCK_LO + 4 * 6, 0x00942900u);
    hwio_write(m + BLOCK_ENABLE + 4 * 15, 1u);
    EXPECT_EQ(hwio_read(m + BLOCK_CTRL), 0x73u);
    /* Another chip's view of the same region: link 1's rows, not its own. */
    chip own(r, 1), other(r, 0);
    uint32_t v = 0;
    ASSERT_TRUE(own.block_read(BLOCK_LO + 4 * 6, &v));
    EXPECT_EQ(v, 0x00942900u);
    ASSERT_TRUE(own.block_read(BLOCK_ENABLE + 4 * 15, &v));
    EXPECT_EQ(v, 1u);
    ASSERT_TRUE(other.block_read(BLOCK_CTRL, &v));
    EXPECT_EQ(v, 0u);
    /* Outside the block the chip serves nothing. */
    EXPECT_FALSE(own.block_read(BLOCK_END, &v));
    EXPECT_FALSE(own.block_write(BLOCK_TARGET - 4, 1));
}

TEST_F(MloIpc, AnEntryArrivesOnThePartnersPairedSlotWithADoorbellBothWays)
{
    chip a(r, 0), b(r, 1);
    struct way {
        chip *from, *to;
        uint32_t slot;
    };
    // Paired slots differ in bit 0: 0 goes to 1, 6 to 7 and 4 to 5. The last way repeats the first
    // direction on another pair, with both chips already used.
    for (const way &w : {way{&a, &b, 0}, way{&b, &a, 6}, way{&a, &b, 4}}) {
        SCOPED_TRACE(w.slot);
        set_up(*w.from, w.slot);
        set_up(*w.to, w.slot ^ 1u);
        // The doorbell record keeps growing across the ways, so the check is on growth by one.
        const uint32_t rings = (uint32_t)hw_mlo::partner_rings().size();
        const std::vector<uint8_t> e = entry((uint8_t)w.slot);
        EXPECT_EQ(w.from->post(w.slot, e.data(), e.size()), 1u);
        const std::vector<hw_mlo::partner_ring_rec> rang = hw_mlo::partner_rings();
        ASSERT_EQ(rang.size(), rings + 1u);
        EXPECT_EQ(rang.back(), (hw_mlo::partner_ring_rec{w.from->link(), w.to->link(), 1u << (w.slot ^ 1u)}));
        EXPECT_EQ(w.to->shadow_head(w.slot ^ 1u), 1u);
        std::vector<uint8_t> got(ENTRY_BYTES);
        ASSERT_TRUE(w.to->take(w.slot ^ 1u, got.data()));
        EXPECT_EQ(got, e);
        EXPECT_FALSE(w.to->take(w.slot ^ 1u, got.data())) << "one entry, taken once";
        EXPECT_FALSE(w.from->take(w.slot, got.data())) << "nothing comes back to the sender";
    }
    // The takes that found an empty ring above returned false without counting as drops.
    EXPECT_EQ(a.dropped().total() + b.dropped().total(), 0u);
}

TEST_F(MloIpc, WhatAPartnerWroteBadlyDropsTheEntryAndCountsIt)
{
    struct row {
        const char *what;
        uint64_t from_bus, to_bus;
        uint32_t slot;
        bool set_from, set_to;
        int bad_head; /* -1: none */
        // Names the one counter the row must move; the check that the total is 1 shows that no
        // other counter moved with it.
        uint32_t drops::*counter;
    };
    // Indexes run from 0 to ENTRIES - 1, so ENTRIES is the smallest bad head. The slot 16 row
    // leaves both set flags false because set_up asserts that its block writes succeed.
    const row rows[] = {
        {"the sender's address is outside the window", 0x942870u, kPtrBus, 0, true, true, -1, &drops::bad_address},
        {"the partner's address is past the window",
         kPtrBus,
         REG_WIN_BUS + REG_WIN_BYTES,
         0,
         true,
         true,
         -1,
         &drops::bad_address},
        {"the partner's head index is past its ring", kPtrBus, kPtrBus, 0, true, true, ENTRIES, &drops::bad_index},
        {"the partner's head index is huge", kPtrBus, kPtrBus, 6, true, true, 0x7FFFFFFF, &drops::bad_index},
        {"the sender's slot is not set up", kPtrBus, kPtrBus, 0, false, true, -1, &drops::not_set_up},
        {"no slot 16", kPtrBus, kPtrBus, 16, false, false, -1, &drops::bad_slot},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.what);
        // Wipes the indexes and block words of the previous row; the new chip objects below start
        // their drop counts at 0.
        region_clear(r);
        chip a(r, 0), b(r, 1);
        if (c.set_from)
            set_up(a, c.slot, c.from_bus);
        if (c.set_to)
            set_up(b, c.slot ^ 1u, c.to_bus);
        // Done after set_up and before the post, so the sender meets the bad head in a slot that
        // is otherwise ready.
        if (c.bad_head >= 0)
            poke_index(r, 1, c.slot ^ 1u, 0, (uint32_t)c.bad_head);
        const std::vector<uint8_t> e = entry(1);
        const size_t rings = hw_mlo::partner_rings().size();
        EXPECT_EQ(a.post(c.slot, e.data(), e.size()), 0u);
        EXPECT_EQ(a.dropped().*c.counter, 1u);
        EXPECT_EQ(a.dropped().total(), 1u);
        EXPECT_EQ(hw_mlo::partner_rings().size(), rings) << "no doorbell";
        std::vector<uint8_t> got(ENTRY_BYTES);
        EXPECT_FALSE(b.take(c.slot ^ 1u, got.data()));
    }
}

TEST_F(MloIpc, AFullRingDropsAndATakerRefusesBadIndexes)
{
    chip a(r, 0), b(r, 1);
    set_up(a, 0);
    set_up(b, 1);
    const std::vector<uint8_t> e = entry(9);
    uint32_t delivered = 0;
    // Nothing is taken meanwhile, so of ENTRIES + 3 posts ENTRIES - 1 fit and the other 4 count as
    // full.
    for (uint32_t i = 0; i < ENTRIES + 3; i++)
        delivered += a.post(0, e.data(), e.size());
    EXPECT_EQ(delivered, ENTRIES - 1) << "one slot stays free";
    EXPECT_EQ(a.dropped().full, 4u);
    // The ring still holds entries here, so the refused take below comes from the index and not
    // from an empty ring.
    poke_index(r, 1, 1, 1, 0xFFFFu);
    std::vector<uint8_t> got(ENTRY_BYTES);
    EXPECT_FALSE(b.take(1, got.data()));
    EXPECT_EQ(b.dropped().bad_index, 1u);
}

}  // namespace
