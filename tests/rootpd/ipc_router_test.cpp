/*
 * The "/dev/ipc_router" stand-in through KVI, as the image's client calls
 * it: open through the generic handle, port methods, results 0/8/11, the
 * read modes, port events, and the receive limit and queue bound.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hostlink/svc_frame.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/ipc_router.h"

namespace {

// KVI arguments are 32-bit words, so a pointer keeps its low 32 bits here. An object above 4 GiB
// would reach the router as a different address.
uint32_t w(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

class IpcRouterDrv : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The router's state sits behind free functions, outside the fixture, so it is reset
        // before the open as well as after the close. Exact counts such as the six recorded sends
        // rely on starting from nothing.
        rootpd_ipc_router_reset();
        h_ = open(wh_, eh_, dh_);
        ASSERT_GE(h_, 0);
    }
    void TearDown() override
    {
        // A test that closes the client itself sets h_ to -1. Without that and this check the
        // handle would be closed twice.
        if (h_ >= 0)
            kora_kvi_close(h_);
        rootpd_ipc_router_reset();
    }

    // Method 2 on the generic handle opens a driver by name: word 0 is the name's address, words 1
    // to 3 are where the three signal handles go. The result is the client handle or a negative
    // error. Being static, this leaves h_ alone, so the caller has to store the handle.
    static int open(int32_t &wh, int32_t &eh, int32_t &dh)
    {
        static const char dev[] = "/dev/ipc_router";
        uint32_t a[4] = {w(dev), w(&wh), w(&eh), w(&dh)};
        return kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, a, 4);
    }
    // The list's size becomes the argument count, so leaving words out makes a short call. The
    // vector is taken by value to give the driver writable, contiguous words.
    int call(uint32_t m, std::vector<uint32_t> a)
    {
        return kora_kvi_handle_invoke(h_, m, a.data(), static_cast<uint32_t>(a.size()));
    }
    // Returns the new port's id. The cookie comes back with the port's messages and events and is
    // how tests tell ports apart. The checks are EXPECT because ASSERT needs a function that
    // returns void.
    uint32_t open_port(uint32_t cookie)
    {
        // Starts at -1 so that a call that reports success without writing an id fails the check
        // below.
        int32_t id = -1;
        EXPECT_EQ(call(IPCR_M_OPEN_PORT, {cookie, 0, 0, w(&id)}), 0);
        EXPECT_GE(id, 0);
        return static_cast<uint32_t>(id);
    }
    // The destination is a copy owned by this call, so tests can write it in braces and its
    // address still holds until the invoke returns.
    int send(uint32_t from, ipcr_addr to, const std::vector<uint8_t> &d)
    {
        return call(IPCR_M_SEND, {from, w(&to), w(d.data()), static_cast<uint32_t>(d.size()), 1});
    }
    /* mode 3: {length, cookie} of the next message */
    std::pair<uint32_t, uint32_t> peek()
    {
        // A nonzero start proves that the router wrote the length. With an empty queue the call
        // still returns 0 and the length is 0, so callers test the first value of the pair.
        uint32_t len = 0xFFFF, cookie = 0;
        EXPECT_EQ(call(IPCR_M_READ, {0, 0, 0, 0, w(&len), w(&cookie), IPCR_READ_PEEK}), 0);
        return {len, cookie};
    }
    // A positive result means that an event was delivered, and its cookie is returned. Zero stands
    // for "no event", so a port whose events are checked here needs a nonzero cookie.
    uint32_t take_event(uint32_t &type, uint32_t rec[4])
    {
        uint32_t cookie = 0;
        int rc = call(IPCR_M_TAKE_EVENT, {w(&type), w(rec), w(&cookie)});
        return rc > 0 ? cookie : 0;
    }

    int h_ = -1;
    int32_t wh_ = -1, eh_ = -1, dh_ = -1;
};

