/*
 * The ZEPH service framework and its IPC-router transport, end to end: a
 * test service in this process registers through the router client and the
 * "/dev/ipc_router" stand-in; the host peer finds it over the host link and
 * talks to it with host::zeph_client.  Covers the framing and error answers,
 * transactions, indications, flow control (forced router results and
 * events 3, 4 and 5), the deferred first request, the receive limit and
 * the receive queue bound, and the published server name.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/err/coredump.h"
#include "core/err/err.h"
#include "core/ipc_router/ipc_router_client.h"
#include "core/ipc_router/ipc_router_client_testing.h"
#include "core/memheap/lusk_heap.h"
#include "core/zeph/zeph_csi.h"
#include "core/zeph/zeph_csi_xport.h"
#include "core/zeph/zeph_csi_xport_ipc.h"
#include "host/zeph_client.h"
#include "hostlink/hostlink.h"
#include "kora/kora_sim.h"
#include "rootpd/ipc_router.h"
#include "tests/core/zeph_idl_test.h"
#include "tests/host/svc_link_rig.h"
#include "tests/support/crash_record.h"
#include "tests/support/test_support.h"

namespace {

using test_support::real_sleep_ms;

// WORK is the bit handed to the framework, which sets it when the service has something to do.
// STOP belongs to the test and ends the service thread. They share one signal, so the thread can
// wait for both at once.
constexpr uint32_t WORK = 0x10;
constexpr uint32_t STOP = 0x1;
constexpr int T_MS = 20000; /* bound for waits that must succeed */

using test_support::poll_until;

/* What the test service saw, and how it answers. */
struct svc_log {
    // Guards the containers and resume_thread, which the service's callbacks write while the test
    // thread reads them. add() and count() take it themselves, so neither may be called with it
    // held.
    std::mutex m;
    std::vector<std::string> events;
    // Filled in order of arrival and not pruned, so a handle stays listed after its transaction
    // has ended. Tests use such old handles to check that they are refused.
    std::vector<zeph_csi_txn_handle> txns;
    // One entry for each run of the connect callback, also for a connection it then refuses.
    // Entries stay after the client has gone.
    std::vector<zeph_csi_client_handle> clients;
    std::vector<zeph_test::req20> reqs;
    std::vector<uint8_t> last_raw;
    kora_thread_t resume_thread = 0;
    int connect_rc = 0;
    int req_rc = 0;        /* what a request handler returns */
    bool respond = true;   /* answer each request at once */
    int filter_rc = 0;
    void add(const std::string &e)
    {
        std::lock_guard<std::mutex> g(m);
        events.push_back(e);
    }
    size_t count(const std::string &prefix)
    {
        std::lock_guard<std::mutex> g(m);
        size_t n = 0;
        // rfind with start 0 matches at the front of the string and nowhere else. So "req:" counts
        // requests of all ids, and "connect" does not count "disconnect".
        for (auto &e : events)
            n += e.rfind(prefix, 0) == 0;
        return n;
    }
};

// The callbacks reach the log through this pointer. It has to stay valid until the last callback
// has run, which is why the fixture clears it at the very end of its teardown.
svc_log *g_log;
// The service registers with this object and the host client is built with it too, so both sides
// encode and decode by the same message tables.
zeph_idl_service_object g_svc = zeph_test::make_service();

// The value stored as the connection pointer is a tag made from the handle. The callbacks here do
// not dereference it. The handle is recorded before the "connect" event, so a test that sees the
// event can read clients.
int on_connect(zeph_csi_client_handle c, void *, void **conn)
{
    {
        std::lock_guard<std::mutex> g(g_log->m);
        g_log->clients.push_back(c);
    }
    g_log->add("connect");
    *conn = reinterpret_cast<void *>(static_cast<uintptr_t>(0xC000 + c));
    return g_log->connect_rc;
}

void on_disconnect(void *conn, void *) { g_log->add("disconnect"); }

zeph_test::resp20 ok_resp(uint32_t v)
{
    // Zeroing the structure makes the result TLV a success, with result 0 and error 0.
    zeph_test::resp20 r = {};
    r.v = v;
    return r;
}

int on_request(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t len,
               void *)
{
    {
        std::lock_guard<std::mutex> g(g_log->m);
        g_log->txns.push_back(txn);
        // The request is copied because the decoded structure belongs to the caller. The length
        // check keeps a payload of another shape from being read as a req20.
        if (msg_id == 0x20 && req != nullptr && len == sizeof(zeph_test::req20))
            g_log->reqs.push_back(*static_cast<zeph_test::req20 *>(req));
        g_log->last_raw.clear();
    }
    /* Last: a test that sees the event finds the transaction recorded. */
    g_log->add("req:" + std::to_string(msg_id));
    // The handler answers from inside the callback, but not when it is about to return an error:
    // the framework turns that error into the response, and one transaction takes one answer. With
    // respond off and result 0 the transaction stays open for the test to answer.
    if (g_log->respond && g_log->req_rc == 0) {
        auto r = ok_resp(0x1234);
        EXPECT_EQ(zeph_csi_send_resp(txn, 0x20, &r, sizeof r), 0);
    }
    return g_log->req_rc;
}

/* Handler-table handler that takes the raw payload. */
int on_raw(void *conn, zeph_csi_txn_handle txn, uint32_t msg_id, void *req, uint32_t len, void *)
{
    g_log->add("raw:" + std::to_string(len));
    {
        std::lock_guard<std::mutex> g(g_log->m);
        const uint8_t *p = static_cast<const uint8_t *>(req);
        // The bytes are kept before the response goes out. The test waits for the response and not
        // for the event, so last_raw is complete by the time it looks.
        g_log->last_raw.assign(p, p + len);
    }
    // A response already encoded: TLV 0x02 with 4 bytes, result 0 and error 0, then TLV 0x03 with
    // 4 bytes, the value 9. The raw send adds the message header but does not encode the payload.
    const uint8_t result[] = {0x02, 0x04, 0x00, 0, 0, 0, 0, 0x03, 0x04, 0x00, 9, 0, 0, 0};
    EXPECT_EQ(zeph_csi_send_resp_raw(txn, msg_id, result, sizeof result), 0);
    return 0;
}

int on_filter(void *, zeph_csi_txn_handle txn, uint32_t msg_id, const void *, uint32_t, void *)
{
    {
        std::lock_guard<std::mutex> g(g_log->m);
        g_log->txns.push_back(txn);
    }
    /* Last: a test that sees the event finds the transaction recorded. */
    g_log->add("filter");
    // A value of 1 gets the request answered with error 94. ZEPH_CSI_CB_REQ_HANDLED means that the
    // filter has taken the request and owes the answer, so neither on_request nor an error
    // response follows.
    return g_log->filter_rc;
}

void on_resume(zeph_csi_client_handle c, void *conn, void *)
{
    /* The thread is kept before the event, so a test that sees the event
     * reads the thread. */
    {
        std::lock_guard<std::mutex> g(g_log->m);
        g_log->resume_thread = kora_thread_get_id();
    }
    g_log->add("resume");
}

