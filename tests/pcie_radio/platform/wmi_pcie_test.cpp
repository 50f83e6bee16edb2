// The WMI service of the PCIe-radio image: event allocation by class and
// pool (which pool, which class, whether the data is cleared), class-0's
// quota and its marker length, the send path (firmware mode 5, TLV check,
// WMI header and history, the HTC send), the pre-send hook, the TLV check's
// results, and the dispatcher's points of this image with short and
// unknown commands from the host.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "pcie_radio/platform/wmi/wmi_pcie.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_htt_rig.h"
#include "tests/support/pcie_log.h"

namespace {

using bytes = std::vector<uint8_t>;

struct PcieWmi : ::testing::Test {
    htc_pipe_inst *htc = nullptr;
    void SetUp() override
    {
        htc_rig::lay();
        htc_rig::thread_as hif(0);
        htc = htc_rig::ready();
        wmi_pcie_init(htc);
        bytes m = {2, 0, 0x00, 0x01, 0, 0x01, 0, 0};
        htc_pipe_recv(0, 0, htc_rig::host_frame(0, m), htc);
        htc_rig::g.sends.clear();
        htc_rig::g.posted.clear();
    }
    void TearDown() override
    {
        memset(&wmi_ctx, 0, sizeof wmi_ctx);
        htc_rig::clear();
    }
};

bytes tlv(uint16_t tag, const bytes &v)
{
    bytes b = {(uint8_t)v.size(), (uint8_t)(v.size() >> 8), (uint8_t)tag, (uint8_t)(tag >> 8)};
    b.insert(b.end(), v.begin(), v.end());
    return b;
}

/* A command buffer handed back by message after the service was laid out
 * anew (HTC made again at a restart) is dropped, not posted on the new
 * pipes; one of the present layout is posted. */
TEST_F(PcieWmi, ABufferHandedBackForAnEarlierStartIsNotGivenToTheNewPipes)
{
    htc_rig::thread_as hif(0);
    const uint32_t first = wmi_pcie_start();
    wmi_pcie_init(htc);
    ASSERT_EQ(wmi_pcie_start(), first + 1);
    alignas(8) static uint8_t data[64];
    static hif_buf b;
    b = hif_buf{};
    b.data = data;
    b.buf_end = data + sizeof data;
    htc_rig::g.posted.clear();
    wmi_cmd_buf_return(nullptr, (uint64_t)(uintptr_t)&b, 1, first);
    EXPECT_EQ(wmi_ctx.stale_returns, 1u);
    EXPECT_TRUE(htc_rig::g.posted.empty());
    wmi_cmd_buf_return(nullptr, (uint64_t)(uintptr_t)&b, 1, wmi_pcie_start());
    EXPECT_EQ(wmi_ctx.stale_returns, 1u);
    EXPECT_EQ(htc_rig::g.posted.size(), 1u);
}

TEST_F(PcieWmi, AllocationTakesThePoolTheClassAndLengthSay)
{
    htc_rig::thread_as hif(0);
    struct acase {
        uint32_t cls, len;
        uint32_t want_cls; /* the descriptor's class afterwards */
        bool cleared;
    };
    const acase cases[] = {
        {3, 52, 5, true},
        {3, 53, 6, true},
        {3, 400, 3, true},
        {2, 10, 5, true},
        {5, 52, 5, true},
        {6, 300, 6, true},
        {4, 372, 6, true},
        {0, 10, 0, false},
        {1, 10, 1, false},
        {7, 10, 7, false},
    };
    for (const acase &c : cases) {
        SCOPED_TRACE(testing::Message() << "class " << c.cls << " length " << c.len);
        wmi_pcie_init(htc);
        // Dirty every data area first so that clearing shows.
        for (auto &pool : wmi_ctx.pool)
            for (wmi_evt_desc &d : pool)
                if (d.area != nullptr)
                    memset(d.area + WMI_PCIE_HEADROOM, 0xEE, 52);
        wmi_evt_desc *d = _WMI_AllocEvent_Ext(c.cls, c.len);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->cls, c.want_cls);
        EXPECT_EQ(d->flags & 1u, 1u);
        if (d->data != nullptr)
            EXPECT_EQ(d->data[0], c.cleared ? 0u : 0xEEu);
        wmi_event_free(d);
        EXPECT_EQ(d->flags & 1u, 0u);
    }
    // Small or medium requests served from the general pool once their
    // pools are full are not cleared.
    wmi_pcie_init(htc);
    wmi_ctx.quota[5][1] = wmi_ctx.quota[5][0];
    wmi_ctx.quota[6][1] = wmi_ctx.quota[6][0];
    wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 20);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cls, 3u);
    EXPECT_EQ(_WMI_AllocEvent_Ext(5, 20), nullptr);
}

