/*
 * A PMF station's receive check on a radio whose frames reach the air:
 * unprotected deauthentications and disassociations are dropped and, for
 * reasons 6 and 7, start one SA Query whose protected request goes on the
 * air with the first transaction identifier; the access point's answer
 * ends it, a wrong identifier does not; a silent access point gets a
 * request every interval, then the disconnect event or the kick-out;
 * unprotected robust action frames are dropped, others go on; frames not
 * from the access point, replayed or cut short; repeated beacon failures
 * end in the kick-out with reason 7.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostif/htc/htc_testing.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/virtual_rt0.h"
#include "tests/support/wmi_evt_capture.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/peer/wal_peer_key.h"
#include "wlan/offldmgr.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"
#include "wlan/wlan_vdev_misc.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;
using wmi_capture::sent_evt;

constexpr uint32_t kIv = 8;
constexpr uint32_t kVdev = 2;

class PmfRx : public MgmtLocalEnv {
protected:
    virtual_rt0::Thread rt0_;
    alignas(8) uint8_t key_entry_[512] = {};
    void *saved_key_ = nullptr;
    size_t seen_ = 0;
    uint32_t pn_ = 1;

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        if (HasFatalFailure())
            return;
        htc_reset();
        wmi_dispatch_reset();
        wmi_svc_reset();
        wmi_evt_ops_set(&wmi_capture::k_evt_ops);
        wmi_capture::g_sent.clear();
        wmi_svc_init(dev_);
        wmi_svc_ctx_get()->ep_ctrl = 1;
        ASSERT_TRUE(rt0_.enter());
        wlan_pmf_reset();
        /* The access point is a PMF peer with a CCMP pairwise key. */
        saved_key_ = wal_bss_->sw_peer_key;
        key_entry_[0] = (uint8_t)((key_entry_[0] & 0xF0u) | (wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM] & 0xFu));
        wal_bss_->sw_peer_key = key_entry_;
        __atomic_or_fetch(&wal_bss_->peer_flgs, WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        const bytes igtk(16, 0x5A), ipn(8, 0);
        wlan_pmf_set_bip_cipher(kVdev, WLAN_PMF_CIPHER_CMAC);
        wlan_pmf_update_igtk(kVdev, 4, 16, ipn.data(), igtk.data());
        seen_ = hw_air::sent().size();
    }
    void TearDown() override
    {
        wal_tx_air_status_dsr(&wal_);
        wlan_pmf_reset();
        rt0_.leave();
        wal_bss_->sw_peer_key = saved_key_;
        __atomic_and_fetch(&wal_bss_->peer_flgs, ~WAL_PEER_FLGS_UCAST_KEY, __ATOMIC_SEQ_CST);
        wmi_capture::complete_all();
        wmi_capture::g_sent.clear();
        wmi_evt_ops_set(nullptr);
        wmi_svc_reset();
        MgmtLocalEnv::TearDown();
    }
    void sa_query_offload(uint32_t interval_ms, uint32_t retries)
    {
        uint32_t w[4] = {12u, kVdev, interval_ms, retries};
        wmi_parsed_ent ent{w, 1, 0};
        wlan_pmf_offload_cmd_handler(nullptr, 0x35001u, &ent, sizeof w);
    }
    uint32_t rx(const bytes &f, uint32_t desc_err = 0)
    {
        offldmgr_rxbuf buf{};
        buf.frame = f.data();
        buf.len = (uint32_t)f.size();
        buf.desc_err = desc_err;
        return wlan_pmf_mgmt_rx_handler(nullptr, &bss_, &buf);
    }
    static bytes hdr(uint8_t fc0, uint8_t fc1, const uint8_t *a1 = kOwn, const uint8_t *a2 = kAp)
    {
        bytes f = {fc0, fc1, 0, 0};
        f.insert(f.end(), a1, a1 + 6);
        f.insert(f.end(), a2, a2 + 6);
        f.insert(f.end(), kAp, kAp + 6);
        f.push_back(0x50), f.push_back(0x01);
        return f;
    }
    /* A CCMP header with the next packet number (bytes 0, 1, 4-7). */
    bytes ccmp()
    {
        const uint32_t pn = pn_++;
        return {(uint8_t)pn, (uint8_t)(pn >> 8), 0, 0x20, (uint8_t)(pn >> 16), (uint8_t)(pn >> 24), 0, 0};
    }
    bytes leave(uint8_t fc0, bool protect, uint16_t reason)
    {
        bytes f = hdr(fc0, protect ? 0x40 : 0);
        if (protect) {
            const bytes c = ccmp();
            f.insert(f.end(), c.begin(), c.end());
        }
        f.push_back((uint8_t)reason), f.push_back((uint8_t)(reason >> 8));
        return f;
    }
    bytes sa_query(uint8_t act, uint16_t id)
    {
        bytes f = hdr(0xD0, 0x40);
        const bytes c = ccmp();
        f.insert(f.end(), c.begin(), c.end());
        f.insert(f.end(), {8, act, (uint8_t)id, (uint8_t)(id >> 8)});
        return f;
    }
    /* The SA Query frames (category, action, identifier) that went to the
     * access point since the last look. */
    std::vector<bytes> queries()
    {
        air();
        const std::vector<hw_air::tx_frame> all = hw_air::sent();
        std::vector<bytes> out;
        for (size_t i = seen_; i < all.size(); i++) {
            const bytes &f = all[i].bytes;
            if (f.size() >= 24 + kIv + 4 && f[0] == 0xD0 && memcmp(f.data() + 4, kAp, 6) == 0) {
                EXPECT_EQ(f[1] & 0x40, 0x40) << "an SA Query is protected";
                out.emplace_back(f.begin() + 24 + kIv, f.begin() + 24 + kIv + 4);
            }
        }
        seen_ = all.size();
        return out;
    }
    std::vector<sent_evt> events(uint32_t id)
    {
        std::vector<sent_evt> out;
        for (const sent_evt &e : wmi_capture::g_sent)
            if (e.id() == id)
                out.push_back(e);
        return out;
    }
    const wlan_pmf_sa_query_state &sq() { return *wlan_pmf_sa_query_state_get(kVdev); }
};

