/*
 * WMI event buffers and sending: allocation by class and its limits, the
 * wire header, endpoint choice, the paths through messages 58 and 60, the
 * large events, the history, and that every path gives the pools back
 * exactly what it took.
 *
 * HTC, the thread messages and the caller's thread id are replaced through
 * wmi_evt_ops: the tests act as each thread in turn and run the message
 * handlers themselves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_svc_testing.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/platform_init.h"
#include "tests/platform/cmnos/cmnos_thread_test_util.h"

namespace {

constexpr uint32_t kLarge = 4;   /* large-pool descriptors in tests that spill */
constexpr uint32_t kCtrlEp = 1;

// The wire bytes are copied at send time, because completion may hand the descriptor and its
// buffer to another event before the test looks at them. evt stays a live pointer and shows the
// descriptor as it is when read.
struct sent_rec {
    uint32_t ep;
    wmi_evt_buf *evt;
    uint8_t *buf_end;             /* the storage end HTC would see */
    std::vector<uint8_t> bytes;   /* what HTC would put on the wire after its header */
};
struct msg_rec {
    uint32_t thread;
    uint32_t id;
    uint64_t p1;
    uint32_t p2;
    uint32_t p3;
};
struct cb_rec {
    void *arg;
    uint32_t status;
    uint32_t tid;
};

uint32_t g_tid;
int g_htc_result;
uint32_t g_msg_ok;
std::vector<sent_rec> g_sent;
std::vector<msg_rec> g_msgs;
std::vector<cb_rec> g_cbs;
uint32_t g_hook_result;
uint32_t g_hook_calls;

// An event travels to HTC as its hif_nbuf view, so the cast back to wmi_evt_buf relies on both
// starting at the same address. The send is recorded before g_htc_result is returned, so a refused
// event also lands in g_sent and has to be cleared there before complete_sent could complete it a
// second time.
int fake_htc_send(uint32_t instance, uint32_t ep, hif_nbuf *buf)
{
    EXPECT_EQ(instance, 0u);
    sent_rec r{ep, reinterpret_cast<wmi_evt_buf *>(buf), buf->buf_end,
               std::vector<uint8_t>(buf->data, buf->data + buf->len)};
    g_sent.push_back(r);
    return g_htc_result;
}

// A post that fails (g_msg_ok 0) is recorded too. Tests that make posts fail clear g_msgs
// themselves, otherwise run_msgs would deliver a message whose event has already been released.
uint32_t fake_msg_send(uint32_t thread, uint32_t id, uint64_t p1, uint32_t p2, uint32_t p3)
{
    g_msgs.push_back({thread, id, p1, p2, p3});
    return g_msg_ok;
}

uint32_t fake_tid(void) { return g_tid; }

void record_cb(void *arg, uint32_t status) { g_cbs.push_back({arg, status, g_tid}); }

uint32_t fake_hook(void *, uint32_t, wmi_evt_buf *, uint32_t)
{
    g_hook_calls++;
    return g_hook_result;
}

/* The pool state a test compares before and after a path. */
struct pool_state {
    uint32_t count[WMI_EVT_CLASSES];
    uint32_t large_count;
    uint32_t budget;
    uint32_t gen_in_use, rsv_in_use, log_in_use, large_in_use;
    uint32_t in_flight;
    bool deferred_empty;
    // Fields are compared one by one, so padding after the bool cannot cause a false difference.
    // Only totals count: two states are equal when the same number of descriptors is out, even if
    // they are different descriptors.
    bool operator==(const pool_state &o) const
    {
        return memcmp(count, o.count, sizeof(count)) == 0 && large_count == o.large_count && budget == o.budget &&
               gen_in_use == o.gen_in_use && rsv_in_use == o.rsv_in_use && log_in_use == o.log_in_use &&
               large_in_use == o.large_in_use && in_flight == o.in_flight && deferred_empty == o.deferred_empty;
    }
};

// Bit 0 of in_use marks a descriptor that is out; the other bits are ignored. A null array counts
// as zero, which covers the large pool while no test has attached one.
uint32_t in_use(const wmi_evt_buf *p, uint32_t n)
{
    uint32_t k = 0;
    for (uint32_t i = 0; p && i < n; i++)
        k += p[i].in_use & 1;
    return k;
}

/* The context as the WMI service lays it out: 112 general descriptors
 * with 384-byte buffers (one block), 8 reserve, 16 log, the class limits,
 * the control service connected on endpoint 1. */
void build_ctx(wmi_svc_ctx *c, uint8_t *bufs, wmi_evt_buf *log)
{
    // Clearing comes first because it would wipe the mutex and the limits set below. It also
    // leaves large_desc null and the large limit zero, so a context has no large pool until
    // give_large_pool() is called. The log descriptors lie outside the context and are zeroed by
    // the fixture's initialiser instead.
    memset(c, 0, sizeof(*c));
    c->gen_count = WMI_GEN_DESCS;
    c->rsv_count = WMI_RSV_DESCS;
    c->log_count = WMI_LOG_DESCS;
    c->log_desc = log;
    c->gen_bufs = bufs;
    for (uint32_t i = 0; i < WMI_GEN_DESCS; i++) {
        // The four bytes between data and payload are the room for the wire header, so sending can
        // step back from the payload without moving it. Of 384 bytes, 12 precede the payload and
        // 372 remain. Descriptor 1, for example, has its data at offset 392 and its payload at
        // 396.
        c->gen_desc[i].data = c->gen_bufs + i * WMI_EVT_BUF_BYTES + 8;
        c->gen_desc[i].payload = c->gen_bufs + i * WMI_EVT_BUF_BYTES + 12;
        // The buffer size sits from bit 4 upward with the low four bits zero: 384 << 4 is 6144,
        // which fits the 16-bit field.
        c->gen_desc[i].w14 = (uint16_t)(WMI_EVT_BUF_BYTES << 4);
    }
    // A limit of zero does not by itself close a class: the tests below get events from classes 5,
    // 6 and 8, while class 7 yields none. Class 3 likewise goes far beyond its 48.
    const uint32_t limits[WMI_EVT_CLASSES] = {8, 16, 16, 48, 48, 0, 0, 0, 0};
    for (uint32_t i = 0; i < WMI_EVT_CLASSES; i++)
        c->cls[i].limit = limits[i];
    c->gen_budget = WMI_GEN_DESCS;
    c->ep_ctrl = kCtrlEp;
    c->ep_diag = WMI_EP_NOT_CONNECTED;
    c->ep_dbg = WMI_EP_NOT_CONNECTED;
    cmnos_mutex_init(&c->evt_mutex);
}