/* A well-formed request 0x20 with a = v. */
std::vector<uint8_t> req20_payload(uint32_t v)
{
    // TLV type 0x01, a two-byte length of 4, then the value with its low byte first. For v = 5 the
    // bytes are 01 04 00 05 00 00 00.
    return {0x01, 0x04, 0x00, static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

// Each test gets its own link, signal, log and host client. The service is registered by start(),
// or by reg() alone when no service thread is needed. The test body is the host side and the
// service runs on thread_, so what both sides touch goes through log_ or is waited for by polling.
class ZephHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log = &log_;
        // The process id keeps test processes that run at the same time on separate links.
        name_ = "zeph-host-" + std::to_string(getpid());
        svc_link::up(name_, peer_);
        // A fatal assertion inside up() returns from up() and not from here, so the failure has to
        // be checked before going on.
        if (HasFatalFailure())
            return;
        kora_signal_init(&sig_);
        os_ = {0, &sig_, WORK};
    }

    void TearDown() override
    {
        // The order is fixed. The thread uses svc_ and must be gone before the service is
        // unregistered. The transport sets sig_ and the callbacks use g_log, so both must outlive
        // the last live service.
        stop_thread();
        if (svc_ != 0) {
            EXPECT_EQ(zeph_csi_unregister(svc_), 0);
            // Unregistering returns before the service has been freed. The rest is done when the
            // transport's port has closed, so the teardown waits for the live count to reach 0.
            EXPECT_TRUE(poll_until([] { return zeph_csi_live_services() == 0; }));
        }
        svc_link::down(peer_);
        kora_signal_destroy(&sig_);
        g_log = nullptr;
    }

    int reg(const zeph_csi_options *opts, zeph_csi_process_req_cb req = on_request)
    {
        return zeph_csi_register_with_options(&g_svc, on_connect, on_disconnect, req, &log_, &os_,
                                              opts, &svc_);
    }

    /* Registers, starts the service thread and finds the service. */
    void start(const zeph_csi_options *opts = nullptr, zeph_csi_process_req_cb req = on_request)
    {
        // The service must be registered before its thread starts, because the loop passes svc_ to
        // the framework. An ASSERT in here leaves start() but not the test that called it.
        ASSERT_EQ(reg(opts, req), 0);
        kora_signal_clear(&sig_, STOP); /* left set by an earlier stop */
        thread_.start([this] { service_loop(); }, "zeph_svc");
        running_ = true;
        // The client needs the service's address before it can send. This waits until the name is
        // visible over the host link. Finding the service does not make a client on the service's
        // side; the first request does.
        ASSERT_TRUE(client_.find_service(host::ZEPH_ANY_INSTANCE, T_MS));
    }

    void service_loop()
    {
        for (;;) {
            uint32_t bits = kora_signal_wait(&sig_, WORK | STOP);
            // STOP wins over pending work. A WORK bit that is set at the same time stays
            // unhandled.
            if (bits & STOP)
                return;
            // While paused, WORK is left set, so the loop keeps coming back every millisecond and
            // picks the work up as soon as the flag clears. STOP still gets through.
            if (paused_) {
                real_sleep_ms(1);
                continue;
            }
            // The bit is cleared before the work is done. Work that arrives during the handling
            // sets it again and causes another round. Clearing it afterwards would lose that
            // wake-up.
            kora_signal_clear(&sig_, WORK);
            zeph_csi_handle_event(svc_, &os_);
        }
    }

    void stop_thread()
    {
        // Makes a second call harmless: a test may stop the thread itself, and TearDown calls this
        // again.
        if (!running_)
            return;
        kora_signal_set(&sig_, STOP);
        thread_.join();
        running_ = false;
    }

    zeph_ipc_xport *xport()
    {
        zeph_csi_service *s = zeph_csi_service_of(svc_);
        // Null when the service handle no longer resolves or has no transport. port_id() follows
        // the result without a check, so it needs a registered service.
        return s != nullptr && s->n_xports > 0 ? static_cast<zeph_ipc_xport *>(s->xports[0]->handle)
                                               : nullptr;
    }
    uint32_t port_id() { return static_cast<uint32_t>(xport()->port->port_id); }
    // The address under which the router sees the host client. Forced send results and router
    // events are aimed at it.
    ipcr_addr host_addr() { return {client_.self().node, client_.self().port}; }

    /* The answer to a raw message: its result TLV's error code. */
    uint16_t error_of_answer(const std::vector<uint8_t> &msg, uint16_t txn)
    {
        // The transaction id in msg must equal txn, because the wait below looks for a response
        // with that id.
        EXPECT_TRUE(client_.send_raw(msg));
        host::zeph_message m;
        if (!client_.wait_response(txn, m, T_MS)) {
            ADD_FAILURE() << "no answer";
            // 0xFFFF stands for no answer and is not among the codes the tests expect. The failure
            // is recorded here, so the caller needs no check of its own. A success response gives
            // 0.
            return 0xFFFF;
        }
        uint16_t result = 0, error = 0;
        EXPECT_TRUE(host::zeph_client::result_of(m, result, error));
        return error;
    }

    std::string name_;
    hostlink::peer peer_;
    // Members are built in declaration order and destroyed in reverse. The link refers to peer_
    // and the client to link_, so these three lines must keep their order.
    host::svc_link link_{peer_};
    host::zeph_client client_{link_, &g_svc};
    svc_log log_;
    kora_signal_t sig_;
    zeph_csi_os_params os_;
    // 0 means not registered, and TearDown then skips unregistering. A test that unregisters the
    // service itself must set this back to 0.
    zeph_csi_service_handle svc_ = 0;
    test_support::task thread_;
    bool running_ = false;
    // Atomic because the test thread writes it while the service thread reads it.
    std::atomic<bool> paused_{false};
};

/* ---- framing and errors ------------------------------------------------- */

TEST_F(ZephHost, AControlFlagOfTwoOnARequestGetsTheFourteenByteErrorResponse)
{
    start();
    // The header is 7 bytes: control flag, transaction id, message id and payload length, the last
    // three as 16-bit values with the low byte first. This one is flag 2, transaction 0x1234,
    // message 0x20, length 0.
    ASSERT_TRUE(client_.send_raw({0x02, 0x34, 0x12, 0x20, 0x00, 0x00, 0x00}));
    host::zeph_message m;
    ASSERT_TRUE(client_.recv(m, T_MS));
    // The answer repeats the transaction and message ids. Its 7-byte payload is TLV 0x02 of length
    // 4, with result 1 and error 1, so the whole is 7 + 7 = 14 bytes.
    EXPECT_EQ(m.raw, (std::vector<uint8_t>{0x02, 0x34, 0x12, 0x20, 0x00, 0x07, 0x00, 0x02, 0x04,
                                            0x00, 0x01, 0x00, 0x01, 0x00}));
    EXPECT_EQ(log_.count("connect"), 0u) << "a framing error makes no client";
}

struct err_case {
    const char *what;
    std::vector<uint8_t> msg; /* the whole message; txn id 0x0102 */
    uint16_t error;
};

