/*
 * Probe responses from the probe-response template, the RNR refresh of
 * the beacon templates and the discovery alert.  Templates go in through
 * the image's WMI parser and the template commands; probe requests are
 * handed to wlan_probe_req_offload as the offload manager hands them; the
 * send is caught in place of wlan_mgmt_local_send (each frame as the MAC
 * was given it) and completed as the transmit path completes it.  The
 * test thread is "WLAN RT0" on the virtual clock.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/air_client.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "tests/support/virtual_rt0.h"
#include "tests/wlan/bcn_offload_cmds.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_pdev.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/beacon/wlan_beacon_tx_offload_testing.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi.h"
#include "wlan/beacon/wlan_beacon_tx_offload_wmi_testing.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_beacon.h"
#include "wlan/wlan_crc32.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"
#include "wlan/wlan_vdev_start.h"
#include "wlan/wlan_vdev_up.h"
#include "wlan/wlan_vdev_up_testing.h"

namespace {

using namespace wlan_test;
using bytes = std::vector<uint8_t>;

const uint8_t kSta[6] = {0x02, 0x0a, 0xf5, 0x10, 0x20, 0x40};
const uint8_t kBcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t kOtherBss[6] = {0x02, 0x0b, 0x86, 0x00, 0x00, 0x99};

/* What the MAC was handed. */
struct handed {
    uint32_t vdev_id;
    uint32_t kind;
    int32_t rate;
    bytes frame;
    kbf *buf;
    wlan_mgmt_local_tx_params tx;
};
std::vector<handed> g_handed;
int32_t g_send_result = 0;
/* The MAC completes each frame before the hand-over returns (as the
 * completion thread may). */
bool g_complete_in_send = false;

int32_t fake_send(wlan_vdev *v, wlan_peer *, uint32_t kind, kbf *buf, int32_t rate, int32_t,
                  const wlan_mgmt_local_tx_params *tx)
{
    if (g_send_result != 0)
        return g_send_result;
    const uint8_t *f = kbf_frame(buf);
    g_handed.push_back({v->vdev_id, kind, rate, bytes(f, f + kbf_len(buf)), g_complete_in_send ? nullptr : buf, *tx});
    if (g_complete_in_send)
        tx->cmpl(tx->ctx, buf, 0, nullptr);
    return 0;
}

/* A Short SSID List element of the short SSIDs of ssids. */
bytes short_ssid_list(const std::vector<std::string> &ssids)
{
    bytes e = {255, (uint8_t)(1 + 4 * ssids.size()), 58};
    for (const std::string &s : ssids) {
        const uint32_t c = wlan_crc32(reinterpret_cast<const uint8_t *>(s.data()), (uint32_t)s.size());
        e.insert(e.end(), {(uint8_t)c, (uint8_t)(c >> 8), (uint8_t)(c >> 16), (uint8_t)(c >> 24)});
    }
    return e;
}
const bytes kWps = {221, 4, 0x00, 0x50, 0xF2, 0x04};
const bytes kP2p = {221, 4, 0x50, 0x6F, 0x9A, 0x09};

class BcnPrb : public BcnEnv {
protected:
    bool pools_ = false;