TEST_F(PmfRx, AnUnprotectedDeauthStartsOneSaQueryThatTheValidAnswerEnds)
{
    sa_query_offload(100, 3);
    const uint32_t s0 = wlan_log_mem_written();
    EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_CONSUMED);
    const auto q = queries();
    ASSERT_EQ(q.size(), 1u);
    const uint16_t first = sq().first_id;
    EXPECT_EQ(q[0], (bytes{8, 0, (uint8_t)first, (uint8_t)(first >> 8)})) << "the first identifier";
    EXPECT_EQ(sq().state, WLAN_PMF_SAQ_RUNNING);
    EXPECT_EQ(sq().reason, 7u);
    EXPECT_EQ(sq().subtype, 0xCu);
    /* A second deauthentication or disassociation meanwhile sends nothing. */
    EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_CONSUMED);
    EXPECT_EQ(rx(leave(0xA0, false, 6)), OFLD_RES_CONSUMED);
    EXPECT_TRUE(queries().empty());
    /* An identifier below the first one or past the last is consumed but
     * ends nothing. */
    for (uint16_t id : {(uint16_t)(first - 1), (uint16_t)(first + 1), (uint16_t)(first + 0x100)}) {
        EXPECT_EQ(rx(sa_query(1, id)), OFLD_RES_CONSUMED) << id;
        EXPECT_EQ(sq().state, WLAN_PMF_SAQ_RUNNING) << id;
    }
    EXPECT_TRUE(logs_since(s0, "11w PMF SA query rsp with valid transId rcvd").empty());
    EXPECT_EQ(rx(sa_query(1, first)), OFLD_RES_CONSUMED);
    EXPECT_EQ(sq().state, WLAN_PMF_SAQ_IDLE);
    EXPECT_EQ(logs_since(s0, "11w PMF SA query rsp with valid transId rcvd").size(), 1u);
    /* The answered procedure sends nothing more. */
    rt0_.advance(1000000);
    EXPECT_TRUE(queries().empty());
    EXPECT_TRUE(events(WLAN_VDEV_FLAG_EVENTID).empty());
    /* The next procedure takes the next identifier. */
    EXPECT_EQ(rx(leave(0xA0, false, 6)), OFLD_RES_CONSUMED);
    const auto q2 = queries();
    ASSERT_EQ(q2.size(), 1u);
    EXPECT_EQ(q2[0][2] | q2[0][3] << 8, first + 1);
    EXPECT_EQ(sq().subtype, 0xAu);
}

