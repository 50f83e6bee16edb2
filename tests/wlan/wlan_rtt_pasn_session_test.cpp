/*
 * PASN sessions of secured ranging on a radio whose frames reach the air:
 * a peer's unprotected deauthentication starts an SA Query, the answer
 * keeps the session, silence asks the host to delete the peer (0x14005,
 * unless the radio's configuration suppresses it), the host's
 * deauthentication goes on the air with reason 3, the PASN authentication
 * frames are counted per transaction and the session table holds sixteen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_rtt_ftm_env.h"
#include "wal/testing/wal_concurrency_testing.h"
#include "wal/vdev/wal_vdev.h"
#include "wal/wal_peer_key.h"
#include "wlan/offldmgr.h"
#include "wlan/resmgr/resmgr.h"
#include "wlan/resmgr/resmgr_dyn_sch.h"
#include "wlan/resmgr/resmgr_ocm.h"
#include "wlan/resmgr/resmgr_ocs.h"
#include "wlan/resmgr/testing/resmgr_testing.h"
#include "wlan/rtt/wlan_rtt_11az_api.h"
#include "wlan/rtt/wlan_rtt_chan.h"
#include "wlan/rtt/wlan_rtt_pasn.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;
using wmi_capture::sent_evt;

constexpr uint32_t kIv = 8;

bool listed(const cmnos_timer *t) { return t->next != CMNOS_TIMER_NOT_LISTED; }

class PasnSession : public FtmEnv {
protected:
    alignas(8) uint8_t key_entry_[512] = {};
    void *saved_key_ = nullptr;
    uint8_t saved_type_ = 0;
    pasn_ctxt *pc_ = nullptr;

    void SetUp() override
    {
        FtmEnv::SetUp();
        if (HasFatalFailure())
            return;
        /* The access point is a ranging peer with a CCMP key. */
        saved_type_ = bss_.peer_type;
        bss_.peer_type = WLAN_PEER_TYPE_PASN;
        saved_key_ = wal_bss_->sw_peer_key;
        key_entry_[0] = (uint8_t)((key_entry_[0] & 0xF0u) | (wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM] & 0xFu));
        wal_bss_->sw_peer_key = key_entry_;
        __atomic_or_fetch(&wal_bss_->peer_flgs, WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        pc_ = wlan_rtt_pasn_ctxt(0);
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, nullptr), 0u);
        on_air();
    }
    void TearDown() override
    {
        air();
        wal_bss_->sw_peer_key = saved_key_;
        __atomic_and_fetch(&wal_bss_->peer_flgs, ~WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        bss_.peer_type = saved_type_;
        rtt_->az.cfg_flags = 0;
        FtmEnv::TearDown();
    }
    void run_for(uint64_t us) { rt0_.run_to(virtual_rt0::now_us() + us); }
    pasn_session *session() { return wlan_rtt_pasn_find_session(pc_, kAp); }
    uint32_t rx(uint32_t cls, const bytes &f)
    {
        offldmgr_rxbuf buf{};
        buf.frame = f.data();
        buf.len = (uint32_t)f.size();
        return wlan_rtt_nondata_rx_handler(&bss_, cls, &buf);
    }
    static bytes hdr(uint8_t fc0, uint8_t fc1)
    {
        bytes f = {fc0, fc1, 0, 0};
        f.insert(f.end(), kOwn, kOwn + 6);
        f.insert(f.end(), kAp, kAp + 6);
        f.insert(f.end(), kAp, kAp + 6);
        f.push_back(0x20), f.push_back(0);
        return f;
    }
    static bytes deauth(bool protect, uint16_t reason = 7)
    {
        bytes f = hdr(0xC0, protect ? 0x40 : 0);
        if (protect)
            f.insert(f.end(), kIv, 0);
        f.push_back((uint8_t)reason), f.push_back((uint8_t)(reason >> 8));
        return f;
    }
    static bytes sa_query(uint8_t act, uint16_t tid)
    {
        bytes f = hdr(0xD0, 0x40);
        f.insert(f.end(), {1, 0, 0, 0x20, 0, 0, 0, 0});
        f.insert(f.end(), {8, act, (uint8_t)tid, (uint8_t)(tid >> 8)});
        return f;
    }
    /* Management frames to the access point that went on the air since
     * the last look, with their subtype byte. */
    std::vector<hw_air::tx_frame> to_ap(uint8_t fc0)
    {
        air();
        std::vector<hw_air::tx_frame> out;
        for (const hw_air::tx_frame &f : on_air())
            if (f.bytes.size() >= 24 && f.bytes[0] == fc0 && memcmp(f.bytes.data() + 4, kAp, 6) == 0)
                out.push_back(f);
        return out;
    }
    void authorize()
    {
        /* The host's status entry {header, peer, status 0, self}. */
        uint8_t e[24] = {};
        const uint32_t hdr_word = 0x422u << 16 | 20u;
        memcpy(e, &hdr_word, 4);
        memcpy(e + 4, kAp, 6);
        memcpy(e + 16, kOwn, 6);
        wmi_parsed_ent ent{e, 1, 0};
        wlan_rtt_pasn_auth_status_cmd_hdlr(&ent, 1);
        ASSERT_EQ(session()->pasn_state, RTT_PASN_AUTHORIZED);
    }
    std::vector<sent_evt> delete_events()
    {
        std::vector<sent_evt> out;
        for (const sent_evt &e : wmi_capture::g_sent)
            if (e.id() == RTT_PASN_DEL_EVT_ID)
                out.push_back(e);
        return out;
    }
};

