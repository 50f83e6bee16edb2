/*
 * HTC over a fake HIF: the connect exchange byte for byte, set-up complete
 * and the release of held buffers, credits in trailers and credit-only
 * messages, the send-suspend handshake, and the refusal of bad host frames.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htc/htc.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/htc_fake_hif.h"

namespace {

using htc_fake::st;

constexpr uint32_t kRxSize = 4096;
// Frames from the host arrive on the Down pipes, 0 and 3, and HTC sends on the Up pipes, 1 and 2.
constexpr uint32_t kCtrlDown = 0, kCtrlUp = 1, kWmiUp = 2, kWmiDown = 3;

// Mostly a record of what HTC called, but connect_status and meta_out work the other way: a test
// sets them to choose how the service answers a connect. SetUp replaces the whole object, so they
// have to be set after it.
struct svc_calls {
    std::vector<std::pair<uint32_t, hif_nbuf *>> recv;
    std::vector<hif_nbuf *> send_done;
    std::vector<uint32_t> connect_ep;
    std::vector<uint32_t> notify;
    uint32_t connect_status = 0;
    uint32_t meta_out = 0;
    std::vector<uint8_t> meta_in;
};
svc_calls g_calls;
uint32_t g_setup_cb, g_setup_cb2;
void *g_setup_arg;

void wmi_recv(uint32_t ep, hif_nbuf *b) { g_calls.recv.emplace_back(ep, b); }
// Completions come as a list linked through next, so one call may return several buffers.
void wmi_send_done(uint32_t, hif_nbuf *list)
{
    for (; list; list = list->next)
        g_calls.send_done.push_back(list);
}
// The loop bound limits the bytes written to the response area, while the length reported back is
// meta_out as the test set it. A test can thus report more than HTC may put in its response and
// check that HTC cuts it.
uint32_t wmi_connect(htc_service *, uint32_t ep, const uint8_t *meta_in, uint32_t meta_len, uint8_t *meta_out,
                     uint32_t *meta_out_len)
{
    g_calls.connect_ep.push_back(ep);
    g_calls.meta_in.assign(meta_in, meta_in + meta_len);
    for (uint32_t i = 0; i < g_calls.meta_out && i < HTC_CONNECT_RESP_META_MAX; i++)
        meta_out[i] = (uint8_t)(0xA0 + i);
    *meta_out_len = g_calls.meta_out;
    return g_calls.connect_status;
}
void wmi_notify(uint32_t ep) { g_calls.notify.push_back(ep); }
void setup_cb() { g_setup_cb++; }
void setup_cb2(void *arg)
{
    g_setup_cb2++;
    g_setup_arg = arg;
}

/* A buffer the test owns (a service's receive or send buffer). */
struct test_buf {
    alignas(64) uint8_t store[kRxSize + 128];
    hif_nbuf nb;
    // The offset is the room left in front of the data. Send buffers use 8, where HTC puts its
    // header, and receive buffers use 0, because the header arrives with the frame.
    void init(uint16_t size, uint16_t offset)
    {
        memset(store, 0, sizeof(store));
        htc_nbuf_init(&nb, store, size, offset);
    }
};

std::vector<uint8_t> hdr(uint8_t ep, uint8_t flags, const std::vector<uint8_t> &payload)
{
    return htc_fake::htc_frame(ep, payload, flags);
}

// The message is id 2, service id and connection flags, each 16 bits little-endian, then one byte
// of meta length and a pad byte. With the 8-byte frame header in front, the meta length is byte 14
// of the frame, which the bad-frame table later overwrites.
std::vector<uint8_t> connect_msg(uint16_t svc, uint16_t conn_flags, std::vector<uint8_t> meta = {})
{
    std::vector<uint8_t> p = {2, 0, (uint8_t)svc, (uint8_t)(svc >> 8), (uint8_t)conn_flags,
                              (uint8_t)(conn_flags >> 8), (uint8_t)meta.size(), 0};
    p.insert(p.end(), meta.begin(), meta.end());
    return hdr(0, 0, p);
}

// Each test gets a fresh HTC instance over the fake HIF. Table tests call TearDown and SetUp
// themselves at the start of every case, so the two have to stay repeatable in that order and
// leave nothing behind for the next round.
class Htc : public ::testing::Test {
protected:
    htc_fake::installer fake;
    htc_service wmi{};
    htc_instance *inst = nullptr;
    std::vector<test_buf> bufs = std::vector<test_buf>(8);

    // The recorded calls are cleared before HTC starts, and inst is fetched again after htc_init.
    // Passing this as the argument of the second callback lets a test check that HTC hands it back
    // unchanged.
    void SetUp() override
    {
        fake.install();
        g_calls = svc_calls();
        g_setup_cb = g_setup_cb2 = 0;
        g_setup_arg = nullptr;
        ASSERT_EQ(htc_init(0, setup_cb, kRxSize, setup_cb2, this), 0);
        inst = htc_instance_get(0);
        wmi.service_id = 0x100;
        wmi.MaxSvcMsgSize = 4088;
        wmi.recv = wmi_recv;
        wmi.send_done = wmi_send_done;
        wmi.connect = wmi_connect;
        wmi.setup_notify = wmi_notify;
        htc_service_register(0, &wmi);
        htc_rx_start(0);
    }
    void TearDown() override { fake.restore(); }

