/*
 * The IPC router client against the "/dev/ipc_router" stand-in: start-up
 * (retry and reader thread), argument checks, send results, server
 * publication, the reader's order (events before messages, mode 3 then
 * mode 1), freeing, and the receive limit and queue bound.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/ipc_router/ipc_router_client.h"
#include "core/ipc_router/ipc_router_client_testing.h"
#include "core/memheap/lusk_heap.h"
#include "core/timer/timer_client.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/ipc_router.h"
#include "tests/support/test_support.h"

namespace {

/* What the reader thread delivered, in order. */
struct seen {
    char kind; /* 'm' message, 'e' event */
    ipc_router_port *port;
    // The event number; stays 0 for messages.
    uint32_t type;
    ipc_router_addr addr;
    std::vector<uint8_t> data;
    uint8_t confirm;
    // Taken inside the callback, because the port may be gone by the time a test looks at the
    // entry.
    int32_t port_id_in_cb;
};

// Guards g_seen, which the reader thread fills while the test thread reads it. g_cv is notified
// after each entry.
std::mutex g_mu;
std::condition_variable g_cv;
std::vector<seen> g_seen;

// Runs on the reader thread and owns the buffer it is given, so it has to free it.
void rx(ipc_router_port *port, void *, void *buf, const ipc_router_addr *src, uint32_t len, uint8_t confirm)
{
    const uint8_t *b = static_cast<const uint8_t *>(buf);
    // The bytes are copied out here, before the buffer is released on the next line.
    seen s = {'m', port, 0, *src, std::vector<uint8_t>(b, b + len), confirm, port->port_id};
    ipc_router_buf_free(&buf);
    std::lock_guard<std::mutex> g(g_mu);
    g_seen.push_back(std::move(s));
    g_cv.notify_all();
}

void ev(ipc_router_port *port, void *, uint32_t type, const ipc_router_event_info *info)
{
    seen s = {'e', port, type, info->addr, {}, 0, port->port_id};
    std::lock_guard<std::mutex> g(g_mu);
    g_seen.push_back(std::move(s));
    g_cv.notify_all();
}

/* Waits (bounded, for the reader thread) until n deliveries are in. */
std::vector<seen> wait_seen(size_t n)
{
    std::unique_lock<std::mutex> g(g_mu);
    // A timeout is not reported: the caller gets what has arrived and has to check the size. The
    // result can also hold more than n entries. It is a copy, so it can be read without the lock.
    g_cv.wait_for(g, std::chrono::seconds(20), [&] { return g_seen.size() >= n; });
    return g_seen;
}

using test_support::poll_until;

uint32_t id(const ipc_router_port *p) { return static_cast<uint32_t>(p->port_id); }

