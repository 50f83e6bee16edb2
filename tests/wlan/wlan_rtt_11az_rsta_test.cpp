/*
 * The 802.11az responding station: FTM requests from initiators, the
 * answer's negotiation and its FTM on the air, refusals with a failure
 * FTM, duplicates, stops, the host's peer-security request and the
 * sessions' limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kora/kora_sim.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/openssl_hmac.h"
#include "tests/support/rtt_11az_answer.h"
#include "tests/support/rtt_frames.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_rtt_11az.h"
#include "wal/wal_vdev.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_11az_ista.h"
#include "wlan/rtt/wlan_rtt_11az_rsta.h"
#include "wlan/rtt/wlan_rtt_11az_tb.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_ftm_resp.h"
#include "wlan/rtt/wlan_rtt_pasn.h"

namespace {

using namespace wlan_test;
using rtt_frames::bytes;

/* The answers on the air: dialog token and status. */
struct ftm_out {
    // A refusal carries token 0 here and a session's first answer carries token 1, so the tests
    // tell the two apart by this field as well as by the status.
    uint32_t token;
    uint32_t status; /* 255: no Ranging Parameters */
    // The whole Ranging Parameters element, from its id and length bytes on, or empty when the FTM
    // has none. It is copied out of the frame, so it stays usable after the frame list is gone.
    bytes rp;
    // Equality leaves rp out, so an expected answer can be written as {1, 1} and compared with one
    // taken off the air. Tests that care about the element's content look into rp themselves.
    bool operator==(const ftm_out &o) const { return token == o.token && status == o.status; }
};
std::ostream &operator<<(std::ostream &os, const ftm_out &f) { return os << "{" << f.token << ", " << f.status << "}"; }

// The first octet 0x02 makes this a locally administered unicast address. Only the last octet
// differs, so each n is a separate unassociated initiator to the responder.
bytes sta_mac(uint8_t n) { return {0x02, 0x11, 0x22, 0x33, 0x44, n}; }

// A non-trigger-based request: min goes into the NTB subelement beside a fixed second value of 10,
// and fmt is the format code the responder accepts or refuses.
bytes ntb_request(uint8_t fmt = 0, uint32_t min = 100)
{
    return rtt_frames::ranging_params(rtt_frames::ntb_sub(min, 10), rtt_frames::rp_params(0, fmt));
}

// A trigger-based request whose length depends on slots: the availability window inside the TB
// subelement grows with it, and 168 slots make that subelement 30 bytes long.
bytes tb_request(uint32_t slots)
{
    return rtt_frames::ranging_params(rtt_frames::tb_sub(rtt_frames::ista_awe(slots), 0), rtt_frames::rp_params(0, 0));
}

class AzRsta : public FtmEnv {
protected:
    // Zeroed storage lent to wal_bss_->ext between SetUp and TearDown. It belongs to the fixture,
    // so the pointer must be taken back before the fixture object goes away.
    alignas(8) uint8_t ext_[512] = {};
    void SetUp() override
    {
        FtmEnv::SetUp();
        // A fatal assertion in the base SetUp only returns from that function. Without this check
        // the lines below would use wal_bss_ and rtt_ although their setup had failed.
        if (HasFatalFailure())
            return;
        wal_bss_->ext = ext_;
        // A bit mask of the request kinds this vdev answers: 1 for NTB and 2 for TB. With 3 both
        // kinds are answered, which the tests rely on unless they set their own value.
        rec().resp_roles = 3;
        // The pool from which unassociated TB initiators get their RSIDs. The first one handed out
        // is the base itself, 1, and is recorded as bit 0 of used_rsid_bmap.
        rtt_->az.rsid_base = 1;
        rtt_->az.rsid_count = 16;
    }
    void TearDown() override
    {
        // Sessions end first, while the vdev record and the peer's ext block are still in place. A
        // nonzero ftm_state marks a context in use, so idle ones are left alone.
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
        rec() = rtt_11az_vdev{};
        wal_bss_->ext = nullptr;
        FtmEnv::TearDown();
    }
    // This gives a reference into the responder's own record for the vdev, so an assignment
    // through it takes effect for the next request.
    rtt_11az_vdev &rec() { return *wlan_rtt_11az_vdev_rec(rtt_, &vdev_); }
    // Delivers one unprotected FTM request from an initiator without a peer, hence the null peer
    // argument. Trigger 1 starts a session and trigger 0 stops it. A return of 0 means the request
    // was handled, which includes a refusal answered with a failure FTM; a discarded one gives
    // RTT_11AZ_DROP.
    uint32_t ftmr(const bytes &from, const bytes &elements, uint16_t seq = 1, bool retry = false, uint8_t trigger = 1)
    {
        const bytes f = rtt_frames::ftmr(kOwn, from.data(), trigger, elements, seq, retry);
        // The frame sits in a heap block of exactly its size and is freed right after the call. A
        // memory checker can thus see a read past its end, and the session must have copied
        // whatever it keeps.
        uint8_t *p = static_cast<uint8_t *>(malloc(f.size()));
        memcpy(p, f.data(), f.size());
        const uint32_t r = wlan_rtt_11az_recv_ftmr(rtt_, nullptr, &vdev_, p, (uint32_t)f.size(), 0, 0);
        free(p);
        return r;
    }
    // Reads and empties the list of sent frames, so a second call returns only what was sent since
    // the first. Tests call it with the result thrown away to start from a clean list; frames of
    // other types are lost with it.
    std::vector<ftm_out> answers()
    {
        std::vector<ftm_out> out;
        for (const hw_air::tx_frame &f : on_air()) {
            const bytes b = body_of(f);
            // Category 4 is a public action and action 33 is FTM. Anything else, an LMR for
            // instance, is skipped, and the length check keeps the reads of the first three bytes
            // in bounds.
            if (b.size() < 3 || b[0] != 4 || b[1] != 33)
                continue;
            // The element starts with id, length and extension id, so its first parameter byte is
            // rp[3], and the status is that byte's low two bits. A status is therefore 0 to 3 and
            // can't be mistaken for 255. The length byte doesn't count the id and itself, hence
            // the 2 added to rp[1].
            const uint8_t *rp = wlan_rtt_get_ranging_params_ie(b.data(), (uint32_t)b.size());
            out.push_back(
                {b[2], rp != nullptr ? rp[3] & 3u : 255u, rp != nullptr ? bytes(rp, rp + 2 + rp[1]) : bytes{}});
        }
        return out;
    }
    // Counts the ordinary contexts only. The context at RTT_RESP_SPARE, which carries a failure
    // reply, lies outside this range and never adds to the count.
    uint32_t sessions() const
    {
        uint32_t n = 0;
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            n += rtt_->resp[i].ftm_state != 0 ? 1u : 0u;
        return n;
    }
};