class WmiEvt : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Context and firmware mode are global to the process, so they are saved here and put back
        // in TearDown for the tests that run afterwards.
        saved_ctx_ = wmi_svc_ctx_get();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        ctx_ = std::make_unique<wmi_svc_ctx>();
        bufs_.assign(WMI_GEN_DESCS * WMI_EVT_BUF_BYTES, 0);
        wmi_svc_ctx *c = ctx_.get();
        build_ctx(c, bufs_.data(), log_);
        wmi_svc_ctx_set(c);

        g_tid = 0;
        g_htc_result = 0;
        g_msg_ok = 1;
        g_sent.clear();
        g_msgs.clear();
        g_cbs.clear();
        g_hook_result = 0;
        g_hook_calls = 0;
        static const wmi_evt_ops ops = {fake_htc_send, fake_msg_send, fake_tid};
        wmi_evt_ops_set(&ops);
        // The reference state has to be taken after build_ctx() has filled in the budget. A test
        // that alters a counter on purpose must take start_ again before comparing.
        start_ = state();
    }

    void TearDown() override
    {
        wmi_evt_ops_set(nullptr);
        // ctx_ is destroyed with the fixture, so the global pointer must stop referring to it
        // here.
        wmi_svc_ctx_set(saved_ctx_);
        platform_set_fw_mode(saved_mode_);
    }

    // The limit is independent of the four descriptors attached: with limit 2 a third allocation
    // is refused although two descriptors are still free, and with limit 0 the pool gives nothing.
    void give_large_pool(uint32_t limit)
    {
        ctx_->large_desc = large_;
        ctx_->large_desc_count = kLarge;
        ctx_->large.limit = limit;
    }

    pool_state state() const { return state_of(ctx_.get()); }
public:
    // Public and static so that the fixture with real threads, which does not derive from this
    // one, can take the same snapshot of its own context.
    static pool_state state_of(const wmi_svc_ctx *c)
    {
        pool_state s{};
        for (uint32_t i = 0; i < WMI_EVT_CLASSES; i++)
            s.count[i] = c->cls[i].count;
        s.large_count = c->large.count;
        s.budget = c->gen_budget;
        s.gen_in_use = in_use(c->gen_desc, c->gen_count);
        s.rsv_in_use = in_use(c->rsv_desc, c->rsv_count);
        s.log_in_use = in_use(c->log_desc, c->log_count);
        s.large_in_use = in_use(c->large_desc, c->large_desc_count);
        s.in_flight = c->in_flight;
        s.deferred_empty = c->deferred == nullptr;
        return s;
    }

protected:

    uint8_t *gen_buf(uint32_t i) { return bufs_.data() + i * WMI_EVT_BUF_BYTES; }

    /* HTC's send completion of everything sent so far, on "WLAN_HIF". */
    void complete_sent()
    {
        uint32_t saved = g_tid;
        g_tid = 0;
        // g_sent must not change while this loop runs. That holds because the completion callback
        // used here, record_cb, only appends to g_cbs; a callback that sent another event would
        // grow the vector under the iteration.
        for (sent_rec &r : g_sent)
            wmi_evt_send_done(r.ep, wmi_evt_nbuf(r.evt));
        g_sent.clear();
        g_tid = saved;
    }

    /* Delivers the posted messages 58 (on thread 0) and 60 (on their
     * thread), oldest first, until none is left. */
    void run_msgs()
    {
        uint32_t saved = g_tid;
        while (!g_msgs.empty()) {
            // The message is copied out and erased before its handler runs, since a handler may
            // post a further message and so reallocate the vector. Messages added that way are
            // delivered by the same call, so one run_msgs() can carry an event through both 58 and
            // 60.
            msg_rec m = g_msgs.front();
            g_msgs.erase(g_msgs.begin());
            g_tid = m.thread;
            if (m.id == WMI_MSG_EVT_SEND)
                wmi_evt_send_msg(nullptr, m.p1, m.p2, m.p3);
            else if (m.id == WMI_MSG_EVT_DONE)
                wmi_evt_done_msg(nullptr, m.p1, m.p2, m.p3);
            else
                ADD_FAILURE() << "unexpected message " << m.id;
        }
        g_tid = saved;
    }

    std::unique_ptr<wmi_svc_ctx> ctx_;
    std::vector<uint8_t> bufs_;
    wmi_evt_buf log_[WMI_LOG_DESCS] = {};
    wmi_evt_buf large_[kLarge] = {};
    pool_state start_;
    wmi_svc_ctx *saved_ctx_ = nullptr;
    uint8_t saved_mode_ = 0;
};

/* ---- wire header ------------------------------------------------------------- */

struct hdr_case {
    uint32_t id;
    uint8_t b3;
};

TEST_F(WmiEvt, HeaderCarriesIdBits24And25InByte3)
{
    // The id goes out low byte first, and byte 3 is (id >> 24) & 3. So 0x02ABCDEF becomes EF CD AB
    // 02, while 0xFC000007 becomes 07 00 00 00 because the low two bits of 0xFC are zero. The
    // remaining value of those two bits, 01, is not sent and has its own test.
    const hdr_case cases[] = {
        {0x0001D001u, 0x00}, {0x02ABCDEFu, 0x02}, {0x03000456u, 0x03}, {0xFC000007u, 0x00}, {0x00FFFFFFu, 0x00},
    };
    for (const hdr_case &k : cases) {
        SCOPED_TRACE(k.id);
        g_sent.clear();
        wmi_evt_buf *e = wmi_event_alloc(3, 8);
        ASSERT_NE(e, nullptr);
        const uint8_t tlv[8] = {0x04, 0x00, 0x36, 0x00, 0x44, 0x33, 0x22, 0x11};
        memcpy(e->payload, tlv, sizeof(tlv));
        wmi_event_send(e, k.id, 8);
        ASSERT_EQ(g_sent.size(), 1u);
        const std::vector<uint8_t> want = {(uint8_t)k.id, (uint8_t)(k.id >> 8), (uint8_t)(k.id >> 16), k.b3,
                                           0x04, 0x00, 0x36, 0x00, 0x44, 0x33, 0x22, 0x11};
        EXPECT_EQ(g_sent[0].bytes, want);
        EXPECT_EQ(g_sent[0].ep, kCtrlEp);
        EXPECT_EQ(e->data, e->payload - 4) << "general events keep the header in their own buffer";
        complete_sent();
        EXPECT_EQ(state(), start_);
    }
}

