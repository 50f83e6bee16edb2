// The host link in one process: the image's end and the host peer's end
// meet over the socket and share host memory at the image's bus addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <thread>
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

// A raw client of an instance's socket, as a host that writes bytes by hand.
int raw_connect(const std::string &name)
{
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    std::string path = hostlink::socket_path(name);
    memcpy(a.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool write_bytes(int fd, const uint8_t *p, size_t n) { return n == 0 || write(fd, p, n) == (ssize_t)n; }

// True when the other end closes fd within 5 s (read gives end of stream).
bool closed_by_peer(int fd)
{
    pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, 5000) != 1)
        return false;
    char c;
    return read(fd, &c, 1) == 0;
}

std::vector<uint8_t> frame_header(uint32_t n, uint8_t ch)
{
    return {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)(n >> 16), (uint8_t)(n >> 24), ch};
}

// Frames of more than their channel's payload may carry, and a length of
// 0; the length 0x60100 is what a reader out of step took from inside a
// service frame.
struct refused_case {
    uint32_t n;
    uint8_t ch;
};
const refused_case kRefused[] = {
    {0, hostlink::CH_DOORBELL},
    {1 + 9, hostlink::CH_DOORBELL},
    {1 + 5, hostlink::CH_INTR},
    {1 + 9, hostlink::CH_CLOCK},
    {1 + 1, hostlink::CH_FATAL},
    {0x60100, hostlink::CH_SVC},
    {0x60100, 0x42},
    {0xFFFFFFFFu, hostlink::CH_EXIT},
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

// A frame that arrives in two pieces, split at every offset of its header
// and payload, with the second piece coming before and after the link
// thread's 100 ms poll runs out: the image's end keeps what it has and
// hands over the whole frame, and the frame after it too.
TEST_F(HostLink, AFrameSplitInTimeAtAnyOffsetReachesTheImageWhole)
{
    peer_.disconnect();
    int fd = raw_connect(name_);
    ASSERT_GE(fd, 0);
    const uint8_t a[] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    const uint8_t b[] = {0x99};
    std::vector<uint8_t> fa = hostlink::encode_frame(hostlink::CH_DOORBELL, a, sizeof a);
    std::vector<uint8_t> fb = hostlink::encode_frame(hostlink::CH_DOORBELL, b, sizeof b);
    size_t expect = 0;
    for (int delay_ms : {60, 130}) {
        for (size_t k = 1; k < fa.size(); k++) {
            ASSERT_TRUE(write_bytes(fd, fa.data(), k));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            ASSERT_TRUE(write_bytes(fd, fa.data() + k, fa.size() - k));
            ASSERT_TRUE(write_bytes(fd, fb.data(), fb.size()));
            expect += 2;
            ASSERT_TRUE(box_.wait_for(expect)) << "split at " << k << " with " << delay_ms << " ms";
            std::lock_guard<std::mutex> g(box_.m);
            EXPECT_EQ(box_.got[expect - 2], std::vector<uint8_t>(a, a + sizeof a)) << k;
            EXPECT_EQ(box_.got[expect - 1], std::vector<uint8_t>(b, b + 1)) << k;
        }
    }
    close(fd);
}

// A header whose payload would be longer than its channel carries is
// refused at once, without waiting for the payload, with a log line; the
// next host is served.
TEST_F(HostLink, TheImageRefusesAFrameLongerThanItsChannelAtTheHeader)
{
    peer_.disconnect();
    for (const refused_case &c : kRefused) {
        int fd = raw_connect(name_);
        ASSERT_GE(fd, 0);
        testing::internal::CaptureStderr();
        std::vector<uint8_t> h = frame_header(c.n, c.ch);
        ASSERT_TRUE(write_bytes(fd, h.data(), h.size()));
        bool closed = closed_by_peer(fd);
        // The connection ends once the link thread has logged.
        for (int i = 0; i < 2000 && hostlink::image_connected(); i++)
            usleep(1000);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(closed) << "n " << c.n << " channel " << (int)c.ch;
        EXPECT_NE(err.find("host link: frame of " + std::to_string(c.n) + " bytes on channel " + std::to_string(c.ch)),
                  std::string::npos)
            << err;
        close(fd);
    }
    EXPECT_TRUE(box_.got.empty());
    ASSERT_TRUE(peer_.connect(name_, 10000));
    const uint8_t ok[] = {7};
    ASSERT_TRUE(peer_.send(hostlink::CH_DOORBELL, ok, 1));
    ASSERT_TRUE(box_.wait_for(1));
    EXPECT_EQ(box_.got[0], std::vector<uint8_t>{7});
}

// The host's end against an image's end that the test plays by hand: the
// instance's socket and a small memory file.
class HostLinkPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        name_ = "hostlink-peer-test-" + std::to_string(getpid());
        int mem = open(hostlink::memory_path(name_).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(mem, 0);
        ASSERT_EQ(ftruncate(mem, 4096), 0);
        close(mem);
        listen_fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(listen_fd_, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        std::string path = hostlink::socket_path(name_);
        memcpy(a.sun_path, path.c_str(), path.size() + 1);
        unlink(path.c_str());
        ASSERT_EQ(bind(listen_fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        ASSERT_EQ(listen(listen_fd_, 1), 0);
        ASSERT_TRUE(peer_.connect(name_, 5000));
        image_fd_ = accept(listen_fd_, nullptr, nullptr);
        ASSERT_GE(image_fd_, 0);
    }
    void TearDown() override
    {
        peer_.disconnect();
        if (image_fd_ >= 0)
            close(image_fd_);
        if (listen_fd_ >= 0)
            close(listen_fd_);
        hostlink::remove_files(name_);
    }
    // Receives one frame with short time-outs, as wlanhost's loops do,
    // for at most 5 s.
    bool recv_within(uint8_t &ch, std::vector<uint8_t> &p)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            bool late = false;
            if (peer_.recv(ch, p, 40, &late))
                return true;
            if (!late)
                return false;
        }
        return false;
    }
    std::string name_;
    int listen_fd_ = -1, image_fd_ = -1;
    hostlink::peer peer_;
};

TEST_F(HostLinkPeer, AFrameSplitInTimeAtAnyOffsetReachesTheHostWhole)
{
    const uint8_t a[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const uint8_t b[] = {0x5A, 0xA5, 0x5A, 0xA5};
    std::vector<uint8_t> fa = hostlink::encode_frame(hostlink::CH_SVC, a, sizeof a);
    std::vector<uint8_t> fb = hostlink::encode_frame(hostlink::CH_INTR, b, sizeof b);
    for (int delay_ms : {20, 90}) {
        for (size_t k = 1; k < fa.size(); k++) {
            std::thread image([&] {
                write_bytes(image_fd_, fa.data(), k);
                std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
                write_bytes(image_fd_, fa.data() + k, fa.size() - k);
                write_bytes(image_fd_, fb.data(), fb.size());
            });
            uint8_t ch = 0;
            std::vector<uint8_t> p;
            bool first = recv_within(ch, p);
            EXPECT_TRUE(first && ch == hostlink::CH_SVC && p == std::vector<uint8_t>(a, a + sizeof a))
                << "split at " << k << " with " << delay_ms << " ms";
            bool second = recv_within(ch, p);
            EXPECT_TRUE(second && ch == hostlink::CH_INTR && p == std::vector<uint8_t>(b, b + sizeof b))
                << "split at " << k << " with " << delay_ms << " ms";
            image.join();
            ASSERT_FALSE(peer_.closed());
        }
    }
}

/* In lock-step the frames one clock step brings reach the host in the order
 * of their channels, each channel's in the order it came, with the step's
 * answer last: the order two of the image's threads wrote them in within
 * the step does not show. */
TEST_F(HostLinkPeer, InLockStepTheFramesOfAStepComeInTheOrderOfTheirChannels)
{
    constexpr uint64_t kStep = 384000; /* 20 ms of 19.2 MHz ticks */
    peer_.set_lockstep([] { return kStep; });
    const uint8_t zero[8] = {};
    const size_t step_len = hostlink::encode_frame(hostlink::CH_CLOCK, zero, sizeof zero).size();
    struct tagged {
        uint8_t ch, tag;
    };
    const std::vector<std::vector<tagged>> steps = {
        {{hostlink::CH_AIR, 1},
         {hostlink::CH_INTR, 2},
         {hostlink::CH_SVC, 3},
         {hostlink::CH_AIR, 4},
         {hostlink::CH_INTR, 5}},
        {{hostlink::CH_INTR, 6}, {hostlink::CH_AIR, 7}},
    };
    std::thread image([&] {
        uint64_t now = 0;
        for (const auto &frames : steps) {
            std::vector<uint8_t> got(step_len);
            size_t have = 0;
            while (have < step_len) {
                const ssize_t n = read(image_fd_, got.data() + have, step_len - have);
                if (n <= 0)
                    return;
                have += (size_t)n;
            }
            for (const tagged &f : frames) {
                const uint8_t payload[4] = {f.tag, 0, 0, 0};
                const std::vector<uint8_t> e = hostlink::encode_frame(f.ch, payload, sizeof payload);
                write_bytes(image_fd_, e.data(), e.size());
            }
            now += kStep;
            uint8_t answer[8];
            for (int i = 0; i < 8; i++)
                answer[i] = (uint8_t)(now >> (8 * i));
            const std::vector<uint8_t> e = hostlink::encode_frame(hostlink::CH_CLOCK, answer, sizeof answer);
            write_bytes(image_fd_, e.data(), e.size());
        }
    });
    for (size_t k = 0; k < steps.size(); k++) {
        std::vector<tagged> want = steps[k];
        std::stable_sort(want.begin(), want.end(), [](const tagged &a, const tagged &b) { return a.ch < b.ch; });
        for (const tagged &w : want) {
            uint8_t ch = 0;
            std::vector<uint8_t> p;
            ASSERT_TRUE(peer_.recv(ch, p, 1000)) << "step " << k;
            EXPECT_EQ(ch, w.ch) << "step " << k << " tag " << (int)w.tag;
            ASSERT_EQ(p.size(), 4u);
            EXPECT_EQ(p[0], w.tag) << "step " << k;
        }
        uint8_t ch = 0;
        std::vector<uint8_t> p;
        ASSERT_TRUE(peer_.recv(ch, p, 1000)) << "step " << k;
        EXPECT_EQ(ch, hostlink::CH_CLOCK) << "the step's answer comes after its frames";
    }
    image.join();
}

/* Steps sent from one thread while another reads the link (a clock that
 * runs beside the conversation) are all answered once their answers are
 * read, however the two threads interleave: a lock-step send afterwards
 * waits only for the step it sends itself, not out the link's guard for
 * an answer that already came.  All threads share one processor and the
 * sender has the least claim on it, so the image's answer often comes
 * before the sending thread runs on. */
TEST_F(HostLinkPeer, StepsSentBesideAReaderLeaveNoAnswerOwedForTheLockStep)
{
    constexpr int kSteps = 3000;
    cpu_set_t was;
    ASSERT_EQ(sched_getaffinity(0, sizeof was, &was), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; c++)
        if (CPU_ISSET(c, &was)) {
            CPU_SET(c, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    /* The test's thread gets its processors back however the test ends. */
    struct restore {
        cpu_set_t &to;
        ~restore() { (void)sched_setaffinity(0, sizeof to, &to); }
    } back{was};
    const uint8_t zero[8] = {};
    const size_t step_len = hostlink::encode_frame(hostlink::CH_CLOCK, zero, sizeof zero).size();
    /* The image answers every step at once, the lock-step's own one too. */
    std::thread image([&] {
        for (int k = 0; k <= kSteps; k++) {
            std::vector<uint8_t> got(step_len);
            size_t have = 0;
            while (have < step_len) {
                const ssize_t n = read(image_fd_, got.data() + have, step_len - have);
                if (n <= 0)
                    return;
                have += (size_t)n;
            }
            const std::vector<uint8_t> e = hostlink::encode_frame(hostlink::CH_CLOCK, zero, sizeof zero);
            write_bytes(image_fd_, e.data(), e.size());
        }
    });
    std::thread pump([&] {
        /* The sender gives way to the image and the reader whenever they
         * have something to do. */
        (void)setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 19);
        for (int k = 0; k < kSteps; k++)
            if (!peer_.clock_step(96))
                return;
    });
    int answers = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (answers < kSteps && std::chrono::steady_clock::now() < end) {
        uint8_t ch = 0;
        std::vector<uint8_t> p;
        if (peer_.recv(ch, p, 100) && ch == hostlink::CH_CLOCK)
            answers++;
    }
    pump.join();
    EXPECT_EQ(answers, kSteps);
    if (answers == kSteps) {
        peer_.set_lockstep([] { return 0; });
        const uint8_t frame[4] = {1, 2, 3, 4};
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(peer_.send(hostlink::CH_SVC, frame, sizeof frame));
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_LT(waited, hostlink::peer::LOCKSTEP_GUARD_MS / 3) << "the send waited for an answer owed to no step";
    }
    /* The image's end stops reading once its side of the socket closes. */
    shutdown(image_fd_, SHUT_RD);
    image.join();
}

TEST_F(HostLinkPeer, TheHostRefusesAFrameLongerThanItsChannelAtTheHeader)
{
    for (const refused_case &c : kRefused) {
        SCOPED_TRACE("n " + std::to_string(c.n) + " channel " + std::to_string(c.ch));
        std::vector<uint8_t> h = frame_header(c.n, c.ch);
        ASSERT_TRUE(write_bytes(image_fd_, h.data(), h.size()));
        uint8_t ch = 0;
        std::vector<uint8_t> p;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(recv_within(ch, p));
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(peer_.closed());
        EXPECT_NE(peer_.error().find("frame of " + std::to_string(c.n) + " bytes"), std::string::npos) << peer_.error();
        EXPECT_NE(err.find("host link: frame of"), std::string::npos) << err;
        // Later calls stay refused; a new connection starts afresh.
        EXPECT_FALSE(peer_.recv(ch, p, 0));
        close(image_fd_);
        ASSERT_TRUE(peer_.connect(name_, 5000));
        image_fd_ = accept(listen_fd_, nullptr, nullptr);
        ASSERT_GE(image_fd_, 0);
    }
    // A frame of the largest size a channel carries still passes.
    std::vector<uint8_t> big(hostlink::max_payload(hostlink::CH_SVC), 0xAB);
    std::vector<uint8_t> f = hostlink::encode_frame(hostlink::CH_SVC, big.data(), big.size());
    std::thread image([&] { write_bytes(image_fd_, f.data(), f.size()); });
    uint8_t ch = 0;
    std::vector<uint8_t> p;
    EXPECT_TRUE(recv_within(ch, p));
    image.join();
    EXPECT_EQ(p, big);
}

TEST(HostLinkEndpoint, SendRefusesAPayloadItsChannelDoesNotCarry)
{
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    hostlink::endpoint a(sv[0]), b(sv[1]);
    const uint8_t nine[9] = {};
    EXPECT_FALSE(a.send(hostlink::CH_DOORBELL, nine, 9));
    EXPECT_TRUE(a.send(hostlink::CH_DOORBELL, nine, 8));
    uint8_t ch = 0;
    std::vector<uint8_t> p;
    ASSERT_TRUE(b.recv(ch, p, 1000));
    EXPECT_EQ(ch, hostlink::CH_DOORBELL);
    EXPECT_EQ(p.size(), 8u);
    // An end of stream inside a frame is named as such.
    const uint8_t part[] = {0x05, 0x00};
    ASSERT_EQ(write(sv[0], part, sizeof part), (ssize_t)sizeof part);
    a.shutdown();
    EXPECT_FALSE(b.recv(ch, p, 1000));
    EXPECT_EQ(b.error(), "the stream ended inside a frame");
}

}  // namespace