TEST_F(PasnSession, AnUnprotectedDeauthStartsAnSaQueryThatTheAnswerEnds)
{
    /* Before the host authorizes the peer nothing happens. */
    EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u);
    EXPECT_TRUE(to_ap(0xD0).empty());
    authorize();
    EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u);
    const auto q = to_ap(0xD0);
    ASSERT_EQ(q.size(), 1u);
    const bytes &f = q[0].bytes;
    ASSERT_GE(f.size(), 24u + kIv + 4u);
    EXPECT_EQ(f[1] & 0x40, 0x40) << "the query is protected";
    EXPECT_EQ(bytes(f.begin() + 24 + kIv, f.begin() + 24 + kIv + 4), (bytes{8, 0, 1, 0}))
        << "category 8, action 0, the session's first transaction id";
    pasn_session *s = session();
    EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_WAIT);
    EXPECT_TRUE(listed(&s->sa_query_timer));
    /* A second deauthentication during the query changes nothing. */
    EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u);
    EXPECT_TRUE(to_ap(0xD0).empty());
    EXPECT_EQ(s->trans_id, 2u);
    /* A response with another id is not the answer; the right one is. */
    EXPECT_EQ(rx(OFLD_FRM_ACTION, sa_query(1, 7)), 1u);
    EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_WAIT);
    EXPECT_EQ(rx(OFLD_FRM_ACTION, sa_query(1, 1)), 1u);
    EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_IDLE);
    EXPECT_FALSE(listed(&s->sa_query_timer));
    run_for(200000);
    EXPECT_TRUE(delete_events().empty());
    EXPECT_EQ(session(), s) << "the answered query keeps the session";
    /* The peer's own SA Query request is answered with its id. */
    EXPECT_EQ(rx(OFLD_FRM_ACTION, sa_query(0, 0x1234)), 1u);
    const auto rsp = to_ap(0xD0);
    ASSERT_EQ(rsp.size(), 1u);
    EXPECT_EQ(bytes(rsp[0].bytes.begin() + 24 + kIv, rsp[0].bytes.begin() + 24 + kIv + 4), (bytes{8, 1, 0x34, 0x12}));
    /* Deauthentication frames too short for their reason code are dropped
     * and counted, from one byte on. */
    const bytes d = deauth(false);
    for (size_t n : {size_t{1}, size_t{24}, size_t{25}}) {
        const uint32_t drops = pc_->drops;
        EXPECT_EQ(rx(OFLD_FRM_DEAUTH, bytes(d.begin(), d.begin() + (long)n)), 0u) << n;
        EXPECT_EQ(pc_->drops, drops + 1) << n;
    }
    /* An unprotected or cut SA Query is not taken. */
    bytes open = sa_query(1, 2);
    open[1] = 0;
    EXPECT_EQ(rx(OFLD_FRM_ACTION, open), 0u);
    const bytes full = sa_query(1, 2);
    const bytes cut(full.begin(), full.begin() + 24 + kIv + 3);
    EXPECT_EQ(rx(OFLD_FRM_ACTION, cut), 0u);
}