TEST_F(ZephHost, EveryFramingAndDecodeErrorGetsItsCode)
{
    start();
    // In the first two cases 7 payload bytes follow the header while the length field says 8 or 1.
    // In the array case TLV 0x11 has 11 bytes: a count of 5 and five 2-byte elements. An undefined
    // type is an error here because 0x05 is not above 0x0F.
    const std::vector<err_case> cases = {
        {"payload length field too long", {0, 2, 1, 0x20, 0, 8, 0, 0x01, 0x04, 0, 1, 2, 3, 4}, 2},
        {"payload length field too short", {0, 2, 1, 0x20, 0, 1, 0, 0x01, 0x04, 0, 1, 2, 3, 4}, 2},
        {"message id the service does not list", {0, 2, 1, 0x55, 0, 0, 0}, 57},
        {"exactly 7 bytes: processed, mandatory TLV missing", {0, 2, 1, 0x20, 0, 0, 0}, 17},
        {"mandatory TLV missing behind an optional one",
         {0, 2, 1, 0x20, 0, 4, 0, 0x10, 0x01, 0x00, 0x05}, 17},
        {"duplicate TLV 1",
         {0, 2, 1, 0x20, 0, 14, 0, 0x01, 0x04, 0, 1, 0, 0, 0, 0x01, 0x04, 0, 1, 0, 0, 0}, 1},
        {"undefined TLV type 0x05",
         {0, 2, 1, 0x20, 0, 11, 0, 0x01, 0x04, 0, 1, 0, 0, 0, 0x05, 0x01, 0x00, 0x07}, 58},
        {"array longer than its maximum",
         {0, 2, 1, 0x20, 0, 21, 0, 0x01, 0x04, 0, 1, 0, 0, 0, 0x11, 0x0B, 0x00, 5, 1, 0, 2, 0, 3,
          0, 4, 0, 5, 0},
         19},
        /* The range check drops a mandatory TLV: refused whole, never half-valid. */
        {"mandatory TLV refused by its range check", {0, 2, 1, 0x21, 0, 7, 0, 0x01, 0x04, 0, 7, 0, 0, 0},
         58},
        {"optional TLV accepted, mandatory one refused by its range check",
         {0, 2, 1, 0x21, 0, 14, 0, 0x10, 0x04, 0, 1, 0, 0, 0, 0x01, 0x04, 0, 7, 0, 0, 0},
         58},
        {"range check's own error", {0, 2, 1, 0x21, 0, 7, 0, 0x01, 0x04, 0, 9, 0, 0, 0}, 5},
    };
    // All cases share one transaction id. That works because each one is answered before the next
    // is sent.
    for (const auto &c : cases)
        EXPECT_EQ(error_of_answer(c.msg, 0x0102), c.error) << c.what;
    EXPECT_EQ(log_.count("req:"), 0u) << "no malformed request reaches the service";
}

/* Types above 0x0F that the message does not define are skipped wherever
 * they stand; the request around them is served. */
TEST_F(ZephHost, UndefinedTlvTypesAboveFifteenAreSkipped)
{
    start();
    // The unknown TLV stands before the mandatory one, then behind it with length 0, then on both
    // sides. Each payload carries the bytes 11 22 33 44, which the service must see as 0x44332211.
    const std::vector<std::vector<uint8_t>> payloads = {
        {0x20, 0x02, 0x00, 0xAA, 0xBB, 0x01, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44},
        {0x01, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44, 0x20, 0x00, 0x00},
        {0x7F, 0x01, 0x00, 0x00, 0x01, 0x04, 0x00, 0x11, 0x22, 0x33, 0x44, 0x20, 0x03, 0x00, 1, 2, 3},
    };
    for (const auto &p : payloads) {
        uint16_t txn = 0;
        ASSERT_EQ(client_.send_request_payload(0x20, p, &txn), 0);
        host::zeph_message m;
        ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
        uint16_t result = 0xFFFF, error = 0xFFFF;
        ASSERT_TRUE(host::zeph_client::result_of(m, result, error));
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, 0);
    }
    std::lock_guard<std::mutex> g(log_.m);
    ASSERT_EQ(log_.reqs.size(), payloads.size());
    for (const auto &r : log_.reqs)
        EXPECT_EQ(r.a, 0x44332211u);
}

TEST_F(ZephHost, ASixByteMessageIsDroppedWithoutAnAnswer)
{
    start();
    // One byte short of a header. No error response can be expected, so the test sends a good
    // request next and checks that its answer is the first thing to arrive.
    ASSERT_TRUE(client_.send_raw({0, 1, 0, 0x20, 0, 0}));
    uint16_t txn = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(5), &txn), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.recv(m, T_MS));
    /* The first answer is the good request's: the short one got none. */
    EXPECT_EQ(m.ctrl, 2);
    EXPECT_EQ(m.txn_id, txn);
    // The one connect comes from the good request; the short message made no client.
    EXPECT_EQ(log_.count("connect"), 1u);
}

TEST_F(ZephHost, ARequestIsDecodedForTheServiceAndItsResponseEncoded)
{
    start();
    zeph_test::req20 req = {};
    req.a = 0xA1B2C3D4;
    // The string is optional. The encoder sends it when its valid flag is set, so without this
    // line the service would not see "abc".
    req.s_valid = 1;
    strcpy(req.s, "abc");
    uint16_t txn = 0;
    ASSERT_EQ(client_.send_request(0x20, &req, sizeof req, &txn), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
    EXPECT_EQ(m.msg_id, 0x20);
    zeph_test::resp20 r = {};
    ASSERT_EQ(client_.decode(m, &r, sizeof r), 0);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.v, 0x1234u);
    std::lock_guard<std::mutex> g(log_.m);
    ASSERT_EQ(log_.reqs.size(), 1u);
    EXPECT_EQ(log_.reqs[0].a, 0xA1B2C3D4u);
    EXPECT_STREQ(log_.reqs[0].s, "abc");
}

struct cb_case {
    int rc;
    uint16_t error;
};

TEST_F(ZephHost, HandlerResultsMapToErrorCodes)
{
    log_.respond = false;
    start();
    // Results 1, 2, 3 and 4 have the codes 7, 2, 3 and 94. The values 5, 7 and -1 show that
    // results outside that list, negative ones included, become 3.
    const cb_case cases[] = {{1, 7}, {2, 2}, {3, 3}, {4, 94}, {5, 3}, {7, 3}, {-1, 3}};
    uint16_t txn_id = 0x40;
    for (const auto &c : cases) {
        log_.req_rc = c.rc;
        auto msg = host::zeph_pack(0, txn_id, 0x20, req20_payload(1));
        EXPECT_EQ(error_of_answer(msg, txn_id), c.error) << "handler result " << c.rc;
        // A fresh id for each round ties an answer to its own request, so one left from an earlier
        // round would not be taken for it.
        txn_id++;
    }
    /* Each failed request ended its transaction: the pool is whole again. */
    std::lock_guard<std::mutex> g(log_.m);
    zeph_csi_client *c = zeph_csi_client_of(log_.clients.at(0));
    ASSERT_NE(c, nullptr);
    // A transaction that is not returned after an error would show here as a short pool or as an
    // entry left in the client's list.
    EXPECT_EQ(c->pool.count, ZEPH_CSI_POOLED_TXNS);
    EXPECT_EQ(c->txns.count, 0u);
}