    void SetUp() override
    {
        BcnEnv::SetUp();
        wp_.cur_chan.mhz = 5180;
        pdev_->wal_dev = &wp_;
        dev_->prb_resp_mode = 0;
        g_handed.clear();
        g_send_result = 0;
        g_complete_in_send = false;
    }
    void TearDown() override
    {
        g_complete_in_send = false;
        for (handed &h : g_handed)
            if (h.kind == WLAN_MGMT_KIND_PRB && h.buf != nullptr)
                wlan_mgmt_buf_free(h.buf);
        g_handed.clear();
        wlan_bcn_send_fn_set(nullptr);
        /* The discovery frames' records (their request counts). */
        wlan_vdev_fd_tmpl_reset();
        pdev_->wal_dev = nullptr;
        BcnEnv::TearDown();
    }
    /* An access point up on MAC 0 at mhz, interval 100 TU, SSID ssid, with
     * the host's probe-response template (and no beacon template). */
    wlan_vdev *ap(uint32_t id, const std::string &ssid, uint32_t mhz = 5180, bool hide = false, uint8_t sub = 0)
    {
        if (!pools_) {
            pools();
            wlan_bcn_send_fn_set(fake_send);
            pools_ = true;
        }
        wlan_vdev *v = BcnEnv::ap(id, 0, sub, mhz);
        v->mac_addr[0] = 0x02;
        v->mac_addr[5] = (uint8_t)(0x30 + id);
        memcpy(bss_[id].bssid, v->mac_addr, 6);
        if (hide)
            wlan_vdev_bits_set(&v->ctrl_flags, 1u);
        wlan_vdev_start_info *si = wlan_vdev_start_info_get(v);
        memset(si->ssid, 0, sizeof si->ssid);
        memcpy(si->ssid, ssid.data(), ssid.size());
        si->ssid_len = (uint32_t)ssid.size();
        wal_vdevs_[id].flags |= WAL_VDEV_FLAG_UP | WAL_VDEV_FLAG_BIT21;
        host::wmi_bcn_frame_params p;
        memcpy(p.bssid.data(), v->mac_addr, 6);
        p.ssid = hide ? "" : ssid;
        p.chan_mhz = mhz;
        p.probe_response = true;
        EXPECT_TRUE(prb_tmpl(id, host::wmi_bcn_frame_build(p).bytes));
        return v;
    }
    static bool prb_tmpl(uint32_t id, const bytes &frame)
    {
        return bcn_offload_cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(id, frame, (uint32_t)frame.size()));
    }
    /* The offload's decision on frame f, received from the air. */
    uint32_t rx(bytes f)
    {
        offldmgr_rxbuf b{};
        b.frame = f.data();
        b.len = (uint32_t)f.size();
        return wlan_probe_req_offload(dev_, nullptr, &b);
    }
    static bytes probe(const std::string &ssid, const bytes &extra = {}, const uint8_t *to = kBcast)
    {
        return host::air_probe_req_frame(kSta, to, ssid, 7, extra);
    }
    /* f with Address 3 set to bss. */
    static bytes to_bss(bytes f, const uint8_t *bss)
    {
        memcpy(f.data() + 16, bss, 6);
        return f;
    }
    /* The vdev ids the MAC was handed probe responses of. */
    static std::vector<uint32_t> answered()
    {
        std::vector<uint32_t> ids;
        for (const handed &h : g_handed)
            if (h.frame.size() >= 24 && h.frame[0] == 0x50)
                ids.push_back(h.vdev_id);
        return ids;
    }
    static void complete(handed &h, uint32_t status)
    {
        kbf *b = h.buf;
        h.buf = nullptr;
        h.tx.cmpl(h.tx.ctx, b, status, nullptr);
    }
    /* The SSID element's bytes of a frame with fixed fields (36 on). */
    static std::string ssid_of(const bytes &f)
    {
        if (f.size() < 38 || f[36] != 0)
            return "<none>";
        return std::string(f.begin() + 38, f.begin() + 38 + f[37]);
    }
};

TEST(WlanCrc32, CheckValueOfTheStandardString)
{
    const char *s = "123456789";
    EXPECT_EQ(wlan_crc32(reinterpret_cast<const uint8_t *>(s), 9), 0xCBF43926u);
    EXPECT_EQ(wlan_crc32(reinterpret_cast<const uint8_t *>("wlanhost"), 8), 0x8468B843u);
    EXPECT_EQ(wlan_crc32(nullptr, 4), 0u);
}