TEST_F(AzRsta, RequestsAreAnsweredOrRefusedWithAFailureFtm)
{
    struct row {
        const char *what;
        // Set anew for every row, since the value stays on the vdev. The second and third rows
        // show that 8 refuses an unassociated 80 MHz request but lets one at 20 MHz through.
        uint32_t sec_cfg; /* wlan_rtt_11az_set_security_config's value */
        bytes elements;
        std::vector<ftm_out> answers;
        uint32_t sessions;
    } rows[] = {
        {"an NTB request at 20 MHz", 0, ntb_request(0), {{1, 1}}, 1},
        {"an unassociated 80 MHz request under URNM_MFPR_X20", 8, ntb_request(2), {{0, 2}}, 0},
        {"the same at 20 MHz", 8, ntb_request(0), {{1, 1}}, 1},
        {"an 80 MHz request without the setting", 0, ntb_request(2), {{1, 1}}, 1},
        {"a format code beyond 5", 0, ntb_request(6), {{0, 2}}, 0},
        {"a TB request with a 30-byte TB subelement is read as 21 bytes", 0, tb_request(168), {{1, 1}}, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wlan_rtt_11az_set_security_config(&vdev_, r.sec_cfg);
        (void)answers();
        // The refused rows return 0 too: the outcome shows in the answer's token and status and in
        // the session count, not in the return value.
        EXPECT_EQ(ftmr(sta_mac(1), r.elements), 0u);
        EXPECT_EQ(answers(), r.answers);
        EXPECT_EQ(sessions(), r.sessions);
        // All rows use the same initiator, so a session left from one row would change the count
        // and the starting state of the next.
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
    }
}

TEST_F(AzRsta, TheAnswerCarriesTheNegotiatedNtbTimes)
{
    struct row {
        // With no setting, the minimum is the larger of the request's and 500: 100 becomes 500
        // while 700 stays. A setting replaces the default, so 300 wins over a requested 100. The
        // maximum is 1000 or the set value, here 40; the request's own second value, 10, shows up
        // in no row.
        uint32_t req_min, set_min, set_max, min, max;
    } rows[] = {
        {100, 0, 0, 500, 1000},
        {700, 0, 0, 700, 1000},
        {100, 300, 40, 300, 40},
    };
    for (const row &r : rows) {
        // This makes one number out of two columns, so that the trace tells the rows apart:
        // 100000, 700000 and 100300.
        SCOPED_TRACE(r.req_min * 1000 + r.set_min);
        rec().rsta_min = r.set_min;
        rec().rsta_max = r.set_max;
        (void)answers();
        ASSERT_EQ(ftmr(sta_mac(1), ntb_request(0, r.req_min)), 0u);
        const std::vector<ftm_out> a = answers();
        ASSERT_EQ(a.size(), 1u);
        uint32_t len = 0;
        const uint8_t *ntb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(a[0].rp.data(), RTT_SUB_NTB, &len);
        ASSERT_NE(ntb, nullptr);
        uint8_t want[8];
        // The expected bytes come from the responder's own builder. The comparison therefore
        // checks which times were negotiated, while the encoding itself is taken as given.
        wlan_rtt_11az_build_ntb_sub_elem(want, r.min, r.max, 0, 0);
        EXPECT_EQ(bytes(ntb, ntb + 8), bytes(want, want + 8));
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt_, sta_mac(1).data());
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(rc->ftm_state, RTT_AZ_RS_FTM_SENT);
        (void)rtt_11az_resp_exit_clean(rc);
    }
}

TEST_F(AzRsta, ALongTbSubelementIsReadAsTheLongestKeptOne)
{
    /* A 30-byte TB subelement (168 slots) is read as 21 bytes, whose
     * window element offers 96 slots: the answer is the one a 96-slot
     * request gets.  The window's offset follows the TSF: on the virtual
     * clock both requests are answered at one instant. */
    const bool was_virtual = kora_sim::virtual_clock();
    // The earlier clock mode is saved above and put back after the second request, because this
    // switch is global to the simulation and not part of the fixture.
    kora_sim::set_virtual_clock(true);
    // Sends one TB request and returns the window element from its answer. An ASSERT can't be used
    // inside a lambda that returns a value, so failures are recorded with EXPECT and the result is
    // left empty.
    auto window_of = [&](uint32_t slots) {
        (void)answers();
        EXPECT_EQ(ftmr(sta_mac(1), tb_request(slots)), 0u);
        const std::vector<ftm_out> a = answers();
        EXPECT_EQ(a.size(), 1u);
        bytes w;
        uint32_t len = 0;
        // The window starts 6 bytes into the TB subelement: 2 bytes of id and length, then 4 bytes
        // of fixed fields that begin with the RSID. As len doesn't count the first two bytes, the
        // end is tb + 2 + len.
        if (a.size() == 1)
            if (const uint8_t *tb =
                    wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(a[0].rp.data(), RTT_SUB_TB, &len))
                w = bytes(tb + 6, tb + 2 + len);
        // The first session must be gone before the second request. Both requests then start from
        // the same state and get the same RSID and window.
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
        return w;
    };
    // A guard for the test's premise: if the helper stopped building a 30-byte subelement for 168
    // slots, the comparison below would no longer reach the shortened read.
    ASSERT_EQ(rtt_frames::tb_sub(rtt_frames::ista_awe(168), 0)[1], 30u);
    const bytes w96 = window_of(96);
    // Without this size check two empty results would compare equal, and the test would pass
    // without having seen a window.
    ASSERT_EQ(w96.size(), (size_t)RTT_11AZ_RSTA_AWE_BYTES);
    const bytes w168 = window_of(168);
    kora_sim::set_virtual_clock(was_virtual);
    EXPECT_EQ(w168, w96);
}

TEST_F(AzRsta, AStationVdevAnswersOnlyTheKindsItIsGiven)
{
    struct row {
        // Bit 0 allows NTB and bit 1 allows TB, so a TB request under roles 1 is as unwanted as an
        // NTB request under roles 0.
        uint8_t roles;
        bytes elements;
        size_t answers;
    } rows[] = {{0, ntb_request(), 0}, {1, ntb_request(), 1}, {1, tb_request(10), 0}, {2, tb_request(10), 1}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.roles);
        rec().resp_roles = r.roles;
        (void)answers();
        (void)ftmr(sta_mac(1), r.elements);
        // A kind the vdev isn't given gets silence, not a failure FTM. The number of answers is
        // therefore enough to tell the cases apart.
        EXPECT_EQ(answers().size(), r.answers);
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
    }
}

TEST_F(AzRsta, AProtectedRequestFromAPeerWithoutItsKeyGetsAFailureFtm)
{
    // Category 34 is the protected form of the public action. The frame carries the protected bit,
    // 0x40, and an 8-byte security header, and the receive call below is told of both by its last
    // two arguments.
    const bytes f = rtt_frames::action(kOwn, kAp, 34, 1, rtt_frames::cat({{1}, ntb_request()}), 0x40, 8, 5);
    uint8_t *p = static_cast<uint8_t *>(malloc(f.size()));
    memcpy(p, f.data(), f.size());
    EXPECT_EQ(wlan_rtt_11az_recv_ftmr(rtt_, &bss_, &vdev_, p, (uint32_t)f.size(), 1, 8), 0u);
    free(p);
    const std::vector<ftm_out> a = answers();
    // answers() only picks up category 4, so finding one here also shows that the refusal goes out
    // as an unprotected FTM.
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].token, 0u);
    EXPECT_EQ(a[0].status, 3u);
    EXPECT_EQ(sessions(), 0u);
}

TEST_F(AzRsta, ARetryOfTheSameRequestIsADuplicate)
{
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request(), 7), 0u);
    ASSERT_EQ(answers().size(), 1u);
    // Sequence number and retry bit must both point to a repeat. This one is swallowed with a
    // return of 0 and counted in rsta_dup, so the initiator gets no second answer to one request.
    EXPECT_EQ(ftmr(sta_mac(1), ntb_request(), 7, true), 0u);
    EXPECT_TRUE(answers().empty()) << "the same sequence control with the retry bit";
    EXPECT_EQ(rtt_->az.rsta_dup, 1u);
    // The retry bit alone isn't enough: number 8 hasn't been seen from this initiator, so the
    // request is taken as new, is answered with token 1, and leaves the counter at 1.
    EXPECT_EQ(ftmr(sta_mac(1), ntb_request(), 8, true), 0u);
    EXPECT_EQ(answers(), (std::vector<ftm_out>{{1, 1}})) << "a new sequence number with the retry bit";
    EXPECT_EQ(rtt_->az.rsta_dup, 1u);
}