    /* The host's frame lands in the oldest buffer posted on the pipe. */
    hif_nbuf *host_frame(uint32_t pipe, const std::vector<uint8_t> &bytes, uint32_t len = 0xFFFFFFFF)
    {
        EXPECT_FALSE(st().posted[pipe].empty()) << "pipe " << pipe;
        if (st().posted[pipe].empty())
            return nullptr;
        hif_nbuf *b = st().posted[pipe].front();
        st().posted[pipe].pop_front();
        if (!bytes.empty())
            memcpy(b->data, bytes.data(), bytes.size());
        b->len = (uint16_t)(len == 0xFFFFFFFF ? bytes.size() : len);
        HifLayerRecvCallback(pipe, 0, b, inst, b->len, nullptr, 0);
        return b;
    }
    // Completing the response gives its control buffer back, so later counts of sends and pending
    // buffers start without it. The high byte of the connection flags is the number of receive
    // buffers the host asks for: 0x0200 asks for two.
    void connect_wmi(uint16_t conn_flags = 0)
    {
        host_frame(kCtrlDown, connect_msg(0x100, conn_flags));
        htc_fake::complete_sends(inst);
    }
    /* Gives n test buffers to HTC as the WMI service does before set-up. */
    void give_bufs(uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            bufs[i].init(kRxSize + 128, 0);
            htc_return_buffers(0, 1, &bufs[i].nb);
        }
    }
    // Id 5 is the set-up-complete message and its flags are the fifth byte. Bit 1 (0x02) turns
    // credit flow off, which many tests use so that returning a buffer causes no extra send.
    void setup_complete(uint8_t flags = 0)
    {
        host_frame(kCtrlDown, hdr(0, 0, {5, 0, 0, 0, flags, 0, 0, 0}));
    }
    // Returns a copy, so the bytes stay valid when later sends are added to the list. It is empty
    // if nothing was sent, so tests check the size or know that a send took place before they
    // index it.
    std::vector<uint8_t> last_sent() { return st().sent.empty() ? std::vector<uint8_t>() : st().sent.back().bytes; }
};

// In each expected pair the pipe number comes first, then 1 for a pipe HTC sends on and 2 for one
// it receives on. The control pipes come before those of the service.
TEST_F(Htc, StartSetsUpControlAndServicePipesAndPostsControlBuffers)
{
    std::vector<std::pair<uint32_t, uint32_t>> want = {{1, 1}, {0, 2}, {2, 1}, {3, 2}};
    EXPECT_EQ(st().setups, want);
    EXPECT_EQ(st().post_cnt[kCtrlDown], HTC_CTRL_RX_BUFS);
    // Each posted buffer offers the full receive size, has at least that much storage behind its
    // data pointer, and starts on a 64-byte boundary.
    for (hif_nbuf *b : st().posted[kCtrlDown]) {
        EXPECT_EQ(b->len, kRxSize);
        EXPECT_GE(b->buf_end - b->data, (ptrdiff_t)kRxSize);
        EXPECT_EQ((uintptr_t)b->data % 64, 0u);
    }
    EXPECT_EQ(st().cb.recv, HifLayerRecvCallback);
    EXPECT_EQ(st().cb.send_done, htc_send_done);
    EXPECT_EQ(st().cb.arg, inst);
}

// Fixes the wire format, so a changed field order or width fails here first. The length in the
// header covers the 12 bytes after it and not the header. The largest message size 4088 is 0x0FF8,
// sent as F8 0F.
TEST_F(Htc, ConnectResponseGoldenBytes)
{
    host_frame(kCtrlDown, connect_msg(0x100, 0x0305));
    ASSERT_EQ(st().sent.size(), 1u);
    EXPECT_EQ(st().sent[0].pipe, kCtrlUp);
    const std::vector<uint8_t> want = {
        0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,  /* header: ep 0, 12 bytes, no trailer, seq 0 */
        0x03, 0x00, 0x00, 0x01, 0x00, 0x01, 0xF8, 0x0F,  /* id 3, service 0x100, status 0, ep 1, 4088 */
        0x00, 0x00, 0x00, 0x00,                          /* meta length 0, pad */
    };
    EXPECT_EQ(st().sent[0].bytes, want);
    ASSERT_EQ(g_calls.connect_ep.size(), 1u);
    EXPECT_EQ(g_calls.connect_ep[0], 1u);
    // The count includes endpoint 0, the control endpoint, so one connected service makes two.
    EXPECT_EQ(inst->ep_count, 2u);
    EXPECT_EQ(inst->Endpoints[1].conn_flags, 0x0305);
    EXPECT_EQ(inst->Endpoints[1].ul_pipe, kWmiUp);
    EXPECT_EQ(inst->Endpoints[1].dl_pipe, kWmiDown);
    EXPECT_EQ(inst->Endpoints[1].early_report, 4);
    EXPECT_TRUE(wmi.flags & HTC_SVC_F_CONNECTED);
    EXPECT_EQ(htc_service_ep(0, 0x100), 1);
    /* Before set-up the control buffer goes straight back to its pipe. */
    EXPECT_EQ(st().post_cnt[kCtrlDown], HTC_CTRL_RX_BUFS + 1);
    EXPECT_EQ(st().posted[kCtrlDown].size(), HTC_CTRL_RX_BUFS);
    EXPECT_EQ(inst->proto_err_cnt, 0u);
}

/* The response's meta is capped to fit the control endpoint's largest
 * message (58 bytes: 12 + 46) inside the 128-byte control buffer. */
