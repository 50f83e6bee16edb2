// HTC over pipes of the PCIe-radio image: the ready message and the HTC
// header byte for byte, credit trailers (in room, in an extra buffer, none
// without room), send sequence and history wrap, the completion's header
// undo, credit reports by threshold and in-flight limit, connect and
// set-up complete from the host, the suspend states, host input that is
// dropped, and the fatal paths with their lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pcie_radio/platform/htc/htc_pipe.h"
#include "pcie_radio/platform/wlan_thread/wlan_hif.h"
#include "tests/support/htc_pipe_rig.h"
#include "tests/support/pcie_assert.h"
#include "tests/support/pcie_chip.h"
#include "tests/support/pcie_htt_rig.h"

namespace {

using bytes = std::vector<uint8_t>;

struct PcieHtc : ::testing::Test {
    void SetUp() override { htc_rig::lay(); }
    void TearDown() override { htc_rig::clear(); }
};

/* A buffer of the control pool holding n payload bytes of value v. */
hif_buf *payload(htc_pipe_inst *htc, uint32_t n, uint8_t v = 0xA5)
{
    hif_buf *b = htc_pipe_buf_get(htc);
    memset(b->data, v, n);
    b->len = static_cast<uint16_t>(n);
    return b;
}

/* Plays the completion of every send so far. */
void complete_all(htc_pipe_inst *htc)
{
    std::vector<htc_rig::sent> s;
    s.swap(htc_rig::g.sends);
    for (auto &x : s)
        htc_send_complete(x.chain, htc);
}

/* A service on endpoint 1 over the WMI pipes, max message max. */
htc_pipe_svc g_svc;
std::vector<hif_buf *> g_done;
void svc_done(void *, uint32_t, hif_buf *run)
{
    for (hif_buf *b = run; b != nullptr; b = b->next)
        g_done.push_back(b);
}
uint32_t connect(htc_pipe_inst *htc, uint16_t svc_id, uint16_t flags, uint16_t max = 2040)
{
    g_svc = {svc_id, max, nullptr, svc_done, nullptr, nullptr, nullptr};
    g_done.clear();
    htc_pipe_svc_register(htc, &g_svc);
    bytes m = {2, 0, (uint8_t)svc_id, (uint8_t)(svc_id >> 8), (uint8_t)flags, (uint8_t)(flags >> 8), 0, 0};
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, m), htc);
    return htc->ep_next - 1u;
}

TEST_F(PcieHtc, ReadyMessageGoesOnTheControlPipeWithItsHeader)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_create(0, 4, 2048, 0);
    _HTC_PipeReady(htc);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    const bytes golden = {0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00,  // header: ep 0, 12 bytes, seq 0
                          0x01, 0x00, 0x04, 0x00, 0x00, 0x08, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(htc_rig::g.sends[0].pipe, 1u);
    EXPECT_EQ(htc_rig::g.sends[0].bytes, golden);
    // The control receive pipe got its buffers; the services' pipes are
    // configured in the set order (WMI first).
    ASSERT_FALSE(htc_rig::g.posted.empty());
    EXPECT_EQ(htc_rig::g.posted[0].first, 0u);
    ASSERT_GE(htc_rig::g.configured.size(), 2u);
    EXPECT_EQ(htc_rig::g.configured[0], (std::pair<uint32_t, uint32_t>{2, HIF_PIPE_F_SEND}));
    EXPECT_EQ(htc_rig::g.configured[1], (std::pair<uint32_t, uint32_t>{3, HIF_PIPE_F_RECV}));
}