TEST_F(WmiEvt, SenderDataClassesGetTheHeaderInFrontOfTheirData)
{
    for (uint32_t cls : {0u, 1u}) {
        SCOPED_TRACE(cls);
        // The sender must leave four writable bytes in front of its data. The 0xEE bytes stand in
        // that gap: sending 0x0201D013 overwrites them with 13 D0 01 02 and moves data back from
        // own + 4 to own, so 8 payload bytes make 12 on the wire.
        alignas(4) uint8_t own[12] = {0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8};
        wmi_evt_buf *e = wmi_event_alloc(cls, 0);
        ASSERT_NE(e, nullptr);
        e->data = own + 4;
        e->comp_cb = record_cb;
        e->comp_arg = own;
        wmi_event_send(e, 0x0201D013u, 8);
        ASSERT_EQ(g_sent.size(), 1u);
        const std::vector<uint8_t> want = {0x13, 0xD0, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(g_sent[0].bytes, want);
        EXPECT_EQ(g_sent[0].evt->data, own);
        EXPECT_EQ(g_sent[0].buf_end, nullptr) << "HTC must see no room behind the sender's data";
        EXPECT_TRUE(g_cbs.empty()) << "no completion before HTC's";
        complete_sent();
        ASSERT_EQ(g_cbs.size(), 1u);
        EXPECT_EQ(g_cbs[0].arg, own);
        EXPECT_EQ(g_cbs[0].status, WMI_EVT_STATUS_OK);
        g_cbs.clear();
        EXPECT_EQ(state(), start_);
    }
}

TEST_F(WmiEvt, IdWithBits24And25Equal01IsStampedButNotSent)
{
    // The header is written before the decision not to send, which is why own holds 01 30 00 01
    // afterwards. As the caller is thread 0, the callback has already run with NOT_SENT when
    // wmi_event_send() returns. The second half repeats this for a class 2 event, which has no
    // callback and simply goes back to its pool.
    alignas(4) uint8_t own[8] = {};
    wmi_evt_buf *e = wmi_event_alloc(1, 0);
    ASSERT_NE(e, nullptr);
    e->data = own + 4;
    e->comp_cb = record_cb;
    e->comp_arg = own;
    wmi_event_send(e, 0x01003001u, 4);
    EXPECT_TRUE(g_sent.empty());
    const uint8_t want[4] = {0x01, 0x30, 0x00, 0x01};
    EXPECT_EQ(memcmp(own, want, 4), 0);
    ASSERT_EQ(g_cbs.size(), 1u) << "released at once, not leaked";
    EXPECT_EQ(g_cbs[0].status, WMI_EVT_STATUS_NOT_SENT);
    EXPECT_EQ(state(), start_);

    wmi_evt_buf *g = wmi_event_alloc(2, 4);
    ASSERT_NE(g, nullptr);
    wmi_event_send(g, 0x01000005u, 4);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(state(), start_);
}

/* ---- endpoints ---------------------------------------------------------------- */

struct ep_case {
    uint32_t id;
    uint32_t ep_diag;
    uint32_t ep_dbg;
    uint32_t want;
};

TEST_F(WmiEvt, EndpointFollowsIdAndConnectedServices)
{
    // A service that is not connected falls back to the control endpoint and not to another
    // service: 0x3002 goes to endpoint 1 when only the diag endpoint 2 is there. The last two rows
    // show that neighbouring ids can differ, as 0x1D026 takes the debug endpoint and 0x1D001 stays
    // on control.
    const ep_case cases[] = {
        {WMI_DBGLOG_EVENTID, WMI_EP_NOT_CONNECTED, WMI_EP_NOT_CONNECTED, kCtrlEp},
        {WMI_DBGLOG_EVENTID, 2, 3, 2},
        {0x3002u, 2, WMI_EP_NOT_CONNECTED, kCtrlEp},
        {0x3002u, 2, 3, 3},
        {0x401Cu, 2, 3, 3},
        {0x6019u, 2, 3, 3},
        {0x1D026u, 2, 3, 3},
        {0x1D001u, 2, 3, kCtrlEp},
    };
    for (const ep_case &k : cases) {
        SCOPED_TRACE(k.id);
        ctx_->ep_diag = k.ep_diag;
        ctx_->ep_dbg = k.ep_dbg;
        wmi_evt_buf *e = wmi_event_alloc(3, 4);
        ASSERT_NE(e, nullptr);
        wmi_event_send(e, k.id, 4);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].ep, k.want);
        complete_sent();
    }
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, ControlServiceNotConnectedReleasesTheEvent)
{
    // Without a control endpoint there is nowhere to fall back to, so the send itself has to give
    // the event back; no completion will ever come for it.
    ctx_->ep_ctrl = WMI_EP_NOT_CONNECTED;
    wmi_evt_buf *e = wmi_event_alloc(3, 4);
    ASSERT_NE(e, nullptr);
    wmi_event_send(e, 0x1D001u, 4);
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(state(), start_);
}

/* ---- limits and pools ------------------------------------------------------------ */

TEST_F(WmiEvt, EighthClassZeroSpillsToTheLargePoolOrFails)
{
    // Class 0 has limit 8 and ordinary requests stop one short of it. Seven come from the reserve
    // descriptors; the eighth goes to the large pool, or fails when that pool's limit is 0. With
    // limit 2 the eighth and ninth fit and the tenth is refused. The slot held back is then given
    // to a request of WMI_EVT_SIZE_RESERVE, which brings the class to 8.
    for (uint32_t large_limit : {0u, 2u}) {
        SCOPED_TRACE(large_limit);
        give_large_pool(large_limit);
        std::vector<wmi_evt_buf *> got;
        for (int i = 0; i < 7; i++) {
            wmi_evt_buf *e = wmi_event_alloc(0, 16);
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e >= ctx_->rsv_desc && e < ctx_->rsv_desc + WMI_RSV_DESCS);
            got.push_back(e);
        }
        EXPECT_EQ(ctx_->cls[0].count, 7u);
        wmi_evt_buf *e8 = wmi_event_alloc(0, 16);
        if (large_limit == 0) {
            EXPECT_EQ(e8, nullptr);
        } else {
            ASSERT_NE(e8, nullptr);
            EXPECT_TRUE(e8 >= large_ && e8 < large_ + kLarge);
            EXPECT_EQ(ctx_->large.count, 1u);
            EXPECT_EQ(ctx_->cls[0].count, 7u) << "the large pool counts instead of the class";
            got.push_back(e8);
            wmi_evt_buf *e9 = wmi_event_alloc(0, 16);
            ASSERT_NE(e9, nullptr);
            EXPECT_TRUE(e9 >= large_ && e9 < large_ + kLarge);
            got.push_back(e9);
            EXPECT_EQ(wmi_event_alloc(0, 16), nullptr) << "large pool at its limit";
        }
        /* The reserve size takes the last reserve slot past the spill point. */
        wmi_evt_buf *r = wmi_event_alloc(0, WMI_EVT_SIZE_RESERVE);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r >= ctx_->rsv_desc && r < ctx_->rsv_desc + WMI_RSV_DESCS);
        got.push_back(r);
        EXPECT_EQ(wmi_event_alloc(0, WMI_EVT_SIZE_RESERVE), nullptr) << "class 0 at its limit";
        for (wmi_evt_buf *e : got)
            wmi_evt_buf_free(e);
        ctx_->large_desc = nullptr;
        ctx_->large_desc_count = 0;
        ctx_->large.limit = 0;
        EXPECT_EQ(state(), start_);
    }
}