TEST_F(PmfRx, OtherReasonsProtectedFramesAndNoOffloadStartNothing)
{
    struct row {
        const char *name;
        bool offload;
        uint8_t fc0;
        bool protect;
        uint16_t reason;
        uint32_t result;
    } rows[] = {
        {"deauth reason 3", true, 0xC0, false, 3, OFLD_RES_CONSUMED},
        {"disassoc reason 8", true, 0xA0, false, 8, OFLD_RES_CONSUMED},
        {"protected deauth 7", true, 0xC0, true, 7, OFLD_RES_NONE},
        {"protected disassoc 6", true, 0xA0, true, 6, OFLD_RES_NONE},
        {"deauth 7 without the offload", false, 0xC0, false, 7, OFLD_RES_CONSUMED},
    };
    for (const row &r : rows) {
        wlan_pmf_reset();
        const bytes igtk(16, 0x5A), ipn(8, 0);
        wlan_pmf_update_igtk(kVdev, 4, 16, ipn.data(), igtk.data());
        if (r.offload)
            sa_query_offload(100, 3);
        EXPECT_EQ(rx(leave(r.fc0, r.protect, r.reason)), r.result) << r.name;
        EXPECT_TRUE(queries().empty()) << r.name;
        EXPECT_EQ(sq().state, WLAN_PMF_SAQ_IDLE) << r.name;
    }
    /* A deauthentication too short for its reason is dropped and counted. */
    sa_query_offload(100, 3);
    const bytes d = leave(0xC0, false, 7);
    const uint32_t short0 = wlan_pmf_counters_get(kVdev)->short_frames;
    EXPECT_EQ(rx(bytes(d.begin(), d.begin() + 25)), OFLD_RES_CONSUMED);
    EXPECT_EQ(wlan_pmf_counters_get(kVdev)->short_frames, short0 + 1);
    EXPECT_TRUE(queries().empty());
}