TEST_F(PcieWmi, ThreadsAboveOneGetNoEventAndClassZeroStopsOneBeforeItsLimit)
{
    {
        htc_rig::thread_as be(2);
        EXPECT_EQ(_WMI_AllocEvent_Ext(3, 20), nullptr);
    }
    htc_rig::thread_as rt(1);
    const uint32_t limit = wmi_ctx.quota[0][0];
    for (uint32_t i = 0; i + 1 < limit; i++)
        ASSERT_NE(_WMI_AllocEvent_Ext(0, 100), nullptr) << i;
    EXPECT_EQ(_WMI_AllocEvent_Ext(0, 100), nullptr);
    EXPECT_NE(_WMI_AllocEvent_Ext(0, WMI_PCIE_CLASS0_MARK), nullptr);
    EXPECT_EQ(_WMI_AllocEvent_Ext(0, WMI_PCIE_CLASS0_MARK), nullptr);
}

TEST_F(PcieWmi, SendWritesHeaderAndHistoryAndHandsTheEventToHtc)
{
    htc_rig::thread_as hif(0);
    struct scase {
        const char *what;
        uint32_t id;
        bool sent, history;
        uint8_t byte3;
    };
    const scase cases[] = {
        {"the trace memory event", 0x16005, true, true, 0},
        {"id bits 24-25 = 2 go into byte 3", 0x2016005, true, true, 2},
        {"id bits 24-25 = 1: not sent", 0x1016005, false, true, 1},
    };
    for (const scase &c : cases) {
        SCOPED_TRACE(c.what);
        htc_rig::g.sends.clear();
        const uint32_t hist = wmi_evt_history_idx;
        wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 12);
        ASSERT_NE(d, nullptr);
        bytes t = tlv(0x18D, {1, 2, 3, 4, 5, 6, 7, 8});
        memcpy(d->data, t.data(), t.size());
        const uint32_t mark = pcie_log::mark();
        wmi_evt_send_to_htc(d, c.id, 12);
        EXPECT_EQ(wmi_evt_history_idx != hist, c.history);
        EXPECT_EQ(wmi_evt_history[hist].id, c.id);
        ASSERT_EQ(htc_rig::g.sends.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            bytes want = {0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x60, 0x01, c.byte3};
            want.insert(want.end(), t.begin(), t.end());
            want[5] = htc_rig::g.sends[0].bytes[5]; /* the sequence */
            EXPECT_EQ(bytes(htc_rig::g.sends[0].bytes.begin(), htc_rig::g.sends[0].bytes.begin() + 24),
                      bytes(want.begin(), want.end()));
            htc_send_complete(htc_rig::g.sends[0].chain, htc);
            EXPECT_EQ(d->flags & 1u, 0u); /* freed at completion on thread 0 */
        }
        EXPECT_EQ(pcie_log::find(mark, "WMI_EVT_SEND EvtId=0x%x ep=%d pEvt=%p len=%d").size(), 1u);
        // Sent or not, the event has ended: its buffer is free again.
        EXPECT_EQ(d->flags & 1u, 0u);
        EXPECT_EQ(wmi_ctx.outstanding, 0u);
    }
}