struct limit_case {
    uint32_t cls;
    uint32_t ok;   /* allocations that succeed before the first refusal */
};

TEST_F(WmiEvt, ClassLimits)
{
    /* Class 1 keeps one below its limit; class 2 stops at it; classes 3 and
     * up count past it and stop only at the budget. */
    const limit_case cases[] = {{1, 15}, {2, 16}, {7, 0}, {3, WMI_GEN_DESCS}, {5, WMI_GEN_DESCS}};
    // Classes 1 and 2 share the limit 16 but yield 15 and 16. Class 3 passes its limit of 48 and
    // reaches 112. Class 5 has limit 0 and also reaches 112, the number of general descriptors.
    for (const limit_case &k : cases) {
        SCOPED_TRACE(k.cls);
        std::vector<wmi_evt_buf *> got;
        for (;;) {
            wmi_evt_buf *e = wmi_event_buf_alloc(k.cls, 4, WMI_EVT_ALLOC_SILENT);
            if (e == nullptr)
                break;
            got.push_back(e);
            // There are only 112 general descriptors, so 200 is out of reach for a working
            // allocator; the bound ends the loop if refusals ever stop coming.
            ASSERT_LE(got.size(), 200u);
        }
        EXPECT_EQ(got.size(), k.ok);
        for (wmi_evt_buf *e : got)
            wmi_evt_buf_free(e);
        EXPECT_EQ(state(), start_);
    }
}

TEST_F(WmiEvt, EmptyBudgetStopsBudgetClassesButNotFiveAndSix)
{
    ctx_->gen_budget = 0;
    // The reference is taken again because the budget was just set to 0. The last comparison
    // therefore also shows that freeing events of classes 5 and 6 adds nothing to the budget, just
    // as allocating them took nothing.
    start_ = state();
    for (uint32_t cls : {2u, 3u, 4u, 8u})
        EXPECT_EQ(wmi_event_buf_alloc(cls, 4, WMI_EVT_ALLOC_SILENT), nullptr) << cls;
    wmi_evt_buf *e5 = wmi_event_alloc(5, 4);
    wmi_evt_buf *e6 = wmi_event_alloc(6, 4);
    ASSERT_NE(e5, nullptr);
    ASSERT_NE(e6, nullptr);
    EXPECT_EQ(ctx_->gen_budget, 0u);
    wmi_evt_buf_free(e5);
    wmi_evt_buf_free(e6);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, GeneralSizeStopsAtWhatTheBufferHolds)
{
    // Two buffers are filled with a pattern: in the first it proves that allocation zeroes the
    // whole payload, and in the second it serves as a marker that the zeroing stopped at the
    // buffer's end. The refused request in between must leave the counters untouched.
    memset(gen_buf(0), 0xAB, 2 * WMI_EVT_BUF_BYTES);
    EXPECT_EQ(wmi_event_alloc(3, WMI_EVT_PAYLOAD_MAX + 1), nullptr);
    EXPECT_EQ(state(), start_);
    wmi_evt_buf *e = wmi_event_alloc(3, WMI_EVT_PAYLOAD_MAX);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &ctx_->gen_desc[0]);
    EXPECT_EQ(e->payload, gen_buf(0) + 12);
    for (uint32_t i = 0; i < WMI_EVT_PAYLOAD_MAX; i++)
        ASSERT_EQ(e->payload[i], 0) << i;
    EXPECT_EQ(gen_buf(1)[0], 0xAB) << "the next buffer is not touched";
    wmi_evt_buf_free(e);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, FreeRefusesForeignThreadsAndDoubleFrees)
{
    // The event is allocated on thread 0. Thread 4 may not free it, but thread 1 may, so the check
    // is not a plain match with the allocating thread. A refused free leaves the event out, and a
    // repeated one must not lower the counters again.
    wmi_evt_buf *e = wmi_event_alloc(3, 4);
    ASSERT_NE(e, nullptr);
    pool_state taken = state();
    g_tid = 4;
    wmi_evt_buf_free(e);
    EXPECT_EQ(state(), taken);
    g_tid = 1;
    wmi_evt_buf_free(e);
    EXPECT_EQ(state(), start_);
    wmi_evt_buf_free(e);
    EXPECT_EQ(state(), start_) << "a second free changes nothing";
}

/* ---- firmware mode, hook, refusals ------------------------------------------------- */

TEST_F(WmiEvt, ModeFiveSendsNothingAndReleases)
{
    platform_set_fw_mode(5);
    // Thread 2 is included because its events would normally be posted to thread 0. In this mode
    // no message is posted and the release happens within the call, so each of the two rounds adds
    // one callback from its class 0 event.
    for (uint32_t tid : {0u, 2u}) {
        g_tid = tid;
        wmi_evt_buf *g = wmi_event_alloc(3, 4);
        ASSERT_NE(g, nullptr);
        wmi_event_send(g, 0x1D001u, 4);
        alignas(4) uint8_t own[8] = {};
        wmi_evt_buf *c0 = wmi_event_alloc(0, 0);
        ASSERT_NE(c0, nullptr);
        c0->data = own + 4;
        c0->comp_cb = record_cb;
        wmi_event_send(c0, 0x1D002u, 4);
    }
    EXPECT_TRUE(g_sent.empty());
    EXPECT_TRUE(g_msgs.empty());
    EXPECT_EQ(g_cbs.size(), 2u);
    EXPECT_EQ(state(), start_);
}

// What the hook returns decides who owns the event next: 0 lets the send go on to message 58,
// WMI_EVT_HOOK_PENDING leaves the event with the hook, and another value, here 28, makes the send
// release it at once.
struct hook_case {
    uint32_t result;
    bool posted;
    bool released;
};