TEST_F(PmfRx, ASilentAccessPointGetsARequestEachIntervalThenTheDisconnectOrKickout)
{
    for (bool pending : {true, false}) {
        wlan_pmf_reset();
        wmi_capture::g_sent.clear();
        const bytes igtk(16, 0x5A), ipn(8, 0);
        wlan_pmf_update_igtk(kVdev, 4, 16, ipn.data(), igtk.data());
        sa_query_offload(100, 3);
        wlan_pmf_set_pending_disconnect(kVdev, pending ? 1 : 0);
        const uint32_t s0 = wlan_log_mem_written();
        EXPECT_EQ(rx(leave(0xC0, false, 6)), OFLD_RES_CONSUMED);
        const uint16_t first = sq().first_id;
        EXPECT_EQ(queries().size(), 1u);
        /* Nothing before the interval, then one request per interval, each
         * with the next identifier. */
        rt0_.advance(99000);
        EXPECT_TRUE(queries().empty()) << pending;
        for (uint16_t n = 1; n <= 3; n++) {
            rt0_.advance(1000);
            const auto q = queries();
            ASSERT_EQ(q.size(), 1u) << pending << " retry " << n;
            EXPECT_EQ(q[0][2] | q[0][3] << 8, first + n);
            EXPECT_EQ(sq().state, WLAN_PMF_SAQ_RUNNING);
            rt0_.advance(99000);
        }
        EXPECT_TRUE(events(WLAN_VDEV_FLAG_EVENTID).empty()) << pending;
        rt0_.advance(1000);
        EXPECT_TRUE(queries().empty()) << "no fifth request";
        EXPECT_EQ(sq().state, WLAN_PMF_SAQ_TIMED_OUT);
        EXPECT_EQ(logs_since(s0, "11W PMF: SA query timeout hdlr vdevId=%d, query_state=%d").size(), 4u);
        const auto disc = events(WLAN_VDEV_FLAG_EVENTID);
        if (pending) {
            ASSERT_EQ(disc.size(), 1u);
            const bytes p = disc[0].payload();
            ASSERT_GE(p.size(), 12u);
            EXPECT_EQ(wmi_capture::rd32(p.data() + 4), kVdev);
            EXPECT_EQ(wmi_capture::rd32(p.data() + 8), 1u) << "reason 1";
            EXPECT_EQ(sq().pending_disconnect, 0u) << "the flag is cleared";
            EXPECT_TRUE(logs_since(s0, "STA_KICKOUT_EVENT_SEND").empty());
        } else {
            EXPECT_TRUE(disc.empty());
            EXPECT_EQ(logs_since(s0, "STA_KICKOUT_EVENT_SEND").size(), 1u);
        }
        /* Timed out, a new deauthentication starts a new procedure. */
        EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_CONSUMED);
        EXPECT_EQ(queries().size(), 1u);
        EXPECT_EQ(rx(sa_query(1, sq().first_id)), OFLD_RES_CONSUMED);
        EXPECT_EQ(sq().state, WLAN_PMF_SAQ_IDLE);
    }
}

TEST_F(PmfRx, TheAccessPointsRequestIsAnsweredWithItsIdentifier)
{
    EXPECT_EQ(rx(sa_query(0, 0x1234)), OFLD_RES_CONSUMED);
    const auto q = queries();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0], (bytes{8, 1, 0x34, 0x12}));
    /* Cut before its identifier: consumed, counted, unanswered. */
    const bytes full = sa_query(0, 0x4321);
    const uint32_t short0 = wlan_pmf_counters_get(kVdev)->short_frames;
    EXPECT_EQ(rx(bytes(full.begin(), full.end() - 1)), OFLD_RES_CONSUMED);
    EXPECT_EQ(wlan_pmf_counters_get(kVdev)->short_frames, short0 + 1);
    EXPECT_TRUE(queries().empty());
}

TEST_F(PmfRx, ActionFramesByCategoryAndProtection)
{
    struct row {
        uint8_t category;
        bool protect;
        uint32_t result;
    } rows[] = {
        {0, false, OFLD_RES_CONSUMED},
        {3, false, OFLD_RES_CONSUMED},
        {8, false, OFLD_RES_CONSUMED},
        {10, false, OFLD_RES_CONSUMED},
        {14, false, OFLD_RES_CONSUMED},
        {126, false, OFLD_RES_CONSUMED},
        {4, false, OFLD_RES_NONE},
        {7, false, OFLD_RES_NONE},
        {11, false, OFLD_RES_NONE},
        {127, false, OFLD_RES_NONE},
        {3, true, OFLD_RES_NONE},
        {126, true, OFLD_RES_NONE},
    };
    for (const row &r : rows) {
        bytes f = hdr(0xD0, r.protect ? 0x40 : 0);
        if (r.protect) {
            const bytes c = ccmp();
            f.insert(f.end(), c.begin(), c.end());
        }
        f.insert(f.end(), {r.category, 0, 1, 2});
        EXPECT_EQ(rx(f), r.result) << (int)r.category << " protected " << r.protect;
    }
    EXPECT_TRUE(queries().empty());
}

