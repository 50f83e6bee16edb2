/*
 * The IPC router stand-in's bridge to the host peer: CH_SVC frames (golden
 * bytes, refusal of bad ones), and the image's router client and a host
 * svc_link talking through one process's host link: lookup, round trip,
 * server announcements, flow control both ways, client gone, receipts.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "core/ipc_router/ipc_router_client.h"
#include "core/ipc_router/ipc_router_client_testing.h"
#include "host/svc_link.h"
#include "hostlink/hostlink.h"
#include "hostlink/svc_frame.h"
#include "rootpd/ipc_router.h"

namespace {

using hostlink::svc_addr;
using hostlink::svc_frame;

// Both directions are held to fixed bytes, so an encoder and a decoder that drift together still
// fail. The header is 18 bytes: type, flags, then node and port of the source and of the
// destination as 32-bit little-endian words. Port 0x11223344 goes out as 44 33 22 11, and the
// payload starts at byte 18.
TEST(SvcFrame, GoldenBytes)
{
    svc_frame f;
    f.type = hostlink::SVC_DATA;
    f.flags = hostlink::SVC_FLAG_CONFIRM;
    f.src = {0, 0x11223344};
    f.dst = {1, 0x4000};
    f.payload = {0xAA, 0xBB};
    const std::vector<uint8_t> golden = {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x44, 0x33, 0x22, 0x11,
                                         0x01, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xAA, 0xBB};
    EXPECT_EQ(hostlink::svc_encode(f), golden);
    svc_frame d;
    ASSERT_TRUE(hostlink::svc_decode(golden.data(), golden.size(), d));
    EXPECT_EQ(d.type, f.type);
    EXPECT_EQ(d.flags, f.flags);
    EXPECT_TRUE(d.src == f.src);
    EXPECT_TRUE(d.dst == f.dst);
    EXPECT_EQ(d.payload, f.payload);

    svc_frame r;
    r.type = hostlink::SVC_LOOKUP_REPLY;
    r.src = {1, 0};
    r.dst = {0, 2};
    // A server record is 16 bytes behind the 4-byte count: service, instance, node, port. Instance
    // 0x201 goes out as 01 02 00 00.
    r.payload = hostlink::svc_lookup_reply_payload({{0x1F, 0x201, {1, 0x4001}}});
    const std::vector<uint8_t> reply = {0x07, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                        0x01, 0x00, 0x00, 0x00, /* count */
                                        0x1F, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00,
                                        0x01, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00, 0x00};
    EXPECT_EQ(hostlink::svc_encode(r), reply);
    ASSERT_TRUE(hostlink::svc_decode(reply.data(), reply.size(), d));
    auto servers = hostlink::svc_lookup_reply_servers(d);
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].instance, 0x201u);
    EXPECT_EQ(servers[0].addr.port, 0x4001u);
}

TEST(SvcFrame, DecodeRefusesWhatDoesNotHoldTogether)
{
    svc_frame ok;
    ok.type = hostlink::SVC_LOOKUP_REPLY;
    ok.payload = hostlink::svc_lookup_reply_payload({{1, 2, {1, 3}}, {4, 5, {1, 6}}});
    std::vector<uint8_t> b = hostlink::svc_encode(ok);
    svc_frame d;
    // The frame must decode before anything is changed, so that a refusal of an altered copy can
    // only come from the alteration.
    ASSERT_TRUE(hostlink::svc_decode(b.data(), b.size(), d));
    // Bytes 18 to 21 hold the reply's count. Setting byte 21 to 0x80 makes it 0x80000002; times 16
    // bytes a record that is 0x800000020, which cut to 32 bits is 32, exactly the size of the two
    // records present. A length check done in 32 bits would accept it.
    struct row {
        const char *what;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"shorter than the header", std::vector<uint8_t>(b.begin(), b.begin() + 17)},
        {"reply cut inside a record", std::vector<uint8_t>(b.begin(), b.end() - 1)},
        {"reply count above its records", [&] { auto c = b; c[18] = 3; return c; }()},
        {"reply count huge", [&] { auto c = b; c[21] = 0x80; return c; }()},
        {"type 0", [&] { auto c = b; c[0] = 0; return c; }()},
        {"type 10", [&] { auto c = b; c[0] = 10; return c; }()},
        {"lookup without a name", {6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}},
    };
    for (const row &r : rows)
        EXPECT_FALSE(hostlink::svc_decode(r.bytes.data(), r.bytes.size(), d)) << r.what;
    EXPECT_FALSE(hostlink::svc_decode(nullptr, 0, d));
}