TEST_F(PasnSession, ASilentPeerIsReportedForDeletionUnlessTheRadioSuppressesIt)
{
    struct row {
        const char *what;
        uint8_t cfg;
        size_t events;
    } rows[] = {{"the host is asked", 0, 1}, {"configuration bit 2 suppresses the event", 0x04, 0}};
    for (const row &r : rows) {
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        wlan_rtt_pasn_delete_session(&bss_);
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, nullptr), 0u);
        authorize();
        rtt_->az.cfg_flags = r.cfg;
        rx(OFLD_FRM_DEAUTH, deauth(false));
        ASSERT_EQ(to_ap(0xD0).size(), 1u) << r.what;
        run_for(110000);
        pasn_session *s = session();
        EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_TIMED_OUT) << r.what;
        EXPECT_EQ(s->pasn_state, RTT_PASN_DELETE_REQ) << r.what;
        const auto ev = delete_events();
        ASSERT_EQ(ev.size(), r.events) << r.what;
        if (r.events == 0)
            continue;
        const bytes p = ev[0].payload();
        const bytes want = {0x04,   0x00,   0x20, 0x04, 2,    0,    0,      0,      0x10,   0x00,
                            0x12,   0x00,   0x0C, 0x00, 0x21, 0x04, kAp[0], kAp[1], kAp[2], kAp[3],
                            kAp[4], kAp[5], 0,    0,    0x02, 0,    0,      0};
        EXPECT_EQ(p, want) << r.what;
    }
}

TEST_F(PasnSession, TheHostsDeauthenticationGoesOnTheAirWithReasonThree)
{
    authorize();
    /* The host's command {header 0x423, vdev, 0, 0, peer}. */
    uint8_t cmd[24] = {};
    const uint32_t hdr_word = 0x423u << 16 | 20u;
    memcpy(cmd, &hdr_word, 4);
    cmd[4] = 2;
    memcpy(cmd + 16, kAp, 6);
    wmi_parsed_ent ent{cmd, 1, 0};
    wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
    const auto d = to_ap(0xC0);
    ASSERT_EQ(d.size(), 1u);
    const bytes &f = d[0].bytes;
    ASSERT_GE(f.size(), 24u + kIv + 2u);
    EXPECT_EQ(f[1] & 0x40, 0x40);
    EXPECT_EQ(f[24 + kIv] | f[25 + kIv] << 8, 3);
    EXPECT_EQ(d[0].mhz, 5180u) << "on the session's channel";
    EXPECT_EQ(delete_events().size(), 1u);
    /* A peer nobody knows and a command cut short change nothing. */
    const uint32_t t0 = trace_idx();
    memcpy(cmd + 16, "\x02\x00\x00\x00\x00\x09", 6);
    wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
    const uint32_t short_hdr = 0x423u << 16 | 8u;
    memcpy(cmd, &short_hdr, 4);
    wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
    EXPECT_TRUE(to_ap(0xC0).empty());
    (void)t0;
}

/* An initiator's session whose own address is not its vdev's has the MAC
 * take that address before its frame goes out (the frame leaves from it)
 * and gives it back once nothing more comes to it: a deauthentication at
 * once, an SA Query once answered or timed out.  A responder's session and
 * an initiator on the vdev's own address register nothing; an address the
 * MAC cannot take sends nothing, and an SA Query left unsent asks the host
 * to delete the peer. */