TEST_F(AzRsta, StopsEndTheirSessionOrAreDiscarded)
{
    const uint32_t s0 = wlan_log_mem_written();
    // Trigger 0 is a stop. With no session at all it is dropped with its own log line, which
    // differs from the one for a stop whose sender has no session while others run.
    EXPECT_EQ(ftmr(sta_mac(1), {}, 1, false, 0), RTT_11AZ_DROP);
    EXPECT_EQ(logs_since(s0, "wlan_rtt_11az_recv_ftmr() No responder running, discard").size(), 1u);
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request()), 0u);
    // The stop comes from initiator 2 while only initiator 1 has a session. Sessions are matched
    // by address, so the running one must survive, as the count below shows.
    EXPECT_EQ(ftmr(sta_mac(2), {}, 1, false, 0), RTT_11AZ_DROP);
    EXPECT_EQ(logs_since(s0, "RTT_ERROR_REPORT :RTT_GET_INVALID_TMR_STOP").size(), 1u);
    EXPECT_EQ(sessions(), 1u);
    EXPECT_EQ(ftmr(sta_mac(1), {}, 2, false, 0), 0u);
    EXPECT_EQ(sessions(), 0u);
}

TEST_F(AzRsta, ATbRequestWithoutAPeerAsksTheHostForItsSecurity)
{
    // The capture is a global list, so events from earlier tests or from the setup are cleared
    // before the request that is meant to produce exactly one.
    wmi_capture::g_sent.clear();
    ASSERT_EQ(ftmr(sta_mac(3), tb_request(10)), 0u);
    std::vector<bytes> sec;
    for (const wmi_capture::sent_evt &e : wmi_capture::g_sent)
        if (e.id() == RTT_AZ_SEC_EVT_ID)
            sec.push_back(e.payload());
    ASSERT_EQ(sec.size(), 1u);
    // Each header word holds a tag in its upper half and the length of what follows in its lower
    // half. The inner structure is 6 + 2 + 6 + 2 + 4 = 20 bytes, with each address padded to 8.
    // The array around it is 24, as it counts the inner header's 4 bytes as well.
    const bytes want =
        rtt_frames::cat({wmi_capture::le_words({0x41Cu << 16 | 4u, vdev_.vdev_id, 18u << 16 | 24u, 0x41Du << 16 | 20u}),
                         sta_mac(3),
                         {0, 0},
                         bytes(kOwn, kOwn + 6),
                         {0, 0},
                         wmi_capture::le_words({RTT_AZ_SEC_FROM_RSTA})});
    EXPECT_EQ(sec[0], want);
    host::peer_sec_req q;
    // The same bytes go through the host's decoder, so a change to the event's layout on one side
    // only is noticed here.
    ASSERT_TRUE(host::peer_sec_req_decode(sec[0].data(), sec[0].size(), q));
    ASSERT_EQ(q.peers.size(), 1u);
    EXPECT_EQ(bytes(q.peers[0].peer.begin(), q.peers[0].peer.end()), sta_mac(3)) << "the host reads the initiator";
    EXPECT_EQ(bytes(q.peers[0].self.begin(), q.peers[0].self.end()), bytes(kOwn, kOwn + 6));
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt_, sta_mac(3).data());
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->ftm_state, RTT_AZ_RS_FTM_SENT) << "the answer goes through the vdev's BSS peer";
    const std::vector<ftm_out> a = answers();
    ASSERT_EQ(a, (std::vector<ftm_out>{{1, 1}}));
    uint32_t len = 0;
    const uint8_t *tb = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(a[0].rp.data(), RTT_SUB_TB, &len);
    ASSERT_NE(tb, nullptr);
    // The RSID is 12 bits wide: the low 8 are in the first byte and the high 4 in the low half of
    // the second. The upper half of that byte belongs to another field and has to be masked off.
    EXPECT_EQ((uint32_t)(tb[2] | (tb[3] & 0x0Fu) << 8), rtt_->az.rsid_base) << "the unassociated initiator's RSID";
    EXPECT_EQ(rtt_->az.used_rsid_bmap, 1u);
    (void)rtt_11az_resp_exit_clean(rc);
    EXPECT_EQ(rtt_->az.used_rsid_bmap, 0u) << "the RSID is given back";
}

TEST_F(AzRsta, SixteenSessionsAndTheNextIsRefusedBusy)
{
    // Addresses with last octet 0x40 upwards are all different, so each request takes a context of
    // its own instead of meeting an existing session.
    for (uint8_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
        ASSERT_EQ(ftmr(sta_mac((uint8_t)(0x40 + i)), ntb_request()), 0u) << i;
    EXPECT_EQ(sessions(), RTT_MAX_RESP_CTXT);
    (void)answers();
    EXPECT_EQ(ftmr(sta_mac(0x70), ntb_request()), 0u);
    // Busy is status 3 with token 0. Since no ordinary context is free, the failure FTM is sent
    // from the spare one, and the running sessions aren't touched.
    EXPECT_EQ(answers(), (std::vector<ftm_out>{{0, 3}}));
    EXPECT_EQ(sessions(), RTT_MAX_RESP_CTXT);
    EXPECT_EQ(rtt_->resp[RTT_RESP_SPARE].ftm_state, 0u) << "the failure reply's context is released";
}

TEST_F(AzRsta, TheSessionTimerEndsTheSessionWithAnFtmOfToken0)
{
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request()), 0u);
    (void)answers();
    // The two steps close in on the timer: after 9,999,000 clock units the session still runs, and
    // the last 1,000 bring the total to 10,000,000 and end it.
    rt0_.advance(1000 * 10 * 1000 - 1000);
    EXPECT_EQ(sessions(), 1u);
    rt0_.advance(1000);
    EXPECT_EQ(sessions(), 0u);
    const std::vector<ftm_out> a = answers();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].token, 0u);
    const uint32_t s0 = wlan_log_mem_written();
    // With the session gone there is no context to pass. The sequence handler must turn a null
    // context away with RTT_11AZ_NO_CTXT and a log line before it uses it.
    EXPECT_EQ(rtt_11az_rsta_process_new_ranging(rtt_, nullptr, nullptr), RTT_11AZ_NO_CTXT);
    EXPECT_EQ(logs_since(s0, "rtt_11az_rsta_process_new_ranging: ERR: resp_ctxt:%p, terminate:%d").size(), 1u);
}

/* The answer's repetitions and STS and LTF maxima: the least of the
 * request, the radio's capability and, for the STS, the chains less one;
 * the responder transmits the R2I sounding and receives the I2R one. */