TEST_F(Htc, ConnectMetaPassesBothWaysAndResponseMetaIsCapped)
{
    // The cap is 58 - 12 = 46 bytes, tried at 46 and one above. A capped answer is 8 + 12 + 46 =
    // 66 bytes long, and the header length, the meta length byte and the last byte, 0xA0 + 45 =
    // 0xCD, all have to agree with the cut.
    struct {
        uint32_t meta_out, want_len;
    } cases[] = {{3, 3}, {46, 46}, {47, 46}, {108, 46}, {120, 46}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.meta_out);
        TearDown();
        SetUp();
        g_calls.meta_out = c.meta_out;
        host_frame(kCtrlDown, connect_msg(0x100, 0, {9, 8, 7}));
        EXPECT_EQ(g_calls.meta_in, (std::vector<uint8_t>{9, 8, 7}));
        std::vector<uint8_t> r = last_sent();
        ASSERT_EQ(r.size(), 8u + 12u + c.want_len);
        EXPECT_EQ(r[2] | r[3] << 8, 12 + (int)c.want_len);
        EXPECT_EQ(r[16], c.want_len);
        EXPECT_EQ(r[20], 0xA0);
        EXPECT_EQ(r.back(), (uint8_t)(0xA0 + c.want_len - 1));
    }
}

// A connect that fails is still answered with a full 20-byte response, as the host waits for one.
// The status a service returns is passed on as it is, here 7. In both failing cases the endpoint
// in the answer is 0 and none is taken.
TEST_F(Htc, ConnectStatusTable)
{
    struct {
        const char *name;
        uint16_t svc;
        uint32_t svc_refusal;
        uint8_t want_status, want_ep;
    } cases[] = {
        {"unknown service", 0x0200, 0, HTC_SERVICE_NOT_FOUND, 0},
        {"service refuses", 0x0100, 7, 7, 0},
        {"connected", 0x0100, 0, HTC_SERVICE_SUCCESS, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        g_calls.connect_status = c.svc_refusal;
        host_frame(kCtrlDown, connect_msg(c.svc, 0));
        std::vector<uint8_t> r = last_sent();
        ASSERT_EQ(r.size(), 20u);
        EXPECT_EQ(r[8], 3);
        EXPECT_EQ(r[10] | r[11] << 8, c.svc);
        EXPECT_EQ(r[12], c.want_status);
        EXPECT_EQ(r[13], c.want_ep);
        EXPECT_EQ(inst->ep_count, c.want_status == 0 ? 2u : 1u);
    }
}

// A service may connect more than once, and each connect takes another endpoint. Four of them plus
// the control endpoint fill the table. The fifth is refused before the service is asked, so its
// connect count stays the same, and the byte compare shows that no endpoint was half set up.
TEST_F(Htc, ConnectWithAllEndpointsTakenAnswersNoResourcesAndAddsNothing)
{
    for (int i = 0; i < 4; i++) {
        host_frame(kCtrlDown, connect_msg(0x100, 0));
        htc_fake::complete_sends(inst);
        EXPECT_EQ(last_sent()[12], 0) << i;
    }
    ASSERT_EQ(inst->ep_count, 5u);
    htc_endpoint before[HTC_EP_COUNT];
    memcpy(before, inst->Endpoints, sizeof(before));
    size_t calls = g_calls.connect_ep.size();
    host_frame(kCtrlDown, connect_msg(0x100, 0));
    std::vector<uint8_t> r = last_sent();
    EXPECT_EQ(r[12], HTC_SERVICE_NO_RESOURCES);
    EXPECT_EQ(r[13], 0);
    EXPECT_EQ(inst->ep_count, 5u);
    EXPECT_EQ(g_calls.connect_ep.size(), calls);
    EXPECT_EQ(memcmp(before, inst->Endpoints, sizeof(before)), 0);
}

// Before set-up completes, returned buffers are kept in HTC and not posted. Their length is
// already set to the receive size of 4096, although the storage behind them is 4224 bytes.
TEST_F(Htc, ReturnedBuffersBeforeSetupAreHeld)
{
    connect_wmi(0x0200);
    give_bufs(3);
    EXPECT_EQ(inst->held_count, 3u);
    EXPECT_EQ(st().post_cnt[kWmiDown], 0u);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(htc_nbuf_flags(&bufs[i].nb) & HTC_NBUF_F_HELD);
        EXPECT_EQ(bufs[i].nb.len, kRxSize);
    }
}