class IpcRouterClient : public ::testing::Test {
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> g(g_mu);
            g_seen.clear();
        }
        // Stops a client that is still running before the router state under it is reset, then
        // starts anew. Each test therefore begins with read counters at zero and one reader
        // thread.
        ipc_router_client_deinit();
        rootpd_ipc_router_reset();
        ASSERT_EQ(ipc_router_client_start(), KORA_EOK);
    }
    void TearDown() override
    {
        // Ports go first, since their last callback needs the reader thread that the deinit below
        // takes down.
        for (ipc_router_port *p : open_)
            close_and_wait(p);
        ipc_router_client_deinit();
        rootpd_ipc_router_reset();
        // One test starts the client under other process ids; the following tests expect 2 again.
        kora_sim::set_process_id(2);
    }

    ipc_router_port *open(const ipc_router_port_options *opts = nullptr)
    {
        ipc_router_port *p = nullptr;
        // EXPECT is used because ASSERT cannot leave a function that returns a value. The caller
        // therefore has to cope with a null result.
        EXPECT_EQ(ipc_router_open_port_ex(&p, 0, rx, nullptr, ev, nullptr, opts), 0);
        if (p != nullptr)
            open_.push_back(p);
        return p;
    }
    /* Closes the port and waits for its last callback (event 5). */
    void close_and_wait(ipc_router_port *p)
    {
        size_t before;
        {
            std::lock_guard<std::mutex> g(g_mu);
            // Only entries from here on count. A new port may get the address of an old one, and
            // the old port's event 5 would otherwise end the wait too early.
            before = g_seen.size();
        }
        // Called without g_mu, which the callbacks need in order to record the event.
        ASSERT_EQ(ipc_router_close_port(p), 0);
        std::unique_lock<std::mutex> g(g_mu);
        g_cv.wait_for(g, std::chrono::seconds(20), [&] {
            for (size_t i = before; i < g_seen.size(); i++)
                if (g_seen[i].port == p && g_seen[i].type == IPC_ROUTER_EVENT_PORT_CLOSED)
                    return true;
            return false;
        });
    }
    // Needed when a test closes a port itself, or TearDown would close it a second time. The port
    // must be in the list, since erasing end() is undefined.
    void forget(ipc_router_port *p) { open_.erase(std::find(open_.begin(), open_.end(), p)); }

    std::vector<ipc_router_port *> open_;
};

TEST_F(IpcRouterClient, ArgumentChecks)
{
    ipc_router_port *p = open();
    ASSERT_NE(p, nullptr);
    ipc_router_port *out = nullptr;
    ipc_router_addr a = {1, id(p)};
    ipc_router_name n = {1, 1};
    uint8_t b[4] = {};
    ipc_router_server_info arr[2];
    uint32_t count = 0, total = 0;
    // The calls run in order while the table is being built, so all of them are done before the
    // first comparison. A null port is allowed for find, and no array with capacity 0 just asks
    // for the totals. Closing null gives 1, unlike the 2 of the other refusals.
    struct row {
        const char *what;
        int rc, expect;
    } rows[] = {
        {"open null out", ipc_router_open_port(nullptr, 0, rx, nullptr, ev, nullptr), 2},
        {"open null rx", ipc_router_open_port(&out, 0, nullptr, nullptr, ev, nullptr), 2},
        {"open null event", ipc_router_open_port(&out, 0, rx, nullptr, nullptr, nullptr), 2},
        {"close null", ipc_router_close_port(nullptr), 1},
        {"send null port", ipc_router_send(nullptr, &a, b, 4), 2},
        {"send null dest", ipc_router_send(p, nullptr, b, 4), 2},
        {"send null buf", ipc_router_send(p, &a, nullptr, 4), 2},
        {"send zero length", ipc_router_send(p, &a, b, 0), 2},
        {"confirm null port", ipc_router_confirm_rx(nullptr, &a), 2},
        {"confirm null src", ipc_router_confirm_rx(p, nullptr), 2},
        {"reg null port", ipc_router_reg_server(nullptr, &n), 2},
        {"reg null name", ipc_router_reg_server(p, nullptr), 2},
        {"unreg null name", ipc_router_unreg_server(p, nullptr), 2},
        {"find null name", ipc_router_find_servers(p, nullptr, arr, 2, &count, &total), 2},
        {"find array without capacity", ipc_router_find_servers(p, &n, arr, 0, &count, &total), 2},
        {"find capacity without array", ipc_router_find_servers(p, &n, nullptr, 2, &count, &total), 2},
        {"find null count", ipc_router_find_servers(p, &n, arr, 2, nullptr, &total), 2},
        {"find null total", ipc_router_find_servers(p, &n, arr, 2, &count, nullptr), 2},
        {"find, nothing to fill", ipc_router_find_servers(nullptr, &n, nullptr, 0, &count, &total), 0},
        {"limit null port", ipc_router_set_rx_limit(nullptr, 10), 2},
        {"limit zero", ipc_router_set_rx_limit(p, 0), 2},
    };
    for (const row &r : rows)
        EXPECT_EQ(r.rc, r.expect) << r.what;
    // None of the refused opens may have written a port.
    EXPECT_EQ(out, nullptr);

    void *buf = nullptr;
    // Freeing accepts both a null argument and a pointer to null, and copying from either gives 0
    // bytes.
    ipc_router_buf_free(nullptr);
    ipc_router_buf_free(&buf);
    EXPECT_EQ(ipc_router_buf_copy(nullptr, b, 4), 0u);
    EXPECT_EQ(ipc_router_buf_copy(&buf, b, 4), 0u);
}