/* What the image's port received, for the test thread. */
struct image_inbox {
    // kind is 'm' for a message and 'e' for a router event. A message has type 0; an event has no
    // data and confirm 0.
    struct item {
        char kind;
        uint32_t type;
        ipc_router_addr addr;
        std::vector<uint8_t> data;
        uint8_t confirm;
    };
    // Guards got, which the port's callbacks append to while the test thread waits and reads.
    std::mutex m;
    std::condition_variable cv;
    std::vector<item> got;
    bool echo = false;

    // n is the total since SetUp cleared the list, not a number of new items: after one event, the
    // next item is awaited with 2. Gives false after 20 seconds.
    bool wait_for(size_t n)
    {
        std::unique_lock<std::mutex> g(m);
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return got.size() >= n; });
    }
    // Returns a copy made under the lock, because a later push_back may move the items. An index
    // not reached yet throws, so wait_for comes first.
    item at(size_t i)
    {
        std::lock_guard<std::mutex> g(m);
        return got.at(i);
    }
};

// Global because the port is opened with null contexts: rx and ev find the inbox by name.
image_inbox g_in;

/* Runs on the reader thread; echoes the message reversed when asked. */
void rx(ipc_router_port *port, void *, void *buf, const ipc_router_addr *src, uint32_t len, uint8_t confirm)
{
    // Copied out first, since the next line gives the buffer back to the router.
    std::vector<uint8_t> d(static_cast<uint8_t *>(buf), static_cast<uint8_t *>(buf) + len);
    ipc_router_buf_free(&buf);
    if (g_in.echo) {
        std::vector<uint8_t> back(d.rbegin(), d.rend());
        // Sent before the item is stored and without holding the inbox lock, so an echo can reach
        // the host before wait_for sees the message.
        ipc_router_send(port, src, back.data(), static_cast<uint32_t>(back.size()));
    }
    std::lock_guard<std::mutex> g(g_in.m);
    g_in.got.push_back({'m', 0, *src, std::move(d), confirm});
    g_in.cv.notify_all();
}

void ev(ipc_router_port *, void *, uint32_t type, const ipc_router_event_info *info)
{
    std::lock_guard<std::mutex> g(g_in.m);
    g_in.got.push_back({'e', type, info->addr, {}, 0});
    g_in.cv.notify_all();
}

class SvcBridge : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_in.m);
            g_in.got.clear();
            g_in.echo = false;
        }
        // The process id keeps test processes running side by side on separate links.
        name_ = "svc-bridge-" + std::to_string(getpid());
        ASSERT_TRUE(hostlink::image_start(name_));
        // Client and router are cleared before the start, so ports, servers and counters of an
        // earlier test do not show up in this one.
        ipc_router_client_deinit();
        rootpd_ipc_router_reset();
        ASSERT_EQ(ipc_router_client_start(), 0);
        ASSERT_EQ(ipc_router_open_port(&port_, 0, rx, nullptr, ev, nullptr), 0);
        ASSERT_TRUE(peer_.connect(name_, 10000));
        // The peer's connect returning does not show that the image's side has noticed it, so that
        // is polled: up to 5000 sleeps of 1 ms, about 5 seconds at least.
        for (int i = 0; i < 5000 && !hostlink::image_connected(); i++)
            usleep(1000);
        ASSERT_TRUE(hostlink::image_connected());
        // The image's ports are on node 1, the host's on node 0.
        me_ = {1, static_cast<uint32_t>(port_->port_id)};
    }
    void TearDown() override
    {
        // Still null when SetUp stopped before the port was opened.
        if (port_ != nullptr) {
            // Taken before the close: read afterwards, it might already include the closing event,
            // and the wait for one more would run its full 20 seconds.
            size_t n = g_in.got.size();
            ipc_router_close_port(port_);
            g_in.wait_for(n + 1); /* event 5 frees it */
        }
        ipc_router_client_deinit();
        rootpd_ipc_router_reset();
        peer_.disconnect();
        hostlink::image_stop();
    }
    /* A lookup round trip: every frame the host sent before it has been
     * handled by the image's router once it returns. */
    void sync()
    {
        // What the lookup finds is ignored; only the arrival of its reply matters.
        std::vector<hostlink::svc_server> s;
        ASSERT_TRUE(link_.lookup(0xFFFF, 0, s, 10000));
    }
    // Hands back the router's own result, so a test can tell a refused send from an accepted one.
    int image_send(svc_addr to, const std::vector<uint8_t> &d)
    {
        ipc_router_addr a = {to.node, to.port};
        return ipc_router_send(port_, &a, d.data(), static_cast<uint32_t>(d.size()));
    }

    std::string name_;
    hostlink::peer peer_;
    // Declared after peer_, which it is built on: members are constructed in this order and
    // destroyed in reverse.
    host::svc_link link_{peer_};
    ipc_router_port *port_ = nullptr;
    svc_addr me_;
};