// Only bit 1 of the flags decides on credit flow: 0x00 and 0x01 leave it on, 0x02 and 0xFF turn it
// off. The host asked for two buffers and three are held, so the first two go out in the order
// they were given.
TEST_F(Htc, SetupCompleteReleasesHeldBuffersAndEnablesCreditFlow)
{
    struct {
        uint8_t flags;
        bool credit_flow;
    } cases[] = {{0x00, true}, {0x02, false}, {0x01, true}, {0xFF, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        connect_wmi(0x0200); /* two receive buffers */
        give_bufs(3);
        setup_complete(c.flags);
        EXPECT_TRUE(inst->state & HTC_STATE_SETUP_COMPLETE);
        EXPECT_EQ((inst->state & HTC_STATE_CREDIT_FLOW) != 0, c.credit_flow);
        ASSERT_EQ(st().posted[kWmiDown].size(), 2u);
        EXPECT_EQ(st().posted[kWmiDown][0], &bufs[0].nb);
        EXPECT_EQ(st().posted[kWmiDown][1], &bufs[1].nb);
        EXPECT_FALSE(htc_nbuf_flags(&bufs[0].nb) & HTC_NBUF_F_HELD);
        /* The third stays held, with the set-up message's own buffer. */
        EXPECT_EQ(inst->held_count, 2u);
        EXPECT_EQ(inst->held_head, &bufs[2].nb);
        EXPECT_EQ(g_calls.notify, std::vector<uint32_t>{1});
        EXPECT_EQ(g_setup_cb, 1u);
        EXPECT_EQ(g_setup_cb2, 1u);
        EXPECT_EQ(g_setup_arg, this);
        /* Releasing buffers reports no credits: the host counts them. */
        EXPECT_EQ(inst->Endpoints[1].credits_to_report, 0u);
        EXPECT_EQ(inst->report_mask, 0u);
    }
}

// A repeated set-up message must not release buffers or call the callbacks again. It is counted,
// but not as a protocol error. The first message's buffer joined the held list, while the second
// one's is reposted, so the control pipe keeps a buffer to receive on.
TEST_F(Htc, SecondSetupCompleteOnlyTraces)
{
    connect_wmi(0x0100);
    give_bufs(2);
    setup_complete();
    uint32_t posted = st().post_cnt[kWmiDown];
    uint32_t held = inst->held_count;
    uint32_t ctrl_posted = st().post_cnt[kCtrlDown];
    setup_complete();
    EXPECT_EQ(g_setup_cb, 1u);
    EXPECT_EQ(g_setup_cb2, 1u);
    EXPECT_EQ(g_calls.notify.size(), 1u);
    EXPECT_EQ(st().post_cnt[kWmiDown], posted);
    EXPECT_EQ(inst->held_count, held);
    EXPECT_EQ(inst->setup_complete_cnt, 2u);
    EXPECT_EQ(inst->proto_err_cnt, 0u);
    /* Its buffer went back to the control pipe. */
    EXPECT_EQ(st().post_cnt[kCtrlDown], ctrl_posted + 1);
}

// The host asks for three buffers and one is held. HTC posts that one, logs the shortage and still
// completes set-up. The set-up message's own buffer is not used to make up the number, which is
// why one stays held.
TEST_F(Htc, SetupCompleteAskingMoreThanHeldGivesWhatThereIs)
{
    connect_wmi(0x0300);
    give_bufs(1);
    uint32_t logs = wlan_log_mem_written();
    setup_complete();
    EXPECT_EQ(st().posted[kWmiDown].size(), 1u);
    EXPECT_EQ(inst->held_count, 1u); /* the set-up message's buffer */
    EXPECT_GT(wlan_log_mem_written(), logs);
    EXPECT_EQ(g_setup_cb, 1u);
}

// The service sees just the three payload bytes, with data moved past the header. Before it
// returns the buffer it has to move data back by HTC_HDR_LEN. HTC then clears the header mark and
// resets the length to the full receive size, but leaves data where the service put it.
TEST_F(Htc, MessageIsDeliveredWithHeaderStrippedAndReturnRestoresIt)
{
    connect_wmi(0x0100);
    give_bufs(1);
    setup_complete(0x02);
    hif_nbuf *b = host_frame(kWmiDown, hdr(1, 0, {0x11, 0x22, 0x33}));
    ASSERT_EQ(g_calls.recv.size(), 1u);
    EXPECT_EQ(g_calls.recv[0].first, 1u);
    EXPECT_EQ(g_calls.recv[0].second, b);
    EXPECT_EQ(b->len, 3);
    EXPECT_EQ(b->data[0], 0x11);
    uint8_t *start = b->data - HTC_HDR_LEN;
    b->data -= HTC_HDR_LEN; /* as services give it back */
    htc_return_buffers(0, 1, b);
    EXPECT_FALSE(htc_nbuf_flags(b) & HTC_NBUF_F_HDR);
    EXPECT_EQ(b->data, start);
    EXPECT_EQ(b->len, kRxSize);
    EXPECT_EQ(st().posted[kWmiDown].back(), b);
}

/* With credit flow on, a returned buffer is reported at once in a
 * credit-only message on endpoint 0. */
TEST_F(Htc, ReturnedBufferIsReportedInCreditOnlyMessage)
{
    // Bit n of need_credit_mask stands for endpoint n, so the flag in this frame sets 1 << 1.
    // Returning the buffer turns the one outstanding receive into one credit, and the message that
    // carries it clears the count and both masks.
    connect_wmi(0x0100);
    give_bufs(1);
    setup_complete();
    hif_nbuf *b = host_frame(kWmiDown, hdr(1, HTC_FLAGS_NEED_CREDIT_UPDATE, {1, 2}));
    EXPECT_EQ(inst->need_credit_mask, 1u << 1);
    EXPECT_EQ(inst->Endpoints[1].rx_outstanding, 1);
    size_t n = st().sent.size();
    b->data -= HTC_HDR_LEN;
    htc_return_buffers(0, 1, b);
    ASSERT_EQ(st().sent.size(), n + 1);
    std::vector<uint8_t> r = last_sent();
    EXPECT_EQ(st().sent.back().pipe, kCtrlUp);
    // The 16 bytes are the header plus one trailer, which is the smallest credit report: a record
    // header of four bytes and one entry of four.
    ASSERT_EQ(r.size(), 16u);
    /* header: ep 0, trailer flag, 8 bytes of payload, trailer 8 */
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], HTC_FLAGS_RECV_TRAILER);
    EXPECT_EQ(r[2] | r[3] << 8, 8);
    EXPECT_EQ(r[4], 8);
    /* trailer: record 1, 4 bytes, entry {ep 1, 1 credit} */
    EXPECT_EQ(r[8], HTC_RECORD_CREDITS);
    EXPECT_EQ(r[9], 4);
    EXPECT_EQ(r[12], 1);
    EXPECT_EQ(r[13], 1);
    EXPECT_EQ(inst->Endpoints[1].credits_to_report, 0u);
    EXPECT_EQ(inst->report_mask, 0u);
    EXPECT_EQ(inst->need_credit_mask, 0u);
    EXPECT_EQ(inst->Endpoints[1].rx_outstanding, 0);
    // The in-flight count drops at the send completion, not at the send. This is what limits how
    // many credit-only messages are out at once.
    EXPECT_EQ(inst->Endpoints[1].credit_msgs_inflight, 1u);
    htc_fake::complete_sends(inst);
    EXPECT_EQ(inst->Endpoints[1].credit_msgs_inflight, 0u);
}