TEST_F(WmiEvt, SendHookDecidesOnOtherThreads)
{
    ctx_->send_hook = fake_hook;
    const hook_case cases[] = {{0, true, false}, {WMI_EVT_HOOK_PENDING, false, false}, {28, false, true}};
    for (const hook_case &k : cases) {
        SCOPED_TRACE(k.result);
        g_tid = 2;
        g_hook_result = k.result;
        g_cbs.clear();
        alignas(4) uint8_t own[8] = {};
        wmi_evt_buf *e = wmi_event_alloc(0, 0);
        ASSERT_NE(e, nullptr);
        e->data = own + 4;
        e->comp_cb = record_cb;
        wmi_event_send(e, 0x1D001u, 4);
        EXPECT_EQ(g_msgs.size(), k.posted ? 1u : 0u);
        EXPECT_EQ(g_cbs.size(), k.released ? 1u : 0u);
        if (k.released) {
            EXPECT_EQ(state(), start_);
        }
        if (k.posted) {
            // The full way back takes three steps: message 58 on thread 0 hands the event to HTC,
            // HTC completes it, and message 60 brings it home to thread 2. Without the second
            // run_msgs() the event would still be out at the comparison below.
            run_msgs();
            complete_sent();
            run_msgs();
        }
        if (k.result == WMI_EVT_HOOK_PENDING)
            wmi_evt_buf_free(e); /* the hook kept it */
        EXPECT_EQ(state(), start_);
    }
    g_tid = 0;
    // The hook is still installed and still returns 28, so if thread 0 consulted it the event
    // would be released unsent. The unchanged call count shows that it is bypassed there.
    uint32_t calls = g_hook_calls;
    wmi_evt_buf *e = wmi_event_alloc(3, 4);
    wmi_event_send(e, 0x1D001u, 4);
    EXPECT_EQ(g_hook_calls, calls) << "no hook on WLAN_HIF";
    complete_sent();
}

TEST_F(WmiEvt, OverlongEventsAreRefused)
{
    wmi_evt_buf *g = wmi_event_alloc(3, 4);
    wmi_event_send(g, 0x1D001u, WMI_EVT_PAYLOAD_MAX + 1);
    // Sender data has its own, larger bound than a general buffer. The array covers the four
    // header bytes plus the WMI_EVT_MAX_LEN + 1 bytes claimed below, so the length given is really
    // backed by memory. Only this event has a callback, hence the single record.
    std::vector<uint8_t> own(WMI_EVT_MAX_LEN + 8);
    wmi_evt_buf *c0 = wmi_event_alloc(0, 0);
    c0->data = own.data() + 4;
    c0->comp_cb = record_cb;
    wmi_event_send(c0, 0x1D001u, WMI_EVT_MAX_LEN + 1);
    EXPECT_TRUE(g_sent.empty());
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].status, WMI_EVT_STATUS_NOT_SENT);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, RefusedByHtcIsReleased)
{
    // A negative result means HTC did not take the event and will not complete it, so the send has
    // to release it and report NOT_SENT itself. Both attempts still appear in g_sent because the
    // fake records before it refuses.
    g_htc_result = -1;
    alignas(4) uint8_t own[8] = {};
    wmi_evt_buf *e = wmi_event_alloc(0, 0);
    ASSERT_NE(e, nullptr);
    e->data = own + 4;
    e->comp_cb = record_cb;
    e->comp_arg = own;
    wmi_event_send(e, 0x1D001u, 4);
    wmi_evt_buf *g = wmi_event_alloc(3, 4);
    wmi_event_send(g, 0x1D001u, 4);
    EXPECT_EQ(g_sent.size(), 2u);
    g_sent.clear();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].arg, own);
    EXPECT_EQ(g_cbs[0].status, WMI_EVT_STATUS_NOT_SENT);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, SendDoneSkipsBuffersThatAreNotEvents)
{
    wmi_evt_buf *e = wmi_event_alloc(3, 4);
    wmi_event_send(e, 0x1D001u, 4);
    ASSERT_EQ(g_sent.size(), 1u);
    g_sent.clear();
    hif_nbuf foreign = {};
    // A plain buffer is linked behind the event, so a completion that follows next meets something
    // that belongs to none of the pools. It must be passed over without touching any counter,
    // while the event in front of it is still released.
    e->next = reinterpret_cast<wmi_evt_buf *>(&foreign);
    wmi_evt_send_done(kCtrlEp, wmi_evt_nbuf(e));
    EXPECT_EQ(state(), start_);
    wmi_evt_send_done(kCtrlEp, wmi_evt_nbuf(e));
    EXPECT_EQ(state(), start_) << "a second completion of a free event changes nothing";
}

/* ---- other threads: messages 58 and 60 -------------------------------------------- */

TEST_F(WmiEvt, OtherThreadSendsThroughMessage58AndCompletesThrough60)
{
    // Thread 2 does not call HTC itself: it posts the event pointer, id and length to thread 0.
    // HTC's completion runs there too, so the event is parked on the deferred list and message 60
    // is posted to the thread that allocated it. The 8 payload bytes become 12 with the header.
    g_tid = 2;
    wmi_evt_buf *e = wmi_event_alloc(3, 8);
    ASSERT_NE(e, nullptr);
    wmi_event_send(e, 0x1D001u, 8);
    EXPECT_TRUE(g_sent.empty());
    ASSERT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(g_msgs[0].thread, 0u);
    EXPECT_EQ(g_msgs[0].id, WMI_MSG_EVT_SEND);
    EXPECT_EQ(g_msgs[0].p1, (uint64_t)(uintptr_t)e);
    EXPECT_EQ(g_msgs[0].p2, 0x1D001u);
    EXPECT_EQ(g_msgs[0].p3, 8u);
    run_msgs();
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].bytes.size(), 12u);
    complete_sent();
    ASSERT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(g_msgs[0].thread, 2u);
    EXPECT_EQ(g_msgs[0].id, WMI_MSG_EVT_DONE);
    EXPECT_EQ(ctx_->deferred, e);
    EXPECT_EQ(ctx_->gen_desc[0].in_use & 1, 1) << "still out until its thread takes it back";
    run_msgs();
    EXPECT_EQ(state(), start_) << "freed on its own thread, not leaked";
}