/* The decision over several access points: one row per request. */
TEST_F(BcnPrb, DecisionTableOverSeveralAccessPoints)
{
    ap(0, "alpha");
    ap(1, "beta");
    ap(2, "secret", 5180, true);
    struct row {
        const char *name;
        bytes frame;
        uint32_t result;
        std::vector<uint32_t> answered;
    };
    bytes no_ssid = host::air_probe_req_frame(kSta, kBcast, "", 7, {}, true);
    bytes not_probe = probe("");
    not_probe[0] = 0x50;
    bytes short_hidden = short_ssid_list({"secret"});
    const row rows[] = {
        {"wildcard: every visible vdev", probe(""), 1, {0, 1}},
        {"exact SSID: that vdev", probe("beta"), 1, {1}},
        {"hidden vdev: its exact SSID", probe("secret"), 1, {2}},
        {"short SSID of a visible vdev", probe("nobody", short_ssid_list({"alpha"})), 1, {0}},
        {"short SSID of a hidden vdev: not answered", probe("nobody", short_hidden), 1, {}},
        {"no SSID element ends the walk", no_ssid, 1, {}},
        {"WPS on an access point: the host", probe("alpha", kWps), 2, {}},
        {"P2P without the mode word: answered", probe("alpha", kP2p), 1, {0}},
        {"not a probe request", not_probe, 0, {}},
        {"Address 3 another BSS's: not answered", to_bss(probe(""), kOtherBss), 1, {}},
        {"Address 3 vdev 1's BSSID: only vdev 1", to_bss(probe(""), vdev(1)->mac_addr), 1, {1}},
        {"Address 3 the hidden vdev's with its SSID", to_bss(probe("secret"), vdev(2)->mac_addr), 1, {2}},
        {"Address 3 vdev 0's, SSID vdev 1's: not answered", to_bss(probe("beta"), vdev(0)->mac_addr), 1, {}},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        g_handed.clear();
        EXPECT_EQ(rx(r.frame), r.result);
        EXPECT_EQ(answered(), r.answered);
        for (handed &h : g_handed)
            complete(h, 0);
    }

    /* The probe-response mode word sends P2P and WPS requests to the host. */
    dev_->prb_resp_mode = 1;
    g_handed.clear();
    EXPECT_EQ(rx(probe("alpha", kP2p)), 2u);
    dev_->prb_resp_mode = 0;
    for (handed &h : g_handed)
        complete(h, 0);

    /* Offload off on vdev 1 (flag word bit 1): its requests go to the host. */
    wlan_bcn_ctxt(vdev(1))->prb_flags[1] &= ~WLAN_PRB_F_OFFLOAD;
    g_handed.clear();
    EXPECT_EQ(rx(probe("")), 2u);
    EXPECT_EQ(answered(), std::vector<uint32_t>{0});
    for (handed &h : g_handed)
        complete(h, 0);

    /* Beacons paused: no answer. */
    wlan_bcn_ctxt(vdev(1))->prb_flags[1] |= WLAN_PRB_F_OFFLOAD;
    wal_vdevs_[0].flags &= ~WAL_VDEV_FLAG_BIT21;
    g_handed.clear();
    EXPECT_EQ(rx(probe("alpha")), 1u);
    EXPECT_TRUE(answered().empty());
}

TEST_F(BcnPrb, SubTypeThreeAndNoVdevs)
{
    EXPECT_EQ(rx(probe("")), 1u) << "no vdevs";
    dev_->prb_resp_mode = 1;
    EXPECT_EQ(rx(probe("", kWps)), 2u) << "no vdevs, the mode word and a WPS element";
    dev_->prb_resp_mode = 0;
    ap(0, "p2p-go", 5180, false, 3);
    EXPECT_EQ(rx(probe("x", kP2p)), 2u);
    EXPECT_TRUE(answered().empty());
    EXPECT_EQ(rx(probe("any ssid")), 1u);
    EXPECT_EQ(answered(), std::vector<uint32_t>{0}) << "a sub-type 3 vdev answers any request";
}

TEST_F(BcnPrb, SixGhzVdevAnswersABroadcastRequestToBroadcast)
{
    ap(0, "six", 5975);
    wp_.cur_chan.mhz = 5975;
    ASSERT_EQ(rx(probe("six")), 1u);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(bytes(g_handed[0].frame.begin() + 4, g_handed[0].frame.begin() + 10), bytes(kBcast, kBcast + 6));
    uint8_t ap_addr[6] = {0x02, 0, 0, 0, 0, 0x30};
    ASSERT_EQ(rx(probe("six", {}, ap_addr)), 1u);
    ASSERT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(bytes(g_handed[1].frame.begin() + 4, g_handed[1].frame.begin() + 10), bytes(kSta, kSta + 6))
        << "a request to the access point is answered to its sender";
}

/* Bad input from the air: nothing is read past the frame, a malformed
 * request goes to the host. */