TEST_F(AzRsta, TheAnswersMaximaAreTheLeastOfRequestCapabilityAndChains)
{
    const uint32_t saved_cap = rtt_->az.cap;
    const uint8_t saved_tx = rtt_->az.tx_chains, saved_rx = rtt_->az.rx_chains;
    struct row {
        const char *what;
        // The STS and LTF fields hold the LTF maximum in the top two bits and two STS maxima of
        // three bits each below. For example, 0x52 is LTF 1 with STS 2 and 2.
        uint32_t tx_rep, rx_rep, tx_sts_ltf, rx_sts_ltf; /* capability fields */
        uint8_t tx_chains, rx_chains;
        // Byte 6 has the I2R repetitions in its low three bits and the R2I ones in the next three.
        // Byte 7 (R2I) has its LTF maximum in the top two bits, while byte 8 (I2R) has it in the
        // bottom two.
        uint8_t req[3]; /* request bytes 6 to 8 */
        // In the first row, repetitions 7 and 7 are cut to 3 received and 2 sent: 2 << 3 | 3 =
        // 0x13. The received side's 0x52 becomes 0x49 in byte 8, as LTF 1 moves to the bottom and
        // the STS pair moves up by two. With one chain the STS limit is 0, so only LTF 3 is left:
        // 0xC0 and 0x03.
        uint8_t want[3];
    } rows[] = {
        {"the capability caps a large request", 2, 3, 0x49, 0x52, 4, 4, {0x3F, 0xFF, 0xFF}, {0x13, 0x49, 0x49}},
        {"a small request stays", 7, 7, 0xFF, 0xFF, 8, 8, {0x09, 0x41, 0x45}, {0x09, 0x41, 0x45}},
        {"one chain each way: no STS beyond the first", 7, 7, 0xFF, 0xFF, 1, 1, {0x12, 0xFF, 0xFF}, {0x12, 0xC0, 0x03}},
        {"no capability", 0, 0, 0, 0, 4, 4, {0x3F, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The capability word is replaced as a whole, so every bit outside these four fields is 0
        // while the row runs.
        rtt_->az.cap = r.tx_rep << RTT_AZ_CAP_TX_REP_SHIFT | r.rx_rep << RTT_AZ_CAP_RX_REP_SHIFT |
                       r.tx_sts_ltf << RTT_AZ_CAP_TX_SHIFT | r.rx_sts_ltf << RTT_AZ_CAP_RX_SHIFT;
        rtt_->az.tx_chains = r.tx_chains;
        rtt_->az.rx_chains = r.rx_chains;
        bytes params = rtt_frames::rp_params(0, 0);
        // Three header bytes precede the parameters in the element, so parameter bytes 3 to 5 are
        // the element's bytes 6 to 8, the ones read back from the answer below.
        memcpy(params.data() + 3, r.req, 3);
        (void)answers();
        ASSERT_EQ(ftmr(sta_mac(1), rtt_frames::ranging_params(rtt_frames::ntb_sub(100, 10), params)), 0u);
        const std::vector<ftm_out> a = answers();
        ASSERT_EQ(a.size(), 1u);
        // A radio without any capability still accepts the request. It offers zero for all maxima
        // rather than refusing.
        ASSERT_EQ(a[0].status, 1u);
        EXPECT_EQ(bytes(a[0].rp.begin() + 6, a[0].rp.begin() + 9), bytes(r.want, r.want + 3));
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
    }
    rtt_->az.cap = saved_cap;
    rtt_->az.tx_chains = saved_tx;
    rtt_->az.rx_chains = saved_rx;
}

/* The responder keeps the radio awake (PM client 1) from its first
 * accepted request until its last session ends; a refused request leaves
 * no hold behind. */
TEST_F(AzRsta, TheRadioStaysAwakeWhileSessionsRun)
{
    // Each client has one bit in a bitmap kept per radio, so the test looks only at the
    // responder's bit on its own vdev's radio.
    const uint32_t bit = 1u << RTT_PM_CLIENT_STA_RESP;
    const uint32_t mac = vdev_.mac_id;
    ASSERT_EQ(rtt_->pm_client_bitmap[mac] & bit, 0u);
    // Format code 6 is beyond the accepted range, so this request is refused after the responder
    // has been called but must not leave the bit set.
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request(6)), 0u);
    EXPECT_EQ(rtt_->pm_client_bitmap[mac] & bit, 0u) << "refused: no hold";
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request()), 0u);
    EXPECT_EQ(rtt_->pm_client_bitmap[mac] & bit, bit);
    EXPECT_EQ(rtt_->pm_last_vote[mac], RTT_PM_STATE_STRONG_WAKE);
    ASSERT_EQ(ftmr(sta_mac(2), ntb_request()), 0u);
    ASSERT_EQ(sessions(), 2u);
    (void)rtt_11az_resp_exit_clean(wlan_rtt_11az_find_resp(rtt_, sta_mac(1).data()));
    EXPECT_EQ(rtt_->pm_client_bitmap[mac] & bit, bit) << "one session still runs";
    EXPECT_EQ(ftmr(sta_mac(2), {}, 2, false, 0), 0u) << "the stop ends the last";
    EXPECT_EQ(sessions(), 0u);
    EXPECT_EQ(rtt_->pm_client_bitmap[mac] & bit, 0u);
    EXPECT_EQ(rtt_->pm_last_vote[mac], RTT_PM_STATE_RELEASE);
}

/* Each accepted session holds its vdev's channel (granted at once: no
 * scheduler shares this radio): the newest session's request replaces a
 * pending one, a session's end gives back only its own, and nothing is
 * asked while the station responder holds the channel. */
TEST_F(AzRsta, ASessionHoldsItsVdevsChannelUntilItEnds)
{
    // The log is searched by its format string, so this text must match the responder's character
    // for character. The values are then checked through the record's arguments.
    const char *req = "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d";
    const uint32_t s0 = wlan_log_mem_written();
    ASSERT_EQ(ftmr(sta_mac(1), ntb_request()), 0u);
    const std::vector<log_rec> asked = logs_since(s0, req);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].args[0], 0u) << "the responder's module";
    EXPECT_EQ(asked[0].args[1], 300000u);
    EXPECT_EQ(asked[0].args[2], 5180u) << "the vdev's channel";
    EXPECT_EQ(asked[0].args[3], 3u);
    resp_ctxt *first = wlan_rtt_11az_find_resp(rtt_, sta_mac(1).data());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_GRANTED);
    // The request remembers which context made it. That index is what later decides whether a
    // session's end may release the channel.
    EXPECT_EQ(rtt_->resp_chan_ctxt, first->index);
    ASSERT_EQ(ftmr(sta_mac(2), ntb_request()), 0u);
    resp_ctxt *second = wlan_rtt_11az_find_resp(rtt_, sta_mac(2).data());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(logs_since(s0, req).size(), 2u);
    EXPECT_EQ(rtt_->resp_chan_ctxt, second->index) << "the newest session's request";
    (void)rtt_11az_resp_exit_clean(first);
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_GRANTED) << "not the ended session's request";
    (void)rtt_11az_resp_exit_clean(second);
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_NONE);
    const uint32_t s1 = wlan_log_mem_written();
    // The flag is set only around this one request. The session is accepted as usual, but no
    // channel request is logged and the state stays at RTT_CHAN_NONE, so there is nothing for its
    // end to release.
    rtt_->flags |= RTT_F_STA_RESP;
    ASSERT_EQ(ftmr(sta_mac(3), ntb_request()), 0u);
    rtt_->flags &= (uint8_t)~RTT_F_STA_RESP;
    EXPECT_EQ(sessions(), 1u);
    EXPECT_TRUE(logs_since(s1, req).empty()) << "the station responder holds the channel";
    EXPECT_EQ(rtt_->resp_chan_state, RTT_CHAN_NONE);
}

/* The host's setting ends the next session with the LMR of its n-th
 * sequence: the WAL's mark is set for that LMR, the sequence's end ends
 * the session, and the setting is spent.  A session ended otherwise has
 * its mark withdrawn. */