/* Credit-only messages at their limit: the credits wait for the next send
 * with room for a trailer. */
TEST_F(Htc, TrailerOnNextSendNeedsEightBytesOfRoom)
{
    // Room is the space left behind the payload. With a 20-byte payload the buffer is 8 + 20 +
    // room bytes, so room 7 is one byte short of the 8-byte trailer and room 8 fits it exactly.
    struct {
        uint32_t room;
        bool trailer;
    } cases[] = {{7, false}, {8, true}, {100, true}, {0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.room);
        TearDown();
        SetUp();
        connect_wmi(0x0100);
        give_bufs(1);
        setup_complete();
        // Setting the in-flight count to its limit blocks the credit-only message, so the credit
        // stays pending until something else can carry it.
        inst->Endpoints[1].credit_msgs_inflight = inst->credit_msgs_limit;
        hif_nbuf *rx = host_frame(kWmiDown, hdr(1, HTC_FLAGS_NEED_CREDIT_UPDATE, {1}));
        size_t n = st().sent.size();
        rx->data -= HTC_HDR_LEN;
        htc_return_buffers(0, 1, rx);
        EXPECT_EQ(st().sent.size(), n);
        EXPECT_TRUE(inst->state & HTC_STATE_CREDIT_REPORT_PENDING);
        EXPECT_EQ(inst->report_mask, 1u << 1);

        test_buf &ev = bufs[4];
        const uint16_t payload = 20;
        ev.init((uint16_t)(8 + payload + c.room), 8);
        // A counting pattern shows later that the header and trailer were put around the payload
        // and did not overwrite it.
        for (int i = 0; i < payload; i++)
            ev.nb.data[i] = (uint8_t)i;
        ev.nb.len = payload;
        ASSERT_EQ(htc_send(0, 1, &ev.nb), 0);
        std::vector<uint8_t> r = last_sent();
        EXPECT_EQ(st().sent.back().pipe, kWmiUp);
        // With a trailer, the header length grows to 28 and byte 4 holds the trailer's 8 bytes, so
        // the host can tell where the payload ends. Without one, the credits must stay counted and
        // marked, or the host would lose them for good.
        if (c.trailer) {
            ASSERT_EQ(r.size(), 8u + payload + 8u);
            EXPECT_EQ(r[1], HTC_FLAGS_RECV_TRAILER);
            EXPECT_EQ(r[2] | r[3] << 8, payload + 8);
            EXPECT_EQ(r[4], 8);
            EXPECT_EQ(r[8 + payload], 1);
            EXPECT_EQ(r[9 + payload], 4);
            EXPECT_EQ(r[12 + payload], 1);
            EXPECT_EQ(r[13 + payload], 1);
            EXPECT_EQ(inst->report_mask, 0u);
        } else {
            ASSERT_EQ(r.size(), 8u + payload);
            EXPECT_EQ(r[1], 0);
            EXPECT_EQ(r[2] | r[3] << 8, payload);
            EXPECT_EQ(r[4], 0);
            EXPECT_EQ(inst->Endpoints[1].credits_to_report, 1u);
            EXPECT_EQ(inst->report_mask, 1u << 1);
        }
        EXPECT_EQ(r[0], 1);
        for (int i = 0; i < payload; i++)
            ASSERT_EQ(r[8 + i], i);
        /* The completion gives the service its buffer as it sent it. */
        inst->Endpoints[1].credit_msgs_inflight = 0;
        htc_fake::complete_sends(inst);
        ASSERT_FALSE(g_calls.send_done.empty());
        EXPECT_EQ(g_calls.send_done.back(), &ev.nb);
        EXPECT_EQ(ev.nb.len, payload);
        EXPECT_EQ(ev.nb.data, ev.store + 8);
        if (!c.trailer) {
            /* The pending report is retried at the completion: the host
             * asked for credits, so a credit-only message goes out. */
            EXPECT_EQ(st().sent.back().pipe, kCtrlUp);
            EXPECT_EQ(st().sent.back().bytes[13], 1);
            EXPECT_EQ(inst->report_mask, 0u);
        }
    }
}

TEST_F(Htc, SendSequenceAndPendingCount)
{
    connect_wmi(0x0100);
    /* The sequence counts per thread of the endpoint: the control
     * response came first on the same (ownerless) thread record. */
    const uint8_t base = (uint8_t)(last_sent()[5] + 1);
    // The sequence number has six bits and wraps from 0x3F to 0. Setting the counter by hand
    // before the fourth send reaches the wrap without dozens of sends: the fourth carries 0x3F and
    // the fifth 0x00.
    for (int i = 0; i < 5; i++) {
        if (i == 3)
            inst->other_threads.seq = 0x3F;
        bufs[i].init(256, 8);
        bufs[i].nb.len = 4;
        ASSERT_EQ(htc_send(0, 1, &bufs[i].nb), 0);
        const uint8_t want[] = {(uint8_t)(base & 0x3F), (uint8_t)((base + 1) & 0x3F), (uint8_t)((base + 2) & 0x3F),
                                0x3F, 0x00};
        EXPECT_EQ(last_sent()[5], want[i]) << i;
    }
    // The connect response was completed in connect_wmi, so the five sends here are all that is
    // pending.
    EXPECT_EQ(htc_pending_total(0), 5u);
    htc_fake::complete_sends(inst);
    EXPECT_EQ(htc_pending_total(0), 0u);
}