TEST_F(BcnPrb, MalformedRequestsAreLeftToTheHost)
{
    ap(0, "alpha");
    struct row {
        const char *name;
        bytes frame;
        uint32_t result;
    };
    bytes long_ssid = host::air_probe_req_frame(kSta, kBcast, std::string(33, 'a'), 7);
    bytes cut = probe("alpha");
    cut.push_back(221);
    cut.push_back(9);
    cut.insert(cut.end(), {0x00, 0x50}); /* the vendor element runs past the frame */
    bytes short_list = probe("nobody", {255, 3, 58, 0xE8, 0xEC});
    bytes tiny_vendor = probe("alpha", {221, 2, 0x00, 0x50});
    bytes odd_byte = probe("alpha");
    odd_byte.push_back(0);
    bytes header_only = probe("");
    header_only.resize(24);
    const row rows[] = {
        {"SSID of 33 bytes never matches", long_ssid, 1},
        {"truncated element", cut, 2},
        {"Short SSID List under 4 bytes", short_list, 1},
        {"vendor element shorter than its OUI", tiny_vendor, 1},
        {"a lone trailing byte", odd_byte, 2},
        {"header only", header_only, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const size_t before = g_handed.size();
        /* The frame is exactly its bytes: ASan catches any read past it. */
        std::unique_ptr<uint8_t[]> heap(new uint8_t[r.frame.size()]);
        memcpy(heap.get(), r.frame.data(), r.frame.size());
        offldmgr_rxbuf b{};
        b.frame = heap.get();
        b.len = (uint32_t)r.frame.size();
        EXPECT_EQ(wlan_probe_req_offload(dev_, nullptr, &b), r.result);
        if (r.result == 2) {
            EXPECT_EQ(g_handed.size(), before);
        }
    }
}

TEST_F(BcnPrb, ResponseCarriesTheTemplateAndTheVdevCounter)
{
    wlan_vdev *v = ap(0, "alpha");
    v->mgmt_seq = 4095;
    ASSERT_EQ(rx(probe("alpha")), 1u);
    ASSERT_EQ(g_handed.size(), 1u);
    const bytes &f = g_handed[0].frame;
    EXPECT_EQ(g_handed[0].kind, WLAN_MGMT_KIND_PRB);
    EXPECT_EQ(f[0], 0x50);
    EXPECT_EQ(bytes(f.begin() + 4, f.begin() + 10), bytes(kSta, kSta + 6));
    EXPECT_EQ(bytes(f.begin() + 10, f.begin() + 16), bytes(v->mac_addr, v->mac_addr + 6));
    EXPECT_EQ(bytes(f.begin() + 16, f.begin() + 22), bytes(bss_[0].bssid, bss_[0].bssid + 6));
    EXPECT_EQ((f[22] | f[23] << 8) >> 4, 4095);
    EXPECT_EQ(v->mgmt_seq, 0u) << "the counter wraps";
    const bytes &t = bytes(wlan_bcn_ctxt(v)->prb_buf, wlan_bcn_ctxt(v)->prb_buf + wlan_bcn_ctxt(v)->prb_len);
    EXPECT_EQ(bytes(f.begin() + 24, f.end()), bytes(t.begin() + 24, t.end())) << "the body is the template's";
    EXPECT_EQ(logs("WOW_PROBE_RESP_TX: send probe resp").size(), 1u);

    /* Pending until the completion; the first completion reports 0x7005. */
    const wal_vdev_bcn_stats stats0 = wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats;
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    EXPECT_EQ(c->bcn_pending_count, 1u);
    complete(g_handed[0], 0);
    EXPECT_EQ(c->bcn_pending_count, 0u);
    EXPECT_EQ(c->prb_flags[0], 1u);
    const std::vector<sent_evt> ev = events(host::WMI_HOST_EVT_PRB_TX_STATUS);
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_bcn_tx_status st;
    ASSERT_TRUE(host::wmi_bcn_tx_status_decode(
        ev[0].payload().data(), ev[0].payload().size(), host::WMI_HOST_TAG_PRB_TX_STATUS, st));
    EXPECT_EQ(st.vdev_id, 0u);
    EXPECT_EQ(st.status, 1u);
    const std::vector<log_rec> done = logs("WOW_PROBE_RESP_TX: tx done cb, compl status=%d");
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].args, std::vector<uint32_t>{0});
    EXPECT_EQ(wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats.prb_resp_ok, stats0.prb_resp_ok + 1u);

    /* A second response: no second event. */
    ASSERT_EQ(rx(probe("")), 1u);
    ASSERT_EQ(g_handed.size(), 2u);
    complete(g_handed[1], 2);
    EXPECT_EQ(events(host::WMI_HOST_EVT_PRB_TX_STATUS).size(), 1u);
    EXPECT_EQ(wal_vdev_bcn_state_get(&wal_vdevs_[0])->stats.prb_resp_fail, stats0.prb_resp_fail + 1u);
}

