/*
 * The WAL's event-handler table: the transmit-time query over the
 * time-form records (filters by vdev, peer and frame kind, the smallest
 * answer, the defaults by frame kind), a full table that refuses the next
 * registration, and the high-water mark the query walks to.
 */
#include <gtest/gtest.h>

#include <vector>

#include "wal/wal_event_handler.h"
#include "wal/wal_event_handler_testing.h"
#include "wal/wal_peer.h"
#include "wal/wal_vdev.h"

namespace {

struct call {
    wal_vdev *vdev;
    wal_peer *peer;
    uint8_t kind;
};
std::vector<call> g_calls;
uint64_t g_answer[4];

template <int N>
uint64_t answer(wal_vdev *vdev, wal_peer *peer, uint8_t kind)
{
    g_calls.push_back({vdev, peer, kind});
    return g_answer[N];
}

int64_t kind_handler(void *, void *) { return 7; }

class WalEventHandler : public ::testing::Test {
protected:
    void SetUp() override
    {
        wal_event_handler_reset();
        g_calls.clear();
        for (uint64_t &a : g_answer)
            a = WAL_EVENT_TIME_NONE;
        peer.vdev = &vdev;
    }
    void TearDown() override { wal_event_handler_reset(); }

    /* A management frame of the peer: frame control byte fc, then len - 1
     * bytes, bytes 24 and 25 the action category and action. */
    wal_event_frame mgmt(uint8_t fc, uint32_t len, uint8_t cat = 0, uint8_t act = 0)
    {
        buf.assign(len, 0);
        if (len > 0)
            buf[0] = fc;
        if (len > 25) {
            buf[24] = cat;
            buf[25] = act;
        }
        return {WAL_EVENT_DESC_MGMT, buf.data(), len, &peer};
    }