TEST_F(WmiEvt, CallbackEventsCompleteOnTheirOwnThread)
{
    g_tid = 5;
    alignas(4) uint8_t own[8] = {};
    wmi_evt_buf *e = wmi_event_alloc(0, 0);
    ASSERT_NE(e, nullptr);
    e->data = own + 4;
    e->comp_cb = record_cb;
    e->comp_arg = own;
    wmi_event_send(e, 0x1D001u, 4);
    run_msgs();
    // An event with a callback is not parked on the deferred list. The callback waits for message
    // 60, so it runs on the sender's thread 5 and not inside HTC's completion on thread 0.
    complete_sent();
    EXPECT_TRUE(g_cbs.empty());
    ASSERT_EQ(g_msgs.size(), 1u);
    EXPECT_EQ(g_msgs[0].p3, 0u) << "not on the deferred list";
    run_msgs();
    ASSERT_EQ(g_cbs.size(), 1u);
    EXPECT_EQ(g_cbs[0].tid, 5u);
    EXPECT_EQ(g_cbs[0].status, WMI_EVT_STATUS_OK);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, DeferredEventGoesBackAtTheThreadsNextAllocation)
{
    g_tid = 2;
    wmi_evt_buf *e = wmi_event_alloc(4, 8);
    wmi_event_send(e, 0x1D001u, 8);
    run_msgs();
    complete_sent();
    ASSERT_EQ(g_msgs.size(), 1u);
    // Message 60 is kept aside and taken off the queue, as if thread 2 had not reached it yet.
    // This opens the window in which an allocation overtakes the message.
    msg_rec late = g_msgs[0];
    g_msgs.clear();
    /* Another thread's allocation leaves it alone. */
    g_tid = 1;
    wmi_evt_buf *other = wmi_event_alloc(3, 4);
    EXPECT_EQ(ctx_->deferred, e);
    wmi_evt_buf_free(other);
    g_tid = 2;
    // Allocation first returns the caller's own deferred events and then searches. Descriptor 0 is
    // therefore free again in time to be the first match, although the earlier allocation on
    // thread 1 had to pass it over.
    wmi_evt_buf *again = wmi_event_alloc(3, 4);
    EXPECT_EQ(ctx_->deferred, nullptr);
    EXPECT_EQ(again, e) << "the freed descriptor is the first free one again";
    /* Message 60 arriving now must not free the descriptor in use again. */
    wmi_evt_done_msg(nullptr, late.p1, late.p2, late.p3);
    EXPECT_EQ(again->in_use & 1, 1);
    wmi_evt_buf_free(again);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, UnreachableOwnerThreadIsCompletedOnHif)
{
    for (uint32_t cls : {0u, 3u}) {
        SCOPED_TRACE(cls);
        g_tid = 6;
        // Posting works for message 58 and is made to fail only once the event has reached HTC, so
        // it is message 60 that cannot be delivered. The completion must then finish on thread 0:
        // class 0 gets its callback there, and class 3 must also leave the deferred list, which
        // the state comparison covers.
        g_msg_ok = 1;
        alignas(4) uint8_t own[8] = {};
        wmi_evt_buf *e = wmi_event_alloc(cls, 4);
        ASSERT_NE(e, nullptr);
        if (cls == 0) {
            e->data = own + 4;
            e->comp_cb = record_cb;
        }
        wmi_event_send(e, 0x1D001u, 4);
        run_msgs();
        g_msg_ok = 0;
        complete_sent();
        g_msgs.clear();
        EXPECT_EQ(state(), start_);
    }
    EXPECT_EQ(g_cbs.size(), 1u);
}

TEST_F(WmiEvt, FailedPostOfMessage58ReleasesTheEvent)
{
    g_tid = 2;
    // The post fails on the sending thread itself, which still owns the event and can free it
    // directly.
    g_msg_ok = 0;
    wmi_evt_buf *e = wmi_event_alloc(3, 4);
    wmi_event_send(e, 0x1D001u, 4);
    g_msgs.clear();
    EXPECT_EQ(state(), start_);
}

/* ---- large events ----------------------------------------------------------------- */

struct large_case {
    uint32_t size;
    uint32_t span;
};

TEST_F(WmiEvt, LargeEventSpansConsecutiveDescriptorsAndFreesThem)
{
    // The 12 bytes before the data count towards the span, so it is (size + 12) / 384 rounded up:
    // 372 fills one buffer exactly, 373 needs two, and 1000 needs three (1012 / 384 is about 2.6).
    // The data can run across descriptors because their buffers form one continuous block.
    const large_case cases[] = {{1, 1}, {372, 1}, {373, 2}, {1000, 3}, {WMI_EVT_MAX_LEN, 11}};
    for (const large_case &k : cases) {
        SCOPED_TRACE(k.size);
        /* Descriptor 1 in use: the span has to start after it. */
        wmi_evt_buf *hole = wmi_event_alloc(3, 4);
        wmi_evt_buf *hole2 = wmi_event_alloc(3, 4);
        wmi_evt_buf_free(hole);
        ASSERT_EQ(hole2, &ctx_->gen_desc[1]);
        pool_state before = state();
        memset(gen_buf(2), 0xCD, k.span * WMI_EVT_BUF_BYTES);
        wmi_evt_buf *e = wmi_event_alloc_large(k.size);
        ASSERT_NE(e, nullptr);
        uint32_t first = k.span == 1 ? 0 : 2;
        EXPECT_EQ(e->data, gen_buf(first) + 12);
        EXPECT_EQ(e->cls, 0u);
        for (uint32_t i = 0; i < k.span; i++)
            EXPECT_EQ(ctx_->gen_desc[first + i].in_use & 1, 1) << i;
        // A large event is counted in two places. The descriptors holding its bytes go to class 4
        // and the budget, while the event that is sent is a single class 0 event whose data points
        // into the span. Completion has to undo both for the state to match before.
        EXPECT_EQ(ctx_->cls[4].count, before.count[4] + k.span);
        EXPECT_EQ(ctx_->gen_budget, before.budget - k.span);
        EXPECT_EQ(ctx_->cls[0].count, 1u);
        for (uint32_t i = 0; i < k.size; i++)
            ASSERT_EQ(e->data[i], 0) << i;
        e->data[k.size - 1] = 0x5A;
        wmi_event_send(e, 0x1D001u, k.size);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].bytes.size(), k.size + 4);
        EXPECT_EQ(g_sent[0].bytes[3], 0);
        EXPECT_EQ(g_sent[0].bytes.back(), 0x5A);
        EXPECT_EQ(g_sent[0].evt->data, gen_buf(first) + 8);
        complete_sent();
        EXPECT_EQ(state(), before);
        wmi_evt_buf_free(hole2);
        EXPECT_EQ(state(), start_);
    }
}

TEST_F(WmiEvt, LargeEventRefusals)
{
    EXPECT_EQ(wmi_event_alloc_large(WMI_EVT_MAX_LEN + 1), nullptr);
    EXPECT_EQ(wmi_event_alloc_large(0), nullptr);
    g_tid = 2;
    EXPECT_EQ(wmi_event_alloc_large(100), nullptr) << "threads 0 and 1 only";
    g_tid = 1;
    /* Every other descriptor in use: no run of two. */
    std::vector<wmi_evt_buf *> all;
    for (uint32_t i = 0; i < WMI_GEN_DESCS; i++)
        all.push_back(wmi_event_alloc(5, 4));
    // Freeing the even descriptors leaves 56 free, no two of them adjacent. A size of 400 needs
    // 412 bytes and so a run of two, which does not exist; 300 needs 312 and fits into one.
    for (uint32_t i = 0; i < WMI_GEN_DESCS; i += 2)
        wmi_evt_buf_free(all[i]);
    EXPECT_EQ(wmi_event_alloc_large(400), nullptr);
    wmi_evt_buf *one = wmi_event_alloc_large(300);
    ASSERT_NE(one, nullptr);
    wmi_evt_buf *first = (wmi_evt_buf *)one->comp_arg;
    /* No class-0 event left: the descriptors go back. */
    ctx_->cls[0].count = 7;
    pool_state mid = state();
    // With the count forced to 7, class 0 refuses an ordinary request and there is no large pool
    // to take over. The span has to be returned when the event for it cannot be had, or
    // descriptors would be lost on every such failure.
    EXPECT_EQ(wmi_event_alloc_large(300), nullptr);
    EXPECT_EQ(state(), mid);
    // The true value comes back before anything is released: exactly one class 0 event, the one
    // made above, is out.
    ctx_->cls[0].count = 1;
    // This event was never sent, so the test runs its completion callback by hand. That returns
    // the data descriptors, the first of which is comp_arg; the class 0 event is freed separately.
    one->comp_cb(one->comp_arg, 0);
    EXPECT_EQ(first->in_use & 1, 0);
    wmi_evt_buf_free(one);
    for (uint32_t i = 1; i < WMI_GEN_DESCS; i += 2)
        wmi_evt_buf_free(all[i]);
    EXPECT_EQ(state(), start_);
}