TEST_F(PmfRx, FramesOutsideTheCheckGoOnAndBadProtectedOnesAreDropped)
{
    sa_query_offload(100, 3);
    const uint8_t other[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    /* Not from the associated access point: goes on, starts nothing. */
    bytes d = hdr(0xC0, 0, kOwn, other);
    d.push_back(7), d.push_back(0);
    EXPECT_EQ(rx(d), OFLD_RES_NONE);
    /* A decrypt error in the receive status drops a protected frame. */
    EXPECT_EQ(rx(leave(0xC0, true, 7), 0x8), OFLD_RES_CONSUMED);
    /* A packet number not above the last one is a replay. */
    const bytes p = leave(0xC0, true, 7);
    EXPECT_EQ(rx(p), OFLD_RES_NONE);
    const uint32_t replays = wlan_pmf_counters_get(kVdev)->unicast_replay;
    EXPECT_EQ(rx(p), OFLD_RES_CONSUMED);
    EXPECT_EQ(wlan_pmf_counters_get(kVdev)->unicast_replay, replays + 1);
    /* A protected frame without a whole CCMP header. */
    const bytes cut(p.begin(), p.begin() + 24 + 7);
    EXPECT_EQ(rx(cut), OFLD_RES_CONSUMED);
    /* A beacon without beacon protection goes on unchecked. */
    bytes b = hdr(0x80, 0, kOwn, kAp);
    b[4] = 0xFF;
    b.resize(36 + 5, 0);
    EXPECT_EQ(rx(b), OFLD_RES_NONE);
    /* Without PMF nothing is checked: the unprotected deauthentication goes on. */
    wlan_pmf_reset();
    EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_NONE);
    /* Nor on an access-point vdev or a vdev that is not up. */
    const bytes igtk(16, 0x5A), ipn(8, 0);
    wlan_pmf_update_igtk(kVdev, 4, 16, ipn.data(), igtk.data());
    vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
    EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_NONE);
    vdev_.ic_opmode = WLAN_IC_OPMODE_STA;
    vdev_.vdev_state = WLAN_VDEV_STATE_ACTIVE;
    EXPECT_EQ(rx(leave(0xC0, false, 7)), OFLD_RES_NONE);
    vdev_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
    EXPECT_TRUE(queries().empty());
}

TEST_F(PmfRx, RepeatedBeaconFailuresKickOutWithReasonSeven)
{
    const bytes bigtk(16, 0x33), ipn(8, 0);
    wlan_pmf_update_bigtk(kVdev, 6, 16, ipn.data(), bigtk.data());
    const uint32_t s0 = wlan_log_mem_written();
    bss_.kickout_reason = 0;
    /* Beacons whose MMIE's MIC is wrong (IPN rising, so not replays). */
    for (uint32_t n = 1; n <= 2 * WLAN_PMF_BCN_KICKOUT_FAILS; n++) {
        bytes b = hdr(0x80, 0, kOwn, kAp);
        memset(b.data() + 4, 0xFF, 6);
        b.resize(36, 0);
        b.insert(b.end(), {0, 3, 'p', 'm', 'f'});
        b.insert(b.end(), {76, 16, 6, 0, (uint8_t)n, 0, 0, 0, 0, 0});
        b.insert(b.end(), 8, 0xEE);
        EXPECT_EQ(rx(b), OFLD_RES_CONSUMED) << n;
        EXPECT_EQ(wlan_pmf_counters_get(kVdev)->kickouts, n / WLAN_PMF_BCN_KICKOUT_FAILS) << n;
    }
    EXPECT_EQ(bss_.kickout_reason, WLAN_PMF_KICKOUT_REASON_BCN);
    EXPECT_EQ(logs_since(s0, "trigger STA kickout for beacon only").size(), 2u);
    EXPECT_EQ(logs_since(s0, "11w PMF BIP check failed ").size(), 2 * WLAN_PMF_BCN_KICKOUT_FAILS);
}

}  // namespace