TEST_F(SvcBridge, HostFindsTheServiceAndARequestComesBack)
{
    // The instance is 1 | (2 << 8) = 0x201, the value the host looks up below.
    ipc_router_name n = {0x1F, 1 | 2 << 8};
    ASSERT_EQ(ipc_router_reg_server(port_, &n), 0);
    svc_frame announced;
    ASSERT_TRUE(link_.recv_control(announced, 10000));
    EXPECT_EQ(announced.type, hostlink::SVC_SERVER_NEW);
    EXPECT_TRUE(announced.src == me_);
    EXPECT_EQ(announced.payload, hostlink::svc_name_payload(0x1F, 0x201));

    std::vector<hostlink::svc_server> found;
    ASSERT_TRUE(link_.lookup(0x1F, 0x201, found, 10000));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].addr == me_);
    // Same service, another instance: the lookup succeeds with no match. found still holds the
    // earlier server, so this also shows that the list is replaced.
    ASSERT_TRUE(link_.lookup(0x1F, 0x301, found, 10000));
    EXPECT_TRUE(found.empty());

    g_in.echo = true;
    svc_addr host = link_.open_port();
    ASSERT_TRUE(link_.send(host, me_, "\x01\x02\x03", 3));
    host::svc_message back;
    ASSERT_TRUE(link_.recv(back, 10000));
    EXPECT_TRUE(back.src == me_);
    EXPECT_TRUE(back.dst == host);
    EXPECT_EQ(back.data, (std::vector<uint8_t>{3, 2, 1}));
    // The echo leaves before the request is recorded, so the reply in hand does not mean the item
    // is there yet.
    ASSERT_TRUE(g_in.wait_for(1));
    EXPECT_EQ(g_in.at(0).addr.node, 0u);
    EXPECT_EQ(g_in.at(0).addr.port, host.port);
}