TEST_F(IpcRouterClient, WithoutTheDriverPortsAreRefused)
{
    ipc_router_port *p = open();
    // Waits for the last callback, since after the deinit no reader is left to deliver it.
    close_and_wait(p);
    forget(p);
    ipc_router_client_deinit();
    ipc_router_port *out = nullptr;
    EXPECT_EQ(ipc_router_open_port(&out, 0, rx, nullptr, ev, nullptr), 6);
    EXPECT_EQ(out, nullptr);
    // Never opened, but not null and used with a nonzero limit. The limit call thus passes its
    // argument checks and reaches the missing driver, giving 6 instead of 2.
    ipc_router_port fake = {};
    EXPECT_EQ(ipc_router_close_port(&fake), 1);
    EXPECT_EQ(ipc_router_set_rx_limit(&fake, 5), 6);
}

TEST_F(IpcRouterClient, NewPortGetsTheDefaultOptionRecordAfterItsOwn)
{
    ipc_router_port_options o = {2, 0xDEAD, 5, 6};
    ipc_router_port *p = open(&o);
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p->port_id, 0);
    EXPECT_EQ(p->rx_limit, IPC_ROUTER_RX_LIMIT_DEFAULT);
    // The option records in the order the driver got them: first the caller's four words, then the
    // client's nine-word default.
    auto opts = rootpd_ipc_router_options(id(p));
    ASSERT_EQ(opts.size(), 2u);
    EXPECT_EQ(opts[0], (std::vector<uint32_t>{2, 0xDEAD, 5, 6}));
    EXPECT_EQ(opts[1], (std::vector<uint32_t>{1, 7, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(IpcRouterClient, RegisteredServiceIsPublishedAndFound)
{
    ipc_router_port *p = open();
    const uint32_t idl_version = 1, instance = 2;
    // The version fills the low byte and the instance the bits above it, so 1 and 2 give 0x201.
    // The shift binds tighter than the or.
    ipc_router_name n = {0x1F, idl_version | instance << 8};
    ASSERT_EQ(ipc_router_reg_server(p, &n), 0);
    auto regs = rootpd_ipc_router_regs();
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(regs[0].port_id, id(p));
    EXPECT_EQ(regs[0].service, 0x1Fu);
    EXPECT_EQ(regs[0].instance, 0x201u);

    ipc_router_server_info arr[2] = {};
    uint32_t count = 0, total = 0;
    // A lookup needs no port of its own.
    ASSERT_EQ(ipc_router_find_servers(nullptr, &n, arr, 2, &count, &total), 0);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(arr[0].addr.node, 1u);
    EXPECT_EQ(arr[0].addr.port, id(p));

    ASSERT_EQ(ipc_router_unreg_server(p, &n), 0);
    ASSERT_EQ(ipc_router_find_servers(p, &n, arr, 2, &count, &total), 0);
    EXPECT_EQ(total, 0u);
}

TEST_F(IpcRouterClient, SendResultsComeBackUnchanged)
{
    ipc_router_port *a = open(), *b = open();
    ipc_router_addr to_b = {1, id(b)}, flowed = {1, 0x600}, gone = {1, 0x601}, nobody = {1, 0x9999};
    // Forces the result for two destinations. 0x9999 is not forced, so its 11 is the router's own
    // answer for a port that does not exist.
    rootpd_ipc_router_force_send({1, 0x600}, 8);
    rootpd_ipc_router_force_send({1, 0x601}, 11);
    const uint8_t msg[3] = {0xA, 0xB, 0xC};
    EXPECT_EQ(ipc_router_send(a, &flowed, msg, 3), 8);
    EXPECT_EQ(ipc_router_send(a, &gone, msg, 3), 11);
    EXPECT_EQ(ipc_router_send(a, &nobody, msg, 3), 11);
    EXPECT_EQ(ipc_router_send(a, &to_b, msg, 3), 0);
    // Only the send to b is delivered; the three refused sends leave no entry.
    auto s = wait_seen(1);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].kind, 'm');
    EXPECT_EQ(s[0].port, b);
    EXPECT_EQ(s[0].addr.node, 1u);
    EXPECT_EQ(s[0].addr.port, id(a));
    EXPECT_EQ(s[0].data, (std::vector<uint8_t>{0xA, 0xB, 0xC}));
    EXPECT_EQ(s[0].confirm, 0);
    EXPECT_EQ(ipc_router_confirm_rx(b, &s[0].addr), 0);
    ASSERT_EQ(rootpd_ipc_router_confirms().size(), 1u);
}

TEST_F(IpcRouterClient, EventsComeBeforeMessagesOfTheSameWakeUpInOrder)
{
    ipc_router_port *p = open(), *q = open();
    // While wake-ups are held the reader does not run, so everything queued below is handled in a
    // single wake-up. Without this the order would depend on timing.
    rootpd_ipc_router_hold_wakeups(true);
    const uint8_t m1 = 1, m2 = 2;
    // Messages and events are queued alternately on purpose. In the expected rows the events have
    // moved ahead, and each kind has kept its own order.
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &m1, 1, true), 0);
    rootpd_ipc_router_queue_event(id(p), 3, {0, 6});
    rootpd_ipc_router_queue_event(id(p), 4, {0, 7});
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &m2, 1, false), 0);
    // The close produces two events: type 3 tells p that q went away, and type 5 is q's own last
    // callback.
    ASSERT_EQ(ipc_router_close_port(q), 0);
    forget(q);
    // Read while wake-ups are still held, so before q's last callback can have run.
    int32_t q_id = q->port_id;
    rootpd_ipc_router_hold_wakeups(false);

    auto s = wait_seen(6);
    ASSERT_EQ(s.size(), 6u);
    // Messages carry type 0 and the sender's port in addr_port; events carry the port they are
    // about.
    struct row {
        char kind;
        ipc_router_port *port;
        uint32_t type;
        uint32_t addr_port;
    } expect[] = {
        {'e', p, 3, 6},
        {'e', p, 4, 7},
        {'e', p, 3, static_cast<uint32_t>(q_id)}, /* q went away */
        {'e', q, 5, static_cast<uint32_t>(q_id)}, /* q's last callback */
        {'m', p, 0, 5},
        {'m', p, 0, 5},
    };
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(s[i].kind, expect[i].kind) << i;
        EXPECT_EQ(s[i].port, expect[i].port) << i;
        EXPECT_EQ(s[i].type, expect[i].type) << i;
        EXPECT_EQ(s[i].addr.port, expect[i].addr_port) << i;
    }
    EXPECT_EQ(s[3].port_id_in_cb, q_id); /* the port was whole in its last callback */
    EXPECT_EQ(s[4].data, std::vector<uint8_t>{1});
    EXPECT_EQ(s[4].confirm, 1);
    EXPECT_EQ(s[5].data, std::vector<uint8_t>{2});
    EXPECT_EQ(s[5].confirm, 0);
}