TEST_F(AzRsta, TheSettingEndsTheSessionWithTheLmrOfItsLastSequence)
{
    struct row {
        const char *what;
        uint32_t setting;
        uint32_t sequences; /* run before the end */
        bool stop_ftmr;     /* the initiator's stop comes after them */
    } rows[] = {
        {"the first LMR", 1, 1, false},
        {"the third LMR", 3, 3, false},
        {"a stop before the marked LMR", 2, 1, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The setting must be in place before the request, because it is the next session to start
        // that takes it up.
        wlan_rtt_11az_set_ftm_stop_aggregation(rtt_, r.setting);
        ASSERT_EQ(ftmr(sta_mac(1), ntb_request()), 0u);
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt_, sta_mac(1).data());
        ASSERT_NE(rc, nullptr);
        ASSERT_NE(rc->peer, nullptr);
        // The mark lives in the WAL's context of the peer, not in the session. That is why pc can
        // still be read after the session has ended, to see that the mark is gone.
        const rtt_11az_peer_ctx *pc = wal_rtt_11az_peer_ctx_of(rc->peer->wal_peer_ptr);
        ASSERT_NE(pc, nullptr);
        rtt_11az_seq_ind rec{};
        memcpy(rec.peer_mac, sta_mac(1).data(), 6);
        for (uint32_t i = 1; i <= r.sequences; i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(sessions(), 1u);
            // The mark is set ahead of the sequence it applies to. With setting 3 it is clear
            // before sequences 1 and 2 and set before the third; with setting 1 it is set as soon
            // as the request is accepted.
            EXPECT_EQ(pc->ftm_stop_agg != 0, i == r.setting) << "marked for the setting's LMR only";
            EXPECT_EQ(rtt_11az_rsta_process_new_ranging(rtt_, rc, &rec), 0u);
        }
        if (r.stop_ftmr) {
            ASSERT_EQ(sessions(), 1u);
            // With setting 2, the end of the first sequence has already marked the second LMR. The
            // stop arrives before that LMR, so the mark has to be withdrawn or it would carry over
            // to a later session.
            EXPECT_NE(pc->ftm_stop_agg, 0u);
            EXPECT_EQ(ftmr(sta_mac(1), {}, 2, false, 0), 0u);
        }
        EXPECT_EQ(sessions(), 0u);
        EXPECT_EQ(pc->ftm_stop_agg, 0u) << "nothing left marked";
        EXPECT_EQ(rtt_->az.stop_agg_active, 0u) << "the setting is spent";
        (void)answers();
    }
    const uint32_t s0 = wlan_log_mem_written();
    // Address 9 has no session, so there is neither a context nor a peer to mark. The call reports
    // this with 1 and a log line.
    EXPECT_EQ(rtt_11az_aggregate_ftm_stop_with_lmr(rtt_, sta_mac(9).data(), 1), 1u);
    EXPECT_EQ(logs_since(s0, "rtt_11az_aggregate_ftm_stop_with_lmr: ERR: resp:%p peer:%p").size(), 1u);
}

/* Each NTB sequence ends at its result: the MAC's status of the NDP that
 * answered the initiator's announcement reaches the offload through the
 * WAL's real-time message with the initiator's address, and the offload
 * sends that sequence's LMR to the initiator and runs the sequence's next
 * step once.  With the host's setting n, the n-th result's LMR has the
 * session's end right behind it and the session ends there; an
 * announcement alone sends nothing.  The initiator is unassociated: its
 * LMR goes on the vdev's BSS peer to its own address. */
TEST_F(AzRsta, EachSequencesResultSendsItsLmrAndEndsTheSequenceOnce)
{
    /* The LMR goes from the WAL vdev's address: the BSS peer's WAL peer
     * gets a vdev for the test. */
    struct lent_vdev {
        // The constructor lends the vdev and the destructor takes it back. This also works when an
        // ASSERT leaves the test early, so the peer never keeps a pointer to a destroyed vdev.
        wal_peer *peer;
        wal_vdev vdev{};
        explicit lent_vdev(wal_peer *p) : peer(p)
        {
            memcpy(vdev.mac_addr, kOwn, 6);
            peer->vdev = &vdev;
        }
        ~lent_vdev() { peer->vdev = nullptr; }
    };
    const auto lent = std::make_unique<lent_vdev>(wal_bss_);
    const bytes ista = sta_mac(1);
    for (const uint32_t n : {1u, 3u}) {
        SCOPED_TRACE(n);
        wlan_rtt_11az_set_ftm_stop_aggregation(rtt_, n);
        ASSERT_EQ(ftmr(ista, ntb_request()), 0u);
        ASSERT_NE(wlan_rtt_11az_find_resp(rtt_, ista.data()), nullptr);
        ASSERT_EQ(answers().size(), 1u) << "the request's answer";
        // The counter runs on across both values of n, so the checks below use the difference from
        // this starting point.
        const uint32_t lmrs0 = rtt_->az.rsta_lmr_sent;
        for (uint32_t i = 0; i < n; i++) {
            SCOPED_TRACE(i);
            ASSERT_EQ(sessions(), 1u);
            // The same start value goes to the announcement and to the status, so both describe
            // one exchange. For i = 0 the values are toa 9600, start 74880 and end 124800; each
            // later round moves them by 96000.
            const uint32_t toa = 9600 + 96000 * i, start = toa + 960 * 68;
            const bytes a = rtt_frames::ranging_ndpa(kOwn, ista.data(), (uint8_t)i);
            ASSERT_EQ(wal_rtt_11az_air_ndpa_rx(&wal_, a.data(), (uint32_t)a.size(), toa, start), 0u);
            EXPECT_TRUE(on_air().empty()) << "the announcement's arrival sends nothing";
            const rtt_11az_answer::status st(ista.data(), start, start + 960 * 52);
            const whal_rtt_11az_tlvs t = st.tlvs();
            ASSERT_EQ(ar_wal_rtt_11az_resp_report(&wal_, &t, nullptr), 0u);
            /* The rig's real-time thread takes no messages: the test hands
             * over the result the WAL posts (id 3 with the peer's context). */
            wal_rtt_rx_ind_msg m{};
            m.id = RTT_11AZ_MSG_SEQ_RESULT;
            m.pdev = &wal_;
            // The initiator has no peer of its own, so no usable peer id can be given. The handler
            // gets to it through m.data, the ranging entry looked up by its address.
            m.sw_peer_id = 0xFFFF;
            m.data = wal_rtt_find_peer_entry(wal_rtt_ctxt_get(&wal_), ista.data());
            _wal_rtt_mt_cb(nullptr, &m, WAL_RTT_IND_MSG_BYTES);
            const std::vector<hw_air::tx_frame> sent = on_air();
            // With n = 3, rounds 0 and 1 send one frame each and round 2 sends two. With n = 1 the
            // first round already sends both.
            ASSERT_EQ(sent.size(), i + 1 == n ? 2u : 1u) << "the LMR, and the end behind the last";
            for (const hw_air::tx_frame &f : sent) {
                // A 24-byte MAC header plus category, action and token make 27 bytes, the furthest
                // the reads below go. The receiver's address is at offset 4 and the sender's at
                // 10.
                ASSERT_GE(f.bytes.size(), 27u);
                EXPECT_EQ(bytes(f.bytes.begin() + 4, f.bytes.begin() + 10), ista) << "to the initiator";
                EXPECT_EQ(bytes(f.bytes.begin() + 10, f.bytes.begin() + 16), bytes(kOwn, kOwn + 6));
                EXPECT_EQ(f.bytes[24], 4u) << "public action";
            }
            EXPECT_EQ(sent[0].bytes[25], 47u) << "the LMR first";
            // The token is the one given in the announcement, so an LMR sent for the wrong
            // sequence would show here.
            EXPECT_EQ(sent[0].bytes[26], i) << "of the sequence's token";
            if (sent.size() == 2) {
                EXPECT_EQ(sent[1].bytes[25], 33u);
                EXPECT_EQ(sent[1].bytes[26], 0u) << "an FTM of token 0";
            }
            EXPECT_EQ(rtt_->az.rsta_lmr_sent - lmrs0, i + 1);
        }
        EXPECT_EQ(sessions(), 0u) << "the n-th result ended the session";
        EXPECT_EQ(rtt_->az.stop_agg_active, 0u);
        (void)on_air();
    }
}

}  // namespace

