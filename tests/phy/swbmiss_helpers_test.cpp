/*
 * The software beacon miss's event ring and miss count, as the WLAN
 * layer's detector calls them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "phy/phyrf_swbmiss.h"

namespace {

/* A vdev record whose word 3 is w. */
struct vdev_words {
    // Stands in for a vdev record by layout alone: the ring code reads word 3, at byte 12.
    uint32_t w[6];
};

vdev_words vdev_with_word3(uint32_t w)
{
    vdev_words v{};
    v.w[3] = w;
    return v;
}

TEST(SwbmissRing, WritesTheNextRecordAndWrapsAfterTheLast)
{
    wlan_swbmiss_evt_rec recs[8];
    // A pattern that no written field matches, so untouched bytes can be told apart.
    memset(recs, 0xA5, sizeof recs);
    // The next index is 7 of 8, so this one call both fills the last record and wraps the index to
    // 0.
    wlan_swbmiss_evt_ring ring{recs, 7, 8};
    const vdev_words v = vdev_with_word3(0xC0001234u);
    const uint64_t t = wlan_swbmiss_RecordEvent(&ring, &v, 0x5A, 0x11111111u, 0x22222222u);
    EXPECT_EQ(ring.next, 0u);
    EXPECT_EQ(recs[7].time, t);
    EXPECT_EQ(recs[7].value_a, 0x11111111u);
    EXPECT_EQ(recs[7].value_b, 0x22222222u);
    // Only the low 30 bits of the word are kept: 0xC0001234 loses its top two bits.
    EXPECT_EQ(recs[7].vdev_word, 0x00001234u);
    EXPECT_EQ(recs[7].code, 0x5Au);
    /* The bytes after the code are not written; the other records untouched. */
    for (uint8_t b : recs[7].pad)
        EXPECT_EQ(b, 0xA5u);
    EXPECT_EQ(recs[6].code, 0xA5u);
    /* The next call writes record 0 with a later or equal time. */
    const uint64_t t2 = wlan_swbmiss_RecordEvent(&ring, &v, 1, 2, 3);
    EXPECT_EQ(ring.next, 1u);
    EXPECT_EQ(recs[0].code, 1u);
    EXPECT_GE(t2, t);
}

TEST(SwbmissRing, RecordLayoutIsTimeThenValueBThenValueA)
{
    wlan_swbmiss_evt_rec rec;
    // Zeroed because the three bytes after the code are never written, yet the comparison covers
    // all 24.
    memset(&rec, 0, sizeof rec);
    wlan_swbmiss_evt_ring ring{&rec, 0, 1};
    const vdev_words v = vdev_with_word3(0xFFFFFFFFu);
    const uint64_t t = wlan_swbmiss_RecordEvent(&ring, &v, 0x9C, 0x04030201u, 0x08070605u);
    uint8_t want[24] = {};
    // The time cannot be known beforehand, so the returned value is used. Behind it come value B,
    // value A, the vdev word cut to 0x3FFFFFFF and the code, with the words in little-endian
    // order.
    memcpy(want, &t, 8);
    const uint8_t tail[] = {0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xFF, 0xFF, 0x3F, 0x9C};
    memcpy(want + 8, tail, sizeof tail);
    EXPECT_EQ(memcmp(&rec, want, sizeof want), 0);
    EXPECT_EQ(ring.next, 0u); /* one record: always record 0 */
}

struct bad_ring_case {
    const char *name;
    uint16_t next, count;
};

TEST(SwbmissRing, AnIndexNotBelowTheCountWritesNothing)
{
    const bad_ring_case cases[] = {{"no records", 0, 0}, {"stale index", 5, 4}, {"index at count", 4, 4}};
    for (const bad_ring_case &c : cases) {
        SCOPED_TRACE(c.name);
        wlan_swbmiss_evt_rec recs[4];
        memset(recs, 0xEE, sizeof recs);
        // An index at or past the count is not used for a write; it is put back to 0, also when
        // the ring has no records.
        wlan_swbmiss_evt_ring ring{recs, c.next, c.count};
        const vdev_words v = vdev_with_word3(1);
        (void)wlan_swbmiss_RecordEvent(&ring, &v, 1, 2, 3);
        EXPECT_EQ(ring.next, 0u);
        for (const wlan_swbmiss_evt_rec &r : recs)
            EXPECT_EQ(r.code, 0xEEu);
    }
    /* No ring at all is harmless. */
    (void)wlan_swbmiss_RecordEvent(nullptr, nullptr, 1, 2, 3);
}

struct count_case {
    const char *name;
    wlan_swbmiss_bmiss_cfg cfg;
    uint32_t want;
};

TEST(SwbmissCount, FromTheModeSpanAndCounts)
{
    // The fields are mode, mode 3 count, count of the other modes, span in microseconds and
    // interval in units of 1024 us. In mode 3 a span wins: 1024000 / (100 * 1024) = 10, cut to 12
    // bits and at least 1. Without a span the low byte of the first count is used, with 0 becoming
    // 2. Other modes ignore the span and take 12 bits of their own count, so 0x1000 becomes 0 and
    // is raised to 1.
    const count_case cases[] = {
        {"span of ten intervals", {3, 0, 0, 1024000, 100}, 10},
        {"span shorter than an interval", {3, 0, 0, 50000, 100}, 1},
        {"span without an interval", {3, 0, 0, 1024000, 0}, 1},
        {"span count keeps 12 bits", {3, 0, 0, 4097u * 1024u, 1}, 1},
        {"mode 3 without span, count 0", {3, 0, 0, 0, 100}, 2},
        {"mode 3 without span takes the low byte", {3, 0x107, 0, 0, 100}, 7},
        {"mode 3 low byte 0 of a larger count", {3, 0x100, 0, 0, 100}, 2},
        {"other mode, count above 12 bits", {1, 0, 0x1000, 0, 100}, 1},
        {"other mode, count 0", {0, 9, 0, 500000, 100}, 1},
        {"other mode keeps 12 bits", {2, 0, 0x1ABC, 0, 100}, 0xABC},
    };
    for (const count_case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wlan_swbmiss_GetBmissCount(&c.cfg), c.want);
    }
    EXPECT_EQ(wlan_swbmiss_GetBmissCount(nullptr), 1u);
}

}  // namespace