TEST_F(ZephHost, AHandlerTableMissIsAnsweredNinetyFourAndRawHandlersGetThePayload)
{
    // The middle field chooses how the payload is passed on: 1 asks for the decoded structure, 0
    // for the raw bytes. The table takes the place of the general request callback, so start() may
    // pass null for that.
    const zeph_csi_msg_handler table[] = {{0x21, 1, on_request}, {0x20, 0, on_raw}};
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_HANDLERS;
    o.handlers = table;
    o.n_handlers = 2;
    start(&o, nullptr);
    /* 0x22 is neither in the table nor a request the object lists. */
    EXPECT_EQ(error_of_answer(host::zeph_pack(0, 7, 0x22, {}), 7), 94);
    uint16_t txn = 0;
    auto payload = req20_payload(0x55);
    ASSERT_EQ(client_.send_request_payload(0x20, payload, &txn), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
    std::lock_guard<std::mutex> g(log_.m);
    // The handler got the payload as sent, TLV header included but without the 7-byte message
    // header.
    EXPECT_EQ(log_.last_raw, payload);
}

TEST_F(ZephHost, ARefusingOrOutOfMemoryConnectCallbackGetsFiveOrTwo)
{
    start();
    log_.connect_rc = 1;
    EXPECT_EQ(error_of_answer(host::zeph_pack(0, 1, 0x20, req20_payload(1)), 1), 5);
    log_.connect_rc = 2;
    EXPECT_EQ(error_of_answer(host::zeph_pack(0, 2, 0x20, req20_payload(1)), 2), 2);
    EXPECT_EQ(log_.count("req:"), 0u);
    // A refused connection must leave no client behind. If there is no transport, 99 takes the
    // place of the count and makes the check fail.
    EXPECT_EQ(xport() != nullptr ? zeph_csi_service_of(svc_)->clients.count : 99u, 0u);
    log_.connect_rc = 0;
    // The same host address is accepted after two refusals, so a refusal is not remembered.
    EXPECT_EQ(error_of_answer(host::zeph_pack(0, 3, 0x20, req20_payload(1)), 3), 0);
}

TEST_F(ZephHost, TheFilterMayTakeARequestOrRefuseItWithNinetyFour)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_FILTER;
    o.filter = on_filter;
    start(&o);
    log_.filter_rc = 1;
    EXPECT_EQ(error_of_answer(host::zeph_pack(0, 1, 0x20, req20_payload(1)), 1), 94);
    log_.filter_rc = ZEPH_CSI_CB_REQ_HANDLED;
    uint16_t txn = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(2), &txn), 0);
    // Nothing comes back to the host at this point, so the filter's event is the sign to wait for.
    // The count is 2 because the refused request passed through the filter as well.
    ASSERT_TRUE(poll_until([&] { return log_.count("filter") == 2; }));
    EXPECT_EQ(log_.count("req:"), 0u);
    /* The transaction stayed open: the service answers it later. */
    zeph_csi_txn_handle h;
    {
        std::lock_guard<std::mutex> g(log_.m);
        // The last entry is the request that was taken; the one before it is the refused request.
        h = log_.txns.back();
    }
    uint16_t id = 0;
    ASSERT_EQ(zeph_csi_get_txn_id(h, &id), 0);
    EXPECT_EQ(id, txn);
    auto r = ok_resp(7);
    ASSERT_EQ(zeph_csi_send_resp(h, 0x20, &r, sizeof r), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
    EXPECT_EQ(zeph_csi_send_resp(h, 0x20, &r, sizeof r), ZEPH_CSI_INVALID_HANDLE)
        << "a finished transaction";
    EXPECT_EQ(zeph_csi_get_txn_id(h, &id), ZEPH_CSI_INVALID_HANDLE);
}

/* ---- transactions and indications --------------------------------------- */

TEST_F(ZephHost, TheSixthOpenTransactionComesFromTheHeapAndIsFreedWhileFiveGoBackToThePool)
{
    log_.respond = false;
    start();
    for (uint16_t i = 1; i <= 5; i++)
        ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(i), nullptr), 0);
    ASSERT_TRUE(poll_until([&] { return log_.count("req:") == 5; }));
    zeph_csi_client *c = zeph_csi_client_of(log_.clients.at(0));
    ASSERT_NE(c, nullptr);
    // The transport may still hold the request's receive buffers just after the callback ran.
    // Waiting until its queue is empty and it is idle keeps them out of the heap count taken next.
    ASSERT_TRUE(poll_until([&] { return xport()->rx.count == 0 && !xport()->busy; }));
    uint32_t b5 = lusk_heap_used_blocks();
    EXPECT_EQ(c->pool.count, 0u);
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(6), nullptr), 0);
    ASSERT_TRUE(poll_until([&] { return log_.count("req:") == 6; }));
    ASSERT_EQ(c->txns.count, 6u);
    // New transactions go to the tail of the client's list, so the tail is the sixth.
    // ZEPH_CONTAINER steps from the embedded link back to the transaction that holds it.
    zeph_csi_txn *sixth = ZEPH_CONTAINER(c->txns.tail, zeph_csi_txn, client_link);
    EXPECT_EQ(sixth->pooled, 0);
    // The count is polled because the sixth request's receive buffers are released after its
    // callback. Once they are gone, the transaction itself is the one block left over.
    EXPECT_TRUE(poll_until([&] { return lusk_heap_used_blocks() == b5 + 1; }))
        << "the sixth transaction is one heap block";
    std::vector<zeph_csi_txn_handle> txns;
    {
        std::lock_guard<std::mutex> g(log_.m);
        // The handles are copied so that the lock is not held while the responses are sent.
        txns = log_.txns;
    }
    auto r = ok_resp(1);
    for (auto h : txns)
        ASSERT_EQ(zeph_csi_send_resp(h, 0x20, &r, sizeof r), 0);
    for (int i = 0; i < 6; i++) {
        host::zeph_message m;
        ASSERT_TRUE(client_.recv(m, T_MS));
        EXPECT_EQ(m.txn_id, i + 1) << "responses in transaction order";
    }
    EXPECT_EQ(c->pool.count, ZEPH_CSI_POOLED_TXNS);
    // The heap transaction must be freed and not added to the pool. Otherwise the pool would hold
    // an entry whose pooled flag is 0.
    for (zeph_csi_link *l = c->pool.head; l != nullptr; l = l->next)
        EXPECT_EQ(ZEPH_CONTAINER(l, zeph_csi_txn, client_link)->pooled, 1);
    EXPECT_EQ(lusk_heap_used_blocks(), b5 - 0) << "the heap transaction was freed";
}