TEST_F(PasnSession, AnInitiatorsOwnAddressIsTheMacsWhileItsFrameAndTheAnswerAreOnTheAir)
{
    const uint8_t kSelf[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x99};
    const uint8_t kGroup[6] = {0x03, 0x0a, 0xf5, 0x10, 0x20, 0x99};
    enum ends { ANSWER, TIMEOUT, DEAUTH };
    struct row {
        const char *what;
        uint32_t role;
        const uint8_t *self;
        ends end;
        bool registered; /* the MAC holds self while the answer may come */
        bool sent;
    } rows[] = {
        {"initiator's query, answered", RTT_PASN_ROLE_ISTA, kSelf, ANSWER, true, true},
        {"initiator's query, unanswered", RTT_PASN_ROLE_ISTA, kSelf, TIMEOUT, true, true},
        {"initiator's deauthentication", RTT_PASN_ROLE_ISTA, kSelf, DEAUTH, false, true},
        {"initiator on the vdev's address", RTT_PASN_ROLE_ISTA, kOwn, ANSWER, false, true},
        {"responder's query", RTT_PASN_ROLE_RSTA, kSelf, ANSWER, false, true},
        {"initiator on a group address", RTT_PASN_ROLE_ISTA, kGroup, TIMEOUT, false, false},
    };
    wal_vdev wv{};
    wv.vdev_id = vdev_.vdev_id;
    vdev_.wal_vdev_ptr = &wv;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        wlan_rtt_pasn_delete_session(&bss_);
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, &bss_, r.self, kAp, r.role, nullptr), 0u);
        authorize();
        wmi_capture::g_sent.clear();
        const uint32_t since = wlan_log_mem_written();
        if (r.end == DEAUTH) {
            uint8_t cmd[24] = {};
            const uint32_t hdr_word = 0x423u << 16 | 20u;
            memcpy(cmd, &hdr_word, 4);
            memcpy(cmd + 16, kAp, 6);
            wmi_parsed_ent ent{cmd, 1, 0};
            wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
        } else {
            EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u);
        }
        const auto out = to_ap(r.end == DEAUTH ? 0xC0 : 0xD0);
        ASSERT_EQ(out.size(), r.sent ? 1u : 0u);
        if (r.sent)
            EXPECT_EQ(bytes(out[0].bytes.begin() + 10, out[0].bytes.begin() + 16), bytes(r.self, r.self + 6))
                << "the frame leaves from the session's own address";
        EXPECT_EQ(wal_random_mac_valid() != 0, r.registered);
        EXPECT_EQ(logs_since(since, "wlan_rtt_pasn_post_channel_switch_handler Failed to register mac addr").size(),
                  r.sent ? 0u : 1u);
        if (r.end == ANSWER && r.sent)
            EXPECT_EQ(rx(OFLD_FRM_ACTION, sa_query(1, 1)), 1u);
        run_for(200000);
        EXPECT_EQ(wal_random_mac_valid(), 0u) << "given back";
        EXPECT_EQ(logs_since(since, "wal_vdev_add_random_mac_addr").size(), r.registered || r.end == DEAUTH ? 1u : 0u);
        EXPECT_EQ(logs_since(since, "wal_vdev_del_random_mac_addr").size(), r.registered || r.end == DEAUTH ? 1u : 0u);
        EXPECT_EQ(delete_events().size(), r.end == ANSWER ? 0u : 1u)
            << "the unanswered or unsent query, the deauthentication";
        EXPECT_EQ(pc_->curr, nullptr);
    }
    wlan_rtt_pasn_delete_session(&bss_);
    vdev_.wal_vdev_ptr = nullptr;
}

TEST_F(PasnSession, TheRadioStaysAwakeWhileASessionsFrameGoesOut)
{
    authorize();
    const char *const fmt = "wlan_rtt_pm_arb_req(): mac_id: %d state: %d client: %d client_bitmap: 0x%x";
    uint8_t cmd[24] = {};
    const uint32_t hdr_word = 0x423u << 16 | 20u;
    memcpy(cmd, &hdr_word, 4);
    memcpy(cmd + 16, kAp, 6);
    wmi_parsed_ent ent{cmd, 1, 0};
    struct row {
        const char *what;
        uint8_t fc0; /* the frame on the air */
    } rows[] = {{"an SA Query after an unprotected deauthentication", 0xD0}, {"the host's deauthentication", 0xC0}};
    for (const row &r : rows) {
        const uint32_t s0 = wlan_log_mem_written();
        if (r.fc0 == 0xD0)
            EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u) << r.what;
        else
            wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
        EXPECT_EQ(to_ap(r.fc0).size(), 1u) << r.what;
        /* A hold of the PASN client before the frame and its release after. */
        const auto votes = logs_since(s0, fmt);
        ASSERT_EQ(votes.size(), 2u) << r.what;
        EXPECT_EQ(votes[0].args[1], (uint32_t)RTT_PM_STATE_HOLD) << r.what;
        EXPECT_EQ(votes[0].args[2], (uint32_t)RTT_PM_CLIENT_PASN) << r.what;
        EXPECT_EQ(votes[1].args[1], (uint32_t)RTT_PM_STATE_RELEASE) << r.what;
        EXPECT_EQ(votes[1].args[2], (uint32_t)RTT_PM_CLIENT_PASN) << r.what;
        EXPECT_EQ(votes[1].args[3] & (1u << RTT_PM_CLIENT_PASN), 1u << RTT_PM_CLIENT_PASN)
            << "held while the frame went out";
        EXPECT_EQ(rtt_->pm_client_bitmap[0] & (1u << RTT_PM_CLIENT_PASN), 0u) << r.what;
        cmnos_timer_disarm(&session()->sa_query_timer);
        session()->sa_query_state = RTT_PASN_SAQ_IDLE;
    }
}

