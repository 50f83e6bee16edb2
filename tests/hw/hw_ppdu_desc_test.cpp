/*
 * PPDU descriptor reader of the MAC model: a chain built byte by byte in
 * DMA memory reads back with every header field and payload, zero words
 * are skipped, flagged headers give their 3-bit value, the header bytes
 * 48 and 52 name the area, and every broken chain is reported at the
 * offending TLV without a read past the block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw_ppdu_desc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

using hw_ppdu_desc::status;

/* DMA memory: a descriptor block at the start. */
alignas(64) uint8_t g_mem[8192];

uint64_t bus(const void *p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

/* A TLV header word. */
uint32_t hdr(uint32_t tag, uint32_t len, uint32_t link, uint32_t user, bool flag = false, uint32_t value = 0)
{
    return tag << 1 | len << 10 | value << 19 | link << 22 | (flag ? 1u << 25 : 0u) | user << 26;
}

class HwPpduDesc : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(g_mem, 0, sizeof(g_mem));
        ASSERT_EQ(kora_bus_map_set(0, bus(g_mem), (uint32_t)bus(g_mem), sizeof(g_mem)), KORA_EOK);
    }
    void TearDown() override { kora_sim::bus_map_reset(); }

    /* Writes a header at TLV offset off of the block and returns the next
     * TLV offset. */
    static uint32_t put(uint32_t off, uint32_t w, uint32_t len)
    {
        memcpy(g_mem + hw_ppdu_desc::HDR_LEN + off, &w, 4);
        return off + 8 + len;
    }
    /* A type-2 block: a 16-byte TLV, a flagged 24-byte TLV with payload, a
     * gap of two zero words, a padding TLV up to the end TLV at 120. */
    static void type2_block()
    {
        g_mem[hw_ppdu_desc::TYPE_OFF] = 2;
        uint32_t off = put(0, hdr(0x081, 16, 5, 0), 16);
        off = put(off, hdr(0x09A, 24, 3, 2, true, 6), 24);
        for (uint32_t i = 0; i < 24; i++)
            g_mem[128 + off - 24 + i] = static_cast<uint8_t>(0xC0 + i);
        off += 16; /* the gap */
        off = put(off, hdr(0x081, 120 - off - 8, 5, 0), 120 - off - 8);
        put(off, hdr(0x13F, 0, 5, 0), 0);
    }
};

TEST_F(HwPpduDesc, ReadsAWholeChain)
{
    type2_block();
    const auto c = hw_ppdu_desc::read_block(bus(g_mem));
    ASSERT_EQ(c.st, status::ok);
    EXPECT_EQ(c.type, 2u);
    ASSERT_EQ(c.tlvs.size(), 4u);
    const hw_ppdu_desc::tlv &f = c.tlvs[1];
    EXPECT_EQ(f.off, 24u);
    EXPECT_EQ(f.tag, 0x09Au);
    EXPECT_EQ(f.len, 24u);
    EXPECT_TRUE(f.flag);
    EXPECT_EQ(f.value, 6u);
    EXPECT_EQ(f.link, 3u);
    EXPECT_EQ(f.user, 2u);
    ASSERT_EQ(f.payload.size(), 24u);
    EXPECT_EQ(f.payload[0], 0xC0);
    EXPECT_EQ(f.payload[23], 0xD7);
    EXPECT_EQ(c.tlvs[2].off, 72u); /* after the gap */
    EXPECT_EQ(c.tlvs[3].tag, hw_ppdu_desc::TAG_END);
    EXPECT_EQ(c.end_off, 120u);
}

TEST_F(HwPpduDesc, HeaderBytesNameTheArea)
{
    type2_block();
    const uint64_t area = bus(g_mem) + hw_ppdu_desc::HDR_LEN;
    const uint32_t lo = static_cast<uint32_t>(area), hi = static_cast<uint32_t>(area >> 32) | 1u << 23;
    memcpy(g_mem + hw_ppdu_desc::AREA_LO_OFF, &lo, 4);
    memcpy(g_mem + hw_ppdu_desc::AREA_HI_OFF, &hi, 4);
    const auto c = hw_ppdu_desc::read_from_header(bus(g_mem));
    ASSERT_EQ(c.st, status::ok);
    EXPECT_EQ(c.tlvs.size(), 4u);
    /* An area that ends inside the padding TLV at 72. */
    const auto s = hw_ppdu_desc::read_area(area, 100);
    EXPECT_EQ(s.st, status::leaves_block);
    EXPECT_EQ(s.end_off, 72u);
}

TEST_F(HwPpduDesc, BrokenChainsAreReported)
{
    struct row {
        const char *name;
        void (*bend)();
        status st;
        uint32_t at;
    };
    const row rows[] = {
        {"length into the records", [] { put(72, hdr(0x081, 100, 5, 0), 0); }, status::into_user_records, 72},
        {"length past the block", [] { put(72, hdr(0x081, 0xFFF, 5, 0), 0); }, status::into_user_records, 72},
        {"no end TLV", [] { put(120, 0, 0); }, status::no_end, 152},
        {"flagged length past", [] { put(72, hdr(0x081, 0x1FF, 5, 0, true), 0); }, status::into_user_records, 72},
        {"type 26", [] { g_mem[hw_ppdu_desc::TYPE_OFF] = 26; }, status::bad_type, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        type2_block();
        r.bend();
        const auto c = hw_ppdu_desc::read_block(bus(g_mem));
        EXPECT_EQ(c.st, r.st);
        EXPECT_EQ(c.end_off, r.at);
    }
    /* A block the image never handed to DMA. */
    static uint8_t elsewhere[328];
    EXPECT_EQ(hw_ppdu_desc::read_block(bus(elsewhere)).st, status::unreachable);
    /* A block whose tail lies outside DMA memory. */
    type2_block();
    g_mem[sizeof(g_mem) - 256 + hw_ppdu_desc::TYPE_OFF] = 25;
    EXPECT_EQ(hw_ppdu_desc::read_block(bus(g_mem + sizeof(g_mem) - 256)).st, status::unreachable);
}

}  // namespace