// When HIF refuses, HTC passes its result on and takes its header off again, so the caller can
// retry with the same buffer. If data were left 8 bytes lower, a retry would put a second header
// in front of the first.
TEST_F(Htc, RefusedSendLeavesTheBufferAsGiven)
{
    connect_wmi(0x0100);
    test_buf &ev = bufs[0];
    ev.init(256, 8);
    ev.nb.len = 4;
    st().send_result = 3;
    EXPECT_EQ(htc_send(0, 1, &ev.nb), 3);
    EXPECT_EQ(ev.nb.data, ev.store + 8);
    EXPECT_EQ(ev.nb.len, 4);
    EXPECT_EQ(htc_pending_total(0), 0u);
    /* An endpoint the host never connected takes nothing. */
    size_t n = st().sent.size();
    // HIF is still set to answer 3, so the -1 shows that HTC turned the send down itself, without
    // reaching the pipe.
    EXPECT_EQ(htc_send(0, 2, &ev.nb), -1);
    EXPECT_EQ(st().sent.size(), n);
    EXPECT_EQ(ev.nb.data, ev.store + 8);
}

// Suspend is complete only when nothing is pending, and message 6 tells the host so. Bit 0x2 of
// the flags is set when that message goes out, bit 0x4 when its send completes, and a resume
// clears both.
TEST_F(Htc, SendSuspendStates)
{
    connect_wmi(0x0100);
    /* Nothing pending: message 6 at once. */
    htc_send_suspend(0, 1, 1);
    EXPECT_EQ(inst->send_suspend_state, HTC_SUSPEND_STATE_SUSPENDED);
    EXPECT_TRUE(inst->suspend_flags & 0x2u);
    std::vector<uint8_t> r = last_sent();
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(st().sent.back().pipe, kCtrlUp);
    EXPECT_EQ(r[2] | r[3] << 8, 4);
    EXPECT_EQ(r[8] | r[9] << 8, HTC_MSG_SEND_SUSPEND_COMPLETE);
    EXPECT_EQ(htc_nbuf_send_flags(st().sent.back().buf), HTC_NBUF_SEND_CTRL_IN_SUSPEND);
    htc_fake::complete_sends(inst);
    EXPECT_TRUE(inst->suspend_flags & 0x4u);

    htc_send_suspend(0, 0, 0);
    EXPECT_EQ(inst->send_suspend_state, HTC_SUSPEND_STATE_RUNNING);
    EXPECT_EQ(inst->suspend_flags & 0x6u, 0u);

    /* A send pending: requested, then message 6 at its completion. */
    test_buf &ev = bufs[0];
    // With a send outstanding, the request is just noted. The completion of that send then moves
    // the state on and sends message 6, so the host does not see it ahead of earlier data.
    ev.init(256, 8);
    ev.nb.len = 4;
    ASSERT_EQ(htc_send(0, 1, &ev.nb), 0);
    size_t n = st().sent.size();
    htc_send_suspend(0, 1, 0);
    EXPECT_EQ(inst->send_suspend_state, HTC_SUSPEND_STATE_REQUESTED);
    EXPECT_FALSE(inst->suspend_flags & 0x2u);
    EXPECT_EQ(st().sent.size(), n);
    htc_fake::complete_sends(inst);
    EXPECT_EQ(inst->send_suspend_state, HTC_SUSPEND_STATE_SUSPENDED);
    ASSERT_EQ(st().sent.size(), n + 1);
    EXPECT_EQ(last_sent()[8], HTC_MSG_SEND_SUSPEND_COMPLETE);

    /* The host waiting for credits also defers it. */
    htc_fake::complete_sends(inst);
    htc_send_suspend(0, 0, 0);
    // Nothing is pending in HIF here. The mask is set by hand, as if the host had asked for
    // credits on endpoint 1, and this alone holds the suspend back.
    inst->need_credit_mask = 1u << 1;
    htc_send_suspend(0, 1, 1);
    EXPECT_EQ(inst->send_suspend_state, HTC_SUSPEND_STATE_REQUESTED);
}