TEST_F(PasnSession, ASessionOnAnotherChannelAsksForItAndCompletesUnsentWhenRefused)
{
    /* The session ranges on 5500 MHz while the vdev runs on 5180; the rig's
     * radio has no off-channel scheduler, so every request is refused. */
    wlan_rtt_pasn_delete_session(&bss_);
    rtt_chan_rec far{};
    far.mhz = 5500;
    far.center_freq1 = 5500;
    ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, &far), 0u);
    uint8_t cmd[24] = {};
    const uint32_t hdr_word = 0x423u << 16 | 20u;
    memcpy(cmd, &hdr_word, 4);
    memcpy(cmd + 16, kAp, 6);
    wmi_parsed_ent ent{cmd, 1, 0};
    const char *const req_fmt = "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, "
                                "start_tsf:0x%x, flags:%d";
    struct row {
        const char *what;
        uint8_t fc0;  /* the frame that stays off the air */
        uint32_t dur; /* the hold asked for */
    } rows[] = {{"an SA Query after an unprotected deauthentication", 0xD0, 120000},
                {"the host's deauthentication", 0xC0, 20000}};
    for (const row &r : rows) {
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        authorize();
        const uint32_t s0 = wlan_log_mem_written();
        if (r.fc0 == 0xD0)
            EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u) << r.what;
        else
            wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
        const auto reqs = logs_since(s0, req_fmt);
        ASSERT_EQ(reqs.size(), 1u) << r.what;
        EXPECT_EQ(reqs[0].args[0], 3u) << "the PASN client";
        EXPECT_EQ(reqs[0].args[1], r.dur) << r.what;
        EXPECT_EQ(reqs[0].args[2], 5500u) << r.what;
        EXPECT_EQ(reqs[0].args[3], 4u) << r.what;
        const auto st = logs_since(s0, "wlan_rtt_pasn_channel_switch_req status %d");
        ASSERT_EQ(st.size(), 1u) << r.what;
        EXPECT_NE(st[0].args[0], 0u) << r.what;
        EXPECT_TRUE(to_ap(r.fc0).empty()) << "nothing goes out on the vdev's channel: " << r.what;
        pasn_session *s = session();
        ASSERT_NE(s, nullptr) << r.what;
        EXPECT_EQ(s->frame_state, RTT_PASN_FS_NONE) << r.what;
        EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_IDLE) << "no query is awaited: " << r.what;
        EXPECT_FALSE(listed(&s->sa_query_timer)) << r.what;
        EXPECT_EQ(pc_->curr, nullptr) << r.what;
        EXPECT_EQ(pc_->chan_state, (uint32_t)RTT_CHAN_NONE) << r.what;
        EXPECT_EQ(delete_events().size(), 1u) << "the host is asked to delete the peer: " << r.what;
        EXPECT_EQ(rtt_->pm_client_bitmap[0] & (1u << RTT_PM_CLIENT_PASN), 0u) << r.what;
        /* The next row starts from an authorized session again. */
        s->pasn_state = 0;
    }
    /* Channel events without a request change nothing. */
    for (uint32_t ev : {0u, 1u, 3u, 4u})
        wlan_rtt_pasn_channel_switch_hdlr(pc_, ev);
    EXPECT_EQ(pc_->curr, nullptr);
    EXPECT_TRUE(to_ap(0xD0).empty());
    EXPECT_TRUE(to_ap(0xC0).empty());
}