TEST_F(IpcRouterClient, LengthZeroFromModeThreeEndsTheDrain)
{
    ipc_router_port *p = open();
    // Counters run on across the test, so the checks compare with these starting values.
    uint32_t peeks = rootpd_ipc_router_reads(IPCR_READ_PEEK);
    uint32_t takes = rootpd_ipc_router_reads(IPCR_READ_TAKE);
    rootpd_ipc_router_hold_wakeups(true);
    for (uint8_t i = 1; i <= 3; i++)
        ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &i, 1, false), 0);
    rootpd_ipc_router_hold_wakeups(false);
    // The third delivery comes before the read that returns zero, so the peek count needs the
    // extra wait below.
    ASSERT_EQ(wait_seen(3).size(), 3u);
    /* One wake-up: three lengths, then the zero that ends it; no read more. */
    ASSERT_TRUE(poll_until([&] { return rootpd_ipc_router_reads(IPCR_READ_PEEK) >= peeks + 4; }));
    EXPECT_EQ(rootpd_ipc_router_reads(IPCR_READ_PEEK), peeks + 4);
    EXPECT_EQ(rootpd_ipc_router_reads(IPCR_READ_TAKE), takes + 3);
}

TEST_F(IpcRouterClient, ReadAgainRetriesAtOnceOtherErrorsWaitForTheNextWakeUp)
{
    ipc_router_port *p = open();
    const uint8_t m1 = 1, m2 = 2;
    /* -4: the same drain asks again and delivers. */
    rootpd_ipc_router_fail_next_take(IPC_ROUTER_ERR_AGAIN);
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &m1, 1, false), 0);
    ASSERT_EQ(wait_seen(1).size(), 1u);
    // The failed take and its retry. Counts are absolute here because SetUp reset the router.
    EXPECT_EQ(rootpd_ipc_router_reads(IPCR_READ_TAKE), 2u);

    /* Another error ends the drain: the message waits for the next signal. */
    ASSERT_TRUE(poll_until([&] { return rootpd_ipc_router_reads(IPCR_READ_PEEK) >= 3; }));
    // Armed only after the third peek, which ended the first drain: one before the failed take,
    // one before the retry and one that found nothing.
    rootpd_ipc_router_fail_next_take(2);
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &m1, 1, false), 0);
    ASSERT_TRUE(poll_until([&] { return rootpd_ipc_router_reads(IPCR_READ_TAKE) >= 3; }));
    uint32_t peeks = rootpd_ipc_router_reads(IPCR_READ_PEEK);
    // A failed take leaves the message in the router's queue.
    EXPECT_EQ(rootpd_ipc_router_queued(id(p)), 1u);
    // The new message brings the wake-up that the old one was waiting for, and both arrive in
    // queue order.
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, &m2, 1, false), 0);
    auto s = wait_seen(3);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].data, std::vector<uint8_t>{1});
    EXPECT_EQ(s[2].data, std::vector<uint8_t>{2});
    EXPECT_GE(rootpd_ipc_router_reads(IPCR_READ_PEEK), peeks + 1);
}

