// Host management frames, two processes: the host brings WLAN up, starts an
// access-point vdev (0) on 5180 MHz with its own peer, creates a station
// vdev (1) and a bridge access point (2), and places stations on the air.
// Then, each step closed by an echo:
//  - a 0x7008 authentication frame reaches the air on the vdev's channel at
//    the 5 GHz default rate and is completed by 0x7006 (48 bytes, tag 423,
//    its descriptor id, status 0, pdev id 1);
//  - bad 0x7008 commands (frame_len short or past the bytes sent, no frame,
//    bridge vdev, no vdev, transmit parameters out of range) each complete
//    with status 1 and put nothing in the air;
//  - with completions held on the air: two frames come back as one 0x7007
//    of 2; seventeen frames of which sixteen complete give a bundle of 15
//    at once, the sixteenth held until the bundle's wait ends, and the
//    last, with nothing outstanding, its own 0x7006;
//  - 0x700f on the station vdev, and to a station without peer, complete
//    with 0x700c (24 bytes, tag 935) status 4;
//  - the older form 0x7006 puts its frame in the air on TID 17;
//  - frames of the air reach the host as 0x7001 (receive header tag 44,
//    chain RSSI words, the frame padded to 4), a 399-byte one in a large
//    event; a 19-byte frame does not;
//  - host beacons (0x7001) reach the air on TID 18, also with a malformed
//    TIM; a beacon shorter than its fixed fields or for no vdev does not.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/air_client.h"
#include "host/ce_host.h"
#include "host/wmi_host.h"
#include "host/wmi_host_mgmt.h"
#include "host/wmi_host_peer.h"
#include "host/wmi_host_vdev.h"
#include "hostlink/hostlink.h"
#include "tests/e2e/wlan_up.h"

namespace {

using bytes = std::vector<uint8_t>;

constexpr int kStepMs = 60000;
constexpr uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
constexpr uint8_t kStaVdev[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x32};
constexpr uint8_t kBridge[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x33};
constexpr uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};
constexpr uint8_t kSta2[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x51};

uint32_t rd32(const bytes &b, size_t off)
{
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}

/* What the conversation saw. */
struct seen {
    std::string failure;
    std::vector<host::air_tx_report> tx;
    std::vector<host::wmi_event> evts; /* management events, in order */
};

/* The conversation's steps, sharing the session. */
struct talk {
    hostlink::peer &link;
    host::wmi_host &wmi;
    seen &s;
    uint32_t echo_val = 0x100;

    bool air(const bytes &b) { return link.send(hostlink::CH_AIR, b.data(), b.size()); }