TEST_F(PcieHtc, ReadyMessageCarriesTheInstanceValues)
{
    htc_pipe_inst *htc = htc_create(0, 0x1234, 0x0640, 0);
    uint8_t m[12];
    htc_pipe_ready_msg(htc, m);
    EXPECT_EQ(bytes(m, m + 12), (bytes{0x01, 0x00, 0x34, 0x12, 0x40, 0x06, 0x07, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST_F(PcieHtc, HostConnectGetsItsEndpointAndBuffersAndSetupCompleteRunsOnce)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    static uint32_t runs;
    runs = 0;
    htc_pipe_setup_complete_hook = [] { runs++; };
    const uint32_t ep = connect(htc, 0x100, 0x0300);
    EXPECT_EQ(ep, 1u);
    // Three receive buffers on the WMI receive pipe, then the answer
    // {3, service, status 0, ep 1, max 2040} on the control pipe.
    uint32_t on_wmi = 0;
    for (auto &p : htc_rig::g.posted)
        on_wmi += p.first == 3;
    EXPECT_EQ(on_wmi, 3u);
    ASSERT_FALSE(htc_rig::g.sends.empty());
    const bytes &r = htc_rig::g.sends[0].bytes;
    ASSERT_GE(r.size(), 20u);
    EXPECT_EQ(bytes(r.begin() + 8, r.begin() + 16), (bytes{0x03, 0x00, 0x00, 0x01, 0x00, 0x01, 0xF8, 0x07}));
    // An unknown service is refused with status 1; set-up complete runs
    // the hook once however often it comes.
    htc_rig::g.sends.clear();
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x99, 0x09, 0, 0}), htc);
    ASSERT_FALSE(htc_rig::g.sends.empty());
    EXPECT_EQ(htc_rig::g.sends[0].bytes[12], 1u);
    for (int i = 0; i < 2; i++)
        htc_pipe_recv(0, 0, htc_rig::host_frame(0, {5, 0, 0, 0, 0, 0, 0, 0}), htc);
    EXPECT_EQ(runs, 1u);
}

/* A message HIF refuses completes at once, marked as never sent, so its
 * service can count what it carried; the mark does not stay on the buffer
 * for its next send, which HIF takes. */
TEST_F(PcieHtc, AMessageHifRefusesCompletesMarkedUnsentAndTheMarkGoesWithTheNextSend)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_create(0, 4, 2048, 0);
    const uint32_t ep = connect(htc, 0x100, 0);
    htc_rig::g.sends.clear();
    hif_buf *b = payload(htc, 16);
    htc_rig::g.send_rc = 1;
    _HTC_PipeSendMsg(htc, ep, b);
    htc_rig::g.send_rc = 0;
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0], b);
    EXPECT_NE(htc_buf_flags(b) & HTC_PIPE_BF_UNSENT, 0u);
    g_done.clear();
    b->len = 16;
    _HTC_PipeSendMsg(htc, ep, b);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    complete_all(htc);
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(htc_buf_flags(b) & HTC_PIPE_BF_UNSENT, 0u);
}

TEST_F(PcieHtc, TrailerGoesInRoomOrAnExtraBufferOrNowhere)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    const uint32_t ep = connect(htc, 0x100, 0x0200, 2040);
    htc_rig::g.sends.clear();
    struct tcase {
        const char *what;
        uint32_t len;  /* payload in a 128-byte control buffer (8 of them header room) */
        bool extra_ok; /* instance flag bit 3 */
        bytes header;  /* expected */
        uint32_t nbufs;
    };
    // Credits owed: endpoint 1 has two gathered.
    const tcase cases[] = {
        {"50 bytes, 70 of room", 50, true, {0x01, 0x02, 0x3A, 0x00, 0x08}, 1},
        {"116 bytes, 4 of room, no extra", 116, false, {0x01, 0x00, 0x74, 0x00, 0x00}, 1},
        {"116 bytes, 4 of room, extra", 116, true, {0x01, 0x02, 0x7C, 0x00, 0x08}, 2},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        htc->ep[ep].credits = 2;
        htc->pending_mask |= 1u << ep;
        htc->flags = c.extra_ok ? (htc->flags | HTC_PIPE_F_EXTRA_BUF) : (htc->flags & ~HTC_PIPE_F_EXTRA_BUF);
        htc_rig::g.sends.clear();
        _HTC_PipeSendMsg(htc, ep, payload(htc, c.len));
        ASSERT_EQ(htc_rig::g.sends.size(), 1u);
        const htc_rig::sent &s = htc_rig::g.sends[0];
        EXPECT_EQ(bytes(s.bytes.begin(), s.bytes.begin() + 5), c.header);
        EXPECT_EQ(s.bytes[5], static_cast<uint8_t>(&c - cases)); /* the RT0 pipe's sequence */
        EXPECT_EQ(s.nbufs, c.nbufs);
        if (c.header[1] & 2) {
            const bytes trailer(s.bytes.end() - 8, s.bytes.end());
            EXPECT_EQ(trailer, (bytes{0x01, 0x04, 0x00, 0x00, (uint8_t)ep, 0x02, 0x00, 0x00}));
            EXPECT_EQ(htc->pending_mask & (1u << ep), 0u);
        }
        htc_send_complete(s.chain, htc);
    }
}