/* The same radio with the off-channel scheduler that module init builds. */
class PasnSessionOcs : public PasnSession {
protected:
    resmgr *rm_ = nullptr;
    void SetUp() override
    {
        PasnSession::SetUp();
        if (HasFatalFailure())
            return;
        resmgr_reset();
        rm_ = resmgr_create(dev_, dev_->res_cfg.num_vdevs);
        ASSERT_NE(rm_, nullptr);
    }
    void TearDown() override
    {
        /* The sessions' holds go first, then the scheduler's timers. */
        wlan_rtt_pasn_deinit();
        if (rm_ != nullptr && rm_->ocm != nullptr) {
            if (resmgr_ocs *ocs = rm_->ocm->ocs[0]) {
                cmnos_timer_disarm(&ocs->tsf_timer);
                cmnos_timer_disarm(&ocs->defer_timer);
            }
            if (resmgr_dyn_sch_ctx *ds = rm_->ocm->dyn_sch[0])
                cmnos_timer_disarm(&ds->timer);
        }
        resmgr_reset();
        PasnSession::TearDown();
    }
};

TEST_F(PasnSessionOcs, ASessionOnAnotherChannelSendsItsFrameThereOnceGranted)
{
    rtt_chan_rec far{};
    far.mhz = 5500;
    far.center_freq1 = 5500;
    uint8_t cmd[24] = {};
    const uint32_t hdr_word = 0x423u << 16 | 20u;
    memcpy(cmd, &hdr_word, 4);
    memcpy(cmd + 16, kAp, 6);
    wmi_parsed_ent ent{cmd, 1, 0};
    const char *const req_fmt = "RTT_CHANNEL_SWITCH_REQ  module_id %d duration = %d channel = %d priority = %d, fn:%p, "
                                "start_tsf:0x%x, flags:%d";
    struct row {
        const char *what;
        uint8_t fc0;  /* the frame on the session's channel */
        uint32_t dur; /* the hold asked for */
    } rows[] = {{"an SA Query after an unprotected deauthentication", 0xD0, 120000},
                {"the host's deauthentication", 0xC0, 20000}};
    for (const row &r : rows) {
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        wlan_rtt_pasn_delete_session(&bss_);
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, &bss_, kOwn, kAp, RTT_PASN_ROLE_ISTA, &far), 0u);
        authorize();
        const uint32_t s0 = wlan_log_mem_written();
        if (r.fc0 == 0xD0)
            EXPECT_EQ(rx(OFLD_FRM_DEAUTH, deauth(false)), 1u) << r.what;
        else
            wlan_rtt_pasn_deauth_cmd_hdlr(&ent, 1);
        const auto reqs = logs_since(s0, req_fmt);
        ASSERT_EQ(reqs.size(), 1u) << r.what;
        EXPECT_EQ(reqs[0].args[1], r.dur) << r.what;
        EXPECT_EQ(reqs[0].args[2], 5500u) << r.what;
        EXPECT_TRUE(to_ap(r.fc0).empty()) << "nothing before the grant: " << r.what;
        run_for(50000);
        const auto f = to_ap(r.fc0);
        ASSERT_EQ(f.size(), 1u) << r.what;
        EXPECT_EQ(f[0].mhz, 5500u) << r.what;
        ASSERT_GE(f[0].bytes.size(), 24u + kIv + 2u) << r.what;
        EXPECT_EQ(f[0].bytes[1] & 0x40, 0x40) << "protected: " << r.what;
        pasn_session *s = session();
        ASSERT_NE(s, nullptr) << r.what;
        if (r.fc0 == 0xD0) {
            EXPECT_EQ(bytes(f[0].bytes.begin() + 24 + kIv, f[0].bytes.begin() + 24 + kIv + 4), (bytes{8, 0, 1, 0}));
            EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_WAIT);
            /* The answer, heard on that channel, keeps the session. */
            EXPECT_EQ(rx(OFLD_FRM_ACTION, sa_query(1, 1)), 1u);
            EXPECT_EQ(s->sa_query_state, RTT_PASN_SAQ_IDLE);
            run_for(200000);
            EXPECT_TRUE(delete_events().empty());
        } else {
            EXPECT_EQ(f[0].bytes[24 + kIv] | f[0].bytes[25 + kIv] << 8, 3);
            EXPECT_EQ(delete_events().size(), 1u);
        }
        EXPECT_EQ(pc_->curr, nullptr) << r.what;
    }
}