    /* An echo; the management events before its answer are kept. */
    bool sync()
    {
        host::wmi_tlv_builder t;
        t.add_u32(host::WMI_HOST_TAG_ECHO, {++echo_val});
        if (wmi.send_cmd(host::WMI_HOST_ECHO, t.bytes(), kStepMs) != 0)
            return false;
        host::wmi_event e;
        for (;;) {
            if (!wmi.wait_event(host::WMI_HOST_ECHO, e, kStepMs, [this](const host::wmi_event &x) {
                    if ((x.id & 0xFFFFF000u) == 0x7000u)
                        s.evts.push_back(x);
                }))
                return false;
            if (rd32(e.payload, 4) == echo_val)
                return true;
        }
    }
    /* Echoes until n management events or air frames have come. */
    bool until(size_t evts, size_t frames)
    {
        for (int i = 0; i < 100; i++) {
            if (s.evts.size() >= evts && s.tx.size() >= frames)
                return true;
            if (!sync())
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool cmd(uint32_t id, const bytes &tlvs) { return wmi.send_cmd(id, tlvs, kStepMs) == 0; }
};

bytes auth_frame(uint16_t seq) { return host::wlan_frame_auth(kSta, kAp, kAp, seq, 2, 0); }

host::wmi_mgmt_tx_params tx_to_sta(uint32_t desc, uint16_t seq)
{
    host::wmi_mgmt_tx_params p;
    p.vdev_id = 0;
    p.desc_id = desc;
    p.mhz = 5180;
    p.frame = auth_frame(seq);
    return p;
}

/* The record of one step for the assertions. */
struct steps {
    size_t single_evt = 0, single_tx = 0;
    size_t bad_evt = 0, bad_n = 0, bad_tx_before = 0, bad_tx_after = 0;
    size_t two_evt = 0, many_evt = 0, qos_evt = 0, legacy_tx = 0, rx_evt = 0;
    size_t bcn_tx_before = 0, bcn_tx_after = 0;
    bytes rx_auth, rx_weak, rx_long;
};

void converse(hostlink::peer &link, seen &s, steps &st)
{
    e2e::host_session h(link, kStepMs);
    if (!h.ready(s.failure, kStepMs))
        return;
    h.ce->on_other([&s](uint8_t ch, const bytes &p) {
        host::air_tx_report r;
        if (ch == hostlink::CH_AIR && host::air_tx_decode(p, r))
            s.tx.push_back(r);
    });
    host::wmi_host &wmi = *h.wmi;
    talk t{link, wmi, s};
    host::wmi_vdev_create_params ap, sta, bridge;
    sta.vdev_id = 1;
    sta.type = host::WMI_HOST_VDEV_TYPE_STA;
    std::copy(kStaVdev, kStaVdev + 6, sta.mac);
    bridge.vdev_id = 2;
    bridge.subtype = 8;
    std::copy(kBridge, kBridge + 6, bridge.mac);
    host::wmi_vdev_start_params start;
    host::wmi_event e;
    if (!t.cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(ap)) ||
        !t.cmd(host::WMI_HOST_CMD_VDEV_START, host::wmi_vdev_start_tlvs(start)) ||
        !wmi.wait_event(host::WMI_HOST_EVT_VDEV_START_RESP, e, kStepMs) ||
        !t.cmd(host::WMI_HOST_CMD_PEER_CREATE, host::wmi_peer_create_tlvs(0, ap.mac, 0)) ||
        !t.cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(sta)) ||
        !t.cmd(host::WMI_HOST_CMD_VDEV_CREATE, host::wmi_vdev_create_tlvs(bridge)) || !t.sync()) {
        s.failure = "vdevs not set up";
        return;
    }
    host::air_station a, b;
    std::copy(kSta, kSta + 6, a.addr);
    a.mhz = 5180;
    std::copy(kSta2, kSta2 + 6, b.addr);
    b.mhz = 5180;
    b.rssi[0] = 0x20;
    b.rssi[1] = -50;
    if (!t.air(host::air_place(a)) || !t.air(host::air_place(b))) {
        s.failure = "stations not placed";
        return;
    }
    s.evts.clear();