/* An event HTC never sees (byte 3 says not to send it, or WMI's endpoint
 * is not connected yet) gets no completion: it ends at once, so neither
 * its buffer nor its class's quota is lost. */
TEST_F(PcieWmi, AnEventThatDoesNotGoToHtcEndsAtOnce)
{
    htc_rig::thread_as hif(0);
    const uint32_t ep = wmi_ctx.evt_ep;
    const uint32_t general = wmi_ctx.general_free;
    for (int round = 0; round < 20; round++) {
        wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 400);
        ASSERT_NE(d, nullptr) << round;
        bytes t = tlv(0x18D, {1, 2, 3, 4, 5, 6, 7, 8});
        memcpy(d->data, t.data(), t.size());
        if (round % 2)
            wmi_ctx.evt_ep = 0;
        wmi_event_send(d, round % 2 ? 0x16005u : 0x1016005u, 12);
        wmi_ctx.evt_ep = ep;
        EXPECT_EQ(d->flags & 1u, 0u);
    }
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(wmi_ctx.general_free, general);
    EXPECT_EQ(wmi_ctx.quota[3][1], 0u);
    EXPECT_EQ(wmi_ctx.outstanding, 0u);
    EXPECT_EQ(wmi_ctx.evt_unsent, 20u);
}

TEST_F(PcieWmi, SkippedIdsModeFiveAndFailedChecksSendNothing)
{
    htc_rig::thread_as hif(0);
    // 0x7001 leaves no history record, 0x1D011 no send log.
    const uint32_t hist = wmi_evt_history_idx;
    wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 0);
    const uint32_t mark = pcie_log::mark();
    wmi_event_send(d, 0x7001, 0);
    EXPECT_EQ(wmi_evt_history_idx, hist);
    d = _WMI_AllocEvent_Ext(3, 0);
    wmi_event_send(d, 0x1D011, 0);
    EXPECT_EQ(pcie_log::find(mark, "WMI_EVT_SEND EvtId=0x%x ep=%d pEvt=%p len=%d").size(), 1u);
    EXPECT_EQ(htc_rig::g.sends.size(), 2u);
    // Mode 5: nothing sent or logged; a failed TLV check drops and frees.
    htc_rig::g.sends.clear();
    plat_ctx.fw_mode = 5;
    const uint32_t mark5 = pcie_log::mark();
    d = _WMI_AllocEvent_Ext(3, 12);
    wmi_event_send(d, 0x16005, 12);
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(pcie_log::mark(), mark5);
    wmi_event_free(d);
    plat_ctx.fw_mode = 0;
    d = _WMI_AllocEvent_Ext(3, 12);
    bytes t = tlv(0x18E, {1, 2, 3, 4, 5, 6, 7, 8});
    memcpy(d->data, t.data(), t.size());
    wmi_event_send(d, 0x16005, 12);
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(d->flags & 1u, 0u);
}

TEST_F(PcieWmi, TheTwentySixthEventOverwritesTheFirstHistoryRecord)
{
    htc_rig::thread_as hif(0);
    const uint32_t start = wmi_evt_history_idx;
    for (uint32_t i = 0; i < 26; i++) {
        wmi_evt_desc *d = _WMI_AllocEvent_Ext(3, 12);
        ASSERT_NE(d, nullptr) << i;
        bytes t = tlv(0x18D, {(uint8_t)i, 0, 0, 0, 0, 0, 0, 0});
        memcpy(d->data, t.data(), t.size());
        wmi_event_send(d, 0x16005 | (i == 25 ? 0x2000000u : 0u), 12);
        htc_send_complete(htc_rig::g.sends.back().chain, htc);
    }
    const wmi_evt_hist &first = wmi_evt_history[start];
    EXPECT_EQ(first.id, 0x2016005u);
    EXPECT_EQ(first.data[4], 25u);
    EXPECT_EQ(first.len, 12u);
    EXPECT_GE(first.done_time, first.send_time);
    EXPECT_EQ(wmi_evt_history_idx, (start + 1) % 25);
}