TEST_F(SvcBridge, HostServersAreFoundByTheImage)
{
    svc_addr host = link_.open_port();
    ASSERT_TRUE(link_.announce(0x33, 1, host, true));
    // An announcement brings no answer to the host. Without this round trip the search could run
    // before the image's router has handled it.
    sync();
    ipc_router_name n = {0x33, 1};
    ipc_router_server_info arr[2];
    uint32_t count = 0, total = 0;
    ASSERT_EQ(ipc_router_find_servers(port_, &n, arr, 2, &count, &total), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(arr[0].addr.node, 0u);
    EXPECT_EQ(arr[0].addr.port, host.port);
    ASSERT_TRUE(link_.announce(0x33, 1, host, false));
    sync();
    ASSERT_EQ(ipc_router_find_servers(port_, &n, arr, 2, &count, &total), 0);
    EXPECT_EQ(total, 0u);
}

TEST_F(SvcBridge, BusyHostPortFlowControlsTheImageUntilItResumes)
{
    svc_addr host = link_.open_port();
    ASSERT_TRUE(link_.set_busy(host, true));
    // The busy mark must have reached the image before it sends, or the send would still be
    // accepted.
    sync();
    EXPECT_EQ(image_send(host, {7}), 8);
    ASSERT_TRUE(link_.set_busy(host, false));
    // The resume shows up as an event of type 4 naming the host port; it also tells that sending
    // may be tried again, so no sync is needed.
    ASSERT_TRUE(g_in.wait_for(1));
    auto e = g_in.at(0);
    EXPECT_EQ(e.kind, 'e');
    EXPECT_EQ(e.type, 4u);
    EXPECT_EQ(e.addr.node, 0u);
    EXPECT_EQ(e.addr.port, host.port);
    EXPECT_EQ(image_send(host, {7}), 0);
    host::svc_message m;
    ASSERT_TRUE(link_.recv(m, 10000));
    EXPECT_EQ(m.data, std::vector<uint8_t>{7});
}

TEST_F(SvcBridge, ClientGoneReachesTheImageAndItsAddressIsGone)
{
    svc_addr host = link_.open_port();
    EXPECT_EQ(image_send(host, {1}), 0);
    ASSERT_TRUE(link_.client_gone(host));
    // The event of type 3 is the cue that the image knows; only then is the send expected to fail.
    ASSERT_TRUE(g_in.wait_for(1));
    EXPECT_EQ(g_in.at(0).type, 3u);
    EXPECT_EQ(g_in.at(0).addr.port, host.port);
    EXPECT_EQ(image_send(host, {1}), 11);
    /* It comes back when it speaks again. */
    ASSERT_TRUE(link_.send(host, me_, "\x05", 1));
    // The gone event is item one, so the message is item two.
    ASSERT_TRUE(g_in.wait_for(2));
    EXPECT_EQ(image_send(host, {1}), 0);
}

TEST_F(SvcBridge, ReceiptsTravelBothWays)
{
    svc_addr host = link_.open_port();
    // The last argument asks for a receipt; the image's callback sees it as confirm 1.
    ASSERT_TRUE(link_.send(host, me_, "\x09", 1, true));
    ASSERT_TRUE(g_in.wait_for(1));
    auto m = g_in.at(0);
    EXPECT_EQ(m.confirm, 1);
    // The receipt goes to the address the message came from, and reaches the host as a control
    // frame, not as data.
    ASSERT_EQ(ipc_router_confirm_rx(port_, &m.addr), 0);
    svc_frame f;
    ASSERT_TRUE(link_.recv_control(f, 10000));
    EXPECT_EQ(f.type, hostlink::SVC_CONFIRM);
    EXPECT_TRUE(f.src == me_);
    EXPECT_TRUE(f.dst == host);
}

TEST_F(SvcBridge, HostHearsOfMissingPortsAndFullQueues)
{
    svc_addr host = link_.open_port();
    // No port was opened at 0x7777, so the router answers in that address's name.
    ASSERT_TRUE(link_.send(host, {1, 0x7777}, "\x01", 1));
    svc_frame f;
    ASSERT_TRUE(link_.recv_control(f, 10000));
    EXPECT_EQ(f.type, hostlink::SVC_CLIENT_GONE);
    EXPECT_TRUE(f.src == (svc_addr{1, 0x7777}));

    rootpd_ipc_router_set_queue_bound(1);
    // With wakeups held nothing drains the port's queue. At a bound of 1 the first message fills
    // it, and the second is dropped and answered with busy. Both settings must come before the
    // sends.
    rootpd_ipc_router_hold_wakeups(true);
    ASSERT_TRUE(link_.send(host, me_, "\x01", 1));
    ASSERT_TRUE(link_.send(host, me_, "\x02", 1));
    ASSERT_TRUE(link_.recv_control(f, 10000));
    EXPECT_EQ(f.type, hostlink::SVC_BUSY);
    EXPECT_TRUE(f.src == me_);
    EXPECT_EQ(rootpd_ipc_router_stats().queue_drops, 1u);
    // Letting the port drain makes room, which brings the resume frame and then the one message
    // that was queued.
    rootpd_ipc_router_hold_wakeups(false);
    ASSERT_TRUE(link_.recv_control(f, 10000));
    EXPECT_EQ(f.type, hostlink::SVC_RESUME);
    EXPECT_TRUE(f.src == me_);
    EXPECT_TRUE(f.dst == host);
    ASSERT_TRUE(g_in.wait_for(1));
    EXPECT_EQ(g_in.at(0).data, std::vector<uint8_t>{1});
}

TEST_F(SvcBridge, BadFramesAreCountedAndTheLinkCarriesOn)
{
    const uint8_t junk[3] = {1, 2, 3};
    // Three bytes cannot hold the 18-byte header.
    ASSERT_TRUE(peer_.send(hostlink::CH_SVC, junk, sizeof junk));
    svc_frame spoof;
    spoof.type = hostlink::SVC_DATA;
    spoof.src = {1, 0x4000}; /* an image address: the host may not speak for it */
    spoof.dst = me_;
    spoof.payload = {1};
    // Properly encoded, so the refusal can only rest on the source address.
    auto b = hostlink::svc_encode(spoof);
    ASSERT_TRUE(peer_.send(hostlink::CH_SVC, b.data(), b.size()));
    // Makes sure both frames were handled before the counter is read, and shows that the link
    // still answers.
    sync();
    EXPECT_EQ(rootpd_ipc_router_stats().bad_frames, 2u);
    EXPECT_TRUE(g_in.got.empty());
}

}  // namespace