    wal_vdev vdev{}, other_vdev{};
    wal_peer peer{}, other_peer{};
    std::vector<uint8_t> buf;
};

TEST_F(WalEventHandler, DefaultsWithoutAMatchingHandler)
{
    const struct {
        const char *what;
        uint8_t fc;
        uint32_t len;
        uint8_t cat, act;
        uint64_t time;
    } cases[] = {
        {"QoS Null", 0xC8, 26, 0, 0, 50000},
        {"Null", 0x48, 24, 0, 0, 50000},
        {"CTS", 0xC4, 10, 0, 0, 30000},
        {"CF-End", 0xE4, 16, 0, 0, 30000},
        {"probe response", 0x50, 60, 0, 0, WAL_EVENT_TIME_NONE},
        {"operating mode notification", 0xD0, 27, 21, 2, 50000},
        {"SM power save", 0xD0, 27, 7, 1, 50000},
        {"another action", 0xD0, 27, 7, 2, WAL_EVENT_TIME_NONE},
        {"an action frame without its action byte", 0xD0, 25, 0, 0, WAL_EVENT_TIME_NONE},
        {"an empty frame", 0xC8, 0, 0, 0, WAL_EVENT_TIME_NONE},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const wal_event_frame f = mgmt(c.fc, c.len, c.cat, c.act);
        EXPECT_EQ(wal_event_handler_time_query(&f), c.time);
    }
    /* A kind-form handler is never asked by the query. */
    ASSERT_EQ(wal_event_handler_register(WAL_EVENT_KIND_QUIET_START, kind_handler, nullptr), 0);
    const wal_event_frame f = mgmt(0x50, 60);
    EXPECT_EQ(wal_event_handler_time_query(&f), WAL_EVENT_TIME_NONE);
}

TEST_F(WalEventHandler, FrameKindsByDescriptorType)
{
    const uint8_t fc = 0xD0;
    const struct {
        uint8_t type;
        uint32_t kind;
    } cases[] = {
        {WAL_EVENT_DESC_BEACON, 0x80}, {25, 0x24}, {28, 0x24}, {17, 0xD0}, {19, 0xD0}, {20, 0xFFFF}, {0, 0xFFFF}};
    for (const auto &c : cases) {
        const wal_event_frame f{c.type, &fc, 1, nullptr};
        EXPECT_EQ(wal_event_frame_kind(&f), c.kind) << (int)c.type;
    }
}

TEST_F(WalEventHandler, TheSmallestAnswerOfTheMatchingHandlers)
{
    /* 0: any frame of the peer's vdev; 1: QoS Null frames of another
     * peer; 2: QoS Null of any peer; 3: any frame, no limit. */
    ASSERT_GE(wal_event_handler_register(11, answer<0>, &vdev, nullptr, WAL_EVENT_FRAME_ANY), 0);
    ASSERT_GE(wal_event_handler_register(12, answer<1>, nullptr, &other_peer, 0xC8), 0);
    ASSERT_GE(wal_event_handler_register(13, answer<2>, nullptr, nullptr, 0xC8), 0);
    ASSERT_GE(wal_event_handler_register(14, answer<3>, nullptr, nullptr, WAL_EVENT_FRAME_ANY), 0);
    g_answer[0] = 9000;
    g_answer[1] = 1;
    g_answer[2] = 4000;

    wal_event_frame f = mgmt(0xC8, 26);
    EXPECT_EQ(wal_event_handler_time_query(&f), 4000u);
    ASSERT_EQ(g_calls.size(), 3u) << "the other peer's handler is not asked";
    EXPECT_EQ(g_calls[0].vdev, &vdev);
    EXPECT_EQ(g_calls[0].peer, &peer);
    EXPECT_EQ(g_calls[0].kind, 0xC8);

    /* A probe response passes only the frame-kind filters of any kind. */
    g_calls.clear();
    f = mgmt(0x50, 60);
    EXPECT_EQ(wal_event_handler_time_query(&f), 9000u);
    EXPECT_EQ(g_calls.size(), 2u);

    /* Every match answering no limit leaves the frame kind's default. */
    g_answer[0] = g_answer[2] = WAL_EVENT_TIME_NONE;
    f = mgmt(0xC8, 26);
    EXPECT_EQ(wal_event_handler_time_query(&f), 50000u);

    /* Another vdev's frame skips the vdev's handler; removal by (module,
     * vdev, peer). */
    other_peer.vdev = &other_vdev;
    g_answer[0] = 5;
    f = {WAL_EVENT_DESC_MGMT, buf.data(), 26, &other_peer};
    g_calls.clear();
    EXPECT_EQ(wal_event_handler_time_query(&f), 1u);
    EXPECT_EQ(wal_event_handler_unregister(12, nullptr, (wal_peer *)nullptr), -1);
    EXPECT_EQ(wal_event_handler_unregister(12, (wal_vdev *)nullptr, &other_peer), 0);
    EXPECT_EQ(wal_event_handler_time_query(&f), 50000u);
}

TEST_F(WalEventHandler, AFullTableRefusesTheNextRegistration)
{
    std::vector<wal_peer> peers(WAL_EVENT_HANDLER_SLOTS + 1);
    for (uint32_t i = 0; i < WAL_EVENT_HANDLER_SLOTS; i++)
        ASSERT_EQ(wal_event_handler_register(20, answer<0>, nullptr, &peers[i], WAL_EVENT_FRAME_ANY), (int32_t)i);
    EXPECT_EQ(wal_event_handler_high_water(), WAL_EVENT_HANDLER_SLOTS - 1);
    EXPECT_EQ(wal_event_handler_register(20, answer<1>, nullptr, &peers[WAL_EVENT_HANDLER_SLOTS], WAL_EVENT_FRAME_ANY),
              -1);
    EXPECT_EQ(wal_event_handler_register(WAL_EVENT_KIND_BCN_AP, kind_handler, nullptr), -1);

    /* Slot 127 keeps its own record: its peer's frame asks it. */
    g_answer[0] = 77;
    g_answer[1] = 1;
    const wal_event_frame f{WAL_EVENT_DESC_MGMT, nullptr, 0, &peers[WAL_EVENT_HANDLER_SLOTS - 1]};
    EXPECT_EQ(wal_event_handler_time_query(&f), 77u);

    /* Freeing the top lowers the mark to the highest live slot below it. */
    for (uint32_t i = 60; i < WAL_EVENT_HANDLER_SLOTS - 1; i++)
        ASSERT_EQ(wal_event_handler_unregister(20, (wal_vdev *)nullptr, &peers[i]), 0);
    EXPECT_EQ(wal_event_handler_high_water(), WAL_EVENT_HANDLER_SLOTS - 1);
    ASSERT_EQ(wal_event_handler_unregister(20, (wal_vdev *)nullptr, &peers[WAL_EVENT_HANDLER_SLOTS - 1]), 0);
    EXPECT_EQ(wal_event_handler_high_water(), 59u);
    for (uint32_t i = 0; i < 60; i++)
        ASSERT_EQ(wal_event_handler_unregister(20, (wal_vdev *)nullptr, &peers[i]), 0);
    EXPECT_EQ(wal_event_handler_high_water(), 0u);
}

}  // namespace