TEST_F(IpcRouterClient, MessageForAPortWithoutReceiveCallbackIsFreed)
{
    ipc_router_port *p = open();
    // Cleared directly in the port, since opening one without a receive callback is refused.
    p->rx_cb = nullptr;
    std::vector<uint8_t> m(300, 0x33);
    // Taken after the open, so that memory held by the port itself is not counted as a leak.
    uint32_t blocks = lusk_heap_used_blocks();
    uint32_t peeks = rootpd_ipc_router_reads(IPCR_READ_PEEK);
    ASSERT_EQ(rootpd_ipc_router_inject(id(p), {0, 5}, m.data(), m.size(), false), 0);
    // The second peek follows the handling of the message, so by then the buffer has been freed
    // and the block count can be compared.
    ASSERT_TRUE(poll_until([&] { return rootpd_ipc_router_reads(IPCR_READ_PEEK) >= peeks + 2; }));
    EXPECT_EQ(rootpd_ipc_router_reads(IPCR_READ_TAKE), 1u);
    EXPECT_EQ(lusk_heap_used_blocks(), blocks);
    EXPECT_EQ(rootpd_ipc_router_queued(id(p)), 0u);
    p->rx_cb = rx;
}

TEST_F(IpcRouterClient, ReaderDropsMessagesLongerThanThePortLimit)
{
    /* The router queues anything here, so the reader's own check is seen. */
    rootpd_ipc_router_enforce_limit(false);
    ipc_router_port *small = open(), *dflt = open();
    ASSERT_EQ(ipc_router_set_rx_limit(small, 100), 0);
    EXPECT_EQ(small->rx_limit, 100u);
    // Setting the limit also sends the driver an option record: type 3 and the new length.
    EXPECT_EQ(rootpd_ipc_router_options(id(small)).back(), (std::vector<uint32_t>{3, 100}));
    // The counter is global and not reset here, so only its growth by two is checked.
    uint32_t drops = ipc_router_rx_oversize_drops;
    // One byte longer than the default limit. Every row sends a leading part of it.
    std::vector<uint8_t> m(IPC_ROUTER_RX_LIMIT_DEFAULT + 1, 0x44);
    struct row {
        ipc_router_port *port;
        size_t len;
    } rows[] = {{small, 101}, {small, 100}, {dflt, IPC_ROUTER_RX_LIMIT_DEFAULT + 1}, {dflt, IPC_ROUTER_RX_LIMIT_DEFAULT}};
    for (const row &r : rows)
        ASSERT_EQ(rootpd_ipc_router_inject(id(r.port), {0, 5}, m.data(), r.len, false), 0);
    auto s = wait_seen(2);
    // Once the last queue is empty no message is left to be read, so the list fetched again below
    // would also show a wrongly delivered one.
    ASSERT_TRUE(poll_until([&] { return rootpd_ipc_router_queued(id(dflt)) == 0; }));
    s = wait_seen(2);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].port, small);
    EXPECT_EQ(s[0].data.size(), 100u);
    EXPECT_EQ(s[1].port, dflt);
    EXPECT_EQ(s[1].data.size(), IPC_ROUTER_RX_LIMIT_DEFAULT);
    EXPECT_EQ(ipc_router_rx_oversize_drops, drops + 2);
}