TEST_F(PasnSession, SixteenSessionsFitAndTheSeventeenthIsRefused)
{
    uint8_t mac[6] = {0x02, 0x55, 0, 0, 0, 0};
    for (uint32_t i = 1; i < RTT_PASN_SESSIONS; i++) {
        mac[5] = (uint8_t)i;
        ASSERT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, nullptr, kOwn, mac, RTT_PASN_ROLE_RSTA, nullptr), 0u) << i;
    }
    mac[5] = 99;
    const uint32_t t0 = trace_idx();
    EXPECT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, nullptr, kOwn, mac, RTT_PASN_ROLE_RSTA, nullptr), 2u);
    EXPECT_EQ(traces_since(t0), 1u);
    EXPECT_EQ(wlan_rtt_pasn_find_session(pc_, mac), nullptr);
    mac[5] = 3;
    EXPECT_EQ(wlan_rtt_pasn_add_session(pc_, &vdev_, nullptr, kOwn, mac, RTT_PASN_ROLE_RSTA, nullptr), 2u)
        << "a peer already in a session";
    for (uint32_t i = 1; i < RTT_PASN_SESSIONS; i++) {
        mac[5] = (uint8_t)i;
        pasn_session *s = wlan_rtt_pasn_find_session(pc_, mac);
        ASSERT_NE(s, nullptr);
        s->flags = 0;
    }
}

TEST_F(PasnSession, PasnAuthenticationFramesAreCountedPerTransaction)
{
    rtt_11az_vdev *v = wlan_rtt_11az_vdev_rec(rtt_, &vdev_);
    const auto auth = [](uint16_t alg, uint16_t seq, const uint8_t *to) {
        bytes f = {0xB0, 0, 0, 0};
        f.insert(f.end(), to, to + 6);
        f.insert(f.end(), kAp, kAp + 6);
        f.insert(f.end(), to, to + 6);
        f.push_back(0), f.push_back(0);
        f.insert(f.end(), {(uint8_t)alg, (uint8_t)(alg >> 8), (uint8_t)seq, (uint8_t)(seq >> 8), 0, 0});
        return f;
    };
    const uint8_t other[6] = {0x02, 0x77, 0, 0, 0, 1};
    const bytes whole = auth(7, 1, kOwn);
    struct row {
        const char *what;
        bytes f;
        uint32_t ret;
        uint32_t counts[3];
    } rows[] = {
        {"PASN frame 1", auth(7, 1, kOwn), RTT_AUTH_TO_HOST, {1, 0, 0}},
        {"PASN frame 2", auth(7, 2, kOwn), RTT_AUTH_TO_HOST, {1, 1, 0}},
        {"PASN frame 3", auth(7, 3, kOwn), RTT_AUTH_TO_HOST, {1, 1, 1}},
        {"PASN frame 4 is passed up but not counted", auth(7, 4, kOwn), RTT_AUTH_TO_HOST, {1, 1, 1}},
        {"open system authentication", auth(0, 1, kOwn), RTT_AUTH_NOT_PASN, {1, 1, 1}},
        {"to an address of no vdev", auth(7, 1, other), RTT_AUTH_NOT_PASN, {1, 1, 1}},
        {"cut before the algorithm's fields", bytes(whole.begin(), whole.begin() + 29), RTT_AUTH_NOT_PASN, {1, 1, 1}},
    };
    for (const row &r : rows) {
        EXPECT_EQ(wlan_rtt_auth_frame_rx_handler(r.f.data(), (uint32_t)r.f.size()), r.ret) << r.what;
        /* The receive path passes every one of them on to the host. */
        EXPECT_EQ(rx(OFLD_FRM_AUTH, r.f), 0u) << r.what;
        for (uint32_t i = 0; i < 3; i++)
            EXPECT_EQ(v->rsta.auth_rx[i], 2 * r.counts[i]) << r.what << " transaction " << i + 1;
    }
    /* The host's own frames, counted on completion. */
    wlan_rtt_11az_host_auth_tx(&vdev_, auth(7, 2, kAp).data(), 30, 1);
    wlan_rtt_11az_host_auth_tx(&vdev_, auth(7, 2, kAp).data(), 30, 0);
    wlan_rtt_11az_host_auth_tx(&vdev_, auth(7, 9, kAp).data(), 30, 1);
    EXPECT_EQ(v->rsta.auth_tx[1], 1u);
    EXPECT_EQ(v->rsta.auth_tx[0] + v->rsta.auth_tx[2], 0u);
}

}  // namespace