TEST_F(IpcRouterDrv, OpenHandsOutThreeSignalHandlesAndOneClient)
{
    EXPECT_GE(wh_, 0);
    EXPECT_GE(eh_, 0);
    EXPECT_GE(dh_, 0);
    EXPECT_NE(wh_, eh_);
    EXPECT_NE(eh_, dh_);
    int32_t a = -1, b = -1, c = -1;
    // The fixture's client is still open, so a second one is refused until it is closed.
    EXPECT_EQ(open(a, b, c), KORA_EBUSY);
    kora_kvi_close(h_);
    h_ = -1;
    // Counted after the fixture's own open. The two armed failures and the success that follows
    // add one tick apiece, which gives before + 3: refused opens are recorded too.
    size_t before = rootpd_ipc_router_open_ticks().size();
    rootpd_ipc_router_fail_opens(2);
    EXPECT_EQ(open(a, b, c), KORA_ENOTFOUND);
    EXPECT_EQ(open(a, b, c), KORA_ENOTFOUND);
    // Kept in h_ so that TearDown closes this client.
    h_ = open(a, b, c);
    EXPECT_GE(h_, 0);
    EXPECT_EQ(rootpd_ipc_router_open_ticks().size(), before + 3);
}

TEST(IpcRouterGenericOpen, UnknownAndMissingNamesAreRefused)
{
    static const char nobody[] = "/dev/nobody";
    int32_t x = -1;
    uint32_t unknown[2] = {w(nobody), w(&x)};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, unknown, 2), KORA_ENOTFOUND);
    // A call without a usable name is invalid, while a well-formed name that no driver has is "not
    // found".
    uint32_t null_name[1] = {0};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, null_name, 1), KORA_EINVAL);
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, nullptr, 0), KORA_EINVAL);
    /* The router wants its three out words. */
    static const char dev[] = "/dev/ipc_router";
    // The name and two out words make three arguments, one short of the four the router needs.
    uint32_t short_args[3] = {w(dev), w(&x), w(&x)};
    EXPECT_EQ(kora_kvi_handle_invoke(KORA_KVI_GENERIC_HANDLE, 2, short_args, 3), KORA_EINVAL);
}

TEST_F(IpcRouterDrv, SendResults)
{
    uint32_t a = open_port(0x100), b = open_port(0x200);
    // Forced results go by destination address. Nobody opened 0x77, so without this the send would
    // give 11 like port 0x9999; with it the send gives 8.
    rootpd_ipc_router_force_send({1, 0x77}, IPCR_FLOW);
    rootpd_ipc_router_force_send({1, 0x78}, IPCR_NO_DEST);
    // The results are written as numbers, not as IPCR_ names, which pins the values a client sees.
    struct row {
        ipcr_addr to;
        int rc;
    } rows[] = {
        {{1, b}, 0},       /* an open port */
        {{1, 0x9999}, 11}, /* no such port */
        {{1, 0x77}, 8},    /* forced flow control */
        {{1, 0x78}, 11},   /* forced gone */
        {{0, 5}, 11},      /* the host node without a host connected */
        {{7, 1}, 11},      /* no such node */
    };
    for (const row &r : rows)
        EXPECT_EQ(send(a, r.to, {1, 2, 3}), r.rc) << r.to.node << ":" << r.to.port;
    // Of the six sends just the first reached b's queue.
    EXPECT_EQ(rootpd_ipc_router_queued(b), 1u);
    // Refused sends are recorded as well, so six rows give six entries, in order. This is read
    // before the invalid sends below.
    auto sent = rootpd_ipc_router_sent();
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_EQ(sent[0].from_port, a);
    EXPECT_EQ(sent[0].data, (std::vector<uint8_t>{1, 2, 3}));
    /* Empty messages, null destinations and unknown sending ports are refused. */
    std::vector<uint8_t> none;
    EXPECT_EQ(send(a, {1, b}, none), IPCR_INVALID);
    // The data pointer and length are usable here (the rows array merely serves as readable
    // memory), so the null destination is what gets refused.
    EXPECT_EQ(call(IPCR_M_SEND, {a, 0, w(rows), 4, 1}), IPCR_INVALID);
    EXPECT_EQ(send(0x5555, {1, b}, {1}), IPCR_INVALID);
}