namespace rsta_sec_ltf {

using namespace wlan_test;

using openssl_hmac::bytes;

// The counter as six bytes, most significant first, the order used by the key derivation and by
// the key records. The Secure LTF element carries it the other way round. For example, 0x10 gives
// 00 00 00 00 00 10.
bytes be48(uint64_t c)
{
    bytes b;
    for (int i = 5; i >= 0; i--)
        b.push_back((uint8_t)(c >> (8 * i)));
    return b;
}

/* A key record as the MAC takes it: 16 key bytes, the station address,
 * the counter big-endian, four zero bytes, each half reversed. */
bytes record(const bytes &keys, size_t at, const uint8_t *addr, uint64_t c)
{
    bytes r(keys.begin() + (std::ptrdiff_t)at, keys.begin() + (std::ptrdiff_t)at + 16);
    r.insert(r.end(), addr, addr + 6);
    const bytes cb = be48(c);
    r.insert(r.end(), cb.begin(), cb.end());
    r.insert(r.end(), 4, 0);
    // The two halves are reversed separately: the key in the first 16 bytes, and address, counter
    // and padding (6 + 6 + 4) in the last 16. Reversing all 32 at once would swap the halves as
    // well.
    std::reverse(r.begin(), r.begin() + 16);
    std::reverse(r.begin() + 16, r.end());
    return r;
}

/* The responder's LMR secure parameters from the initiator's Secure LTF
 * Parameters element: the keys of its counter (recomputed with OpenSSL's
 * HMAC over the 802.11 KDF) and its measurement SAC in the peer's ranging
 * entry, the LMR's element with the next counter of a nonzero SAC, and a
 * malformed element programming nothing. */
TEST_F(AzRsta, TheLmrSecureParametersFollowTheInitiatorsCounter)
{
    bytes seed(32);
    for (size_t i = 0; i < seed.size(); i++)
        seed[i] = (uint8_t)(0x3C + 7 * i);
    wlan_keymgmt_keyseed_req req = {};
    memcpy(req.mac, kAp, 6);
    req.seed_len = (uint32_t)seed.size();
    req.seed = seed.data();
    // The seed is stored under the peer's address, and the keys are derived from it later. It must
    // be there before the first call for the secure parameters.
    ASSERT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(&vdev_, &req), 0u);
    ASSERT_EQ(wal_rtt_11az_alloc(wal_bss_), 0u);
    // The context is filled by hand, without a request, so that the function is tested alone. It
    // needs the vdev, the peer and the address.
    resp_ctxt &rc = rtt_->resp[0];
    rc.vdev = &vdev_;
    rc.peer = &bss_;
    memcpy(rc.peer_mac, kAp, 6);
    const std::string label = "Secure LTF Expansion";
    // The derivation yields 272 bits, 34 bytes: the SAC in the first 2, low byte first, then two
    // 16-byte keys at offsets 2 and 18.
    const auto sac_of = [&](uint64_t c) {
        const bytes k = openssl_hmac::kdf_sha256(seed, label, be48(c), 272);
        return (uint32_t)k[0] | (uint32_t)k[1] << 8;
    };
    // The values cover a small counter, one whose increment carries out of the low 32 bits
    // (0xFFFFFFFF to 0x100000000), and one that fills all six bytes.
    for (uint64_t ctr : {0x10ull, 0xFFFFFFFFull, 0x123456789ABCull}) {
        SCOPED_TRACE(ctr);
        bytes ie = {255, 12, 94};
        for (int i = 0; i < 6; i++)
            ie.push_back((uint8_t)(ctr >> (8 * i)));
        // After the counter come the validation SAC 0x2211, the measurement SAC 0xBEEF, both low
        // byte first, and a last byte of 5. The expected answer takes over only the 0xBEEF; its
        // last byte is 0.
        ie.insert(ie.end(), {0x11, 0x22, 0xEF, 0xBE, 5});
        const uint32_t s0 = wlan_log_mem_written();
        ASSERT_EQ(wlan_rtt_11az_rsta_lmr_sec_params(&rc, ie.data(), (uint32_t)ie.size()), 0);
        // A SAC of 0 isn't used, so the counter moves on until the derived one is nonzero. The
        // keys, unlike this, stay those of the initiator's own counter.
        uint64_t next = ctr + 1;
        while (sac_of(next) == 0)
            next++;
        bytes want = {255, 12, 94};
        for (int i = 0; i < 6; i++)
            want.push_back((uint8_t)(next >> (8 * i)));
        const uint32_t sac = sac_of(next);
        want.insert(want.end(), {(uint8_t)sac, (uint8_t)(sac >> 8), 0xEF, 0xBE, 0});
        EXPECT_EQ(bytes(rc.az_sec_ltf_ie, rc.az_sec_ltf_ie + 14), want);
        uint8_t sltf[WAL_RTT_11AZ_SLTF_BYTES];
        ASSERT_EQ(wal_rtt_11az_get_sltf_params(wal_bss_->sw_peer_id, sltf), 0u);
        EXPECT_EQ(bytes(sltf, sltf + sizeof sltf), want) << "programmed for the peer's LMR";
        /* The initiator's counter's keys and its measurement SAC in the
         * peer's ranging entry. */
        EXPECT_EQ(wal_rtt_11az_get_hw_value(wal_bss_), 0xBEEFu);
        const bytes keys = openssl_hmac::kdf_sha256(seed, label, be48(ctr), 272);
        // The first key goes with the peer's address and the second with the vdev's own. Both
        // records use the counter as received, not the next one.
        const bytes rec1 = record(keys, 2, kAp, ctr), rec2 = record(keys, 18, vdev_.mac_addr, ctr);
        const rtt_11az_hw_info *hw = wal_rtt_11az_hw_info_of(wal_bss_);
        ASSERT_NE(hw, nullptr);
        EXPECT_EQ(bytes(hw->ltf2, hw->ltf2 + 32), rec1);
        bytes ltf1_rec2(32);
        // In ltf1 the words of the record's two halves alternate: bytes 0 to 3 are from the first
        // half, 4 to 7 from the second, and so on. The loop sorts them back so that the record can
        // be compared in one piece.
        for (uint32_t i = 0; i < 4; i++) {
            memcpy(ltf1_rec2.data() + 4 * i, hw->ltf1 + 8 * i, 4);
            memcpy(ltf1_rec2.data() + 16 + 4 * i, hw->ltf1 + 8 * i + 4, 4);
        }
        EXPECT_EQ(ltf1_rec2, rec2);
        const auto logs = wlan_test::logs_since(
            s0, "RESP: Populate Resp secure ltf Params LMR val_sac:0x%x, meas_sac:0x%x, secure_ltf_counter %d");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(logs[0].args[0], sac);
        EXPECT_EQ(logs[0].args[1], 0xBEEFu);
        /* No log record since s0 holds four key bytes in a row. */
        for (uint32_t i = s0; i < wlan_log_mem_written(); i++) {
            wlan_log_mem_rec r;
            // A record that can no longer be read from the log memory is passed over.
            if (!wlan_log_mem_read(i, &r))
                continue;
            for (uint32_t a : r.args)
                for (size_t k = 2; k + 4 <= keys.size(); k++) {
                    uint32_t le = 0;
                    memcpy(&le, keys.data() + k, 4);
                    EXPECT_NE(a, le);
                    EXPECT_NE(a, __builtin_bswap32(le));
                }
        }
    }
    /* Malformed elements and a context without its peer program nothing. */
    const bytes kept(rc.az_sec_ltf_ie, rc.az_sec_ltf_ie + 14);
    // The length 12 counts the extension id and the 11 bytes after it, so the whole element is 14
    // bytes. Each row below breaks one of these conditions and leaves the others intact.
    const bytes good = {255, 12, 94, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0};
    bytes wrong_len = good, wrong_ext = good;
    wrong_len[1] = 11;
    wrong_ext[2] = 93;
    struct row {
        const char *what;
        bytes ie;
        uint32_t len;
    } rows[] = {{"an element cut short", good, 13},
                {"a length other than 12", wrong_len, 14},
                {"another extension", wrong_ext, 14}};
    for (const row &r : rows) {
        EXPECT_EQ(wlan_rtt_11az_rsta_lmr_sec_params(&rc, r.ie.data(), r.len), -1) << r.what;
        // The element kept from the last good call must be unchanged: the checks come before
        // anything is written.
        EXPECT_EQ(bytes(rc.az_sec_ltf_ie, rc.az_sec_ltf_ie + 14), kept) << r.what;
    }
    rc.peer = nullptr;
    EXPECT_EQ(wlan_rtt_11az_rsta_lmr_sec_params(&rc, good.data(), 14), -1);
    rc.vdev = nullptr;
    wal_rtt_11az_free(wal_bss_);
    wlan_keymgmt_reset();
}

