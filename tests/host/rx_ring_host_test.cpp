// The host's receive data rings: buffers posted on the refill ring with
// their cookies, the firmware's tail counted as buffers taken, frames
// reaped from the destination ring in order, and what the image or the
// MAC writes that the host does not take on trust.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/htt_host.h"
#include "host/rx_ring_host.h"
#include "host/wlfw_host.h"
#include "hostlink/hostlink.h"

namespace {

uint32_t rd(const hostlink::host_memory &m, uint32_t bus)
{
    uint32_t v = 0;
    memcpy(&v, m.at(bus, 4), 4);
    return v;
}

void wr(const hostlink::host_memory &m, uint32_t bus, uint32_t v) { memcpy(m.at(bus, 4), &v, 4); }

struct rig {
    std::vector<uint8_t> backing = std::vector<uint8_t>(1u << 20);
    hostlink::host_memory mem{backing.data(), static_cast<uint32_t>(backing.size())};
    host::host_mem_alloc alloc{mem};
    host::htt_host_ring refill;
    host::rx_ring_host rx{mem, alloc};
    uint32_t dhp = 0, count = 0;

    bool open(uint32_t buffers = 8)
    {
        return !host::htt_rx_ring_setup_msgs(alloc, &refill).empty() && rx.open(refill, 16, buffers, 256);
    }
    /* The MAC writes a frame into the buffer of refill entry e. */
    void mac_write(uint32_t e, const char *text, uint32_t running)
    {
        const uint32_t w0 = rd(mem, refill.base + 8 * e), w1 = rd(mem, refill.base + 8 * e + 4);
        memcpy(mem.at(w0, 16), text, strlen(text));
        const uint32_t at = rx.dest_ring().base + dhp * 4;
        wr(mem, at, w0);
        wr(mem, at + 4, w1);
        wr(mem, at + 8, (uint32_t)strlen(text));
        wr(mem, at + 12, running);
        dhp = (dhp + 8) % (16 * 8);
        wr(mem, rx.dest_ring().hp_addr, dhp);
    }
};

TEST(RxRingHost, DestinationRingSetUpGoldenBytes)
{
    rig r;
    ASSERT_TRUE(r.open());
    const std::vector<uint8_t> m = r.rx.dest_setup_msg();
    ASSERT_EQ(m.size(), host::HTT_HOST_SRING_SETUP_LEN);
    EXPECT_EQ(m[0], 11);
    EXPECT_EQ(m[2], 2) << "HTT ring 2";
    uint32_t base = 0, hp = 0, tp = 0;
    memcpy(&base, m.data() + 4, 4);
    memcpy(&hp, m.data() + 16, 4);
    memcpy(&tp, m.data() + 24, 4);
    EXPECT_EQ(base, r.rx.dest_ring().base);
    EXPECT_EQ(m[12] | m[13] << 8, 16 * 32);
    EXPECT_EQ(m[14], 32);
    EXPECT_EQ(hp, r.rx.dest_ring().hp_addr);
    EXPECT_EQ(tp, r.rx.dest_ring().tp_addr);
}

TEST(RxRingHost, PostsBuffersWithCookiesAndReapsFramesInOrder)
{
    rig r;
    ASSERT_TRUE(r.open(8));
    EXPECT_EQ(r.rx.post(), 8u);
    EXPECT_EQ(rd(r.mem, r.refill.hp_addr), 16u) << "eight entries, in words";
    EXPECT_EQ(rd(r.mem, r.refill.base + 4), 0u << 8) << "buffer 0 first, its cookie in bits 8-31";
    EXPECT_EQ(rd(r.mem, r.refill.base + 12), 1u << 8);
    EXPECT_NE(rd(r.mem, r.refill.base), rd(r.mem, r.refill.base + 8));
    /* The firmware takes five. */
    wr(r.mem, r.refill.tp_addr, 10);
    EXPECT_EQ(r.rx.taken(), 5u);
    r.mac_write(0, "zero", 0);
    r.mac_write(1, "one", 1);
    std::vector<host::rx_data_frame> got;
    EXPECT_EQ(r.rx.reap(got), 2u);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(std::string(got[0].bytes.begin(), got[0].bytes.end()), "zero");
    EXPECT_EQ(std::string(got[1].bytes.begin(), got[1].bytes.end()), "one");
    EXPECT_EQ(rd(r.mem, r.rx.dest_ring().tp_addr), 16u) << "the tail moves past both";
    EXPECT_EQ(r.rx.out_on_rings(), 6u);
    EXPECT_EQ(r.rx.post(), 2u) << "both buffers go out again";
    EXPECT_EQ(r.rx.gaps() + r.rx.doubled() + r.rx.unknown(), 0u);
}

/* An entry naming a buffer that is not out, or not that buffer's address,
 * is dropped and counted; a count seen again is doubled, one skipped a
 * gap; head words outside the rings are ignored. */
TEST(RxRingHost, EntriesTheHostDidNotPostAreCountedNotTaken)
{
    rig r;
    ASSERT_TRUE(r.open(4));
    ASSERT_EQ(r.rx.post(), 4u);
    r.mac_write(0, "a", 0);
    r.mac_write(0, "a again", 0); /* the same buffer twice: no longer out */
    std::vector<host::rx_data_frame> got;
    EXPECT_EQ(r.rx.reap(got), 1u);
    EXPECT_EQ(r.rx.unknown(), 1u);
    r.mac_write(1, "b", 0);
    r.mac_write(2, "c", 5);
    got.clear();
    EXPECT_EQ(r.rx.reap(got), 2u);
    EXPECT_EQ(r.rx.doubled(), 1u);
    EXPECT_EQ(r.rx.gaps(), 1u);
    /* A cookie beyond the buffers. */
    const uint32_t at = r.rx.dest_ring().base + r.dhp * 4;
    wr(r.mem, at + 4, 99u << 8);
    r.dhp = (r.dhp + 8) % 128;
    wr(r.mem, r.rx.dest_ring().hp_addr, r.dhp);
    got.clear();
    EXPECT_EQ(r.rx.reap(got), 0u);
    EXPECT_EQ(r.rx.unknown(), 2u);
    wr(r.mem, r.rx.dest_ring().hp_addr, 7); /* not an entry's start */
    EXPECT_EQ(r.rx.reap(got), 0u);
    wr(r.mem, r.refill.tp_addr, 1000); /* outside the refill ring */
    EXPECT_EQ(r.rx.taken(), 0u);
}

}  // namespace