TEST_F(IpcRouterDrv, ReadPeeksThenTakesWithSourceAndConfirm)
{
    uint32_t p = open_port(0xC0FFEE);
    EXPECT_EQ(peek().first, 0u);
    std::vector<uint8_t> msg = {9, 8, 7, 6, 5};
    ASSERT_EQ(rootpd_ipc_router_inject(p, {0, 42}, msg.data(), msg.size(), true), 0);
    // A message raises both the data handle and the wait handle; a positive poll result means the
    // signal is set.
    EXPECT_GT(kora_kvi_handle_invoke(dh_, KORA_KVI_SIG_POLL, nullptr, 0), 0);
    EXPECT_GT(kora_kvi_handle_invoke(wh_, KORA_KVI_SIG_POLL, nullptr, 0), 0);
    // Peeking does not take the message: the reads below still find all five bytes.
    auto pk = peek();
    EXPECT_EQ(pk.first, 5u);
    EXPECT_EQ(pk.second, 0xC0FFEEu);

    uint8_t buf[8] = {};
    uint32_t src[2] = {}, len = 0, cookie = 0;
    uint8_t confirm = 0;
    /* A buffer that does not hold the message: ask again, nothing lost. */
    EXPECT_EQ(call(IPCR_M_READ, {w(buf), 4, w(src), w(&confirm), w(&len), w(&cookie), 1}), IPCR_AGAIN);
    // The refused read offered 4 bytes for a message of 5. This one offers 8, and len reports the
    // message's 5, not the buffer's size.
    EXPECT_EQ(call(IPCR_M_READ, {w(buf), 8, w(src), w(&confirm), w(&len), w(&cookie), 1}), 0);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), msg);
    EXPECT_EQ(src[0], 0u);
    EXPECT_EQ(src[1], 42u);
    EXPECT_EQ(confirm, 1);
    EXPECT_EQ(len, 5u);
    EXPECT_EQ(cookie, 0xC0FFEEu);
    EXPECT_EQ(peek().first, 0u);
    // On an empty queue a taking read returns IPCR_NOTHING, where a peek returns 0 with length 0.
    EXPECT_EQ(call(IPCR_M_READ, {w(buf), 8, w(src), w(&confirm), w(&len), w(&cookie), 1}), IPCR_NOTHING);
}

TEST_F(IpcRouterDrv, ClosingAPortQueuesEventFiveAndDropsItsMessages)
{
    uint32_t a = open_port(0xA), b = open_port(0xB);
    uint8_t m = 1;
    ASSERT_EQ(rootpd_ipc_router_inject(a, {0, 3}, &m, 1, false), 0);
    // Queued before the close to show that pending events outlive the port, although its pending
    // message is dropped.
    rootpd_ipc_router_queue_event(a, 4, {0, 3});
    ASSERT_EQ(call(IPCR_M_CLOSE_PORT, {a}), 0);
    EXPECT_EQ(peek().first, 0u);
    EXPECT_EQ(send(b, {1, a}, {1}), IPCR_NO_DEST);

    uint32_t type = 0, rec[4] = {};
    // Events come out in the order they were queued: the earlier 4 for a, then 3 for b, then 5 for
    // a.
    EXPECT_EQ(take_event(type, rec), 0xAu);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(take_event(type, rec), 0xBu); /* the others hear it went */
    EXPECT_EQ(type, 3u);
    EXPECT_EQ(rec[1], a);
    // The closed port's last event still carries its cookie 0xA, so the client can match it to a
    // port that no longer exists.
    EXPECT_EQ(take_event(type, rec), 0xAu);
    EXPECT_EQ(type, 5u);
    EXPECT_EQ(rec[0], 1u);
    EXPECT_EQ(rec[1], a);
    EXPECT_EQ(take_event(type, rec), 0u);
    EXPECT_EQ(call(IPCR_M_CLOSE_PORT, {a}), IPCR_INVALID);
}