/* An initiator with PHY security: its protected request asks for secure
 * LTF with both transmit windows; the peer's PTK and LTF key seed are
 * installed. */
class AzRstaPhySec : public AzRsta {
protected:
    // Stands in for the peer's key entry. Only the cipher code in the low four bits of its first
    // byte is filled in; the rest stays zero.
    alignas(8) uint8_t key_entry_[512] = {};
    void *saved_key_ = nullptr;
    uint32_t saved_type_flags_ = 0;
    uint32_t saved_cap_ = 0;
    bytes seed_ = bytes(32);
    void SetUp() override
    {
        AzRsta::SetUp();
        if (HasFatalFailure())
            return;
        saved_key_ = wal_bss_->sw_peer_key;
        key_entry_[0] = (uint8_t)(wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM] & 0xFu);
        wal_bss_->sw_peer_key = key_entry_;
        // The key entry alone isn't enough: this flag marks the peer as having a unicast key, and
        // QPEER_T_MFP below marks it as using management frame protection.
        __atomic_or_fetch(&wal_bss_->peer_flgs, WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)wal_bss_->sw_peer_id);
        ASSERT_NE(q, nullptr);
        saved_type_flags_ = q->type_flags;
        q->type_flags |= QPEER_T_MFP;
        for (size_t i = 0; i < seed_.size(); i++)
            seed_[i] = (uint8_t)(0x51 + 3 * i);
        ASSERT_EQ(wal_rtt_11az_alloc(wal_bss_), 0u);
        saved_cap_ = rtt_->az.cap;
        // Only the transmit window capability is added, which is why the answer keeps one window
        // and drops the other. The repetition limits are raised to 7, so that they never bring a
        // request down to one repetition.
        rtt_->az.cap |= RTT_AZ_CAP_TX_WINDOW | 7u << RTT_AZ_CAP_TX_REP_SHIFT | 7u << RTT_AZ_CAP_RX_REP_SHIFT;
    }
    void TearDown() override
    {
        // The sessions end here, before the ranging entry, the key and the flags are taken away,
        // because ending one may still send a frame to the peer. The same loop in AzRsta::TearDown
        // then finds nothing to do.
        for (uint32_t i = 0; i < RTT_MAX_RESP_CTXT; i++)
            if (rtt_->resp[i].ftm_state != 0)
                (void)rtt_11az_resp_exit_clean(&rtt_->resp[i]);
        wal_rtt_11az_free(wal_bss_);
        wal_bss_->sw_peer_key = saved_key_;
        __atomic_and_fetch(&wal_bss_->peer_flgs, ~WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        if (qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)wal_bss_->sw_peer_id))
            q->type_flags = saved_type_flags_;
        rtt_->az.cap = saved_cap_;
        wlan_keymgmt_reset();
        AzRsta::TearDown();
    }
    // Kept out of SetUp, so that a test can also run without a seed. It returns void because of
    // the ASSERT inside.
    void install_seed()
    {
        wlan_keymgmt_keyseed_req req = {};
        memcpy(req.mac, kAp, 6);
        req.seed_len = (uint32_t)seed_.size();
        req.seed = seed_.data();
        ASSERT_EQ(KEYMGMT_ADD_KEYSEED_ENTRY(&vdev_, &req), 0u);
    }
    uint32_t sac_of(uint64_t c) const
    {
        const bytes k = openssl_hmac::kdf_sha256(seed_, "Secure LTF Expansion", rsta_sec_be48(c), 272);
        return (uint32_t)k[0] | (uint32_t)k[1] << 8;
    }
    // Gives the first counter after c, never c itself, whose SAC is nonzero. A start of 0
    // therefore yields 1 unless that SAC happens to be 0.
    uint64_t next_counter(uint64_t c) const
    {
        do
            c++;
        while (sac_of(c) == 0);
        return c;
    }
    static bytes rsta_sec_be48(uint64_t c)
    {
        bytes b;
        for (int i = 5; i >= 0; i--)
            b.push_back((uint8_t)(c >> (8 * i)));
        return b;
    }
    static bytes sltf_ie(uint64_t c, uint16_t val, uint16_t meas)
    {
        bytes e = {255, 12, 94};
        for (int i = 0; i < 6; i++)
            e.push_back((uint8_t)(c >> (8 * i)));
        e.insert(e.end(), {(uint8_t)val, (uint8_t)(val >> 8), (uint8_t)meas, (uint8_t)(meas >> 8), 0});
        return e;
    }
    /* A request asking for secure LTF with repetitions byte reps. */
    static bytes request(uint8_t reps, const bytes &extra = {})
    {
        bytes params = rtt_frames::rp_params(0, 0);
        // The repetitions byte: I2R in the low three bits and R2I in the next three. 0x12 asks for
        // two each way, 0x11 for one I2R and 0x0A for one R2I.
        params[3] = reps;
        return rtt_frames::cat(
            {rtt_frames::ranging_params(rtt_frames::cat({rtt_frames::ntb_sub(100, 10), {2, 1, 0x08 | 0x10 | 0x20}}),
                                        params),
             extra});
    }
    // Both forms come from the associated peer and differ only in protection: the unprotected one
    // is a plain public action, passed on with flag 0 and no security header.
    uint32_t protected_ftmr(const bytes &elements, bool is_protected = true)
    {
        const bytes f = is_protected
                            ? rtt_frames::action(kOwn, kAp, 34, 1, rtt_frames::cat({{1}, elements}), 0x40, 8, 5)
                            : rtt_frames::ftmr(kOwn, kAp, 1, elements);
        uint8_t *p = static_cast<uint8_t *>(malloc(f.size()));
        memcpy(p, f.data(), f.size());
        const uint32_t r = wlan_rtt_11az_recv_ftmr(
            rtt_, &bss_, &vdev_, p, (uint32_t)f.size(), is_protected ? 1u : 0u, is_protected ? 8u : 0u);
        free(p);
        return r;
    }
    /* The answers' bodies, past a protected frame's security header. */
    std::vector<bytes> ftm_bodies()
    {
        std::vector<bytes> out;
        for (const hw_air::tx_frame &f : on_air()) {
            bytes b = body_of(f);
            // A protected frame has 8 bytes of security header before its body. Once they are
            // gone, category, action and token sit at the same offsets in both forms, and the
            // filter below accepts either 4 with 33 or 34 with 2.
            if (f.bytes.size() > 1 && (f.bytes[1] & 0x40u) != 0 && b.size() >= 8)
                b.erase(b.begin(), b.begin() + 8);
            if (b.size() >= 3 && ((b[0] == 4 && b[1] == 33) || (b[0] == 34 && b[1] == 2)))
                out.push_back(b);
        }
        return out;
    }
};

