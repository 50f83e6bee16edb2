/*
 * The frame builders: every builder's frame on an access point and a
 * station vdev as golden bytes with its length, buffer flags, TID or queue
 * and peer; protection and the multi-link address; the refusals that give
 * their buffer back; the sequence counters; the receive body; and the
 * frames on the air, decoded by tshark.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/log/wlan_log_mem.h"
#include "tests/wlan/frames/frmgen_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_peer_mgmt.h"
#include "wlan/frames/wlan_framegen_internal.h"
#include "wlan/wlan_mgmt_local_txrx.h"

namespace {

using namespace wlan_test;

class Framegen : public FrmgenEnv {
protected:
    /* Builds with the vdev's counter at seq and reads the buffer back
     * (then frees it). */
    built build(wlan_vdev *v, uint16_t seq, const std::function<kbf *()> &fn)
    {
        v->mgmt_seq = seq;
        kbf *b = fn();
        built r = read_back(b);
        wlan_mgmt_buf_free(b);
        return r;
    }
};

struct golden {
    const char *what;
    wlan_vdev *vdev;
    std::function<kbf *()> make;
    bytes frame;
    uint32_t flags;
    uint32_t tid;
    const wlan_peer *peer;
};

TEST_F(Framegen, EveryBuilderWritesItsGoldenFrameOnAnAccessPointAndAStation)
{
    /* A multi-link station vdev, and a multi-link peer that is not its BSS. */
    const uint8_t mld[6] = {0x02, 0x0A, 0xF5, 0x77, 0x88, 0x99};
    mlomgr_vdev_mlo_info mlo{};
    mlo.flags = WLAN_VDEV_MLO_F_IS_MLO;
    memcpy(mlo.mld_addr, mld, 6);
    mlomgr_ml_peer mlp{};
    wlan_peer ml_peer{};
    peer_set(&ml_peer, kSta2, &vdev_, wal_sta2_);
    ml_peer.ml_peer = &mlp;
    wlan_vdev ml_vdev = vdev_;
    ml_vdev.mlo_ctx = &mlo;

    uint8_t *twt = wlan_frmgen_twt_ie_buf();
    const bytes twt_ie = {216, 4, 0x10, 0x20, 0x30, 0x40};
    memcpy(twt, twt_ie.data(), twt_ie.size());
    const uint8_t lci[3] = {0xDD, 1, 0xAA};
    const uint8_t civic[4] = {0xDD, 2, 0xBB, 0xCC};
    const uint8_t extra[2] = {0xEE, 0};
    wlan_frmgen_ftm_ies ies{};
    ies.ptr[1] = civic, ies.len[1] = sizeof(civic);
    ies.ptr[5] = lci, ies.len[5] = sizeof(lci);
    ies.ptr[9] = extra, ies.len[9] = sizeof(extra);
    wlan_frmgen_ftm_fields tm{};
    tm.dialog_token = 7;
    tm.follow_up = 6;
    tm.tod = 0x0000112233445566ull;
    tm.toa = 0x0000AABBCCDDEEFFull;
    tm.tod_err = 0x0102;
    tm.toa_err = 0x0304;

    wlan_frmgen_ba_params addba{};
    addba.param_set = 0x101B; /* A-MSDU, immediate, TID 6, 64 buffers */
    addba.ssc = 0xABC5;       /* its fragment bits are cleared */
    addba.caps = 0xFF;
    addba.options = WLAN_FRMGEN_BA_OPT_ADDBA_EXT;
    wlan_frmgen_ba_params resp = addba;
    resp.ssc = 37;
    wlan_frmgen_ba_params delba{};
    delba.param_set = 0xF800;
    delba.ssc = 39;

    /* A vdev of another mode (0) sends to kSta2 inside the BSS of kAp. */
    wlan_vdev other = vdev_;
    other.ic_opmode = WLAN_IC_OPMODE_IBSS;
    /* kSta holds a CCMP pairwise key: its SA Query carries the IV room
     * and the trailer. */
    key_set(wal_sta_, wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    const uint32_t grow = wlan_frmgen_get_peer_param_50(&sta_);
    ASSERT_NE(grow, 0u);
    const wlan_frmgen_sa_query_req saq{&ap_, &sta_, kSta, kApOwn, kApOwn, 0, 0x1234};
    wlan_frmgen_probe_req_params prq{};
    prq.freq = 2412;
    prq.mld_id = 255;
    prq.max_time_off = -1;

    const golden rows[] = {
        {"QoS Null of a station to its QoS BSS peer, access category 2",
         &vdev_,
         [&] { return wlan_frmgen_build_null_frame(&vdev_, 2, 0, &bss_, nullptr, kOwn, nullptr, 0, nullptr); },
         cat(hdr80211(0xC8, 0x01, kAp, kOwn, kAp, 0x10), {5, 0}),
         WLAN_FRMGEN_BUF_F_NULL,
         2,
         &bss_},
        {"QoS Null with HT control: Order and a 30-byte header",
         &vdev_,
         [&] { return wlan_frmgen_build_null_frame(&vdev_, 3, 0, &bss_, nullptr, kOwn, nullptr, 0x12345678, nullptr); },
         cat(hdr80211(0xC8, 0x81, kAp, kOwn, kAp, 0x11), {6, 0, 0x78, 0x56, 0x34, 0x12}),
         WLAN_FRMGEN_BUF_F_NULL,
         6,
         &bss_},
        {"access category 7 gives TID 0; power management",
         &vdev_,
         [&] {
             return wlan_frmgen_build_null_frame(
                 &vdev_, 7, WLAN_FRMGEN_NULL_F_PWR_MGT, &bss_, nullptr, kOwn, nullptr, 0, nullptr);
         },
         cat(hdr80211(0xC8, 0x11, kAp, kOwn, kAp, 0x12), {0, 0}),
         WLAN_FRMGEN_BUF_F_NULL | WLAN_FRMGEN_NULL_F_PWR_MGT,
         7,
         &bss_},
        {"Null of an access point to a station that is not a QoS peer",
         &ap_,
         [&] { return wlan_frmgen_build_null_frame(&ap_, 0, 0, &sta2_, nullptr, kApOwn, nullptr, 0, nullptr); },
         hdr80211(0x48, 0x02, kSta2, kApOwn, kApOwn, 0x13),
         WLAN_FRMGEN_BUF_F_NULL,
         0,
         &sta2_},
        {"Null without a peer to the given addresses; addr3 wins",
         &ap_,
         [&] {
             return wlan_frmgen_build_null_frame(
                 &ap_, 1, WLAN_FRMGEN_NULL_F_ADDR3, nullptr, kSta, kApOwn, kSta2, 0, nullptr);
         },
         hdr80211(0x48, 0x02, kSta, kApOwn, kSta2, 0x14),
         WLAN_FRMGEN_BUF_F_NULL | WLAN_FRMGEN_NULL_F_ADDR3,
         1,
         nullptr},
        {"CTS to self",
         &ap_,
         [&] { return wlan_frmgen_get_cts_to_self(&ap_, 0, 0x1234); },
         {0xC4, 0x00, 0x34, 0x12, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31},
         0,
         0,
         nullptr},
        {"CF-End",
         &ap_,
         [&] { return wlan_frmgen_get_cf_end(&ap_, 0); },
         {0xE4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31},
         0,
         0,
         nullptr},
        {"ADDBA Request with the extension element from a station: 36 bytes",
         &vdev_,
         [&] { return wlan_frmgen_get_action_ba(&vdev_, &bss_, 0, 0, 0x21, &addba); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x15), {3, 0, 0x21, 0x1B, 0x10, 0, 0, 0xC0, 0xAB, 159, 1, 0xE7}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &bss_},
        {"ADDBA Response with the extension element from an access point",
         &ap_,
         [&] { return wlan_frmgen_get_action_ba(&ap_, &sta2_, 0, 1, 0x22, &resp); },
         cat(hdr80211(0xD0, 0, kSta2, kApOwn, kApOwn, 0x16), {3, 1, 0x22, 37, 0, 0x1B, 0x10, 0, 0, 159, 1, 0xE0}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"DELBA from an access point: 30 bytes",
         &ap_,
         [&] { return wlan_frmgen_get_action_ba(&ap_, &sta2_, 0, 2, 0, &delba); },
         cat(hdr80211(0xD0, 0, kSta2, kApOwn, kApOwn, 0x17), {3, 2, 0x00, 0xF8, 39, 0}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"DELBA of a multi-link station to a multi-link peer: MLD address and BSSID",
         &ml_vdev,
         [&] { return wlan_frmgen_get_action_ba(&ml_vdev, &ml_peer, 0, 2, 0, &delba); },
         cat(hdr80211(0xD0, 0, kSta2, mld, kAp, 0x18), {3, 2, 0x00, 0xF8, 39, 0}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &ml_peer},
        {"SM power save of a station: addr3 the peer",
         &vdev_,
         [&] { return wlan_frmgen_get_action_smps(&vdev_, &bss_, 3); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x19), {7, 1, 3}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &bss_},
        {"SM power save of an access point: addr3 its own",
         &ap_,
         [&] { return wlan_frmgen_get_action_smps(&ap_, &sta2_, 1); },
         cat(hdr80211(0xD0, 0, kSta2, kApOwn, kApOwn, 0x1A), {7, 1, 1}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"operating mode notification of a station: addr3 its BSS peer's",
         &vdev_,
         [&] { return wlan_frmgen_get_action_omn(&vdev_, &bss_, 2, 1, 1); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x1B), {21, 2, 0x92}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &bss_},
        {"TWT Setup of an access point with the TWT module's element",
         &ap_,
         [&] { return wlan_frmgen_get_action_twt_setup(&ap_, &sta2_, 9); },
         cat(hdr80211(0xD0, 0, kSta2, kApOwn, kApOwn, 0x1C), cat({22, 6, 9}, twt_ie)),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"TWT Teardown of a station, broadcast flow 21, all",
         &vdev_,
         [&] { return wlan_frmgen_get_action_twt_teardown(&vdev_, &bss_, 1, 21, 1); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x1D), {22, 7, 0xF5}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &bss_},
        {"TWT Teardown of an access point, individual flow 5",
         &ap_,
         [&] { return wlan_frmgen_get_action_twt_teardown(&ap_, &sta2_, 0, 13, 0); },
         cat(hdr80211(0xD0, 0, kSta2, kApOwn, kApOwn, 0x1E), {22, 7, 5}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"FTM request of a station: slots 1, 5, 9 in their order",
         &vdev_,
         [&] { return wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, &ies); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x1F), {4, 32, 1, 0xDD, 2, 0xBB, 0xCC, 0xDD, 1, 0xAA, 0xEE, 0}),
         WLAN_FRMGEN_BUF_F_MGMT | WLAN_FRMGEN_BUF_F_RANGING,
         0,
         &bss_},
        {"FTM request without a peer goes to broadcast BSSID",
         &vdev_,
         [&] { return wlan_frmgen_get_action_tmr(&vdev_, nullptr, 0, kAp, kOwn, nullptr, 0, nullptr); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kBcast, 0x20), {4, 32, 0}),
         WLAN_FRMGEN_BUF_F_MGMT | WLAN_FRMGEN_BUF_F_RANGING,
         0,
         nullptr},
        {"SM power save of a vdev of another mode: addr3 the BSSID of its BSS",
         &other,
         [&] { return wlan_frmgen_get_action_smps(&other, &sta2_, 0); },
         cat(hdr80211(0xD0, 0, kSta2, kOwn, kAp, 0x22), {7, 1, 0}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta2_},
        {"SA Query request of an access point to a keyed station: IV room, body, trailer",
         &ap_,
         [&] { return wlan_frmgen_get_action_sa_query(&saq); },
         cat(cat(cat(hdr80211(0xD0, 0x40, kSta, kApOwn, kApOwn, 0x23), bytes(8, 0)), {8, 0, 0x34, 0x12}),
             bytes(grow, 0)),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &sta_},
        {"probe request of a station: wildcard SSID and the 11b rates to broadcast",
         &vdev_,
         [&] {
             return wlan_frmgen_get_probe_req(
                 &vdev_, kBcast, nullptr, 0, nullptr, 0, 0, WLAN_FRMGEN_PRQ_SSID | WLAN_FRMGEN_PRQ_RATES_11B, &prq);
         },
         cat(hdr80211(0x40, 0, kBcast, kOwn, kBcast, 0x24), {0, 0, 1, 4, 0x02, 0x04, 0x0B, 0x16}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         nullptr},
        {"FTM of a vdev with a BSS",
         &vdev_,
         [&] { return wlan_frmgen_get_action_tm(&vdev_, &bss_, 0, &tm, kAp, 0, nullptr); },
         cat(hdr80211(0xD0, 0, kAp, kOwn, kAp, 0x21),
             {4, 33, 7, 6, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 2, 1, 4, 3}),
         WLAN_FRMGEN_BUF_F_MGMT,
         0,
         &bss_},
    };
    for (const golden &g : rows) {
        SCOPED_TRACE(g.what);
        const uint16_t seq = g.frame.size() >= 24 ? (uint16_t)((g.frame[22] | g.frame[23] << 8) >> 4) : 0;
        const built b = build(g.vdev, seq, g.make);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.frame, g.frame);
        EXPECT_EQ(b.flags, g.flags);
        EXPECT_EQ(b.tid, g.tid);
        EXPECT_EQ(b.peer, g.peer);
    }
    EXPECT_EQ(bss_.vdev, &vdev_);
}

TEST_F(Framegen, QosHeadersArePaddedOnAnAligningMac)
{
    wlan_frmgen_qos_hdr_align_set(0, 1);
    const built ht = build(&vdev_, 5, [&] {
        return wlan_frmgen_build_null_frame(&vdev_, 0, 0, &bss_, nullptr, kOwn, nullptr, 1, nullptr);
    });
    ASSERT_EQ(ht.frame.size(), 32u);
    EXPECT_EQ(ht.frame[1], 0x81) << "Order";
    EXPECT_EQ(bytes(ht.frame.begin() + 24, ht.frame.end()), (bytes{0, 0, 1, 0, 0, 0, 0, 0}));
    const built plain = build(&vdev_, 6, [&] {
        return wlan_frmgen_build_null_frame(&vdev_, 1, 0, &bss_, nullptr, kOwn, nullptr, 0, nullptr);
    });
    ASSERT_EQ(plain.frame.size(), 28u);
    EXPECT_EQ(bytes(plain.frame.begin() + 24, plain.frame.end()), (bytes{1, 0, 0, 0}));
    const built non_qos = build(&ap_, 7, [&] {
        return wlan_frmgen_build_null_frame(&ap_, 0, 0, &sta2_, nullptr, kApOwn, nullptr, 1, nullptr);
    });
    EXPECT_EQ(non_qos.frame.size(), 24u) << "a Null is not padded and carries no HT control";
}

TEST_F(Framegen, RobustActionFramesToAKeyedPmfPeerAreProtected)
{
    key_set(wal_sta_, wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    const uint32_t grow = wlan_frmgen_get_peer_param_50(&sta_);
    EXPECT_EQ(wlan_frmgen_get_peer_param_21(&sta_), 1u);
    ASSERT_NE(grow, 0u);
    wlan_frmgen_ba_params req{};
    req.param_set = 0x1002;
    req.ssc = 0x0010;
    const built addba = build(&ap_, 0x40, [&] { return wlan_frmgen_get_action_ba(&ap_, &sta_, 0, 0, 3, &req); });
    ASSERT_TRUE(addba.ok);
    ASSERT_EQ(addba.frame.size(), 24u + 8u + 9u + grow) << "header, CCMP IV, body and attribute 50";
    EXPECT_EQ(bytes(addba.frame.begin(), addba.frame.begin() + 24), hdr80211(0xD0, 0x40, kSta, kApOwn, kApOwn, 0x40));
    EXPECT_EQ(bytes(addba.frame.begin() + 24, addba.frame.begin() + 32), bytes(8, 0)) << "the IV the MAC fills";
    EXPECT_EQ(bytes(addba.frame.begin() + 32, addba.frame.begin() + 41), (bytes{3, 0, 3, 0x02, 0x10, 0, 0, 0x10, 0}));

    /* SA Query: always protected, no frame without a key. */
    wlan_frmgen_sa_query_req q{&ap_, &sta_, kSta, kApOwn, kApOwn, 1, 0xBEEF};
    const built sa = build(&ap_, 0x41, [&] { return wlan_frmgen_get_action_sa_query(&q); });
    ASSERT_EQ(sa.frame.size(), 28u + 8u + grow);
    EXPECT_EQ(sa.frame[1], 0x40);
    EXPECT_EQ(bytes(sa.frame.begin() + 32, sa.frame.begin() + 36), (bytes{8, 1, 0xEF, 0xBE}));
    wlan_frmgen_sa_query_req no_key{&ap_, &sta2_, kSta2, kApOwn, kApOwn, 0, 1};
    EXPECT_FALSE(build(&ap_, 0x42, [&] { return wlan_frmgen_get_action_sa_query(&no_key); }).ok);
    EXPECT_EQ(ap_.mgmt_seq, 0x42u) << "nothing built, nothing counted";

    /* A key on a peer that is not PMF does not protect its frames. */
    key_set(wal_sta2_, wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    const built plain = build(&ap_, 0x43, [&] { return wlan_frmgen_get_action_smps(&ap_, &sta2_, 0); });
    EXPECT_EQ(plain.frame.size(), 27u);
    EXPECT_EQ(plain.frame[1], 0);

    /* Secure ranging: category 34, the peer's link counter of the WAL. */
    wal_sta_->local_seq = 0x1FF;
    const uint32_t log0 = wlan_log_mem_written();
    const built tmr = build(
        &ap_, 0x44, [&] { return wlan_frmgen_get_action_tmr(&ap_, &sta_, 1, kSta, kApOwn, nullptr, 1, nullptr); });
    ASSERT_EQ(tmr.frame.size(), 24u + 8u + 3u + grow);
    EXPECT_EQ(tmr.frame[1], 0x40);
    EXPECT_EQ(tmr.frame[22] | tmr.frame[23] << 8, 0x1FF0);
    EXPECT_EQ(tmr.flags & WLAN_FRMGEN_BUF_F_SEQ_SET, WLAN_FRMGEN_BUF_F_SEQ_SET);
    EXPECT_EQ(bytes(tmr.frame.begin() + 32, tmr.frame.begin() + 35), (bytes{34, 1, 1}));
    const auto tl = logs_since(log0, "wlan_frmgen_get_action_tmr: is_sec_ranging");
    ASSERT_EQ(tl.size(), 1u);
    EXPECT_EQ(tl[0].args, (std::vector<uint32_t>{1, 8, grow, 0x1FF, 0xD0, 0x40, 24 + 8 + 3 + grow}));
    const auto al = logs_since(log0, "wlan_frmgen_get_action_tmr: addr1");
    ASSERT_EQ(al.size(), 1u);
    EXPECT_EQ(al[0].args[0], 0x33221102u) << "kSta in its two-word form";
    EXPECT_EQ(al[0].args[1], 0x5544u);
    EXPECT_EQ(ap_.mgmt_seq, 0x44u);
    const uint32_t seq0 = wlan_log_mem_written();
    EXPECT_FALSE(
        build(&ap_, 0x45, [&] { return wlan_frmgen_get_action_tm(&ap_, &sta2_, 0, nullptr, kSta2, 1, nullptr); }).ok);
    wlan_frmgen_ftm_fields f{};
    EXPECT_FALSE(build(&ap_, 0x45, [&] {
                     return wlan_frmgen_get_action_tmr(&ap_, &sta2_, 0, kSta2, kApOwn, nullptr, 1, nullptr);
                 }).ok);
    EXPECT_FALSE(
        build(&ap_, 0x45, [&] { return wlan_frmgen_get_action_tm(&ap_, &sta2_, 0, &f, kSta2, 1, nullptr); }).ok);
    const auto l = logs_since(seq0, "wlan_frmgen_get_action_tmr: ERR: is_secure_measurement:%d, iv_len:%d");
    EXPECT_EQ(l.size(), 2u) << "secure ranging with a peer that is not PMF";
}

/* A peer whose association said protected frames (the flag word's bit 27,
 * which reaches the WAL peer as its parameter 0x4C) and that has a key
 * gets protected ranging frames without the MFP flag; the flag cleared
 * again, secure ranging is refused. */
TEST_F(Framegen, SecureRangingFramesTakeThePeersProtectedFramesFlag)
{
    key_set(wal_sta2_, wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    const uint32_t grow = wlan_frmgen_get_peer_param_50(&sta2_);
    ASSERT_NE(grow, 0u);
    const auto tmr = [&](uint16_t seq) {
        return build(
            &ap_, seq, [&] { return wlan_frmgen_get_action_tmr(&ap_, &sta2_, 1, kSta2, kApOwn, nullptr, 1, nullptr); });
    };
    const struct {
        const char *what;
        uint32_t flag;
        bool built;
    } cases[] = {{"protected frames", 1, true}, {"cleared", 0, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        wal_peer_set_param_active(wal_sta2_, WAL_PEER_PARAM_PROT_FRAMES, c.flag);
        const uint32_t log0 = wlan_log_mem_written();
        const built b = tmr(0x50);
        ASSERT_EQ(b.ok, c.built);
        EXPECT_EQ(logs_since(log0, "wlan_frmgen_get_action_tmr: ERR: is_secure_measurement:%d, iv_len:%d").size(),
                  c.built ? 0u : 1u);
        if (!c.built)
            continue;
        ASSERT_EQ(b.frame.size(), 24u + 8u + 3u + grow);
        EXPECT_EQ(b.frame[1], 0x40) << "Protected";
        EXPECT_EQ(bytes(b.frame.begin() + 24, b.frame.begin() + 32), bytes(8, 0)) << "the IV the MAC fills";
        EXPECT_EQ(bytes(b.frame.begin() + 32, b.frame.begin() + 35), (bytes{34, 1, 1}));
    }
}

TEST_F(Framegen, RefusedFramesGiveTheirBufferBack)
{
    wlan_frmgen_ba_params p{};
    wlan_frmgen_ftm_ies no_ptr{};
    no_ptr.len[3] = 5;
    static uint8_t lci[4000];
    wlan_frmgen_ftm_ies large{};
    large.ptr[2] = lci, large.len[2] = sizeof(lci);
    wlan_frmgen_ftm_fields fields{};
    struct {
        const char *what;
        std::function<kbf *()> make;
        const char *log;
        uint32_t traces; /* error traces: an oversized frame */
    } cases[] = {
        {"SM Power Control 2",
         [&] { return wlan_frmgen_get_action_smps(&vdev_, &bss_, 2); },
         "WLAN_FRMGEN_GET_ACTION_SMPS incorrect sm_power_control:0x%x",
         0},
        {"block-ack action 3", [&] { return wlan_frmgen_get_action_ba(&vdev_, &bss_, 0, 3, 0, &p); }, nullptr, 0},
        {"FTM slot with a length but no pointer",
         [&] { return wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, &no_ptr); },
         nullptr,
         0},
        {"FTM slots longer than the buffer",
         [&] { return wlan_frmgen_get_action_tm(&vdev_, &bss_, 0, &fields, kAp, 0, &large); },
         nullptr,
         1},
        {"FTM request slots longer than the buffer",
         [&] { return wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, &large); },
         nullptr,
         1},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t seq = wlan_log_mem_written(), trace = trace_idx();
        const uint32_t normal = wlan_mgmt_buf_free_count(0), small = wlan_mgmt_buf_free_count(1);
        vdev_.mgmt_seq = 9;
        EXPECT_EQ(k.make(), nullptr);
        EXPECT_EQ(wlan_mgmt_buf_free_count(0), normal);
        EXPECT_EQ(wlan_mgmt_buf_free_count(1), small);
        EXPECT_EQ(vdev_.mgmt_seq, 9u);
        EXPECT_EQ(traces_since(trace), k.traces);
        if (k.log != nullptr) {
            const auto l = logs_since(seq, k.log);
            ASSERT_EQ(l.size(), 1u);
            EXPECT_EQ(l[0].args, std::vector<uint32_t>{2u});
        }
    }
    /* The longest slots the buffer holds still make a frame. */
    large.len[2] = KBF_MGMT_BYTES - KBF_HEADROOM + ((0 + 30) & ~3u) - 24 - 3;
    kbf *b = wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, &large);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kbf_len(b), 24u + 3u + large.len[2]);
    wlan_mgmt_buf_free(b);
    large.len[2]++;
    EXPECT_EQ(wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, &large), nullptr);
}

TEST_F(Framegen, SequenceControlComesFromTheVdevOrTheCallersCounter)
{
    const auto seq_of = [](const built &b) { return (uint32_t)(b.frame[22] | b.frame[23] << 8); };
    const auto null_to_ap = [&](uint16_t *c) {
        return wlan_frmgen_build_null_frame(&vdev_, 0, 0, &bss_, nullptr, kOwn, nullptr, 0, c);
    };
    built a = build(&vdev_, 0x123, [&] { return null_to_ap(nullptr); });
    EXPECT_EQ(seq_of(a), 0x1230u);
    EXPECT_EQ(a.flags & WLAN_FRMGEN_BUF_F_SEQ_SET, 0u);
    EXPECT_EQ(vdev_.mgmt_seq, 0x124u);
    a = build(&vdev_, 4095, [&] { return null_to_ap(nullptr); });
    EXPECT_EQ(seq_of(a), 0xFFF0u);
    EXPECT_EQ(vdev_.mgmt_seq, 0u) << "wraps from 4095 to 0";
    a = build(&vdev_, 0, [&] { return null_to_ap(nullptr); });
    EXPECT_EQ(seq_of(a), 0u);

    uint16_t mine = 4095;
    a = build(&vdev_, 0x55, [&] { return null_to_ap(&mine); });
    EXPECT_EQ(seq_of(a), 0xFFF0u);
    EXPECT_EQ(mine, 0u);
    EXPECT_EQ(a.flags & WLAN_FRMGEN_BUF_F_SEQ_SET, WLAN_FRMGEN_BUF_F_SEQ_SET);
    EXPECT_EQ(vdev_.mgmt_seq, 0x55u) << "the vdev's counter stays";
    a = build(&vdev_, 0x55, [&] { return wlan_frmgen_get_action_tmr(&vdev_, &bss_, 0, kAp, kOwn, &mine, 0, nullptr); });
    EXPECT_EQ(seq_of(a), 0u);
    EXPECT_EQ(mine, 1u);
}

TEST_F(Framegen, ReceivedBodyStartsBehindHeaderOrderAndIv)
{
    key_set(wal_sta_, wal_key_cipher_code[WAL_KEY_TYPE_AES_CCM]);
    const uint32_t tail = wlan_frmgen_get_peer_param_50(&sta_);
    const auto frame = [](uint8_t fc1, size_t n) {
        bytes f(n, 0xAB);
        f[0] = 0xD0;
        f[1] = fc1;
        return f;
    };
    const struct {
        const char *what;
        const wlan_peer *peer;
        bytes f;
        uint32_t ok, off, len;
    } cases[] = {
        {"24 bytes", &sta_, frame(0, 24), 0, 0, 0},
        {"plain", &sta2_, frame(0, 30), 1, 24, 6},
        {"Order", &sta2_, frame(0x80, 30), 1, 28, 2},
        {"Order, nothing behind the HT control", &sta2_, frame(0x80, 28), 0, 0, 0},
        {"Protected from a PMF peer", &sta_, frame(0x40, 60), 1, 32, 60 - 32 - tail},
        {"Protected and Order from a PMF peer", &sta_, frame(0xC0, 60), 1, 36, 60 - 36 - tail},
        {"Protected from a PMF peer, shorter than IV and trailer", &sta_, frame(0x40, 32 + tail), 0, 0, 0},
        {"Protected from a peer that is not PMF", &sta2_, frame(0x40, 40), 1, 24, 16},
        {"Protected without a peer", nullptr, frame(0x40, 40), 1, 24, 16},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const uint8_t *body = nullptr;
        uint32_t len = 0;
        EXPECT_EQ(wlan_frmgen_get_rx_body(k.peer, k.f.data(), (uint32_t)k.f.size(), &body, &len), k.ok);
        if (k.ok) {
            EXPECT_EQ(body - k.f.data(), (ptrdiff_t)k.off);
            EXPECT_EQ(len, k.len);
        }
    }
}

TEST_F(Framegen, ControlAndActionFramesOnTheAirDecodeWithTshark)
{
    wlan_frmgen_ba_params addba{};
    addba.param_set = 0x1002 | 5u << 2;
    addba.ssc = 0x120;
    addba.options = WLAN_FRMGEN_BA_OPT_ADDBA_EXT;
    wlan_frmgen_ba_params delba{};
    delba.param_set = 5u << 12;
    delba.ssc = 37;
    wlan_frmgen_ftm_fields tm{};
    tm.dialog_token = 3;
    vdev_.mgmt_seq = 100;
    ap_.mgmt_seq = 200;
    const struct {
        wlan_vdev *v;
        wlan_peer *p;
        kbf *b;
    } frames[] = {
        {&vdev_, &bss_, wlan_frmgen_build_null_frame(&vdev_, 1, 0, &bss_, nullptr, kOwn, nullptr, 0, nullptr)},
        {&ap_, &sta2_, wlan_frmgen_build_null_frame(&ap_, 0, 0, &sta2_, nullptr, kApOwn, nullptr, 0, nullptr)},
        {&vdev_, &bss_, wlan_frmgen_get_action_ba(&vdev_, &bss_, 0, 0, 9, &addba)},
        {&ap_, &sta2_, wlan_frmgen_get_action_ba(&ap_, &sta2_, 0, 2, 0, &delba)},
        {&vdev_, &bss_, wlan_frmgen_get_action_smps(&vdev_, &bss_, 1)},
        {&vdev_, &bss_, wlan_frmgen_get_action_omn(&vdev_, &bss_, 2, 1, 0)},
        {&vdev_, &bss_, wlan_frmgen_get_action_tmr(&vdev_, &bss_, 1, kAp, kOwn, nullptr, 0, nullptr)},
        {&vdev_, &bss_, wlan_frmgen_get_action_tm(&vdev_, &bss_, 0, &tm, kAp, 0, nullptr)},
    };
    for (const auto &f : frames) {
        ASSERT_NE(f.b, nullptr);
        ASSERT_EQ(wlan_mgmt_local_send_default_rate(f.v, f.p, WLAN_MGMT_TID_DEFAULT, f.b, 0), 0);
    }
    ASSERT_EQ(air().size(), sizeof(frames) / sizeof(frames[0]));
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(tshark_errors("frmgen_actions"), "");
    EXPECT_EQ(tshark_of_air("frmgen_actions",
                            "-T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq -e wlan.qos.tid"
                            " -e wlan.fixed.category_code -e wlan.fixed.action_code -e wlan.fixed.baparams.tid"
                            " -e wlan.fixed.delba.param.tid -e wlan.fixed.reason_code"),
              "0x002c,100,1,,,,,\n"
              "0x0024,200,,,,,,\n"
              "0x000d,101,,3,0x00,0x0005,,\n"
              "0x000d,201,,3,0x02,,0x0005,0x0025\n"
              "0x000d,102,,7,,,,\n"
              "0x000d,103,,21,,,,\n"
              "0x000d,104,,4,,,,\n"
              "0x000d,105,,4,,,,\n");
}

TEST_F(Framegen, ProbeRequestApplicationElementsTakeSixRows)
{
    const uint8_t ie[3] = {221, 1, 0x42};
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(nullptr, ie, 3), 14u);
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&vdev_, nullptr, 3), 14u);
    wlan_vdev v[WLAN_FRMGEN_APP_IE_ROWS + 1] = {};
    for (uint32_t i = 0; i < WLAN_FRMGEN_APP_IE_ROWS; i++) {
        v[i].vdev_id = (uint8_t)(10 + i);
        EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[i], ie, 3), 0u) << i;
    }
    v[WLAN_FRMGEN_APP_IE_ROWS].vdev_id = 20;
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[WLAN_FRMGEN_APP_IE_ROWS], ie, 3), 2u) << "all rows taken";
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[0], ie, 3), 0u) << "a vdev's row is replaced, not added";
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[0], ie, 0), 0u) << "length 0 clears";
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[WLAN_FRMGEN_APP_IE_ROWS], ie, 3), 0u) << "the cleared row is free";
    std::vector<uint8_t> big(2000, 0x11);
    EXPECT_EQ(wlan_frmgen_set_probe_req_app_ie(&v[1], big.data(), (uint32_t)big.size()), 2u) << "no room in the pool";
}

}  // namespace