TEST_F(IpcRouterDrv, ServersAreRecordedAndFound)
{
    uint32_t a = open_port(1), b = open_port(2);
    // Word 0 is the service, word 1 the instance: 1 | 3 << 8 is 0x301 and 1 | 4 << 8 is 0x401, two
    // instances of one service.
    uint32_t n1[2] = {0x42, 1 | 3 << 8}, n2[2] = {0x42, 1 | 4 << 8};
    ASSERT_EQ(call(IPCR_M_REG_SERVER, {a, w(n1)}), 0);
    ASSERT_EQ(call(IPCR_M_REG_SERVER, {b, w(n2)}), 0);
    auto regs = rootpd_ipc_router_regs();
    ASSERT_EQ(regs.size(), 2u);
    EXPECT_EQ(regs[0].port_id, a);
    EXPECT_EQ(regs[0].service, 0x42u);
    EXPECT_EQ(regs[0].instance, 0x301u);
    EXPECT_TRUE(regs[0].registered);

    // Instance 0xFFFFFFFF matches both instances. A found server takes four words (service,
    // instance, node, port), so arr has room for two.
    uint32_t any[2] = {0x42, 0xFFFFFFFF}, arr[8] = {}, count = 0, total = 0;
    // With room for one entry, count is what was written (1) and total is what matched (2), which
    // tells the client to ask again with more room.
    ASSERT_EQ(call(IPCR_M_FIND, {0xFFFFFFFF, w(any), w(arr), 1, w(&count), w(&total)}), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(arr[0], 0x42u);
    EXPECT_EQ(arr[2], 1u);
    EXPECT_EQ(arr[3], a);
    ASSERT_EQ(call(IPCR_M_FIND, {a, w(n2), w(arr), 2, w(&count), w(&total)}), 0);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(arr[3], b);
    ASSERT_EQ(call(IPCR_M_UNREG_SERVER, {b, w(n2)}), 0);
    // A null array with room 0 asks for the total alone. A real array with room 0, as in the last
    // call, is invalid.
    ASSERT_EQ(call(IPCR_M_FIND, {a, w(n2), 0, 0, w(&count), w(&total)}), 0);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(call(IPCR_M_FIND, {a, w(n2), w(arr), 0, w(&count), w(&total)}), IPCR_INVALID);
}

/* A flood of host frames, each naming a new host address, leaves each host
 * table at its bound: servers beyond it are not found, and every drop is
 * counted and logged at the 1st, 2nd, 4th... one.  A server announced again
 * is kept once. */
TEST_F(IpcRouterDrv, HostTablesStayBoundedUnderAFloodOfAddresses)
{
    // Builds a frame from a host port to the image and hands it over as encoded bytes, so the
    // router has to parse it.
    auto host_frame = [](uint8_t type, uint32_t port, std::vector<uint8_t> payload) {
        hostlink::svc_frame f;
        f.type = type;
        f.src = {IPCR_NODE_HOST, port};
        f.dst = {IPCR_NODE_IMAGE, 0};
        f.payload = std::move(payload);
        std::vector<uint8_t> b = hostlink::svc_encode(f);
        rootpd_ipc_router_host_frame(b.data(), b.size());
    };
    /* An announcement repeated is one entry (the flood repeats it once more). */
    for (int i = 0; i < 3; i++)
        host_frame(hostlink::SVC_SERVER_NEW, 0x100, hostlink::svc_name_payload(0x77, 0));
    EXPECT_EQ(rootpd_ipc_router_host_entries(), 1u);

    // Three times the bound, so two thirds of the frames for a table have to be dropped.
    const uint32_t flood = 3 * IPCR_HOST_ADDR_MAX;
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < flood; i++) {
        // Round 0 repeats the server announced above, so it takes no new place. Rounds 0 to
        // IPCR_HOST_ADDR_MAX - 1 fill the table and round IPCR_HOST_ADDR_MAX is the first one
        // dropped.
        host_frame(hostlink::SVC_SERVER_NEW, 0x100 + i, hostlink::svc_name_payload(0x77, i));
        host_frame(hostlink::SVC_BUSY, 0x10000 + i, {});
        host_frame(hostlink::SVC_CLIENT_GONE, 0x20000 + i, {});
    }
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rootpd_ipc_router_host_entries(), 3u * IPCR_HOST_ADDR_MAX);
    // Servers, busy addresses and gone clients have a table each, and each drops 2 *
    // IPCR_HOST_ADDR_MAX frames, so the total is six times the bound.
    uint32_t drops = 3 * (flood - IPCR_HOST_ADDR_MAX);
    EXPECT_EQ(rootpd_ipc_router_stats().host_addr_drops, drops);
    // The server frame goes first in a round, so the first drop is the server at port 0x100 +
    // IPCR_HOST_ADDR_MAX.
    char first[128];
    snprintf(first,
             sizeof first,
             "ipc_router: server table full (%u), host frame %u from 0:0x%x dropped (1 drops)\n",
             IPCR_HOST_ADDR_MAX,
             (unsigned)hostlink::SVC_SERVER_NEW,
             0x100 + IPCR_HOST_ADDR_MAX);
    // Searching backwards from position 0 can match at the start alone, so this checks that the
    // log begins with the line.
    EXPECT_EQ(log.rfind(first, 0), 0u) << log;
    size_t lines = 0;
    // Stepping one past a hit keeps find from returning the same line again.
    for (size_t at = 0; (at = log.find("ipc_router: ", at)) != std::string::npos; at++)
        lines++;
    size_t logged = 0;
    // Counts the powers of two up to drops, one log line for each: 6 drops would log at 1, 2 and
    // 4, three lines. One counter covers the three tables.
    for (uint32_t n = 1; n <= drops; n *= 2)
        logged++;
    EXPECT_EQ(lines, logged);

    uint32_t any[2] = {0x77, 0xFFFFFFFF}, count = 0, total = 0;
    uint32_t a = open_port(1);
    ASSERT_EQ(call(IPCR_M_FIND, {a, w(any), 0, 0, w(&count), w(&total)}), 0);
    EXPECT_EQ(total, IPCR_HOST_ADDR_MAX);
    // The instance equals the round number, so these two straddle the bound. A full table keeps
    // its old entries and turns new ones away.
    uint32_t last_kept[2] = {0x77, IPCR_HOST_ADDR_MAX - 1}, first_dropped[2] = {0x77, IPCR_HOST_ADDR_MAX};
    ASSERT_EQ(call(IPCR_M_FIND, {a, w(last_kept), 0, 0, w(&count), w(&total)}), 0);
    EXPECT_EQ(total, 1u);
    ASSERT_EQ(call(IPCR_M_FIND, {a, w(first_dropped), 0, 0, w(&count), w(&total)}), 0);
    EXPECT_EQ(total, 0u);
}

