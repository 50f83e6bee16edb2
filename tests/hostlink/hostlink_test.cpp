// The host link in one process: the image's end and the host peer's end
// meet over the socket and share host memory at the image's bus addresses.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "hostlink/hostlink.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

TEST(HostLinkFrame, GoldenBytes)
{
    const uint8_t payload[] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(hostlink::encode_frame(hostlink::CH_DOORBELL, payload, 3),
              (std::vector<uint8_t>{0x04, 0x00, 0x00, 0x00, 0x02, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(hostlink::encode_frame(hostlink::CH_FATAL, nullptr, 0),
              (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x06}));
}

// Collects what the image's end received on one channel.
struct inbox {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::vector<uint8_t>> got;
    void put(const uint8_t *p, size_t n)
    {
        std::lock_guard<std::mutex> g(m);
        got.emplace_back(p, p + n);
        cv.notify_all();
    }
    bool wait_for(size_t count)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return got.size() >= count; });
    }
};

class HostLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "hostlink-test-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        hostlink::image_on(hostlink::CH_DOORBELL,
                           [this](const uint8_t *p, size_t n) { box_.put(p, n); });
        ASSERT_TRUE(peer_.connect(name_, 10000));
    }
    void TearDown() override
    {
        peer_.disconnect();
        hostlink::image_stop();
    }
    // The image's end sees the connection only once its thread accepted it.
    void wait_connected()
    {
        for (int i = 0; i < 2000 && !hostlink::image_connected(); i++)
            usleep(1000);
        ASSERT_TRUE(hostlink::image_connected());
    }
    std::string name_;
    hostlink::peer peer_;
    inbox box_;
};

TEST_F(HostLink, FramesCrossBothWaysInOrderAndTheTapSeesThem)
{
    std::vector<std::string> seen;
    peer_.set_tap([&](bool to_image, uint8_t ch, const uint8_t *, size_t n) {
        seen.push_back(std::string(to_image ? ">" : "<") + hostlink::channel_name(ch) + ":" +
                       std::to_string(n));
    });
    const uint8_t a[] = {1, 2, 3, 4, 5, 6, 7, 8}, b[] = {9};
    ASSERT_TRUE(peer_.send(hostlink::CH_DOORBELL, a, sizeof a));
    ASSERT_TRUE(peer_.send(hostlink::CH_DOORBELL, b, sizeof b));
    ASSERT_TRUE(box_.wait_for(2));
    EXPECT_EQ(box_.got[0], std::vector<uint8_t>(a, a + 8));
    EXPECT_EQ(box_.got[1], std::vector<uint8_t>(b, b + 1));

    wait_connected();
    const uint8_t up[] = {0x10, 0x20};
    ASSERT_TRUE(hostlink::image_send(hostlink::CH_SVC, up, sizeof up));
    uint8_t ch = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(peer_.recv(ch, payload, 10000));
    EXPECT_EQ(ch, hostlink::CH_SVC);
    EXPECT_EQ(payload, std::vector<uint8_t>(up, up + 2));
    EXPECT_EQ(seen, (std::vector<std::string>{">doorbell:8", ">doorbell:1", "<svc:2"}));
}

TEST_F(HostLink, HostMemoryIsSharedAtTheImagesBusAddresses)
{
    hostlink::host_memory img = hostlink::image_host_memory();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(img.base), hostlink::HOST_MEM_BUS_BASE);
    const hostlink::host_memory &host = peer_.memory();
    ASSERT_EQ(host.size, hostlink::HOST_MEM_SIZE);
    uint8_t *p = host.at(hostlink::HOST_MEM_BUS_BASE + 0x1000, 4);
    ASSERT_NE(p, nullptr);
    memcpy(p, "\x11\x22\x33\x44", 4);
    EXPECT_EQ(memcmp(reinterpret_cast<void *>(uintptr_t{hostlink::HOST_MEM_BUS_BASE + 0x1000}),
                     "\x11\x22\x33\x44", 4),
              0);
    EXPECT_EQ(host.bus_of(p), hostlink::HOST_MEM_BUS_BASE + 0x1000);
    // Addresses and ranges outside host memory resolve to nothing.
    EXPECT_EQ(host.at(hostlink::HOST_MEM_BUS_BASE - 1), nullptr);
    EXPECT_EQ(host.at(hostlink::HOST_MEM_BUS_BASE + hostlink::HOST_MEM_SIZE - 2, 4), nullptr);
    EXPECT_EQ(host.at(0xFFFFFFFFu, 4), nullptr);
}

TEST_F(HostLink, ClockStepAnswersWithTheTimeReached)
{
    kora_sim::set_virtual_clock(true);
    uint64_t before = kora_timer_get_ticks();
    uint8_t step[8] = {0x00, 0x4B, 0, 0, 0, 0, 0, 0}; // 19200 ticks, 1 ms
    ASSERT_TRUE(peer_.send(hostlink::CH_CLOCK, step, sizeof step));
    uint8_t ch = 0;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(peer_.recv(ch, payload, 10000));
    kora_sim::set_virtual_clock(false);
    ASSERT_EQ(ch, hostlink::CH_CLOCK);
    ASSERT_EQ(payload.size(), 8u);
    uint64_t now = 0;
    for (int i = 7; i >= 0; i--)
        now = now << 8 | payload[i];
    EXPECT_GE(now, before + 19200);
}

TEST_F(HostLink, AnOversizedFrameEndsTheConnectionAndTheNextHostIsServed)
{
    // A rogue host writes a length word above the limit by hand.
    peer_.disconnect();
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::string path = hostlink::socket_path(name_);
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    const uint8_t bad[] = {0xFF, 0xFF, 0xFF, 0x7F, hostlink::CH_DOORBELL};
    ASSERT_EQ(write(fd, bad, sizeof bad), (ssize_t)sizeof bad);
    // The image refuses to read it and closes its end.
    char c;
    EXPECT_EQ(read(fd, &c, 1), 0);
    close(fd);
    EXPECT_TRUE(box_.got.empty());

    // A well-behaved host connects afterwards and is served.
    ASSERT_TRUE(peer_.connect(name_, 10000));
    const uint8_t ok[] = {7};
    ASSERT_TRUE(peer_.send(hostlink::CH_DOORBELL, ok, 1));
    ASSERT_TRUE(box_.wait_for(1));
    EXPECT_EQ(box_.got[0], std::vector<uint8_t>{7});
}

}  // namespace