TEST_F(PcieHtc, ExtraTrailerBuffersStopAtThreeInUse)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    const uint32_t ep = connect(htc, 0x100, 0x0200, 2040);
    htc_rig::g.sends.clear();
    for (int i = 0; i < 4; i++) {
        htc->ep[ep].credits = 1;
        htc->pending_mask |= 1u << ep;
        _HTC_PipeSendMsg(htc, ep, payload(htc, 116));
    }
    ASSERT_EQ(htc_rig::g.sends.size(), 4u);
    EXPECT_EQ(htc->extra_used, 3u);
    EXPECT_EQ(htc_rig::g.sends[3].nbufs, 1u);
    EXPECT_EQ(htc_rig::g.sends[3].bytes[4], 0u);
    for (auto &s : htc_rig::g.sends)
        htc_send_complete(s.chain, htc);
    EXPECT_EQ(htc->extra_used, 0u);
}

TEST_F(PcieHtc, SequenceWrapsAt64AndHistoryAt25)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    htc->flags &= ~HTC_PIPE_F_TRAILERS;
    const uint32_t base = htc->seq[0];
    for (uint32_t i = 0; i < 64; i++) {
        _HTC_PipeSendMsg(htc, 0, payload(htc, 4, (uint8_t)i));
        htc_send_complete(htc_rig::g.sends.back().chain, htc);
    }
    EXPECT_EQ(htc_rig::g.sends.back().bytes[5], (base + 63) % 64);
    _HTC_PipeSendMsg(htc, 0, payload(htc, 4));
    EXPECT_EQ(htc_rig::g.sends.back().bytes[5], (base + 64) % 64);
    // 66 sends after the ready message: the history's index wrapped past
    // record 0 twice and record 0 holds the 51st send's bytes.
    EXPECT_EQ(htc_send_history_idx, (1u + 65u) % 25u);
    EXPECT_EQ(htc_send_history[0].len, 12u);
    EXPECT_EQ(htc_send_history[0].desc[8], 49u);
    EXPECT_EQ(htc_send_history[0].hdr01, 0u);
    EXPECT_EQ(htc_send_history[0].nbufs, 1u);
}

TEST_F(PcieHtc, CompletionUndoesOnlyTheHeaderThisLayerAdded)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    const uint32_t ep = connect(htc, 0x100, 0, 2040);
    hif_buf *a = payload(htc, 10), *b = payload(htc, 20);
    a->next = b;
    _HTC_PipeSendMsg(htc, ep, a);
    uint8_t *const b_data = b->data;
    htc_send_complete(htc_rig::g.sends.back().chain, htc);
    ASSERT_EQ(g_done.size(), 2u);
    EXPECT_EQ(a->len, 10u);
    EXPECT_EQ(htc_buf_flags(a) & HTC_PIPE_BF_HDR, 0u);
    EXPECT_EQ(b->data, b_data);
    EXPECT_EQ(b->len, 20u);
}