TEST_F(IpcRouterDrv, OptionsAreKeptAndTheReceiveLimitApplies)
{
    uint32_t p = open_port(1);
    // Word 0 is the option number and the values follow; the words not named here are zero.
    uint32_t defaults[9] = {1, 7};
    EXPECT_EQ(call(IPCR_M_OPTION, {p, w(defaults)}), 0);
    // Option 3 is the receive limit in bytes, here 10.
    uint32_t limit[2] = {3, 10};
    EXPECT_EQ(call(IPCR_M_OPTION, {p, w(limit)}), 0);
    uint32_t bad[2] = {9, 0};
    EXPECT_EQ(call(IPCR_M_OPTION, {p, w(bad)}), IPCR_INVALID);
    uint32_t zero_limit[2] = {3, 0};
    EXPECT_EQ(call(IPCR_M_OPTION, {p, w(zero_limit)}), IPCR_INVALID);
    auto opts = rootpd_ipc_router_options(p);
    // The two refused options are not kept.
    ASSERT_EQ(opts.size(), 2u);
    EXPECT_EQ(opts[0], (std::vector<uint32_t>{1, 7, 0, 0, 0, 0, 0, 0, 0}));

    std::vector<uint8_t> m(11, 0x5A);
    // The limit is inclusive: 11 bytes are refused and counted as oversize, 10 bytes are queued.
    EXPECT_EQ(rootpd_ipc_router_inject(p, {0, 1}, m.data(), 11, false), IPCR_TOO_LONG);
    EXPECT_EQ(rootpd_ipc_router_inject(p, {0, 1}, m.data(), 10, false), 0);
    EXPECT_EQ(rootpd_ipc_router_stats().oversize_drops, 1u);
    EXPECT_EQ(rootpd_ipc_router_queued(p), 1u);
}