/* ---- history ------------------------------------------------------------------------ */

TEST_F(WmiEvt, HistoryRingOverwritesTheOldestAndSkipsTwoIds)
{
    // The ring may already hold records of earlier sends, so expected positions are counted from
    // the index found here and not from zero.
    uint32_t idx0 = 0;
    wmi_evt_hist_get(&idx0);
    for (uint32_t id : {0x7001u, WMI_DBGLOG_EVENTID}) {
        wmi_evt_buf *e = wmi_event_alloc(3, 4);
        wmi_event_send(e, id, 4);
        EXPECT_EQ(e->hist_idx, WMI_EVT_HIST_NONE);
        complete_sent();
    }
    uint32_t idx = 0;
    wmi_evt_hist_get(&idx);
    EXPECT_EQ(idx, idx0);
    g_tid = 3;
    // This sends one event more than the ring holds: n runs from 0 to 25 over 25 records, so n =
    // 25 lands on the slot of n = 0 and the index ends one past idx0. The first event has only 3
    // bytes and the last 20, so length and payload byte 15 (25 + 15 = 40) show that the old record
    // was replaced in full.
    for (uint32_t n = 0; n < WMI_EVT_HIST_RECS + 1; n++) {
        wmi_evt_buf *e = wmi_event_alloc(3, 20);
        for (uint32_t i = 0; i < 20; i++)
            e->payload[i] = (uint8_t)(n + i);
        wmi_event_send(e, 0x5000u + n, n == 0 ? 3 : 20);
        run_msgs();
    }
    const wmi_evt_hist_rec *h = wmi_evt_hist_get(&idx);
    EXPECT_EQ(idx, (idx0 + 1) % WMI_EVT_HIST_RECS);
    // This is a reference into the live ring, not a copy. t_done reads 0 here while the event is
    // with HTC, and the same reference shows the time once the completions below have run.
    const wmi_evt_hist_rec &first = h[idx0];
    EXPECT_EQ(first.event_id, 0x5000u + WMI_EVT_HIST_RECS) << "the 26th overwrote the first";
    EXPECT_EQ(first.thread_id, 3u);
    EXPECT_EQ(first.len, 20u);
    EXPECT_EQ(first.payload[0], (uint8_t)WMI_EVT_HIST_RECS);
    EXPECT_EQ(first.payload[15], (uint8_t)(WMI_EVT_HIST_RECS + 15));
    EXPECT_EQ(first.t_done, 0u);
    const wmi_evt_hist_rec &second = h[(idx0 + 1) % WMI_EVT_HIST_RECS];
    EXPECT_EQ(second.event_id, 0x5001u);
    // None of the events has been completed yet, so all 26 are in flight, although only 25 of them
    // still have a record.
    EXPECT_EQ(ctx_->in_flight, WMI_EVT_HIST_RECS + 1);
    EXPECT_EQ(ctx_->last_sent, g_sent.back().evt);
    complete_sent();
    run_msgs();
    EXPECT_NE(first.t_done, 0u);
    EXPECT_GE(first.t_done, first.t_sent);
    EXPECT_EQ(state(), start_);
}

TEST_F(WmiEvt, ShortPayloadFillsOnlyItsBytesOfTheRecord)
{
    uint32_t idx = 0;
    wmi_evt_hist_get(&idx);
    wmi_evt_buf *e = wmi_event_alloc(3, 8);
    memset(e->payload, 0x77, 8);
    e->payload[3] = 0x99;
    wmi_event_send(e, 0x1D001u, 3);
    const wmi_evt_hist_rec &r = wmi_evt_hist_get(nullptr)[idx];
    // Byte 3 of the payload is 0x99 but lies beyond the sent length of 3, so it must not appear.
    // The rest of the record has to be zero and not left over from whatever used the slot before.
    const uint8_t want[16] = {0x77, 0x77, 0x77};
    EXPECT_EQ(memcmp(r.payload, want, 16), 0);
    EXPECT_EQ(r.len, 3u);
    complete_sent();
}

/* ---- sequences: the pools come back whole ---------------------------------------- */

enum step_kind { ALLOC, SEND, COMPLETE, MSGS, FREE };
// tid matters for ALLOC, SEND and FREE. COMPLETE and MSGS choose their threads themselves, thread
// 0 for completions and the addressed thread for each message, and then restore g_tid.
struct step {
    step_kind kind;
    uint32_t arg;   /* ALLOC: class; SEND: event id */
    uint32_t tid;
};
struct seq_case {
    const char *name;
    std::vector<step> steps;
};

TEST_F(WmiEvt, PoolsReturnToStartAfterEveryPath)
{
    const seq_case cases[] = {
        {"alloc free", {{ALLOC, 3, 0}, {FREE, 0, 0}}},
        {"hif send", {{ALLOC, 2, 0}, {SEND, 0x1D001, 0}, {COMPLETE, 0, 0}}},
        {"rt0 send", {{ALLOC, 4, 1}, {SEND, 0x1D001, 1}, {MSGS, 0, 0}, {COMPLETE, 0, 0}, {MSGS, 0, 0}}},
        {"be send", {{ALLOC, 8, 2}, {SEND, 0x1D001, 2}, {MSGS, 0, 0}, {COMPLETE, 0, 0}, {MSGS, 0, 0}}},
        {"class 5 other thread", {{ALLOC, 5, 2}, {SEND, 0x1D001, 2}, {MSGS, 0, 0}, {COMPLETE, 0, 0}, {MSGS, 0, 0}}},
        {"class 6 hif", {{ALLOC, 6, 0}, {SEND, 0x1D001, 0}, {COMPLETE, 0, 0}}},
        {"class 0 hif", {{ALLOC, 0, 0}, {SEND, 0x1D001, 0}, {COMPLETE, 0, 0}}},
        {"class 1 offloads", {{ALLOC, 1, 5}, {SEND, 0x1D011, 5}, {MSGS, 0, 0}, {COMPLETE, 0, 0}, {MSGS, 0, 0}}},
        {"not sent other thread", {{ALLOC, 3, 2}, {SEND, 0x01000001, 2}, {MSGS, 0, 0}, {MSGS, 0, 0}}},
        {"free on own thread", {{ALLOC, 3, 7}, {FREE, 0, 7}}},
    };
    for (const seq_case &k : cases) {
        SCOPED_TRACE(k.name);
        alignas(4) uint8_t own[16] = {};
        wmi_evt_buf *e = nullptr;
        for (const step &s : k.steps) {
            g_tid = s.tid;
            switch (s.kind) {
            case ALLOC:
                e = wmi_event_alloc(s.arg, 4);
                ASSERT_NE(e, nullptr);
                if (s.arg == 0 || s.arg == 1) {
                    e->data = own + 4;
                    e->comp_cb = record_cb;
                }
                break;
            case SEND: wmi_event_send(e, s.arg, 4); break;
            case COMPLETE: complete_sent(); break;
            case MSGS: run_msgs(); break;
            case FREE: wmi_evt_buf_free(e); break;
            }
        }
        EXPECT_TRUE(g_sent.empty());
        EXPECT_TRUE(g_msgs.empty());
        EXPECT_EQ(state(), start_);
    }
}