TEST_F(PcieHtc, CreditReportsByThresholdAndLimitAndOwedOnesAtTheNextCompletion)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    htc->flags &= ~HTC_PIPE_F_TRAILERS;
    htc_pipe_ep &e0 = htc->ep[0];
    struct rcase {
        const char *what;
        uint32_t credits, reports;
        uint16_t imm, min;
        bool pending;
        bool sends, owed;
    };
    const rcase cases[] = {
        {"immediate threshold reached", 4, 3, 4, 0, false, true, false},
        {"below the minimum", 1, 0, 0, 2, true, false, false},
        {"reports in flight at the limit", 2, 3, 0, 0, true, false, true},
        {"pending and reported endpoint", 2, 0, 0, 0, true, true, false},
        {"nothing pending", 2, 0, 0, 0, false, false, false},
    };
    for (const rcase &c : cases) {
        SCOPED_TRACE(c.what);
        htc_rig::g.sends.clear();
        htc->flags &= ~HTC_PIPE_F_REPORT_OWED;
        e0.credits = c.credits;
        e0.reports = c.reports;
        e0.imm_thresh = c.imm;
        e0.min_thresh = c.min;
        htc->pending_mask = c.pending ? 1u : 0u;
        htc_credit_report(htc, 1u, &e0);
        EXPECT_EQ(!htc_rig::g.sends.empty(), c.sends);
        EXPECT_EQ((htc->flags & HTC_PIPE_F_REPORT_OWED) != 0, c.owed);
        for (auto &s : htc_rig::g.sends)
            htc_send_complete(s.chain, htc);
    }
    // A report's completion takes it off the endpoint's reports in flight.
    e0.reports = 0;
    e0.imm_thresh = 4;
    e0.credits = 4;
    htc_rig::g.sends.clear();
    htc_credit_report(htc, 1u, &e0);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    EXPECT_EQ(e0.reports, 1u);
    complete_all(htc);
    EXPECT_EQ(e0.reports, 0u);
    // An owed report goes at the next completion.
    htc->flags |= HTC_PIPE_F_REPORT_OWED;
    htc->pending_mask = 1u;
    e0.reports = 0;
    htc_rig::g.sends.clear();
    _HTC_PipeSendMsg(htc, 0, payload(htc, 4));
    htc_send_complete(htc_rig::g.sends[0].chain, htc);
    EXPECT_EQ(htc_rig::g.sends.size(), 2u);
    EXPECT_EQ(htc->flags & HTC_PIPE_F_REPORT_OWED, 0u);
}

/* A control message or a credit report asked for on a thread that does
 * not service the control pipe goes to WLAN_HIF as message 100 or 98 and
 * is sent when WLAN_HIF runs it. */
TEST_F(PcieHtc, ControlSendsAndCreditReportsFromOtherThreadsGoThroughWlanHif)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    htc->flags &= ~HTC_PIPE_F_TRAILERS;
    complete_all(htc);
    std::vector<cmnos_comm_fn> saved(cmnos_comm_fn_tbl, cmnos_comm_fn_tbl + CMNOS_COMM_FN_ENTRIES);
    wlan_hif_msgs_register();
    htt_rig::fifo_thread t0(0, 64);
    htc_pipe_ep &e0 = htc->ep[0];
    e0.credits = 4;
    e0.imm_thresh = 4;
    e0.reports = 0;
    {
        htc_rig::thread_as be(2);
        htc_pipe_ctrl_send(htc, HTC_PIPE_MSG_SUSPEND, 1);
        htc_credit_report(htc, 1u, &e0);
    }
    EXPECT_TRUE(htc_rig::g.sends.empty());
    EXPECT_EQ(t0.waiting(), 1u);
    t0.drain();
    ASSERT_EQ(htc_rig::g.sends.size(), 2u);
    const bytes &ctrl = htc_rig::g.sends[0].bytes;
    ASSERT_EQ(ctrl.size(), 12u);
    EXPECT_EQ(ctrl[0], 0u);
    EXPECT_EQ(ctrl[8], HTC_PIPE_MSG_SUSPEND);
    EXPECT_EQ(ctrl[9], 0u);
    const bytes &report = htc_rig::g.sends[1].bytes;
    EXPECT_EQ(report.size(), static_cast<size_t>(HTC_PIPE_HDR));
    EXPECT_EQ(report[0], 0u);
    EXPECT_EQ(e0.reports, 1u);
    complete_all(htc);
    EXPECT_EQ(e0.reports, 0u);
    std::copy(saved.begin(), saved.end(), cmnos_comm_fn_tbl);
}