TEST_F(IpcRouterClient, FullReceiveQueueFlowControlsTheSenderUntilItDrains)
{
    // Two messages fit per port, so the third send is the first to be refused.
    rootpd_ipc_router_set_queue_bound(2);
    ipc_router_port *a = open(), *b = open();
    ipc_router_addr to_b = {1, id(b)};
    rootpd_ipc_router_hold_wakeups(true);
    const uint8_t m[3] = {1, 2, 3};
    EXPECT_EQ(ipc_router_send(a, &to_b, &m[0], 1), 0);
    EXPECT_EQ(ipc_router_send(a, &to_b, &m[1], 1), 0);
    // Refused with 8 and not kept: the drop counter rises, and the sender has to send the message
    // again.
    EXPECT_EQ(ipc_router_send(a, &to_b, &m[2], 1), 8);
    EXPECT_EQ(rootpd_ipc_router_stats().queue_drops, 1u);
    rootpd_ipc_router_hold_wakeups(false);
    auto s = wait_seen(3);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].kind, 'm');
    EXPECT_EQ(s[1].kind, 'm');
    // Events normally precede messages, but this one exists only once the drain has made room in
    // b's queue. Type 4 goes to the sender a and names b as the port that can take messages again.
    EXPECT_EQ(s[2].kind, 'e');
    EXPECT_EQ(s[2].port, a);
    EXPECT_EQ(s[2].type, 4u);
    EXPECT_EQ(s[2].addr.port, id(b));
    // The same message that was refused above now gets through and is the fourth delivery.
    EXPECT_EQ(ipc_router_send(a, &to_b, &m[2], 1), 0);
    ASSERT_EQ(wait_seen(4).size(), 4u);
}