    /* One frame, nothing outstanding. */
    if (!t.cmd(host::WMI_HOST_CMD_MGMT_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, tx_to_sta(0x11, 1))) ||
        !t.until(1, 1)) {
        s.failure = "single frame";
        return;
    }
    st.single_evt = s.evts.size();
    st.single_tx = s.tx.size();

    /* Bad commands. */
    st.bad_tx_before = s.tx.size();
    std::vector<host::wmi_mgmt_tx_params> bad;
    host::wmi_mgmt_tx_params p = tx_to_sta(0x21, 2);
    p.frame_len = 10;
    bad.push_back(p);
    p = tx_to_sta(0x22, 2);
    p.frame_len = static_cast<int64_t>(p.frame.size()) + 8;
    bad.push_back(p);
    p = tx_to_sta(0x23, 2);
    p.with_frame = false;
    bad.push_back(p);
    p = tx_to_sta(0x24, 2);
    p.vdev_id = 2;
    bad.push_back(p);
    p = tx_to_sta(0x25, 2);
    p.vdev_id = 9;
    bad.push_back(p);
    p = tx_to_sta(0x26, 2);
    p.params_valid = true;
    p.rate_word = 0; /* no streams */
    bad.push_back(p);
    p = tx_to_sta(0x27, 2);
    p.tid = 40;
    bad.push_back(p);
    st.bad_n = bad.size();
    const size_t before_bad = s.evts.size();
    for (const auto &q : bad)
        if (!t.cmd(host::WMI_HOST_CMD_MGMT_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, q))) {
            s.failure = "bad command not sent";
            return;
        }
    if (!t.until(before_bad + bad.size(), 0) || !t.sync()) {
        s.failure = "bad commands";
        return;
    }
    st.bad_evt = before_bad;
    st.bad_tx_after = s.tx.size();

    /* Two outstanding. */
    st.two_evt = s.evts.size();
    if (!t.air(host::air_hold(true)) ||
        !t.cmd(host::WMI_HOST_CMD_MGMT_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, tx_to_sta(0x31, 3))) ||
        !t.cmd(host::WMI_HOST_CMD_MGMT_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, tx_to_sta(0x32, 4))) ||
        !t.sync() || !t.air(host::air_release(2)) || !t.until(st.two_evt + 1, 0)) {
        s.failure = "two outstanding";
        return;
    }
    /* Seventeen, sixteen of them completing. */
    st.many_evt = s.evts.size();
    for (uint32_t i = 0; i < 17; i++)
        if (!t.cmd(host::WMI_HOST_CMD_MGMT_TX,
                   host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_MGMT_TX, tx_to_sta(0x40 + i, 5 + i)))) {
            s.failure = "seventeen not sent";
            return;
        }
    /* The sixteenth is held until the bundle timer sends it; the last then
     * completes alone. */
    if (!t.sync() || !t.air(host::air_release(16)) || !t.until(st.many_evt + 2, 0) || !t.air(host::air_hold(false)) ||
        !t.air(host::air_release(1)) || !t.until(st.many_evt + 3, 0)) {
        s.failure = "seventeen";
        return;
    }

    /* QoS null: a station vdev, then a station without peer. */
    st.qos_evt = s.evts.size();
    host::wmi_mgmt_tx_params q;
    q.vdev_id = 1;
    q.desc_id = 0x61;
    q.frame = host::wlan_frame_hdr(0x48, kAp, kStaVdev, kAp, 0);
    if (!t.cmd(host::WMI_HOST_CMD_QOS_NULL_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_QOS_NULL_TX, q))) {
        s.failure = "qos null";
        return;
    }
    q.vdev_id = 0;
    q.desc_id = 0x62;
    q.frame = host::wlan_frame_hdr(0xC8, kSta, kAp, kAp, 0);
    q.frame.insert(q.frame.end(), {0, 0});
    if (!t.cmd(host::WMI_HOST_CMD_QOS_NULL_TX, host::wmi_mgmt_tx_tlvs(host::WMI_HOST_CMD_QOS_NULL_TX, q)) ||
        !t.until(st.qos_evt + 2, 0)) {
        s.failure = "qos null";
        return;
    }

    /* The older form.  An earlier frame's report may still come after the
     * command: the frame is looked for by its bytes. */
    const size_t tx_before_legacy = s.tx.size();
    const bytes legacy = auth_frame(40);
    auto legacy_at = [&s, &legacy, tx_before_legacy]() {
        for (size_t i = tx_before_legacy; i < s.tx.size(); i++)
            if (s.tx[i].frame == legacy)
                return i;
        return s.tx.size();
    };
    if (!t.cmd(host::WMI_HOST_CMD_MGMT_TX_LEGACY, host::wmi_mgmt_tx_legacy_tlvs(0, kSta, 0x71, legacy))) {
        s.failure = "older form";
        return;
    }
    for (int i = 0; i < 100 && legacy_at() == s.tx.size(); i++)
        if (!t.until(0, s.tx.size() + 1))
            break;
    st.legacy_tx = legacy_at();
    if (st.legacy_tx == s.tx.size()) {
        s.failure = "older form: its frame never reached the air";
        return;
    }

    /* Receive: a 19-byte frame, then an authentication request from each
     * station. */
    st.rx_evt = s.evts.size();
    bytes short_frame = host::wlan_frame_auth(kAp, kSta, kAp, 1, 1, 0);
    short_frame.resize(19);
    st.rx_auth = host::wlan_frame_auth(kAp, kSta, kAp, 2, 1, 0);
    st.rx_weak = host::wlan_frame_auth(kAp, kSta2, kAp, 3, 1, 0);
    st.rx_long = host::wlan_frame_hdr(0xD0, kAp, kSta, kAp, 4);
    for (int i = 0; i < 375; i++)
        st.rx_long.push_back(static_cast<uint8_t>(i));
    if (!t.air(host::air_send_from(kSta, short_frame)) || !t.air(host::air_send_from(kSta, st.rx_auth)) ||
        !t.air(host::air_send_from(kSta2, st.rx_weak)) || !t.air(host::air_send_from(kSta, st.rx_long)) ||
        !t.until(st.rx_evt + 3, 0)) {
        s.failure = "receive";
        return;
    }

    /* Host beacons: good, malformed TIM, element past the end, short, no vdev. */
    bytes bcn = host::wlan_frame_hdr(0x80, (const uint8_t *)"\xff\xff\xff\xff\xff\xff", kAp, kAp, 0);
    bcn.insert(bcn.end(), 8, 0);
    bcn.insert(bcn.end(), {100, 0, 0x21, 0x04, 0, 2, 'a', 'b', 5, 4, 0, 2, 1, 0});
    bytes bad_tim = bcn;
    bad_tim[bcn.size() - 5] = 2; /* TIM length 2 */
    bad_tim.resize(bcn.size() - 1);
    bytes overrun = bcn;
    overrun[bcn.size() - 5] = 200;
    st.bcn_tx_before = s.tx.size();
    bytes short_bcn = bcn;
    short_bcn.resize(30);
    for (const bytes *f : {&bcn, &bad_tim, &overrun})
        if (!t.cmd(host::WMI_HOST_CMD_MGMT_BCN, host::wmi_mgmt_bcn_tlvs(0, *f)) || !t.until(0, s.tx.size() + 1) ||
            !t.sync()) {
            s.failure = "beacon";
            return;
        }
    if (!t.cmd(host::WMI_HOST_CMD_MGMT_BCN, host::wmi_mgmt_bcn_tlvs(0, short_bcn)) ||
        !t.cmd(host::WMI_HOST_CMD_MGMT_BCN, host::wmi_mgmt_bcn_tlvs(9, bcn)) ||
        !t.cmd(host::WMI_HOST_CMD_MGMT_BCN, host::wmi_mgmt_bcn_tlvs(0, bcn, 400)) || !t.sync() || !t.sync()) {
        s.failure = "bad beacons";
        return;
    }
    st.bcn_tx_after = s.tx.size();
}