TEST_F(PcieWmi, TlvCheckResults)
{
    struct tcase {
        const char *what;
        uint32_t id;
        bytes data;
        int want;
    };
    const tcase cases[] = {
        {"empty stream", 0x16005, {}, 0},
        {"the tag's 8 bytes", 0x16005, tlv(0x18D, bytes(8, 1)), 0},
        {"unknown id", 0x12345, {}, -1},
        {"wrong tag", 0x16005, tlv(0x18C, bytes(8, 1)), -1},
        {"wrong length", 0x16005, tlv(0x18D, bytes(4, 1)), -1},
        {"TLV past the end", 0x16005, bytes{8, 0, 0x8D, 0x01, 1, 2}, -1},
        {"1 byte left",
         0x16005,
         [] {
             bytes b = tlv(0x18D, bytes(8, 1));
             b.push_back(0);
             return b;
         }(),
         -1},
        {"3 bytes left",
         0x16005,
         [] {
             bytes b = tlv(0x18D, bytes(8, 1));
             b.insert(b.end(), 3, 0);
             return b;
         }(),
         -1},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wmi_tlv_check_event(c.data.data(), (uint32_t)c.data.size(), c.id), c.want);
    }
}

/* The hook's results for a send from thread 1. */
uint32_t g_hook_result;
uint32_t hook(void *, uint32_t, wmi_evt_desc *, uint32_t) { return g_hook_result; }
uint8_t g_caller_buf[64];
uint32_t g_released;
void release(void *) { g_released++; }

TEST_F(PcieWmi, PreSendHookPendsOrDrops)
{
    htc_rig::thread_as rt(1);
    wmi_ctx.pre_send = hook;
    struct hcase {
        uint32_t result;
        const char *log;
        bool freed;
    };
    const hcase cases[] = {
        {4, " pending EventId = 0x%x", false},
        {1, "WMI_EVENT_SEND drop EventId = 0x%x, action:0x%x", true},
    };
    for (const hcase &c : cases) {
        SCOPED_TRACE(c.result);
        g_hook_result = c.result;
        g_released = 0;
        memset(g_caller_buf, 0, sizeof g_caller_buf);
        wmi_evt_desc *d = _WMI_AllocEvent_Ext(0, 0);
        ASSERT_NE(d, nullptr);
        wmi_evt_set_ext(d, g_caller_buf + 16, release, g_caller_buf);
        const uint32_t mark = pcie_log::mark();
        wmi_event_send(d, 0x1D011, 0);
        EXPECT_EQ(pcie_log::find(mark, c.log).size(), 1u);
        EXPECT_EQ((d->flags & 1u) == 0, c.freed);
        EXPECT_EQ(g_released, c.freed ? 1u : 0u);
        EXPECT_EQ(g_caller_buf[33] & 0x80, c.freed ? 0x80 : 0);
        if (!c.freed)
            wmi_event_free(d);
    }
}

/* The dispatcher's handlers record what they got. */
struct seen {
    uint32_t calls = 0, id = 0, len = 0;
    bytes data;
} g_seen, g_utf, g_special;
int handler(void *, uint32_t id, const uint8_t *data, uint32_t len)
{
    g_seen.calls++;
    g_seen.id = id;
    g_seen.len = len;
    g_seen.data.assign(data, data + len);
    return 0;
}
int utf(void *ctx, uint32_t id, const uint8_t *data, uint32_t len)
{
    g_utf.calls++;
    g_utf.id = id;
    g_utf.len = len;
    g_utf.data.assign(data, data + len);
    return ctx == nullptr ? 0 : 1;
}
void special(const uint8_t *, uint32_t len)
{
    g_special.calls++;
    g_special.len = len;
}
uint32_t g_pre_result = 2;
uint32_t pre(void *, uint32_t, const uint8_t *, uint32_t) { return g_pre_result; }