/* ---- the same paths on real threads ------------------------------------------------ */

constexpr uint32_t kMsgAllocSend = 150;   /* test only: allocate and send on this thread */

// An unknown thread id gives 0, the same answer as a failed post, so the sender takes its release
// path and does not wait for a message that cannot arrive.
uint32_t real_msg_send(uint32_t thread, uint32_t id, uint64_t p1, uint32_t p2, uint32_t p3)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread);
    return t ? cmnos_thread_msg_send(t, id, 0, p1, p2, p3) : 0;
}

/* HTC that completes at once, on the sending thread ("WLAN_HIF"). */
int instant_htc_send(uint32_t, uint32_t ep, hif_nbuf *buf)
{
    // The note comes before the completion, which keeps "htc" ahead of anything the owner's thread
    // records afterwards. Completion runs inside the send call, so the event may already be back
    // with its owner when this function returns.
    thr_test::note("htc@" + std::to_string(cmnos_thread_get_current_id()));
    wmi_evt_send_done(ep, buf);
    return 0;
}

void thread_cb(void *, uint32_t status)
{
    thr_test::note("cb@" + std::to_string(cmnos_thread_get_current_id()) + "/" + std::to_string(status));
}

// Static storage is needed because the event outlives alloc_send_msg(): HTC and the callback are
// reached after that handler has returned. The array is shared, so only one class 0 event may be
// under way at a time.
alignas(4) uint8_t g_own[16];

void alloc_send_msg(void *, uint64_t cls, uint32_t, uint32_t)
{
    wmi_evt_buf *e = wmi_event_alloc((uint32_t)cls, 4);
    if (e == nullptr) {
        thr_test::note("no event");
        return;
    }
    if (cls == 0) {
        e->data = g_own + 4;
        e->comp_cb = thread_cb;
    }
    wmi_event_send(e, 0x1D001u, 4);
}

void done_msg_noted(void *arg, uint64_t evt, uint32_t status, uint32_t deferred)
{
    // The note is written after the real handler has finished. A test that waits for "60@" can
    // then compare the pools, knowing the event has been given back; noting it earlier would let
    // the comparison race with the release.
    wmi_evt_done_msg(arg, evt, status, deferred);
    thr_test::note("60@" + std::to_string(cmnos_thread_get_current_id()));
}

class WmiEvtThreads : public thr_test::Threads {
protected:
    void SetUp() override
    {
        Threads::SetUp();
        saved_ctx_ = wmi_svc_ctx_get();
        saved_mode_ = platform_get_fw_mode();
        platform_set_fw_mode(0);
        ctx_ = std::make_unique<wmi_svc_ctx>();
        bufs_.assign(WMI_GEN_DESCS * WMI_EVT_BUF_BYTES, 0);
        build_ctx(ctx_.get(), bufs_.data(), log_);
        wmi_svc_ctx_set(ctx_.get());
        static const wmi_evt_ops ops = {instant_htc_send, real_msg_send, cmnos_thread_get_current_id};
        wmi_evt_ops_set(&ops);
        cmnos_thread_msg_handler_set(WMI_MSG_EVT_SEND, wmi_evt_send_msg, nullptr);
        cmnos_thread_msg_handler_set(WMI_MSG_EVT_DONE, done_msg_noted, nullptr);
        cmnos_thread_msg_handler_set(kMsgAllocSend, alloc_send_msg, nullptr);
    }
    void TearDown() override
    {
        // The base class is torn down first, the reverse of SetUp, while the ops and the context
        // used by the message handlers are still in place.
        Threads::TearDown();
        wmi_evt_ops_set(nullptr);
        wmi_svc_ctx_set(saved_ctx_);
        platform_set_fw_mode(saved_mode_);
    }

    std::unique_ptr<wmi_svc_ctx> ctx_;
    std::vector<uint8_t> bufs_;
    wmi_evt_buf log_[WMI_LOG_DESCS] = {};
    wmi_svc_ctx *saved_ctx_ = nullptr;
    uint8_t saved_mode_ = 0;
};

TEST_F(WmiEvtThreads, EventOfWlanBeTravelsThroughHifAndComesBackToItsThread)
{
    def(0, "WLAN_HIF");
    def(2, "WLAN BE");
    start();
    pool_state start = WmiEvt::state_of(ctx_.get());
    ASSERT_EQ(cmnos_thread_msg_send(cmnos_thread_get_by_id(2), kMsgAllocSend, 0, 0, 0, 0), 1u);
    std::vector<std::string> seq = thr_test::wait_seq(3);
    // A class 0 event gives three notes: HTC on thread 0, then the callback on thread 2 with
    // status 0, then the end of message 60 on the same thread.
    EXPECT_EQ(seq, (std::vector<std::string>{"htc@0", "cb@2/0", "60@2"}));
    EXPECT_EQ(WmiEvt::state_of(ctx_.get()), start);

    ASSERT_EQ(cmnos_thread_msg_send(cmnos_thread_get_by_id(2), kMsgAllocSend, 0, 3, 0, 0), 1u);
    seq = thr_test::wait_seq(5);
    // The notes accumulate over the test, so the first three are skipped. Class 3 has no callback
    // and adds just two, which makes five in total.
    EXPECT_EQ(std::vector<std::string>(seq.begin() + 3, seq.end()), (std::vector<std::string>{"htc@0", "60@2"}));
    EXPECT_EQ(WmiEvt::state_of(ctx_.get()), start) << "the deferred event went back on WLAN BE";
}

} // namespace