TEST_F(ZephHost, SendRespChecksItsArguments)
{
    log_.respond = false;
    start();
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), nullptr), 0);
    ASSERT_TRUE(poll_until([&] { return log_.count("req:") == 1; }));
    zeph_csi_txn_handle h = log_.txns.at(0);
    auto r = ok_resp(1);
    EXPECT_EQ(zeph_csi_send_resp(h, 0x20, &r, 0), ZEPH_CSI_INVALID_ARGS);
    // The response's message id must match the request the transaction was opened for.
    EXPECT_EQ(zeph_csi_send_resp(h, 0x21, &r, sizeof r), ZEPH_CSI_INVALID_HANDLE);
    // 0x10020 equals 0x20 in its low 16 bits. It is refused, so the id is compared at full width
    // and not cut to the 16 bits that go into the header.
    EXPECT_EQ(zeph_csi_send_resp(h, 0x10020, &r, sizeof r), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(zeph_csi_send_resp(h, 0x20, &r, sizeof r - 1), ZEPH_CSI_ENCODE_ERR);
    EXPECT_EQ(zeph_csi_send_resp(h + 1000, 0x20, &r, sizeof r), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(zeph_csi_get_txn_id(h, nullptr), ZEPH_CSI_INTERNAL_ERR);
    // None of the refusals above may end the transaction, so a correct response has to go through
    // after all of them.
    EXPECT_EQ(zeph_csi_send_resp(h, 0x20, &r, sizeof r), 0) << "still open after the refusals";
}

TEST_F(ZephHost, IndicationTransactionIdsRunFromOneToFFFFAndWrapToOne)
{
    start();
    // The service needs a client before it can send an indication, and a client is made by its
    // first request. The response is read off so that just indications follow on the link.
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), nullptr), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.recv(m, T_MS));
    zeph_csi_client_handle ch = log_.clients.at(0);
    zeph_test::ind30 ind = {{1, 2, 3}};
    ASSERT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind), 0);
    ASSERT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind), 0);
    // Moves the counter close to its end, so the wrap is reached without sending some 65000
    // indications. The next three ids are 0xFFFE, 0xFFFF and 1; id 0 is skipped because broadcasts
    // use it.
    zeph_csi_client_of(ch)->next_ind_txn_id = 0xFFFE;
    for (int i = 0; i < 3; i++)
        ASSERT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind), 0);
    /* A failed send does not use up an id. */
    rootpd_ipc_router_force_send(host_addr(), IPCR_NO_DEST);
    EXPECT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind), ZEPH_CSI_CONN_REFUSED);
    rootpd_ipc_router_force_send(host_addr(), 0);
    ASSERT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind), 0);
    // The refused send stands between the fifth and the sixth entry. The sixth is 2, the direct
    // successor of 1, so the refusal did not consume an id.
    const uint16_t want[] = {1, 2, 0xFFFE, 0xFFFF, 1, 2};
    for (uint16_t w : want) {
        ASSERT_TRUE(client_.recv(m, T_MS));
        EXPECT_EQ(m.ctrl, 4);
        EXPECT_EQ(m.txn_id, w);
        zeph_test::ind30 back = {};
        ASSERT_EQ(client_.decode(m, &back, sizeof back), 0);
        EXPECT_EQ(memcmp(back.bytes, ind.bytes, 3), 0);
    }
    EXPECT_EQ(zeph_csi_send_ind(ch + 100, 0x30, &ind, sizeof ind), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(zeph_csi_send_ind(ch, 0x30, &ind, sizeof ind - 1), ZEPH_CSI_ENCODE_ERR);
}

TEST_F(ZephHost, ABroadcastReachesEveryClientWithTransactionIdZero)
{
    start();
    host::zeph_client second(link_, &g_svc);
    ASSERT_TRUE(second.find_service(host::ZEPH_ANY_INSTANCE, T_MS));
    // A client that has just found the service is not known to it yet. Each one sends a request
    // first, so that the broadcast has two clients to reach.
    for (host::zeph_client *c : {&client_, &second}) {
        uint16_t txn = 0;
        ASSERT_EQ(c->send_request_payload(0x20, req20_payload(1), &txn), 0);
        host::zeph_message m;
        ASSERT_TRUE(c->wait_response(txn, m, T_MS));
    }
    const uint8_t raw[] = {0x01, 0x03, 0x00, 7, 8, 9};
    ASSERT_EQ(zeph_csi_send_broadcast_ind_raw(svc_, 0x30, raw, sizeof raw), 0);
    for (host::zeph_client *c : {&client_, &second}) {
        host::zeph_message m;
        ASSERT_TRUE(c->recv(m, T_MS));
        // The whole message is compared: flag 4, transaction id 0, message 0x30, length 6, then
        // the raw TLV unchanged.
        EXPECT_EQ(m.raw, (std::vector<uint8_t>{4, 0, 0, 0x30, 0, 6, 0, 1, 3, 0, 7, 8, 9}));
    }
    EXPECT_EQ(zeph_csi_send_broadcast_ind_raw(svc_ + 50, 0x30, raw, sizeof raw),
              ZEPH_CSI_INVALID_HANDLE);
}

/* ---- flow control --------------------------------------------------------- */

TEST_F(ZephHost, ThirtyQueuedIndicationsBoundTheNextAndEventFourDrainsThemAndResumes)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_RESUME;
    o.resume = on_resume;
    log_.respond = false;
    start(&o);
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), nullptr), 0);
    ASSERT_TRUE(poll_until([&] { return log_.count("req:") == 1; }));
    zeph_csi_client_handle ch = log_.clients.at(0);
    zeph_csi_txn_handle txn = log_.txns.at(0);

    // From here the router answers every send to the host with flow control. The sends still
    // return 0 because the transport keeps the messages in the destination's pending queue.
    rootpd_ipc_router_force_send(host_addr(), IPCR_FLOW);
    uint8_t raw[] = {0x01, 0x03, 0x00, 0, 0, 0};
    for (int i = 0; i < 29; i++) {
        // The first value byte numbers the indications, so that their order can be checked once
        // they are drained.
        raw[3] = static_cast<uint8_t>(i);
        ASSERT_EQ(zeph_csi_send_ind_raw(ch, 0x30, raw, sizeof raw), 0) << i;
    }
    /* A response queues without bound and counts towards it. */
    auto r = ok_resp(0x77);
    // This response is the 30th entry behind 29 indications, and it brings the queue to the bound.
    // The next indication is refused with ZEPH_CSI_CONN_BUSY and is not queued.
    ASSERT_EQ(zeph_csi_send_resp(txn, 0x20, &r, sizeof r), 0);
    EXPECT_EQ(zeph_csi_send_ind_raw(ch, 0x30, raw, sizeof raw), ZEPH_CSI_CONN_BUSY);
    zeph_ipc_dest *d = ZEPH_CONTAINER(xport()->dests.head, zeph_ipc_dest, link);
    EXPECT_EQ(d->pending.count, 30u);
    // Set when an indication was refused as busy. It records that the service is owed a resume
    // callback once the queue has drained.
    EXPECT_EQ(d->notify, 1);
    EXPECT_EQ(log_.count("resume"), 0u);

    // The forced result has to go before the resume event is queued. Otherwise the drain would run
    // into flow control again.
    rootpd_ipc_router_force_send(host_addr(), 0);
    rootpd_ipc_router_queue_event(port_id(), IPC_ROUTER_EVENT_RESUME, host_addr());
    for (int i = 0; i < 30; i++) {
        host::zeph_message m;
        ASSERT_TRUE(client_.recv(m, T_MS));
        if (i < 29) {
            EXPECT_EQ(m.ctrl, 4);
            // Byte 3 is the first one after the 3-byte TLV header, which is where the sender put
            // the number.
            EXPECT_EQ(m.payload.at(3), i) << "in order";
        } else {
            EXPECT_EQ(m.ctrl, 2) << "the response keeps its place behind the indications";
        }
    }
    ASSERT_TRUE(poll_until([&] { return log_.count("resume") == 1; }));
    std::lock_guard<std::mutex> g(log_.m);
    EXPECT_EQ(log_.resume_thread, thread_.tid) << "resume runs on the service's thread";
    EXPECT_EQ(d->notify, 0);
}

