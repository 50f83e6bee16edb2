/*
 * Power-save messages: the size of each type, the bytes a post puts in
 * the owner thread's queue (never more than the type's size, whatever the
 * caller hands), and a full queue that counts a drop instead of stopping
 * the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/cmnos/cmnos_thread.h"
#include "tests/support/le_bytes.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_peer.h"
#include "wal/wal_ps_ap.h"
#include "wal/wal_ps_msg.h"

namespace {

using namespace wal_test;

constexpr uint32_t kOwner = 3;
constexpr uint32_t kSlotsSmall = 16;

class PsMsg : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kOwner}}; }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        saved_ = pdev->owner;
        pdev->owner = cmnos_thread_get_by_id(kOwner);
        ASSERT_NE(pdev->owner, nullptr);
    }
    void TearDown() override
    {
        pdev->owner = saved_;
        WalSocTest::TearDown();
    }
    cmnos_thread_blk *saved_ = nullptr;
};

/* An owner whose queue holds a few messages only. */
class PsMsgFull : public PsMsg {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override { return {{kOwner, "fake", kSlotsSmall}}; }
};

TEST(PsMsgSize, EachTypeHasItsSizeAndUnknownTypesTheHeadAlone)
{
    struct row {
        uint32_t type, bytes;
    } const rows[] = {{0, 12},
                      {2, 20},
                      {3, 16},
                      {6, 16},
                      {7, 8},
                      {9, 72},
                      {10, 72},
                      {11, 16},
                      {12, 20},
                      {14, 8},
                      {17, 12},
                      {18, 16},
                      {19, 16},
                      {21, 16},
                      {22, 8},
                      {0xFFFFFFFFu, 8}};
    for (const row &r : rows)
        EXPECT_EQ(wal_ps_msg_size(r.type), r.bytes) << r.type;
}

/* Every post carries at most its type's size: a 16-byte type keeps 4 of
 * the 56 bytes handed, an 8-byte type not even the subject, a 72-byte
 * type all 56 with the rest zero. */
TEST_F(PsMsg, APostNeverCarriesMoreThanItsTypesSize)
{
    uint8_t data[WAL_PS_MSG_DATA_MAX + 8];
    for (uint32_t i = 0; i < sizeof data; i++)
        data[i] = (uint8_t)(0xA0 + i);
    void *subject = (void *)(uintptr_t)0x11223344u;
    ASSERT_EQ(wal_ps_msg_post(pdev->mac_id, 3, subject, data, sizeof data), 0u);
    ASSERT_EQ(wal_ps_msg_post(pdev->mac_id, 7, subject, data, sizeof data), 0u);
    ASSERT_EQ(wal_ps_msg_post(pdev->mac_id, 9, subject, data, 56), 0u);
    std::vector<msg> m = take(kOwner);
    ASSERT_EQ(m.size(), 3u);
    for (const msg &x : m)
        EXPECT_EQ(x.id, WAL_PS_MSG_ID_OFFLD);
    EXPECT_EQ(m[0].payload,
              (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xA0, 0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(m[1].payload, (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(m[2].payload.size(), 72u);
    EXPECT_EQ(std::vector<uint8_t>(m[2].payload.begin(), m[2].payload.begin() + 12),
              (std::vector<uint8_t>{9, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(memcmp(m[2].payload.data() + 12, data, 56), 0);
    EXPECT_EQ(std::vector<uint8_t>(m[2].payload.begin() + 68, m[2].payload.end()), (std::vector<uint8_t>(4, 0)));
}

TEST_F(PsMsg, TheBitmapPostCarriesSetThenBitmap)
{
    ASSERT_EQ(wal_ps_ap_post_bitmap(pdev->mac_id, 0x00030000u, 1), 0u);
    std::vector<msg> m = take(kOwner);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].payload, (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 3, 0}));
}

/* A flood of posts into a full queue loses messages and counts them; no
 * post stops the image, and an unknown MAC gets an error status. */
TEST_F(PsMsgFull, AFullQueueCountsADropAndTheImageGoesOn)
{
    const uint32_t before = wal_ps_msg_drops();
    uint32_t posted = 0, refused = 0;
    for (uint32_t i = 0; i < kSlotsSmall; i++)
        (wal_ps_msg_post(pdev->mac_id, 12, nullptr, nullptr, 0) == 0 ? posted : refused)++;
    EXPECT_GT(posted, 0u);
    EXPECT_GT(refused, 0u);
    EXPECT_EQ(wal_ps_msg_drops() - before, refused);
    EXPECT_EQ(take(kOwner).size(), posted);
    EXPECT_EQ(wal_ps_msg_post(7, 12, nullptr, nullptr, 0), 3u);
}

}  // namespace