TEST_F(BcnPrb, HiddenVdevSendsItsRealSsidInPlaceOfTheTemplates)
{
    ap(0, "secret", 5180, true);
    ASSERT_EQ(rx(probe("secret")), 1u);
    ASSERT_EQ(g_handed.size(), 1u);
    const bytes &f = g_handed[0].frame;
    EXPECT_EQ(ssid_of(f), "secret");
    size_t ssids = 0;
    for (size_t at = 36; at + 2 <= f.size(); at += 2 + f[at + 1])
        ssids += f[at] == 0;
    EXPECT_EQ(ssids, 1u) << "the template's empty SSID element is left out";
    const bcn_ctxt *c = wlan_bcn_ctxt(vdev(0));
    EXPECT_EQ(f.size(), (size_t)c->prb_len + 6);
}

TEST_F(BcnPrb, CountdownCountsGoIntoTheResponse)
{
    wlan_vdev *v = ap(0, "alpha");
    host::wmi_bcn_frame_params p;
    p.ssid = "alpha";
    p.probe_response = true;
    bytes t = host::wmi_bcn_frame_build(p).bytes;
    const size_t csa = t.size();
    host::wmi_bcn_frame_add_ie(t, 37, {0, 44, 9});
    const size_t ecsa = t.size();
    host::wmi_bcn_frame_add_ie(t, 60, {0, 115, 44, 9});
    ASSERT_TRUE(prb_tmpl(0, t));
    bcn_ctxt *c = wlan_bcn_ctxt(v);
    c->flags |= BCN_CTXT_F_CSA;
    c->current_csa_count = 5;
    ASSERT_EQ(rx(probe("alpha")), 1u);
    c->flags |= BCN_CTXT_F_CSA_STEPPED;
    ASSERT_EQ(rx(probe("alpha")), 1u);
    ASSERT_EQ(g_handed.size(), 2u);
    EXPECT_EQ(g_handed[0].frame[csa + 4], 5);
    EXPECT_EQ(g_handed[0].frame[ecsa + 5], 5);
    EXPECT_EQ(g_handed[1].frame[csa + 4], 6) << "the last beacon stepped the count";
    EXPECT_EQ(g_handed[1].frame[ecsa + 5], 6);
}

TEST_F(BcnPrb, ResponsesThatCannotGoOut)
{
    wlan_vdev *v = ap(0, "alpha");
    /* Not on the home channel. */
    wp_.cur_chan.mhz = 5200;
    EXPECT_EQ(rx(probe("alpha")), 1u);
    EXPECT_TRUE(g_handed.empty());
    const std::vector<log_rec> l = logs("WOW_PROBE_RESP_TX: Err sending probe response not on home channel");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{5180, 5200}));
    wp_.cur_chan.mhz = 5180;

    /* No buffer: dropped, nothing pending. */
    std::vector<kbf *> held;
    while (kbf *b = wlan_mgmt_buf_alloc(1, 0))
        held.push_back(b);
    EXPECT_EQ(rx(probe("alpha")), 1u);
    EXPECT_TRUE(g_handed.empty());
    EXPECT_EQ(wlan_bcn_ctxt(v)->bcn_pending_count, 0u);
    for (kbf *b : held)
        wlan_mgmt_buf_free(b);

    /* A refused hand-over: nothing pending. */
    g_send_result = -1;
    EXPECT_EQ(rx(probe("alpha")), 1u);
    EXPECT_EQ(wlan_bcn_ctxt(v)->bcn_pending_count, 0u);
    g_send_result = 0;
}

/* Templates the command takes but a response may not carry: longer than
 * the beacon limit, and for a hidden vdev with a 32-byte SSID longer than
 * the response buffer holds (its real SSID grows the largest template past
 * the buffer).  Each is refused with an error trace, and no byte is
 * written past the buffer. */