TEST_F(ZephHost, ClientGoneAfterAQueuedRequestRemovesTheClientAfterThatRequest)
{
    start();
    // Holds the service thread so that the request and the client-gone event are both queued
    // before either is handled.
    paused_ = true;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), nullptr), 0);
    ASSERT_TRUE(poll_until([&] { return xport()->rx_msgs == 1; }));
    rootpd_ipc_router_force_send(host_addr(), IPCR_FLOW);
    rootpd_ipc_router_queue_event(port_id(), IPC_ROUTER_EVENT_CLIENT_GONE, host_addr());
    // rx counts both kinds of entry, while rx_msgs above counts messages. The event is therefore
    // queued behind the request as a second item.
    ASSERT_TRUE(poll_until([&] { return xport()->rx.count == 2; }));
    paused_ = false;
    kora_signal_set(&sig_, WORK);
    ASSERT_TRUE(poll_until([&] { return log_.count("disconnect") == 1; }));
    /* The response that queued behind flow control goes with the client; the
     * transport drops it after the disconnect callback has returned. */
    EXPECT_TRUE(poll_until([&] { return xport()->dests.count == 0; }));
    std::lock_guard<std::mutex> g(log_.m);
    // 0x20 is written in decimal, hence "req:32". The order shows that the request was served
    // before the client was removed.
    EXPECT_EQ(log_.events, (std::vector<std::string>{"connect", "req:32", "disconnect"}));
    EXPECT_EQ(zeph_csi_service_of(svc_)->clients.count, 0u);
    EXPECT_EQ(zeph_csi_client_of(log_.clients.at(0)), nullptr);
}

TEST_F(ZephHost, ClientGoneForAnUnknownAddressQueuesNothing)
{
    start();
    // No client has this address. The event must not disturb the real client, which is why a
    // normal request follows and no disconnect may be logged.
    rootpd_ipc_router_queue_event(port_id(), IPC_ROUTER_EVENT_CLIENT_GONE, {0, 777});
    /* A request after it still gets through: the event was handled. */
    uint16_t txn = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), &txn), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
    EXPECT_EQ(log_.count("disconnect"), 0u);
}

TEST_F(ZephHost, RouterResultsOtherThanFlowControlAreNotKept)
{
    start();
    uint16_t txn = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), &txn), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(txn, m, T_MS));
    zeph_csi_client_handle ch = log_.clients.at(0);
    const uint8_t raw[] = {0x01, 0x03, 0x00, 1, 2, 3};
    // A missing destination is reported to the sender as a refused connection, and a message that
    // is too long as an internal error. Neither is queued for later, so no destination entry may
    // remain.
    rootpd_ipc_router_force_send(host_addr(), IPCR_NO_DEST);
    EXPECT_EQ(zeph_csi_send_ind_raw(ch, 0x30, raw, sizeof raw), ZEPH_CSI_CONN_REFUSED);
    rootpd_ipc_router_force_send(host_addr(), IPCR_TOO_LONG);
    EXPECT_EQ(zeph_csi_send_ind_raw(ch, 0x30, raw, sizeof raw), ZEPH_CSI_INTERNAL_ERR);
    EXPECT_EQ(xport()->dests.count, 0u);
}

TEST_F(ZephHost, AMessageThatAsksForAReceiptIsConfirmedBeforeItIsProcessed)
{
    start();
    // The second argument asks for the receipt. The confirmation must already be recorded when the
    // response arrives, and it must go from the service's port to the host's address.
    ASSERT_TRUE(client_.send_raw(host::zeph_pack(0, 3, 0x20, req20_payload(1)), true));
    host::zeph_message m;
    ASSERT_TRUE(client_.wait_response(3, m, T_MS));
    auto confirms = rootpd_ipc_router_confirms();
    ASSERT_EQ(confirms.size(), 1u);
    EXPECT_EQ(confirms[0].from_port, port_id());
    EXPECT_EQ(confirms[0].dest.node, host_addr().node);
    EXPECT_EQ(confirms[0].dest.port, host_addr().port);
    ASSERT_TRUE(client_.send_raw(host::zeph_pack(0, 4, 0x20, req20_payload(1)), false));
    ASSERT_TRUE(client_.wait_response(4, m, T_MS));
    EXPECT_EQ(rootpd_ipc_router_confirms().size(), 1u) << "no receipt unasked";
}

/* ---- deferred first request ---------------------------------------------- */

TEST_F(ZephHost, ADeferredFirstRequestBlocksTheQueueUntilConnCompleteAccepts)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_DEFER_CONN;
    start(&o);
    uint16_t t1 = 0, t2 = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), &t1), 0);
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(2), &t2), 0);
    // Both requests stay counted in the queue: the first waits for the verdict and the second
    // waits behind it.
    ASSERT_TRUE(poll_until([&] { return log_.count("connect") == 1 && xport()->rx_msgs == 2; }));
    EXPECT_EQ(log_.count("req:"), 0u);
    EXPECT_TRUE(ZEPH_CONTAINER(xport()->rx.head, zeph_ipc_rx_item, link)->deferred);
    kora_signal_set(&sig_, WORK); /* a wake-up does not pass the deferred head */
    real_sleep_ms(20);
    EXPECT_EQ(log_.count("req:"), 0u);
    // The value 1 accepts the client. The deferred request is then processed without another
    // connect callback, and the second request follows it in order.
    ASSERT_EQ(zeph_csi_conn_complete(log_.clients.at(0), 1), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.recv(m, T_MS));
    EXPECT_EQ(m.txn_id, t1);
    ASSERT_TRUE(client_.recv(m, T_MS));
    EXPECT_EQ(m.txn_id, t2);
    EXPECT_EQ(log_.count("connect"), 1u);
}

TEST_F(ZephHost, ARefusedDeferredClientGetsErrorFiveAndIsRemoved)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_DEFER_CONN;
    start(&o);
    uint16_t t1 = 0;
    ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(1), &t1), 0);
    ASSERT_TRUE(poll_until([&] { return log_.count("connect") == 1 && xport()->rx_msgs == 1; }));
    zeph_csi_client_handle ch = log_.clients.at(0);
    ASSERT_EQ(zeph_csi_conn_complete(ch, 0), 0);
    host::zeph_message m;
    ASSERT_TRUE(client_.recv(m, T_MS));
    // The same 14-byte form as a framing error, here with error 5. The high byte of the
    // transaction id is written as 0, which holds because t1 is the first id of a new client.
    EXPECT_EQ(m.raw, (std::vector<uint8_t>{2, static_cast<uint8_t>(t1), 0, 0x20, 0, 7, 0, 2, 4,
                                            0, 1, 0, 5, 0}));
    EXPECT_EQ(zeph_csi_client_of(ch), nullptr);
    EXPECT_EQ(zeph_csi_conn_complete(ch, 1), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(xport()->rx.count, 0u);
}