TEST_F(IpcRouterDrv, DefaultLimitIsTheFirmwareServiceMessage)
{
    uint32_t p = open_port(1);
    // One byte over the default limit; the second inject passes one byte less and fits exactly.
    std::vector<uint8_t> m(IPCR_RX_LIMIT_DEFAULT + 1, 1);
    EXPECT_EQ(rootpd_ipc_router_inject(p, {0, 1}, m.data(), m.size(), false), IPCR_TOO_LONG);
    EXPECT_EQ(rootpd_ipc_router_inject(p, {0, 1}, m.data(), m.size() - 1, false), 0);
}

TEST_F(IpcRouterDrv, AFullQueueRefusesWithFlowControlThenResumes)
{
    rootpd_ipc_router_set_queue_bound(2);
    uint32_t a = open_port(0xA), b = open_port(0xB);
    EXPECT_EQ(send(a, {1, b}, {1}), 0);
    EXPECT_EQ(send(a, {1, b}, {2}), 0);
    EXPECT_EQ(send(a, {1, b}, {3}), IPCR_FLOW);
    uint8_t m = 4;
    // A message injected from the host meets the same bound as a local send, and both refusals
    // count as queue drops.
    EXPECT_EQ(rootpd_ipc_router_inject(b, {0, 9}, &m, 1, false), IPCR_FLOW);
    EXPECT_EQ(rootpd_ipc_router_stats().queue_drops, 2u);
    EXPECT_EQ(rootpd_ipc_router_queued(b), 2u);
    uint32_t type = 0, rec[4] = {};
    // No event yet: b is still full, so a has no reason to retry.
    EXPECT_EQ(take_event(type, rec), 0u);

    /* Draining one makes room: the local sender hears event 4 for b. */
    uint32_t drop[7] = {0, 0, 0, 0, 0, 0, IPCR_READ_DROP};
    // A read names no port and takes the client's next message. Both queued messages belong to b,
    // so this frees one of its two places. Dropping needs no out pointers.
    ASSERT_EQ(kora_kvi_handle_invoke(h_, IPCR_M_READ, drop, 7), 0);
    EXPECT_EQ(take_event(type, rec), 0xAu);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(rec[0], 1u);
    EXPECT_EQ(rec[1], b);
    // One refused local sender gets one event.
    EXPECT_EQ(take_event(type, rec), 0u);
    EXPECT_EQ(send(a, {1, b}, {3}), 0);
}

TEST_F(IpcRouterDrv, CloseOfTheClientClosesItsHandlesAndPorts)
{
    // Left open on purpose, so that closing the client has a port to clean up.
    open_port(1);
    kora_kvi_close(h_);
    h_ = -1;
    EXPECT_TRUE(rootpd_ipc_router_ports().empty());
    /* A reader still waiting on the wait handle would return at once. */
    EXPECT_LT(kora_kvi_handle_invoke(wh_, KORA_KVI_SIG_POLL, nullptr, 0), 0);
}

}  // namespace