TEST_F(BcnPrb, OversizeResponseIsRefusedWithinItsBuffer)
{
    const std::string ssid32(32, 's');
    ap(0, "alpha");
    ap(1, ssid32, 5180, true);
    kbf *probe_buf = wlan_mgmt_buf_alloc(1, 0);
    ASSERT_NE(probe_buf, nullptr);
    const uint32_t cap = probe_buf->payload_len;
    wlan_mgmt_buf_free(probe_buf);
    ASSERT_LT(cap, 3452u - 2u + 34u) << "the hidden vdev's largest response does not fit its buffer";
    struct row {
        uint32_t vdev;
        uint32_t len;
        const char *ssid;
    };
    const row rows[] = {{0, 1600, "alpha"}, {0, 3452, "alpha"}, {1, 3452, ssid32.c_str()}};
    for (const row &r : rows) {
        SCOPED_TRACE(std::to_string(r.vdev) + " " + std::to_string(r.len));
        host::wmi_bcn_frame_params p;
        p.ssid = r.vdev == 1 ? "" : r.ssid;
        p.probe_response = true;
        bytes t = host::wmi_bcn_frame_build(p).bytes;
        while (t.size() + 2 + 255 <= r.len)
            host::wmi_bcn_frame_add_ie(t, 221, bytes(255, 0xAB));
        if (t.size() + 2 < r.len)
            host::wmi_bcn_frame_add_ie(t, 221, bytes(r.len - t.size() - 2, 0xCD));
        ASSERT_EQ(t.size(), r.len);
        ASSERT_TRUE(prb_tmpl(r.vdev, t));
        ASSERT_EQ(wlan_bcn_ctxt(vdev(r.vdev))->prb_len, r.len);
        const uint32_t traces = trace_idx();
        EXPECT_EQ(rx(probe(r.ssid)), 1u);
        EXPECT_TRUE(g_handed.empty());
        EXPECT_EQ(traces_since(traces), 1u);
        EXPECT_EQ(wlan_bcn_ctxt(vdev(r.vdev))->bcn_pending_count, 0u);
    }
    EXPECT_EQ(logs("WOW_PROBE_RESP_TX: probe resp too long").size(), 3u);
}

TEST_F(BcnPrb, DownWithAResponseInFlightKeepsTheContextUntilItsCompletion)
{
    wlan_vdev *v = ap(0, "alpha");
    ASSERT_EQ(rx(probe("alpha")), 1u);
    ASSERT_EQ(g_handed.size(), 1u);
    wlan_bcn_ctxt_free(v);
    ASSERT_NE(wlan_bcn_ctxt(v), nullptr) << "a response is in flight";
    EXPECT_TRUE(wlan_bcn_ctxt(v)->flags & BCN_CTXT_F_RELEASED);
    EXPECT_EQ(rx(probe("alpha")), 1u);
    EXPECT_EQ(g_handed.size(), 1u) << "a released context sends nothing";
    complete(g_handed[0], 0);
    EXPECT_EQ(wlan_bcn_ctxt(v), nullptr) << "freed at the completion";
}