TEST_F(PcieHtc, SuspendStatesAndTheWakeGate)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    htc->flags &= ~HTC_PIPE_F_TRAILERS;
    const uint32_t ep = connect(htc, 0x100, 0, 2040);
    complete_all(htc);
    htc->pending_mask = 0;
    g_done.clear();
    ASSERT_EQ(evt_trace_init(0x1000), 0);
    const uint32_t count0 = evt_trace.ctrl->suspend_count;
    // Wake-on-wireless with nothing in flight: state 2 and message 6.
    htc_suspend_resume(htc, 1, 0, 1);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_SUSPENDED_WOW);
    EXPECT_EQ(evt_trace.ctrl->running, 0u);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    EXPECT_EQ(htc_rig::g.sends[0].bytes[8], HTC_PIPE_MSG_SUSPEND);
    // An event whose message flag bit 1 is clear goes straight back.
    htc_rig::g.sends.clear();
    hif_buf *ev = payload(htc, 8);
    _HTC_PipeSendMsg(htc, ep, ev);
    EXPECT_TRUE(htc_rig::g.sends.empty());
    ASSERT_EQ(g_done.size(), 1u);
    EXPECT_EQ(g_done[0], ev);
    // The completion of message 6 makes it state 3.
    hif_buf *six = payload(htc, 4);
    six->data[0] = HTC_PIPE_MSG_SUSPEND;
    six->data[1] = 0;
    htc_send_complete(six, htc);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_SUSPENDED);
    // Resume: state 0, flags cleared, the tracer running with a new count.
    htc_suspend_resume(htc, 0, 0, 0);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_RUNNING);
    EXPECT_EQ(htc->suspend_flags & (HTC_PIPE_SF_WAKE | HTC_PIPE_SF_KEEP_HIF), 0u);
    EXPECT_EQ(evt_trace.ctrl->running, 1u);
    EXPECT_EQ(evt_trace.ctrl->suspend_count, count0 + 2);
    // Without the wake bit: message 6 then state 3; with a buffer in flight: pending.
    complete_all(htc);
    htc_suspend_resume(htc, 1, 0, 0);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_SUSPENDED);
    htc_suspend_resume(htc, 0, 0, 0);
    complete_all(htc);
    htc->inflight[1] = 1;
    htc_suspend_resume(htc, 1, 0, 0);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_SUSPEND_PENDING);
    htc->inflight[1] = 0;
    htc_send_complete(payload(htc, 4), htc);
    EXPECT_EQ(htc->suspend_state, HTC_PIPE_SUSPENDED);
    htc_suspend_resume(htc, 0, 0, 0);
}

TEST_F(PcieHtc, HostFramesThatDoNotFitAreDroppedAndTheirBufferPostedAgain)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    (void)connect(htc, 0x100, 0x0100, 2040);
    struct bad {
        const char *what;
        uint32_t pipe;
        uint8_t ep;
        bytes payload;
        int cut; /* bytes taken off the buffer length */
    };
    const bad cases[] = {
        {"endpoint not connected", 3, 5, {1, 2, 3, 4}, 0},
        {"endpoint on another pipe", 0, 1, {1, 2, 3, 4}, 0},
        {"length past the buffer", 3, 1, {1, 2, 3, 4}, 2},
        {"shorter than the header", 3, 1, {}, 3},
        {"control message of one byte", 0, 0, {2}, 0},
        {"connect without its service", 0, 0, {2, 0, 0}, 0},
    };
    for (const bad &c : cases) {
        SCOPED_TRACE(c.what);
        htc_rig::g.posted.clear();
        const uint32_t dropped = htc->dropped;
        hif_buf *b = htc_rig::host_frame(c.ep, c.payload);
        b->len = static_cast<uint16_t>(b->len - c.cut);
        htc_pipe_recv(c.pipe, 0, b, htc);
        ASSERT_EQ(htc_rig::g.posted.size(), 1u);
        EXPECT_EQ(htc_rig::g.posted[0].first, c.pipe);
        EXPECT_EQ(htc_rig::g.posted[0].second, b);
        EXPECT_GE(htc->dropped, dropped);
    }
}