/* ---- receive limit and queue bound ---------------------------------------- */

TEST_F(ZephHost, TheReceiveLimitIsTheLargestMessagePlusTheHeaderAndLongerOnesAreDropped)
{
    start();
    ASSERT_EQ(xport()->rx_limit, g_svc.max_msg_len + 7);
    EXPECT_EQ(xport()->port->rx_limit, g_svc.max_msg_len + 7) << "the router bounds it too";
    /* Let a long one pass the router and its reader, as one queued before
     * the limit took effect would: the transport still drops it. */
    ASSERT_EQ(ipc_router_set_rx_limit(xport()->port, 6195), 0);
    rootpd_ipc_router_enforce_limit(false);
    // The counter is global and may already have moved, so the test compares with its value at the
    // start.
    uint32_t drops = zeph_ipc_rx_oversize_drops;
    // One payload byte above the maximum makes a message one byte longer than rx_limit. Removing
    // that byte then tests the limit itself.
    std::vector<uint8_t> payload(g_svc.max_msg_len + 1, 0);
    auto longer = host::zeph_pack(0, 9, 0x20, payload);
    ASSERT_TRUE(client_.send_raw(longer));
    ASSERT_TRUE(poll_until([&] { return zeph_ipc_rx_oversize_drops == drops + 1; }));
    /* One byte shorter is processed (and refused by the decoder). */
    payload.pop_back();
    // An answer of some kind is enough, since 0xFFFF would mean that none came. The single connect
    // below belongs to this message, so the longer one made no client.
    EXPECT_NE(error_of_answer(host::zeph_pack(0, 10, 0x20, payload), 10), 0xFFFF);
    EXPECT_EQ(log_.count("connect"), 1u);
}

TEST_F(ZephHost, TheReceiveQueueHoldsAtMostItsBoundOfMessages)
{
    start();
    paused_ = true;
    // The router has a queue bound of its own. Raising it far above n leaves the transport's bound
    // as the one that drops messages.
    rootpd_ipc_router_set_queue_bound(1000);
    uint32_t drops = zeph_ipc_rx_queue_drops;
    const uint32_t n = ZEPH_IPC_RX_QUEUE_MAX + 6;
    // The payloads are empty, so the service answers each kept message with an error. That is
    // enough to see which transaction ids survived: 1 to ZEPH_IPC_RX_QUEUE_MAX, while the last six
    // are gone.
    for (uint32_t i = 0; i < n; i++)
        ASSERT_TRUE(client_.send_raw(host::zeph_pack(0, static_cast<uint16_t>(i + 1), 0x20, {})));
    ASSERT_TRUE(poll_until([&] { return zeph_ipc_rx_queue_drops == drops + 6; }));
    EXPECT_EQ(xport()->rx_msgs, ZEPH_IPC_RX_QUEUE_MAX);
    paused_ = false;
    kora_signal_set(&sig_, WORK);
    for (uint32_t i = 0; i < ZEPH_IPC_RX_QUEUE_MAX; i++) {
        host::zeph_message m;
        ASSERT_TRUE(client_.recv(m, T_MS));
        EXPECT_EQ(m.txn_id, i + 1) << "the first ones were kept, in order";
    }
}

/* ---- registration and server name ------------------------------------------ */

TEST_F(ZephHost, TheServerNameIsTheServiceIdAndVersionWithTheInstanceInBitsEightToFifteen)
{
    zeph_csi_options o = {};
    o.flags = ZEPH_CSI_OPT_INSTANCE_ID | ZEPH_CSI_OPT_PORT_WORDS;
    // 0x1203 loses its upper byte, and the remaining 0x03 moves to bits 8 to 15. The published
    // instance is then 0x300 combined with the low 8 bits of the version.
    o.instance_id = 0x1203; /* only the low 8 bits count */
    o.port_opt[0] = 0xAAAA;
    o.port_opt[1] = 0xBBBB;
    // Registration alone publishes the name, so this test runs without a service thread.
    ASSERT_EQ(reg(&o), 0);
    uint32_t want = (g_svc.idl_version & 0xFF) | 0x03u << 8;
    std::vector<hostlink::svc_server> servers;
    ASSERT_TRUE(link_.lookup(0x99, want, servers, T_MS));
    ASSERT_EQ(servers.size(), 1u);
    EXPECT_EQ(servers[0].instance, want);
    EXPECT_EQ(servers[0].addr.node, hostlink::SVC_NODE_IMAGE);
    EXPECT_EQ(servers[0].addr.port, port_id());
    auto regs = rootpd_ipc_router_regs();
    ASSERT_FALSE(regs.empty());
    EXPECT_EQ(regs.back().service, 0x99u);
    EXPECT_EQ(regs.back().instance, want);
    bool kind2 = false;
    // The size is checked first, because options of other kinds may be shorter than the four words
    // read here.
    for (const auto &opt : rootpd_ipc_router_options(port_id()))
        kind2 |= opt.size() >= 4 && opt[0] == 2 && opt[2] == 0xAAAA && opt[3] == 0xBBBB;
    EXPECT_TRUE(kind2) << "port option kind 2 with the two words";
}

TEST_F(ZephHost, RegistrationRefusesBadArgumentsAndOptions)
{
    zeph_csi_service_handle h = 0;
    zeph_csi_options o = {};
    EXPECT_EQ(zeph_csi_register(nullptr, on_connect, on_disconnect, on_request, nullptr, &os_, &h), 4);
    EXPECT_EQ(zeph_csi_register(&g_svc, nullptr, on_disconnect, on_request, nullptr, &os_, &h), 4);
    EXPECT_EQ(zeph_csi_register(&g_svc, on_connect, on_disconnect, nullptr, nullptr, &os_, &h), 4);
    EXPECT_EQ(zeph_csi_register(&g_svc, on_connect, on_disconnect, on_request, nullptr, &os_, nullptr), 4);
    o.flags = ZEPH_CSI_OPT_UNSUPPORTED;
    EXPECT_EQ(zeph_csi_register_with_options(&g_svc, on_connect, on_disconnect, on_request, nullptr, &os_, &o, &h), 9);
    // The second entry has no handler. One such entry is enough to refuse the whole table,
    // although the first entry is complete.
    const zeph_csi_msg_handler table[] = {{0x20, 1, on_request}, {0x21, 1, nullptr}};
    o.flags = ZEPH_CSI_OPT_HANDLERS;
    o.handlers = table;
    o.n_handlers = 0;
    EXPECT_EQ(zeph_csi_register_with_options(&g_svc, on_connect, on_disconnect, on_request, nullptr, &os_, &o, &h), 4);
    o.n_handlers = 2;
    EXPECT_EQ(zeph_csi_register_with_options(&g_svc, on_connect, on_disconnect, on_request, nullptr, &os_, &o, &h), 4);
    // A copy is changed because g_svc is shared with the other tests.
    zeph_idl_service_object bad = g_svc;
    bad.library_version = 99;
    EXPECT_EQ(zeph_csi_register(&bad, on_connect, on_disconnect, on_request, nullptr, &os_, &h), 8);
    // Refused registrations must undo whatever they had set up, the router port included.
    EXPECT_EQ(zeph_csi_live_services(), 0u);
    EXPECT_TRUE(rootpd_ipc_router_ports().empty()) << "no port left open";
    EXPECT_EQ(zeph_csi_unregister(12345), ZEPH_CSI_INVALID_HANDLE);
    EXPECT_EQ(zeph_csi_handle_event(12345, &os_), ZEPH_CSI_INVALID_HANDLE);
}