/* Bad host frames: counted, dropped, the buffer goes back to its pipe. */
TEST_F(Htc, BadHostFramesAreDroppedAndTheirBuffersReposted)
{
    // One bad frame per case. The len field lets a case claim fewer received bytes than the frame
    // has, and bundles turns bundle handling on for the cases that need it.
    struct bad {
        const char *name;
        uint32_t pipe;
        std::vector<uint8_t> frame;
        uint32_t len;  /* 0xFFFFFFFF: the frame's size */
        bool bundles;
    };
    std::vector<uint8_t> long_meta = connect_msg(0x100, 0, std::vector<uint8_t>(40, 0x5A));
    // The byte says 129 bytes of meta while 40 follow.
    long_meta[8 + 6] = 129;
    std::vector<uint8_t> short_meta = connect_msg(0x100, 0, {1, 2, 3, 4});
    short_meta[8 + 6] = 10; /* says 10 bytes of meta, carries 4 */
    short_meta[2] = 12;
    // One byte above the control endpoint's limit of 58. The connect id in the first byte makes
    // the size the thing at fault and not an unknown message.
    std::vector<uint8_t> ctrl_too_big = hdr(0, 0, std::vector<uint8_t>(59, 0));
    ctrl_too_big[8] = 2;
    // One byte above the service's 4088. With the header the frame is 4097 bytes, which still fits
    // the 4224 bytes of storage in a test buffer.
    std::vector<uint8_t> wmi_too_big = hdr(1, 0, std::vector<uint8_t>(4089, 0));
    std::vector<uint8_t> bundle_two = hdr(1, HTC_FLAGS_SEND_BUNDLE, {1, 2});
    std::vector<bad> cases = {
        {"ep 5", kCtrlDown, hdr(5, 0, {5, 0}), 0xFFFFFFFF, false},
        {"ep 6", kWmiDown, hdr(6, 0, {1}), 0xFFFFFFFF, false},
        {"ep 31", kCtrlDown, hdr(31, 0, {5, 0}), 0xFFFFFFFF, false},
        {"ep 255", kWmiDown, hdr(255, 0, {1}), 0xFFFFFFFF, false},
        {"ep 2 not connected", kWmiDown, hdr(2, 0, {1}), 0xFFFFFFFF, false},
        {"ep 1 on the control pipe", kCtrlDown, hdr(1, 0, {1}), 0xFFFFFFFF, false},
        {"one byte", kCtrlDown, {0}, 0xFFFFFFFF, false},
        {"seven bytes", kWmiDown, {1, 0, 0, 0, 0, 0, 0}, 0xFFFFFFFF, false},
        {"length beyond received", kCtrlDown, hdr(0, 0, {2, 0, 0, 1, 0, 0, 0, 0}), 12, false},
        {"length beyond received wmi", kWmiDown, hdr(1, 0, std::vector<uint8_t>(100, 1)), 50, false},
        {"meta too long", kCtrlDown, long_meta, 0xFFFFFFFF, false},
        {"meta beyond message", kCtrlDown, short_meta, 0xFFFFFFFF, false},
        {"control id 3", kCtrlDown, hdr(0, 0, {3, 0, 0, 0}), 0xFFFFFFFF, false},
        {"control id 0", kCtrlDown, hdr(0, 0, {0, 0}), 0xFFFFFFFF, false},
        {"control without id", kCtrlDown, hdr(0, 0, {}), 0xFFFFFFFF, false},
        {"short connect", kCtrlDown, hdr(0, 0, {2, 0, 0, 1, 0, 0}), 0xFFFFFFFF, false},
        {"control above largest message", kCtrlDown, ctrl_too_big, 0xFFFFFFFF, false},
        {"wmi above largest message", kWmiDown, wmi_too_big, 0xFFFFFFFF, false},
        {"bundle of an unknown endpoint", kWmiDown, hdr(3, HTC_FLAGS_SEND_BUNDLE, {1}), 0xFFFFFFFF, true},
        {"bundle length beyond received", kWmiDown, bundle_two, 9, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        connect_wmi(0x0100);
        give_bufs(1);
        setup_complete(0x02); /* no credit flow: reposts are plain */
        // Set after set-up and just before the frame, so that connect and set-up run alike in
        // every case.
        inst->bundle_enabled = c.bundles ? 1 : 0;
        size_t sent = st().sent.size();
        uint32_t posted = st().post_cnt[c.pipe];
        uint32_t errs = inst->proto_err_cnt;
        uint32_t ep_count = inst->ep_count;
        uint32_t logs = wlan_log_mem_written();
        hif_nbuf *b = host_frame(c.pipe, c.frame, c.len);
        ASSERT_NE(b, nullptr);
        // One frame adds exactly one error and one or more log records. The service does not see
        // it and no answer goes out, not even to a malformed connect.
        EXPECT_EQ(inst->proto_err_cnt, errs + 1);
        EXPECT_GT(wlan_log_mem_written(), logs);
        EXPECT_TRUE(g_calls.recv.empty());
        EXPECT_EQ(st().sent.size(), sent);
        EXPECT_EQ(inst->ep_count, ep_count);
        EXPECT_EQ(st().post_cnt[c.pipe], posted + 1);
        // The very buffer that carried the bad frame has to be back on its own pipe, with full
        // length and alignment. A buffer lost per bad frame would let the host drain the pipe.
        EXPECT_EQ(st().posted[c.pipe].back(), b);
        EXPECT_EQ(b->len, kRxSize);
        EXPECT_EQ((uintptr_t)b->data % 64, 0u);
    }
}

// An empty receive is not a protocol error, so the error count stays 0. It is tried before any
// service connects, where a control buffer goes straight back to its pipe.
TEST_F(Htc, ZeroLengthReceiveIsRepostedSilently)
{
    hif_nbuf *b = host_frame(kCtrlDown, {}, 0);
    EXPECT_EQ(inst->proto_err_cnt, 0u);
    EXPECT_EQ(st().posted[kCtrlDown].back(), b);
    EXPECT_EQ(b->len, kRxSize);
}

// A bundle is a chain of buffers linked through next, delivered in one receive callback.
// host_frame hands over a single buffer, so the test takes both from the posted list, links them
// and makes the call itself. Each member has its own header and length: 9 and 10 bytes received
// become 1 and 2 after the header is stripped.
TEST_F(Htc, BundleOfTwoMessagesIsDeliveredTogether)
{
    connect_wmi(0x0200);
    give_bufs(2);
    setup_complete(0x02);
    inst->bundle_enabled = 1;
    hif_nbuf *a = st().posted[kWmiDown][0];
    hif_nbuf *b = st().posted[kWmiDown][1];
    st().posted[kWmiDown].clear();
    std::vector<uint8_t> fa = hdr(1, HTC_FLAGS_SEND_BUNDLE, {0xAA});
    std::vector<uint8_t> fb = hdr(1, HTC_FLAGS_SEND_BUNDLE, {0xBB, 0xBC});
    memcpy(a->data, fa.data(), fa.size());
    a->len = (uint16_t)fa.size();
    memcpy(b->data, fb.data(), fb.size());
    b->len = (uint16_t)fb.size();
    a->next = b;
    HifLayerRecvCallback(kWmiDown, 0, a, inst, a->len, nullptr, 0);
    ASSERT_EQ(g_calls.recv.size(), 2u);
    EXPECT_EQ(g_calls.recv[0].second, a);
    EXPECT_EQ(g_calls.recv[1].second, b);
    EXPECT_EQ(a->len, 1);
    EXPECT_EQ(b->len, 2);
    EXPECT_EQ(b->data[1], 0xBC);
    EXPECT_EQ(inst->proto_err_cnt, 0u);
}

// Every member of a bundle must carry the bundle flag. The second lacks it and is dropped with one
// error, while the first is delivered as usual, so a bad member does not cost its neighbours. The
// dropped buffer has to be unlinked and reposted on its own.
TEST_F(Htc, BundleMemberWithoutTheFlagIsRefusedAlone)
{
    connect_wmi(0x0200);
    give_bufs(2);
    setup_complete(0x02);
    inst->bundle_enabled = 1;
    hif_nbuf *a = st().posted[kWmiDown][0];
    hif_nbuf *b = st().posted[kWmiDown][1];
    st().posted[kWmiDown].clear();
    std::vector<uint8_t> fa = hdr(1, HTC_FLAGS_SEND_BUNDLE, {0xAA});
    std::vector<uint8_t> fb = hdr(1, 0, {0xBB});
    memcpy(a->data, fa.data(), fa.size());
    a->len = (uint16_t)fa.size();
    memcpy(b->data, fb.data(), fb.size());
    b->len = (uint16_t)fb.size();
    a->next = b;
    HifLayerRecvCallback(kWmiDown, 0, a, inst, a->len, nullptr, 0);
    ASSERT_EQ(g_calls.recv.size(), 1u);
    EXPECT_EQ(g_calls.recv[0].second, a);
    EXPECT_EQ(inst->proto_err_cnt, 1u);
    ASSERT_EQ(st().posted[kWmiDown].size(), 1u);
    EXPECT_EQ(st().posted[kWmiDown][0], b);
    EXPECT_EQ(b->len, kRxSize);
}

/* The "WLAN_HIF" message handlers send what other threads posted. */
TEST_F(Htc, ThreadMessageHandlersSendOnTheControlEndpoint)
{
    // The two values become the message's two 16-bit fields: id 6 and argument 1, sent as 06 00 01
    // 00 after the header.
    htc_ctrl_send_msg(nullptr, 0, HTC_MSG_SEND_SUSPEND_COMPLETE, 1);
    std::vector<uint8_t> r = last_sent();
    ASSERT_EQ(r.size(), 12u);
    EXPECT_EQ(st().sent.back().pipe, kCtrlUp);
    EXPECT_EQ(std::vector<uint8_t>(r.begin() + 8, r.end()), (std::vector<uint8_t>{6, 0, 1, 0}));

    test_buf &b = bufs[0];
    b.init(128, 8);
    htc_nbuf_flags_set(&b.nb, HTC_NBUF_F_CREDIT_ONLY | 1);
    // The buffer's address travels as a 32-bit message argument, so the descriptor has to lie at
    // an address that fits in 32 bits.
    htc_credit_only_msg(nullptr, 0, (uint32_t)(uintptr_t)&b.nb, 0);
    EXPECT_EQ(st().sent.back().buf, &b.nb);
    EXPECT_EQ(st().sent.back().pipe, kCtrlUp);

    /* Unknown instance or no buffer: nothing. */
    size_t n = st().sent.size();
    // Instances 1 and 7 were not initialised, and the call between them passes 0 as the buffer.
    // The handlers have to check both before they use them.
    htc_ctrl_send_msg(nullptr, 1, HTC_MSG_SEND_SUSPEND_COMPLETE, 0);
    htc_credit_only_msg(nullptr, 0, 0, 0);
    htc_credit_only_msg(nullptr, 7, (uint32_t)(uintptr_t)&b.nb, 0);
    EXPECT_EQ(st().sent.size(), n);
}

// Each response occupies a control buffer until its send completes. Service 0x200 is unknown, so
// these connects use up buffers without using up endpoints.
TEST_F(Htc, ControlBuffersRunOutWithoutAssert)
{
    /* Never completing the responses keeps every control buffer out. */
    for (uint32_t i = 0; i < HTC_CTRL_BUF_COUNT; i++)
        host_frame(kCtrlDown, connect_msg(0x200, 0));
    EXPECT_EQ(st().sent.size(), HTC_CTRL_BUF_COUNT);
    // This service is known, but no buffer is left for the answer. The connect is counted and not
    // carried out, since an endpoint the host was never told about would be lost to it. Once the
    // sends complete, the same request succeeds.
    host_frame(kCtrlDown, connect_msg(0x100, 0));
    EXPECT_EQ(st().sent.size(), HTC_CTRL_BUF_COUNT);
    EXPECT_EQ(inst->no_ctrl_buf_cnt, 1u);
    EXPECT_EQ(inst->ep_count, 1u);
    htc_fake::complete_sends(inst);
    host_frame(kCtrlDown, connect_msg(0x100, 0));
    EXPECT_EQ(last_sent()[12], 0);
}

} // namespace