TEST(MgmtE2E, HostFramesCompletionsBundlesReceiveAndBeacons)
{
    seen s;
    steps st;
    e2e::image_run img;
    e2e::run_image(
        WLANFW_INT_PATH, [&s, &st](hostlink::peer &link) { converse(link, s, st); }, img);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(s.failure.empty()) << s.failure << img.log;

    /* One frame: in the air as sent, then 0x7006. */
    ASSERT_EQ(st.single_evt, 1u);
    ASSERT_EQ(st.single_tx, 1u);
    const host::air_tx_report &r = s.tx[0];
    EXPECT_EQ(r.mhz, 5180u);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.tid, 17u);
    EXPECT_EQ(r.rate_lo, 0x0003u) << "the 5 GHz default management rate";
    EXPECT_EQ(r.frame, auth_frame(1));
    const host::wmi_event &c = s.evts[0];
    ASSERT_EQ(c.id, host::WMI_HOST_EVT_MGMT_TX_COMPL);
    ASSERT_EQ(c.payload.size(), 48u);
    EXPECT_EQ(rd32(c.payload, 0), 423u << 16 | 44u);
    EXPECT_EQ(rd32(c.payload, 4), 0x11u);
    EXPECT_EQ(rd32(c.payload, 8), 0u);
    EXPECT_EQ(rd32(c.payload, 12), 1u);

    /* Each bad command: status 1, nothing in the air. */
    EXPECT_EQ(st.bad_tx_after, st.bad_tx_before);
    for (size_t i = 0; i < st.bad_n; i++) {
        host::wmi_mgmt_compl cc;
        const host::wmi_event &x = s.evts[st.bad_evt + i];
        ASSERT_EQ(x.id, host::WMI_HOST_EVT_MGMT_TX_COMPL) << i;
        ASSERT_TRUE(host::wmi_mgmt_compl_decode(x.id, x.payload.data(), x.payload.size(), cc)) << i;
        EXPECT_EQ(cc.desc_id, 0x21u + i);
        EXPECT_EQ(cc.status, 1u) << i;
    }

    /* Two outstanding: one bundle of 2. */
    {
        const host::wmi_event &x = s.evts[st.two_evt];
        ASSERT_EQ(x.id, host::WMI_HOST_EVT_MGMT_TX_BUNDLE);
        EXPECT_EQ(x.payload.size(), 28u + 16u * 2);
        EXPECT_EQ(rd32(x.payload, 0), 552u << 16 | 4u);
        EXPECT_EQ(rd32(x.payload, 4), 2u);
        EXPECT_EQ(rd32(x.payload, 8), 16u << 16 | 8u);
        std::vector<host::wmi_mgmt_compl> v;
        ASSERT_TRUE(host::wmi_mgmt_bundle_decode(x.payload.data(), x.payload.size(), v));
        ASSERT_EQ(v.size(), 2u);
        EXPECT_EQ(v[0].desc_id, 0x31u);
        EXPECT_EQ(v[1].desc_id, 0x32u);
        EXPECT_EQ(st.many_evt, st.two_evt + 1) << "nothing else for the two";
    }
    /* Seventeen: 15 at once, the sixteenth after the bundle's wait, the
     * last alone. */
    {
        std::vector<host::wmi_mgmt_compl> v, w;
        const host::wmi_event &x = s.evts[st.many_evt], &y = s.evts[st.many_evt + 1], &z = s.evts[st.many_evt + 2];
        ASSERT_EQ(x.id, host::WMI_HOST_EVT_MGMT_TX_BUNDLE);
        ASSERT_EQ(y.id, host::WMI_HOST_EVT_MGMT_TX_BUNDLE);
        ASSERT_TRUE(host::wmi_mgmt_bundle_decode(x.payload.data(), x.payload.size(), v));
        ASSERT_TRUE(host::wmi_mgmt_bundle_decode(y.payload.data(), y.payload.size(), w));
        ASSERT_EQ(v.size(), 15u);
        for (uint32_t i = 0; i < 15; i++)
            EXPECT_EQ(v[i].desc_id, 0x40u + i);
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].desc_id, 0x4Fu);
        host::wmi_mgmt_compl last;
        ASSERT_EQ(z.id, host::WMI_HOST_EVT_MGMT_TX_COMPL);
        ASSERT_TRUE(host::wmi_mgmt_compl_decode(z.id, z.payload.data(), z.payload.size(), last));
        EXPECT_EQ(last.desc_id, 0x50u);
        EXPECT_EQ(st.qos_evt, st.many_evt + 3);
    }
    /* QoS null refusals. */
    for (size_t i = 0; i < 2; i++) {
        const host::wmi_event &x = s.evts[st.qos_evt + i];
        ASSERT_EQ(x.id, host::WMI_HOST_EVT_QOS_NULL_TX_COMPL);
        ASSERT_EQ(x.payload.size(), 24u);
        EXPECT_EQ(rd32(x.payload, 0), 935u << 16 | 20u);
        EXPECT_EQ(rd32(x.payload, 4), 0x61u + i);
        EXPECT_EQ(rd32(x.payload, 8), 4u);
        EXPECT_EQ(rd32(x.payload, 12), 1u);
    }
    /* The older form: its frame on TID 17. */
    ASSERT_GT(s.tx.size(), st.legacy_tx);
    EXPECT_EQ(s.tx[st.legacy_tx].frame, auth_frame(40));
    EXPECT_EQ(s.tx[st.legacy_tx].tid, 17u);

    /* Receive. */
    {
        const host::wmi_event &x = s.evts[st.rx_evt], &y = s.evts[st.rx_evt + 1];
        ASSERT_EQ(x.id, host::WMI_HOST_EVT_MGMT_RX);
        ASSERT_EQ(y.id, host::WMI_HOST_EVT_MGMT_RX);
        EXPECT_EQ(rd32(x.payload, 0), 44u << 16 | 68u);
        EXPECT_EQ(rd32(x.payload, 72), 17u << 16 | ((st.rx_auth.size() + 3) & ~3u));
        host::wmi_mgmt_rx m, n;
        ASSERT_TRUE(host::wmi_mgmt_rx_decode(x.payload.data(), x.payload.size(), m));
        ASSERT_TRUE(host::wmi_mgmt_rx_decode(y.payload.data(), y.payload.size(), n));
        EXPECT_EQ(m.frame, st.rx_auth) << "the 19-byte frame is not forwarded";
        EXPECT_EQ(m.mhz, 5180u);
        EXPECT_EQ(m.chain_rssi[0], 56u);
        EXPECT_EQ(m.chain_rssi[1], 54u);
        EXPECT_EQ(m.chain_rssi[2], 0x80u);
        EXPECT_EQ(n.frame, st.rx_weak);
        EXPECT_EQ(n.chain_rssi[0], 0x80u) << "0x20: no reading";
        EXPECT_EQ(n.chain_rssi[1], 46u);
        EXPECT_EQ(host::wmi_mgmt_event_detail(x),
                  "mgmt rx: auth 02:0a:f5:10:20:50 -> 02:0a:f5:10:20:31 5180 MHz rssi -40 (chains -40 -42)");
        /* A frame longer than a general event buffer comes whole. */
        const host::wmi_event &z = s.evts[st.rx_evt + 2];
        host::wmi_mgmt_rx l;
        ASSERT_EQ(z.id, host::WMI_HOST_EVT_MGMT_RX);
        ASSERT_TRUE(host::wmi_mgmt_rx_decode(z.payload.data(), z.payload.size(), l));
        EXPECT_EQ(l.frame, st.rx_long);
    }
    /* Beacons: three in the air on TID 18, the others not. */
    ASSERT_EQ(st.bcn_tx_after, st.bcn_tx_before + 3);
    for (size_t i = st.bcn_tx_before; i < st.bcn_tx_after; i++) {
        EXPECT_EQ(s.tx[i].tid, 18u);
        EXPECT_EQ(s.tx[i].frame[0], 0x80);
    }
}

}  // namespace