// A response whose completion comes before its hand-over returns leaves
// nothing in flight: a vdev down after it frees the context at once.
TEST_F(BcnPrb, AResponseCompletedBeforeItsHandOverReturnsLeavesNothingInFlight)
{
    wlan_vdev *v = ap(0, "alpha");
    g_complete_in_send = true;
    ASSERT_EQ(rx(probe("alpha")), 1u);
    ASSERT_EQ(rx(probe("alpha")), 1u);
    ASSERT_EQ(answered(), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(wlan_bcn_ctxt(v)->bcn_pending_count, 0u);
    wlan_bcn_ctxt_free(v);
    EXPECT_EQ(wlan_bcn_ctxt(v), nullptr) << "nothing in flight: freed at the vdev down";
}

TEST_F(BcnPrb, StopSwitchTurnsTheOffloadOff)
{
    ap(0, "alpha");
    wlan_bcn_offld_switches_get()->prb_stop = 1;
    EXPECT_EQ(rx(probe("alpha")), 0u);
    EXPECT_TRUE(g_handed.empty());
    wlan_bcn_offld_switches_get()->prb_stop = 0;
}

/* ---- RNR refresh ------------------------------------------------------------------ */

class BcnRnr : public BcnPrb {
protected:
    /* Vdev 0's beacon template with one RNR element whose Neighbor AP
     * Information field (operating class 115, channel 36) has one 13-byte
     * TBTT Information field {offset, BSSID, short SSID, BSS parameters,
     * PSD} per BSSID, each offset 0x77.  *field: the first field's offset
     * byte in the template. */
    bool rnr_bcn(const std::vector<const uint8_t *> &bssids, uint32_t *field)
    {
        host::wmi_bcn_frame_params p;
        memcpy(p.bssid.data(), vdev(0)->mac_addr, 6);
        host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
        bytes body = {(uint8_t)((bssids.size() - 1) << 4), 13, 115, 36};
        for (const uint8_t *b : bssids) {
            body.push_back(0x77);
            body.insert(body.end(), b, b + 6);
            body.insert(body.end(), {1, 2, 3, 4, 0, 0});
        }
        *field = (uint32_t)f.bytes.size() + 2 + 4;
        host::wmi_bcn_frame_add_ie(f.bytes, 201, body);
        return bcn(0, f);
    }
    /* The WAL's beacon times of vdev id: beaconing with its next TBTT at
     * tsf (the BSS TSF stands at 0 without a TSF id). */
    void tbtt(uint32_t id, uint64_t next, bool beaconing = true)
    {
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(&wal_vdevs_[id]);
        st->beaconing = beaconing ? 1 : 0;
        st->next_beacon_tsf = next;
    }
    uint8_t offset_at(uint32_t field, uint32_t n = 0) { return wlan_bcn_ctxt(vdev(0))->slots[0].buf[field + 13 * n]; }
    uint8_t slot_flags() { return wlan_bcn_ctxt(vdev(0))->slots[0].flags; }
};

TEST_F(BcnRnr, TbttOffsetsOfTheNeighbours)
{
    ap(0, "first");
    ap(1, "second");
    const uint64_t a = 1000000;
    struct row {
        const char *name;
        int64_t next_b; /* µs after a; INT64_MIN: not beaconing */
        uint16_t bi_b;
        uint8_t offset;
        bool keeps_flag;
    };
    const row rows[] = {
        {"20 TU later", 20 * 1024 + 100, 100, 20, false},
        {"one before: the first TBTT after", -10 * 1024, 100, 90, false},
        {"300 TU later", 300 * 1024, 100, 254, false},
        {"less than 1024 us later", 1023, 100, 100, false},
        {"the same TBTT", 0, 100, 100, false},
        {"not beaconing", INT64_MIN, 100, 255, true},
        {"interval 0", 5 * 1024, 0, 255, true},
        {"another interval", 30 * 1024, 200, 30, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        tbtt(0, a);
        if (r.next_b == INT64_MIN)
            tbtt(1, 0, false);
        else
            tbtt(1, (uint64_t)((int64_t)a + r.next_b));
        bss_[1].bcn_intval = r.bi_b;
        uint32_t field = 0;
        ASSERT_TRUE(rnr_bcn({bss_[1].bssid}, &field));
        EXPECT_EQ(offset_at(field), r.offset);
        EXPECT_EQ((slot_flags() & BCN_SLOT_F_RNR_TBTT) != 0, r.keeps_flag);
        EXPECT_FALSE(slot_flags() & BCN_SLOT_F_RNR_MLD);
    }
    /* This vdev's TBTT already passed (the TSF stands at 0: no next TBTT). */
    tbtt(0, 0);
    tbtt(1, a);
    bss_[1].bcn_intval = 100;
    uint32_t field = 0;
    ASSERT_TRUE(rnr_bcn({bss_[1].bssid}, &field));
    EXPECT_EQ(offset_at(field), 255);
    EXPECT_TRUE(slot_flags() & BCN_SLOT_F_RNR_TBTT);
}

TEST_F(BcnRnr, UnknownBssidKeepsTheHostsValueAndMarkAllSetsEverySlot)
{
    ap(0, "first");
    ap(1, "second");
    tbtt(0, 1000000);
    tbtt(1, 1000000 + 40 * 1024);
    const uint8_t stranger[6] = {0x02, 9, 9, 9, 9, 9};
    uint32_t field = 0;
    ASSERT_TRUE(rnr_bcn({stranger, bss_[1].bssid}, &field));
    EXPECT_EQ(offset_at(field, 0), 0x77) << "a BSSID of no vdev";
    EXPECT_EQ(offset_at(field, 1), 40);
    EXPECT_FALSE(slot_flags() & BCN_SLOT_F_RNR_TBTT);
    /* Another channel: not the neighbour. */
    bss_[1].chan_mhz = 5200;
    wlan_beacon_rnr_mark_all(dev_);
    EXPECT_TRUE(slot_flags() & BCN_SLOT_F_RNR_TBTT);
    tbtt(1, 1000000 + 50 * 1024);
    wlan_beacon_rnr_refresh(vdev(0), 0);
    EXPECT_EQ(offset_at(field, 1), 40);
    bss_[1].chan_mhz = 5180;
    wlan_beacon_rnr_mark_all(dev_);
    wlan_beacon_rnr_refresh(vdev(0), 0);
    EXPECT_EQ(offset_at(field, 1), 50);
}

/* An RNR element whose counts and lengths lie: the walk stays inside the
 * template. */
TEST_F(BcnRnr, LyingRnrElementsAreReadWithinTheTemplate)
{
    ap(0, "first");
    ap(1, "second");
    tbtt(0, 1000000);
    tbtt(1, 1000000 + 20 * 1024);
    const std::vector<bytes> bodies = {
        {0xF0, 13, 115, 36, 0x77},             /* 16 fields stated, one byte there */
        {0x00, 255, 115, 36, 1, 2, 3},         /* a field longer than the element */
        {0x00, 0, 115, 36},                    /* a field of length 0 */
        {0x00},                                /* shorter than a field header */
        {0x00, 13, 115, 36, 0x77, 2, 0, 0, 0}, /* cut inside the BSSID */
    };
    for (const bytes &b : bodies) {
        host::wmi_bcn_frame_params p;
        host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
        host::wmi_bcn_frame_add_ie(f.bytes, 201, b);
        ASSERT_TRUE(bcn(0, f));
    }
    SUCCEED();
}

/* ---- the discovery alert ------------------------------------------------------------ */

TEST_F(BcnPrb, DiscoveryAlertPerVdev)
{
    wlan_vdev *v0 = ap(0, "alpha");
    ap(1, "beta");
    ASSERT_TRUE(bcn(0, bcn_offload_beacon("alpha")));
    ASSERT_TRUE(bcn(1, bcn_offload_beacon("beta")));
    ap(2, "gamma"); /* a probe-response template only */
    auto alert = [&](uint32_t id, uint32_t w0, uint32_t w1) {
        wal_pdev_event e{};
        const wlan_bcn_disc_alert a = {id, w0, w1};
        memcpy(e.payload, &a, sizeof a);
        wlan_beacon_discovery_alert_cb(&wp_, &e, wlan_beacon_pdev_bcn(0));
    };
    /* The host builds vdev 0's discovery frames. */
    wlan_vdev_bits_set(&v0->ctrl_flags2, 1u << 15);
    alert(0, 0x11, 0x22);
    const std::vector<sent_evt> ev = events(host::WMI_HOST_EVT_FD_ALERT);
    ASSERT_EQ(ev.size(), 1u);
    host::wmi_fd_alert d;
    ASSERT_TRUE(host::wmi_fd_alert_decode(ev[0].payload().data(), ev[0].payload().size(), d));
    EXPECT_EQ(d.vdev_id, 0u);
    EXPECT_EQ(d.word0, 0x11u);
    EXPECT_EQ(d.word1, 0x22u);
    EXPECT_EQ(wlan_vdev_fils_enqueue_count(v0), 0u);
    /* Vdev 1: the firmware's own FILS discovery frame. */
    alert(1, 0x33, 0x44);
    EXPECT_EQ(events(host::WMI_HOST_EVT_FD_ALERT).size(), 1u);
    EXPECT_EQ(wlan_vdev_fils_enqueue_count(vdev(1)), 1u);
    /* Vdev 2 has no beacon template: a broadcast probe response. */
    alert(2, 0, 0);
    ASSERT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(g_handed[0].kind, WLAN_MGMT_KIND_DISC);
    EXPECT_EQ(bytes(g_handed[0].frame.begin() + 4, g_handed[0].frame.begin() + 10), bytes(kBcast, kBcast + 6));
    /* An unknown vdev: nothing. */
    alert(40, 0, 0);
    alert(3, 0, 0);
    EXPECT_EQ(g_handed.size(), 1u);
    EXPECT_EQ(events(host::WMI_HOST_EVT_FD_ALERT).size(), 1u);
}

}  // namespace