/* The answer to a PHY-secured request: status 1, the secure LTF
 * subelement with the windows both sides keep, the Secure LTF Parameters
 * element of the first counter whose SAC (recomputed with OpenSSL's HMAC)
 * is nonzero, and the session in security mode 2; refusals answer with a
 * failure FTM. */
TEST_F(AzRstaPhySec, ASecureLtfRequestIsAnsweredWithTheFirstCounterAndItsSac)
{
    struct row {
        const char *what;
        bool seed, is_protected;
        uint8_t reps;
        uint32_t token, status;
        const char *log;
    } rows[] = {
        {"keys, seed and two repetitions each way", true, true, 0x12, 1, 1, nullptr},
        {"no LTF key seed",
         false,
         true,
         0x12,
         0,
         2,
         "rtt_11az_populate_resp_ftm_param: ERR: LTF Keyseed not installed yet"},
        {"an unprotected request",
         true,
         false,
         0x12,
         0,
         2,
         "rtt_11az_populate_resp_ftm_param: ERR: LTF Keyseed not installed yet"},
        {"one I2R repetition",
         true,
         true,
         0x11,
         0,
         2,
         "rtt_11az_populate_resp_ftm_param: ERR: PhySec with 1 rep not allowed"},
        {"one R2I repetition",
         true,
         true,
         0x0A,
         0,
         2,
         "rtt_11az_populate_resp_ftm_param: ERR: PhySec with 1 rep not allowed"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // The reset drops the seed and the counter from the row before. Each row therefore starts
        // without a seed and, once one is installed, from the first counter again.
        wlan_keymgmt_reset();
        if (r.seed)
            install_seed();
        (void)ftm_bodies();
        const uint32_t s0 = wlan_log_mem_written();
        ASSERT_EQ(protected_ftmr(request(r.reps), r.is_protected), 0u);
        const std::vector<bytes> a = ftm_bodies();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0][2], r.token);
        const uint8_t *rp = wlan_rtt_get_ranging_params_ie(a[0].data(), (uint32_t)a[0].size());
        ASSERT_NE(rp, nullptr);
        EXPECT_EQ(rp[3] & 3u, r.status);
        if (r.log != nullptr) {
            // A missing seed and an unprotected request end in the same log line, so that text
            // doesn't tell the two apart. The unprotected row gets it although a seed is
            // installed.
            EXPECT_EQ(logs_since(s0, r.log).size(), 1u);
            EXPECT_EQ(sessions(), 0u);
            continue;
        }
        uint32_t sl_len = 0;
        const uint8_t *sl = wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(rp, RTT_SUB_SEC_LTF, &sl_len);
        ASSERT_NE(sl, nullptr);
        // The request had 0x08, 0x10 and 0x20 set; the missing 0x20 is the I2R window.
        EXPECT_EQ(sl[2], 0x08 | 0x10) << "R2I window kept (transmit capability), I2R dropped (no receive capability)";
        const uint8_t *e = wlan_rtt_get_ie(a[0].data() + RTT_FTM_FIXED_BYTES,
                                           (uint32_t)a[0].size() - RTT_FTM_FIXED_BYTES,
                                           RTT_EID_EXT,
                                           RTT_EXT_SEC_LTF);
        ASSERT_NE(e, nullptr) << "the answer carries the Secure LTF Parameters element";
        // No sequence has run yet, so the search starts after 0, and the measurement SAC in the
        // answer is 0.
        const uint64_t c1 = next_counter(0);
        EXPECT_EQ(bytes(e, e + 14), sltf_ie(c1, (uint16_t)sac_of(c1), 0));
        resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt_, kAp);
        ASSERT_NE(rc, nullptr);
        EXPECT_EQ(rc->az_sess_flags & RTT_AZ_SF_SEC_MASK, 2u);
        EXPECT_EQ(wal_rtt_11az_get_hw_value(wal_bss_), sac_of(c1)) << "the MAC sounds with the counter's SAC";
        /* Each sequence moves the LMR to the next counter, the previous
         * SAC its measurement SAC; another frame type leaves it. */
        uint64_t c = c1;
        // The types 2 and 7 move the counter on and 5 doesn't. Placing 5 between them shows that
        // type 7 continues from the counter type 2 left.
        for (uint8_t type : {2, 5, 7}) {
            SCOPED_TRACE(type);
            rtt_11az_seq_ind rec{};
            rec.frame_type = type;
            const bytes before(rc->az_sec_ltf_ie, rc->az_sec_ltf_ie + 14);
            EXPECT_EQ(rtt_11az_rsta_process_new_ranging(rtt_, rc, &rec), 0u);
            if (type == 5) {
                EXPECT_EQ(bytes(rc->az_sec_ltf_ie, rc->az_sec_ltf_ie + 14), before);
                continue;
            }
            const uint64_t n = next_counter(c);
            // For type 2 this is the second counter with the first one's SAC as measurement SAC,
            // and for type 7 the third counter with the second one's.
            const bytes want = sltf_ie(n, (uint16_t)sac_of(n), (uint16_t)sac_of(c));
            EXPECT_EQ(bytes(rc->az_sec_ltf_ie, rc->az_sec_ltf_ie + 14), want);
            uint8_t sltf[WAL_RTT_11AZ_SLTF_BYTES];
            ASSERT_EQ(wal_rtt_11az_get_sltf_params(wal_bss_->sw_peer_id, sltf), 0u);
            EXPECT_EQ(bytes(sltf, sltf + sizeof sltf), want) << "programmed for the peer's next LMR";
            c = n;
        }
        (void)rtt_11az_resp_exit_clean(rc);
    }
}

/* A request that carries the initiator's Secure LTF Parameters element:
 * the LMR follows the initiator's counter. */
TEST_F(AzRstaPhySec, TheInitiatorsCounterInTheRequestLeadsTheLmr)
{
    install_seed();
    const uint64_t ista = 0x4242;
    ASSERT_EQ(protected_ftmr(request(0x12, sltf_ie(ista, 0x1111, 0x2222))), 0u);
    resp_ctxt *rc = wlan_rtt_11az_find_resp(rtt_, kAp);
    ASSERT_NE(rc, nullptr);
    // The request's counter replaces the start from 0: the answer uses the first counter after
    // 0x4242 with a nonzero SAC. It echoes the measurement SAC 0x2222, while the validation SAC
    // 0x1111 appears nowhere in it.
    const uint64_t n = next_counter(ista);
    EXPECT_EQ(bytes(rc->az_sec_ltf_ie, rc->az_sec_ltf_ie + 14), sltf_ie(n, (uint16_t)sac_of(n), 0x2222));
    EXPECT_EQ(rc->az_sltf_counter, n);
    const std::vector<bytes> a = ftm_bodies();
    ASSERT_EQ(a.size(), 1u);
    const uint8_t *e = wlan_rtt_get_ie(
        a[0].data() + RTT_FTM_FIXED_BYTES, (uint32_t)a[0].size() - RTT_FTM_FIXED_BYTES, RTT_EID_EXT, RTT_EXT_SEC_LTF);
    ASSERT_NE(e, nullptr);
    // The answer on the air has the same element as the context, so the initiator learns the next
    // counter from the FTM already, before any LMR.
    EXPECT_EQ(bytes(e, e + 14), sltf_ie(n, (uint16_t)sac_of(n), 0x2222));
}

}  // namespace rsta_sec_ltf