TEST_F(PcieHtc, HostMessagesWhileTheLinkSleepsWaitForTheResume)
{
    htc_rig::thread_as hif(0);
    htc_pipe_inst *htc = htc_rig::ready();
    htc->suspend_state = HTC_PIPE_SUSPENDED;
    htc->suspend_flags |= HTC_PIPE_SF_WAKE;
    // A connect is answered (its answer carries the wake flag); the
    // control buffer's credit report waits.
    g_svc = {0x100, 2040, nullptr, svc_done, nullptr, nullptr, nullptr};
    htc_pipe_svc_register(htc, &g_svc);
    htc_pipe_recv(0, 0, htc_rig::host_frame(0, {2, 0, 0x00, 0x01, 0, 0}), htc);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    EXPECT_EQ(htc_rig::g.sends[0].bytes[8], HTC_PIPE_MSG_CONNECT_RESP);
    EXPECT_NE(htc->flags & HTC_PIPE_F_REPORT_OWED, 0u);
    complete_all(htc);
    htc->ep[0].imm_thresh = 1;
    htc_suspend_resume(htc, 0, 0, 0);
    EXPECT_EQ(htc->flags & HTC_PIPE_F_REPORT_OWED, 0u);
    ASSERT_EQ(htc_rig::g.sends.size(), 1u);
    EXPECT_EQ(htc_rig::g.sends[0].bytes[1], 0x02); /* the credits in its trailer */
}

using PcieHtcDeath = PcieHtc;

TEST_F(PcieHtcDeath, FatalPathsStopWithTheirLines)
{
    struct fcase {
        const char *what;
        const char *function;
        uint32_t line;
        void (*body)();
    };
    const fcase cases[] = {
        {"a message above the endpoint maximum",
         "_HTC_PipeSendMsg",
         1488,
         [] {
             htc_rig::thread_as hif(0);
             htc_pipe_inst *htc = htc_rig::ready();
             _HTC_PipeSendMsg(htc, 0, payload(htc, 59));
         }},
        {"a control message in state 3 with the wake bit",
         "_HTC_PipeSendMsg",
         1552,
         [] {
             htc_rig::thread_as hif(0);
             htc_pipe_inst *htc = htc_rig::ready();
             htc->suspend_state = HTC_PIPE_SUSPENDED;
             htc->suspend_flags |= HTC_PIPE_SF_WAKE;
             hif_buf *b = payload(htc, 4);
             htc_buf_msg_flags_set(b, HTC_PIPE_MF_CTRL);
             _HTC_PipeSendMsg(htc, 0, b);
         }},
        {"an empty receive-hold list",
         "_HTCPipeGetRecvBuffer",
         296,
         [] {
             htc_pipe_inst *htc = htc_create(0, 4, 2048, 0);
             for (;;)
                 (void)_HTCPipeGetRecvBuffer(htc);
         }},
        {"no control buffer for the ready message",
         "_HTC_PipeReady",
         1127,
         [] {
             htc_pipe_inst *htc = htc_create(0, 4, 2048, 0);
             while (htc_pipe_buf_get(htc) != nullptr) {
             }
             _HTC_PipeReady(htc);
         }},
        {"no control buffer for a control message",
         "_HTC_SendHIFMsg",
         863,
         [] {
             htc_pipe_inst *htc = htc_create(0, 4, 2048, 0);
             while (htc_pipe_buf_get(htc) != nullptr) {
             }
             _HTC_SendHIFMsg(htc, 6, 1);
         }},
    };
    for (const fcase &c : cases) {
        SCOPED_TRACE(c.what);
        auto s = pcie_test::fatal_child(
            [&] {
                dup2(STDERR_FILENO, STDOUT_FILENO);
                htc_rig::lay();
                pcie_assert::print_on_assert();
                c.body();
            },
            pcie_assert::asserted("htc", c.function, static_cast<int>(c.line)));
        pcie_assert::expect_assert_stop(s, c.line);
    }
}

}  // namespace