TEST_F(PcieWmi, HostCommandsReachTheDispatcherAsItsPointsSay)
{
    htc_rig::thread_as rt(1);
    static const wmi_pcie_entry entries[] = {{0x3001, handler, 8}, {0x3002, handler, 0}};
    static wmi_pcie_dispatch_tbl tbl = {nullptr, 0x3001, 2, entries};
    wmi_register_dispatch_table(&tbl);
    wmi_ctx.utf = utf;
    wmi_ctx.pre_dispatch = pre;
    struct dcase {
        const char *what;
        bytes wmi; /* header and data as the host sends them */
        uint32_t handler_calls, utf_calls, special_calls;
        uint32_t cmd_short, cmd_unknown;
        uint32_t pre_result;
    };
    const dcase cases[] = {
        {"an entry's command", {0x01, 0x30, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 1, 0, 0, 0, 0, 2},
        {"larger minimum length: passed over", {0x01, 0x30, 0x00, 0x00, 1, 2, 3}, 0, 0, 0, 0, 1, 2},
        {"id without a table", {0x99, 0x30, 0x00, 0x00, 1}, 0, 0, 0, 0, 1, 2},
        {"id 0 takes its id from the data", {0, 0, 0, 0, 0x02, 0x30, 0, 0, 9}, 1, 0, 0, 0, 0, 2},
        {"id 0 shorter than 8 bytes", {0, 0, 0, 0, 0x02, 0x30}, 0, 0, 0, 1, 0, 2},
        {"shorter than the header", {0x01, 0x30}, 0, 0, 0, 1, 0, 2},
        {"0x7001 without a handler: handled", {0x01, 0x70, 0, 0, 5}, 0, 0, 0, 0, 0, 2},
        {"0x1D002 on the receiving thread", {0x02, 0xD0, 0x01, 0, 1, 2, 3, 4, 0xA, 0xB}, 0, 1, 0, 0, 0, 2},
        {"0x1D002 shorter than its first word", {0x02, 0xD0, 0x01, 0, 1}, 0, 0, 0, 0, 0, 2},
        {"a hook result other than 2 ends it", {0x02, 0x30, 0x00, 0x00}, 0, 0, 0, 0, 0, 0},
    };
    for (const dcase &c : cases) {
        SCOPED_TRACE(c.what);
        g_seen = {};
        g_utf = {};
        g_pre_result = c.pre_result;
        const uint32_t shorts = wmi_ctx.cmd_short, unknown = wmi_ctx.cmd_unknown;
        htc_rig::g.posted.clear();
        hif_buf *b = htc_rig::host_frame(1, c.wmi);
        b->data += 8;
        b->len = static_cast<uint16_t>(c.wmi.size());
        wmi_cmd_rx_in_thread(1, b);
        EXPECT_EQ(g_seen.calls, c.handler_calls);
        EXPECT_EQ(g_utf.calls, c.utf_calls);
        EXPECT_EQ(wmi_ctx.cmd_short - shorts, c.cmd_short);
        EXPECT_EQ(wmi_ctx.cmd_unknown - unknown, c.cmd_unknown);
        // The buffer goes back to the WMI receive pipe whatever came.
        ASSERT_EQ(htc_rig::g.posted.size(), 1u);
        EXPECT_EQ(htc_rig::g.posted[0].first, 3u);
    }
    // 0x1D002: (0, id, data after its first 4 bytes, length - 4).
    g_pre_result = 2;
    hif_buf *b = htc_rig::host_frame(1, {0x02, 0xD0, 0x01, 0, 1, 2, 3, 4, 0xA, 0xB});
    b->data += 8;
    b->len = 10;
    wmi_cmd_rx_in_thread(1, b);
    EXPECT_EQ(g_utf.id, 0x1D002u);
    EXPECT_EQ(g_utf.data, (bytes{0xA, 0xB}));
    // The special ids go to their handlers with the data past the header.
    wmi_ctx.special[1] = special;
    wmi_ctx.pre_dispatch = nullptr;
    g_special = {};
    EXPECT_EQ(wmi_dispatch_cmd(0x7006, (const uint8_t *)"abcd", 4), 1u);
    EXPECT_EQ(g_special.calls, 1u);
    // The completion's timing line is of level 0.
    const uint32_t threshold = cmnos_dbg_msg_threshold;
    cmnos_dbg_msg_threshold = 0;
    const uint32_t mark = pcie_log::mark();
    EXPECT_EQ(wmi_dispatch_cmd(0x3002, (const uint8_t *)"abcd", 4), 1u);
    cmnos_dbg_msg_threshold = threshold;
    EXPECT_EQ(pcie_log::find(mark, "WMI_CMD_RX CmdId = 0x%x comp_time = %dus pf_cnt = %d").size(), 1u);
    EXPECT_EQ(pcie_log::find(mark, "WMI_CMD_RX CmdId=0x%x Len=%d").size(), 1u);
}

int other_handler(void *, uint32_t id, const uint8_t *, uint32_t)
{
    g_special.calls++;
    g_special.len = id;
    return 0;
}

TEST_F(PcieWmi, ATableSpansItsEntriesIdsAndARegisteredTableStaysWhereItIs)
{
    htc_rig::thread_as rt(1);
    /* Ids out of order and far apart: 0x3003 lies in the first table's span
     * without an entry, so the second table gets it. */
    static const wmi_pcie_entry first[] = {{0x9001, handler, 0}, {0x3001, handler, 0}, {0x3005, handler, 0}};
    static const wmi_pcie_entry second[] = {{0x3003, other_handler, 0}, {0x9001, other_handler, 0}};
    static wmi_pcie_dispatch_tbl t1 = {nullptr, 0, 3, first};
    static wmi_pcie_dispatch_tbl t2 = {nullptr, 0, 2, second};
    wmi_register_dispatch_table(&t1);
    wmi_register_dispatch_table(&t2);
    /* Again, the tail and a table in the middle: the list keeps its two. */
    wmi_register_dispatch_table(&t2);
    wmi_register_dispatch_table(&t1);
    uint32_t tables = 0;
    for (const wmi_pcie_dispatch_tbl *t = wmi_ctx.head; t != nullptr && tables < 10; t = t->next)
        tables++;
    EXPECT_EQ(tables, 2u);
    struct row {
        uint32_t id;
        uint32_t first_calls, second_calls;
    };
    const row rows[] = {
        {0x3001, 1, 0},
        {0x3005, 1, 0},
        {0x9001, 1, 0},
        {0x3003, 0, 1},
        {0x3002, 0, 0},
        {0x3000, 0, 0},
        {0x9002, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.id);
        g_seen = {};
        g_special = {};
        const uint32_t unknown = wmi_ctx.cmd_unknown;
        const uint32_t got = wmi_dispatch_cmd(r.id, (const uint8_t *)"abcd", 4);
        EXPECT_EQ(g_seen.calls, r.first_calls);
        EXPECT_EQ(g_special.calls, r.second_calls);
        EXPECT_EQ(got, r.first_calls + r.second_calls);
        EXPECT_EQ(wmi_ctx.cmd_unknown - unknown, 1u - got);
    }
}

/* The binary log's closed buffers go to the host as event 0x1D011 of
 * class 0 carrying the buffer itself (no send log, no history), and come
 * back to the log at the event's completion; with the WMI endpoint not
 * connected, or the class's quota taken, a buffer waits for a later upload. */
TEST_F(PcieWmi, TheBinaryLogGoesAsEvent1D011AndComesBackAtItsCompletion)
{
    htc_rig::thread_as hif(0);
    ASSERT_NE(pcie_log::open_binary(4), 0u);
    const cmnos_dbglog_send_fn sender = cmnos_dbglog.send;
    ASSERT_NE(sender, nullptr);
    /* What the open copied in goes first. */
    for (int i = 0; i < 5; i++) {
        cmnos_dbglog_flush(0, 0);
        for (auto &s : htc_rig::g.sends)
            htc_send_complete(s.chain, htc);
        htc_rig::g.sends.clear();
    }
    ASSERT_EQ(cmnos_dbglog.full, 0u);
    const uint32_t hist = wmi_evt_history_idx;
    const uint32_t mark = pcie_log::mark();
    PCIE_LOG(3, 4, "wmi dbglog record %d", 42u);
    cmnos_dbglog_flush(0, 0);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    const bytes &sent = htc_rig::g.sends[0].bytes;
    ASSERT_GT(sent.size(), 12u);
    EXPECT_EQ(bytes(sent.begin() + 8, sent.begin() + 12), (bytes{0x11, 0xD0, 0x01, 0x00}));
    const pcie_log::decoded d = pcie_log::decode(bytes(sent.begin() + 12, sent.end()));
    ASSERT_TRUE(d.ok);
    ASSERT_FALSE(d.recs.empty());
    EXPECT_EQ(d.recs.back().fmt, "wmi dbglog record %d");
    EXPECT_EQ(d.recs.back().args, (std::vector<uint32_t>{42}));
    EXPECT_EQ(wmi_evt_history_idx, hist);
    EXPECT_TRUE(pcie_log::find(mark, "WMI_EVT_SEND EvtId=0x%x ep=%d pEvt=%p len=%d").empty());
    EXPECT_EQ(cmnos_dbglog.full, 1u);
    htc_send_complete(htc_rig::g.sends[0].chain, htc);
    EXPECT_EQ(cmnos_dbglog.full, 0u);
    htc_rig::g.sends.clear();
    // Its completion leaves no record either (one would fill the next
    // buffer, whose event would leave one again); another event's does.
    EXPECT_TRUE(pcie_log::find(mark, "WMI_EVT RT compl pEvt=%p th_id=%d").empty());
    EXPECT_EQ(cmnos_dbglog.bufs[cmnos_dbglog.current].fill, cmnos_dbglog.first) << "nothing new to send";
    wmi_evt_desc *other = _WMI_AllocEvent_Ext(3, 12);
    ASSERT_NE(other, nullptr);
    const bytes t = tlv(0x18D, {1, 2, 3, 4, 5, 6, 7, 8});
    memcpy(other->data, t.data(), t.size());
    wmi_event_send(other, 0x16005, 12);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    htc_send_complete(htc_rig::g.sends[0].chain, htc);
    EXPECT_EQ(pcie_log::find(mark, "WMI_EVT RT compl pEvt=%p th_id=%d").size(), 1u);
    cmnos_dbglog_flush(0, 0);
    ASSERT_EQ(htc_rig::g.sends.size(), 2u);
    htc_send_complete(htc_rig::g.sends[1].chain, htc);
    htc_rig::g.sends.clear();
    // Class 0's quota taken: the buffer waits, then goes.
    std::vector<wmi_evt_desc *> held;
    for (wmi_evt_desc *e; (e = _WMI_AllocEvent_Ext(0, 100)) != nullptr;)
        held.push_back(e);
    PCIE_LOG(3, 4, "wmi dbglog record %d", 43u);
    cmnos_dbglog_flush(0, 0);
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(cmnos_dbglog.full, 1u);
    for (wmi_evt_desc *e : held)
        wmi_event_free(e);
    cmnos_dbglog_upload();
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    htc_send_complete(htc_rig::g.sends[0].chain, htc);
    htc_rig::g.sends.clear();
    // No WMI endpoint: nothing goes, the buffer waits.
    const uint32_t ep = wmi_ctx.evt_ep;
    wmi_ctx.evt_ep = 0;
    PCIE_LOG(3, 4, "wmi dbglog record %d", 44u);
    cmnos_dbglog_flush(0, 0);
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(cmnos_dbglog.full, 1u);
    wmi_ctx.evt_ep = ep;
    cmnos_dbglog_close();
    cmnos_dbglog_link_reset();
    cmnos_dbglog_send_set(nullptr);
}

/* An event RT0 sends reaches HTC on WLAN_HIF (message 58); its completion
 * goes back to RT0 (message 59), which frees it there. */
TEST_F(PcieWmi, AnEventFromRt0IsSentOnWlanHifAndFreedBackOnRt0)
{
    std::vector<cmnos_comm_fn> saved(cmnos_comm_fn_tbl, cmnos_comm_fn_tbl + CMNOS_COMM_FN_ENTRIES);
    wlan_hif_msgs_register();
    htt_rig::fifo_thread t0(0, 64), t1(1, 64);
    wmi_evt_desc *d = nullptr;
    const bytes t = tlv(0x18D, {1, 2, 3, 4, 5, 6, 7, 8});
    {
        htc_rig::thread_as rt(1);
        d = _WMI_AllocEvent_Ext(3, 12);
        ASSERT_NE(d, nullptr);
        memcpy(d->data, t.data(), t.size());
        wmi_event_send(d, 0x16005, 12);
    }
    EXPECT_TRUE(htc_rig::g.sends.empty());
    {
        htc_rig::thread_as hif(0);
        t0.drain();
        ASSERT_EQ(htc_rig::g.sends.size(), 1u);
        EXPECT_EQ(bytes(htc_rig::g.sends[0].bytes.begin() + 12, htc_rig::g.sends[0].bytes.end()), t);
        htc_send_complete(htc_rig::g.sends[0].chain, htc);
        htc_rig::g.sends.clear();
    }
    EXPECT_EQ(d->flags & 1u, 1u) << "freed on its own thread only";
    EXPECT_EQ(t1.waiting(), 1u);
    {
        htc_rig::thread_as rt(1);
        t1.drain();
    }
    EXPECT_EQ(d->flags & 1u, 0u);
    EXPECT_EQ(wmi_ctx.quota[5][1], 0u);
    EXPECT_EQ(wmi_ctx.outstanding, 0u);
    std::copy(saved.begin(), saved.end(), cmnos_comm_fn_tbl);
}

/* A host command that arrives on WLAN_HIF goes to RT0 as message 57; an
 * id without a table is recorded there and its buffer goes back to
 * WLAN_HIF as message 20, which posts it to the WMI receive pipe again,
 * so its credit returns. */
TEST_F(PcieWmi, AHostCommandGoesToRt0AndItsBufferBackThroughWlanHif)
{
    std::vector<cmnos_comm_fn> saved(cmnos_comm_fn_tbl, cmnos_comm_fn_tbl + CMNOS_COMM_FN_ENTRIES);
    wlan_hif_msgs_register();
    htt_rig::fifo_thread t0(0, 64), t1(1, 64);
    const uint32_t unknown = wmi_ctx.cmd_unknown;
    const uint32_t hist = wmi_ctx.cmd_hist_idx;
    hif_buf *b = htc_rig::host_frame(1, {0x99, 0x30, 0x00, 0x00, 1, 2, 3, 4});
    {
        htc_rig::thread_as hif(0);
        htc_pipe_recv(3, 0, b, htc);
    }
    EXPECT_EQ(wmi_ctx.cmd_unknown, unknown) << "not handled on WLAN_HIF";
    ASSERT_EQ(t1.waiting(), 1u);
    {
        htc_rig::thread_as rt(1);
        t1.drain();
    }
    EXPECT_EQ(wmi_ctx.cmd_unknown, unknown + 1);
    EXPECT_EQ(wmi_ctx.cmd_hist[hist].id, 0x3099u);
    EXPECT_EQ(wmi_ctx.cmd_hist[hist].len, 4u);
    EXPECT_EQ(wmi_ctx.cmd_hist[hist].params[0], 0x04030201u);
    EXPECT_TRUE(htc_rig::g.posted.empty()) << "the buffer goes back on WLAN_HIF";
    ASSERT_EQ(t0.waiting(), 1u);
    {
        htc_rig::thread_as hif(0);
        t0.drain();
    }
    ASSERT_EQ(htc_rig::g.posted.size(), 1u);
    EXPECT_EQ(htc_rig::g.posted[0].first, 3u);
    EXPECT_EQ(htc_rig::g.posted[0].second, b);
    std::copy(saved.begin(), saved.end(), cmnos_comm_fn_tbl);
}

}  // namespace