TEST_F(IpcRouterClient, ReaderThreadNameKeepsTwelveCharacters)
{
    struct row {
        int pd;
        // The prefix has 11 characters, which leaves room for one digit: 123 is cut to 1 and 45 to
        // 4.
        const char *name;
    } rows[] = {{2, "IPCRTR_RDR_2"}, {7, "IPCRTR_RDR_7"}, {123, "IPCRTR_RDR_1"}, {45, "IPCRTR_RDR_4"}};
    for (const row &r : rows) {
        // Stops the client started by SetUp or by the previous row; the name is built when the
        // client starts, so the process id has to be set in between.
        ipc_router_client_deinit();
        kora_sim::set_process_id(r.pd);
        ASSERT_EQ(ipc_router_client_start(), KORA_EOK);
        auto threads = kora_sim::threads();
        const kora_sim::thread_info *t = nullptr;
        // Threads of earlier rounds can still be listed, so only a live one counts. The pointer t
        // refers into the local copy, which must outlive its use.
        for (const auto &i : threads)
            if (i.live && i.name.rfind("IPCRTR_RDR_", 0) == 0)
                t = &i;
        ASSERT_NE(t, nullptr) << r.pd;
        EXPECT_EQ(t->name, r.name);
        EXPECT_EQ(t->priority, 204);
        EXPECT_EQ(t->stack_size, 4096u);
    }
}

TEST(IpcRouterClientStart, OpenRetriesEveryTenSecondsThenStartsTheReader)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Two opens are made to fail, so three opens with two sleeps are expected. The child uses a
    // virtual clock, which only moves when told to, so the 20 seconds pass at once. rc is static
    // so that the lambda can set it without a capture.
    EXPECT_EXIT(
        {
            kora_sim::set_virtual_clock(true);
            rootpd_ipc_router_reset();
            rootpd_ipc_router_fail_opens(2);
            static int rc = -100;
            test_support::task t;
            t.start([] { rc = ipc_router_client_start(); }, "ipcr_init");
            std::vector<uint64_t> sleeps;
            for (size_t seen = 1; seen < 3; seen++) {
                // Makes sure that the open of this round has been tried before its sleep is looked
                // for.
                poll_until([&] { return rootpd_ipc_router_open_ticks().size() >= seen; });
                uint64_t next = ~0ull;
                // The largest value means that no timer is armed. Moving the clock before the
                // client has gone to sleep would leave it waiting for a time that nobody advances
                // to.
                poll_until([&] { return (next = timer_get_first_expiry(nullptr)) != ~0ull; });
                uint64_t now = kora_timer_get_ticks();
                // Measured from the armed timer, while the gaps printed later come from the ticks
                // of the opens; both must give 10.
                sleeps.push_back((next - now) / KORA_TICKS_PER_SEC);
                // Moves exactly to the expiry, so the next open happens at the earliest moment
                // allowed.
                kora_sim::advance_ticks(next - now);
            }
            t.join();
            auto ticks = rootpd_ipc_router_open_ticks();
            const kora_sim::thread_info *rdr = nullptr;
            auto threads = kora_sim::threads();
            for (const auto &i : threads)
                if (i.name == "IPCRTR_RDR_2")
                    rdr = &i;
            fprintf(stderr, "opens=%zu sleep1=%llu sleep2=%llu gap1=%llu gap2=%llu rc=%d prio=%d\n",
                    ticks.size(), (unsigned long long)sleeps[0], (unsigned long long)sleeps[1],
                    (unsigned long long)((ticks[1] - ticks[0]) / KORA_TICKS_PER_SEC),
                    (unsigned long long)((ticks[2] - ticks[1]) / KORA_TICKS_PER_SEC), rc,
                    rdr != nullptr ? rdr->priority : -1);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "opens=3 sleep1=10 sleep2=10 gap1=10 gap2=10 rc=0 prio=204");
}

}  // namespace