TEST_F(ZephHost, UnregisterClosesThePortAndEventFiveFreesEverything)
{
    /* One whole life of a service with a client, an open transaction and a
     * queued indication; run twice, so that the heap's own growth in the
     * first run does not count and anything left per run does. */
    auto life = [&](uint16_t round) {
        start();
        log_.respond = false;
        // The log lives through both rounds, so the test waits for one more request than before
        // and not for a fixed count.
        uint16_t before = static_cast<uint16_t>(log_.count("req:"));
        ASSERT_EQ(client_.send_request_payload(0x20, req20_payload(round), nullptr), 0);
        ASSERT_TRUE(poll_until([&] { return log_.count("req:") == before + 1u; }));
        // Flow control keeps the indication in the transport's queue, so the unregistering has a
        // pending message to free as well.
        rootpd_ipc_router_force_send(host_addr(), IPCR_FLOW);
        const uint8_t raw[] = {0x01, 0x03, 0x00, 1, 2, 3};
        ASSERT_EQ(zeph_csi_send_ind_raw(log_.clients.back(), 0x30, raw, sizeof raw), 0);
        ASSERT_EQ(xport()->dests.count, 1u);
        // The loop uses svc_, so the thread has to end before the handle is given up.
        stop_thread();
        ASSERT_EQ(zeph_csi_unregister(svc_), 0);
        // The handle is dead at once, even though the objects behind it may still be waiting to be
        // freed.
        EXPECT_EQ(zeph_csi_unregister(svc_), ZEPH_CSI_INVALID_HANDLE);
        ASSERT_TRUE(poll_until([] { return zeph_csi_live_services() == 0; }));
        svc_ = 0;
        rootpd_ipc_router_force_send(host_addr(), 0);
        EXPECT_TRUE(rootpd_ipc_router_ports().empty());
    };
    /* The reader thread still frees the port object after the last
     * callback: let the count settle before taking it. */
    auto settled = [] {
        uint32_t last = lusk_heap_used_blocks();
        // Samples every 20 ms until two readings in a row agree, and gives up after 100 rounds,
        // about 2 seconds. It then returns the last reading.
        for (int i = 0; i < 100; i++) {
            real_sleep_ms(20);
            uint32_t now = lusk_heap_used_blocks();
            if (now == last)
                break;
            last = now;
        }
        return last;
    };
    life(1);
    uint32_t after_first = settled();
    life(2);
    // The second life may not leave more blocks than the first did. Fewer is fine, so the
    // comparison is not for equality.
    EXPECT_TRUE(poll_until([&] { return lusk_heap_used_blocks() <= after_first; }))
        << "service, client, transaction, transport and queues all freed";
    EXPECT_EQ(log_.count("disconnect"), 0u) << "a closing transport removes clients silently";
    std::vector<hostlink::svc_server> servers;
    ASSERT_TRUE(link_.lookup(0x99, host::ZEPH_ANY_INSTANCE, servers, T_MS));
    EXPECT_TRUE(servers.empty()) << "the name is withdrawn";
}

/* Prints the fatal descriptor as the child ends, for the death test's
 * pattern (the descriptor lives in the child's memory). */
void print_stop(const uint8_t *rec, size_t len)
{
    using namespace crash_rec;
    // The descriptor's address takes 4 bytes at this offset. A shorter record does not hold it and
    // is left alone.
    if (len < EXIT_HEAD + ERR_DESC + 4)
        return;
    uint32_t d;
    // The field is copied out because a byte buffer need not be aligned for a 32-bit read. Those
    // 32 bits are then widened to a pointer.
    memcpy(&d, rec + EXIT_HEAD + ERR_DESC, 4);
    const err_fatal_desc *desc = reinterpret_cast<const err_fatal_desc *>(static_cast<uintptr_t>(d));
    if (desc != nullptr)
        fprintf(stderr, "desc=[%s] file=[%s]\n", desc->msg, desc->file);
}

[[noreturn]] void sigless_child()
{
    kora_sim::set_exit_hook(print_stop);
    err_coredump_init();
    kora_sim::set_exit_dump(&coredump, sizeof(coredump));
    // The child starts with the state the parent process had at that moment. The service
    // framework, its transport, the router client and the router are put back to empty before they
    // are started again.
    zeph_csi_reset_for_test();
    zeph_csi_xport_ipc_reset_for_test();
    ipc_router_client_deinit();
    rootpd_ipc_router_reset();
    ipc_router_client_start();
    zeph_csi_xport_ipc_init();
    // No signal is given. Registration still succeeds, and the lack shows when the first message
    // makes the transport try to wake the service.
    zeph_csi_os_params os = {0, nullptr, 1};
    zeph_csi_service_handle h = 0;
    svc_log log;
    g_log = &log;
    if (zeph_csi_register(&g_svc, on_connect, on_disconnect, on_request, nullptr, &os, &h) != 0)
        _exit(10);
    uint32_t port = rootpd_ipc_router_ports().at(0);
    // A bare 7-byte request header with an empty payload. It is long enough to count as work for
    // the service.
    const uint8_t msg[] = {0, 1, 0, 0x20, 0, 0, 0};
    rootpd_ipc_router_inject(port, {0, 5}, msg, sizeof msg, false);
    // The message is handled on another thread. This one must stay alive until that thread ends
    // the process.
    for (;;)
        real_sleep_ms(100);
}

TEST(ZephHostDeath, ATransportWithoutASignalStopsTheDomainWhenWorkArrives)
{
    // The record has to be armed before the child is started, so that the child writes its exit
    // record where the parent reads it.
    std::string rec = test_support::arm_exit_record();
    EXPECT_EXIT(sigless_child(), ::testing::ExitedWithCode(3),
                "desc=\\[Assertion sig->signal failed\\] file=\\[zeph_csi_xport_ipc\\]");
    host::exit_record r = test_support::read_record(rec);
    EXPECT_EQ(r.kind, 1u) << "a process exit of the protection domain";
    // Bits 8 to 15 of the status are masked out, so the check does not depend on them.
    EXPECT_EQ(r.status & 0xFFFF00FFu, 0x20000u) << "the error-fatal exit status";
}

}  // namespace
