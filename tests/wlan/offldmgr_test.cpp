/*
 * The offload manager: non-data handler registration, the frame classes,
 * the receive dispatch (drops, forwarding, duplicates, the summary log),
 * beacons matched to a station's BSS peer, frames too short for their
 * class or with elements running past their end, and the WMI event filter.
 *
 * The test plays "WLAN RT0" (thread 1) and, where a call must be refused,
 * "WLAN BE" (thread 2).  Frames are built in the test; the buffer's
 * release callback counts the buffers given back, and the host path's
 * receive handler counts what was forwarded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hw/hw_model.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert_rec.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/pcap_file.h"
#include "tests/support/shell.h"
#include "wal/device/wlan_buf_internal.h"
#include "wal/wal_peer.h"
#include "wal/wal_rx_dup_chk.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"
#include "wlan/offldmgr.h"
#include "wlan/offldmgr_testing.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_testing.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"
#include "wlan/wlan_vdev.h"

namespace {

alignas(64) uint8_t g_arena0[1u << 20];
alignas(64) uint8_t g_soc_mem[2u << 20];

using bytes = std::vector<uint8_t>;

int trace_index() { return cmnos_error_trace_get()->index; }
int traces_since(int idx) { return (trace_index() - idx + CMNOS_ERROR_TRACE_ENTRIES) % CMNOS_ERROR_TRACE_ENTRIES; }

std::vector<std::vector<uint32_t>> log_args_since(uint32_t seq, const char *fmt)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t i = seq; i < wlan_log_mem_written(); i++) {
        wlan_log_mem_rec r;
        if (wlan_log_mem_read(i, &r) && std::string(wlan_log_desc_at(r.desc_index)->fmt) == fmt)
            out.push_back(std::vector<uint32_t>(r.args, r.args + r.nargs));
    }
    return out;
}

const char kSummary[] = "_ofld_nondata_hdlr: status = 0x%x pkt_rcv_cnt = 0x%x, drop_cnt 0x%x, fwdcnt 0x%x";

const uint8_t kAp[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
const uint8_t kOther[6] = {0x02, 0x66, 0x77, 0x88, 0x99, 0xAA};

/* An 802.11 header of the given frame-control byte, addresses 2 and 3 set
 * to bssid, sequence control seq, then body. */
bytes frame(uint8_t fc0, const uint8_t *bssid, uint16_t seq = 0, const bytes &body = {}, uint8_t fc1 = 0)
{
    bytes f(24, 0);
    f[0] = fc0;
    f[1] = fc1;
    for (int i = 0; i < 6; i++) {
        f[4 + i] = 0xFF;
        f[10 + i] = bssid[i];
        f[16 + i] = bssid[i];
    }
    f[22] = (uint8_t)seq;
    f[23] = (uint8_t)(seq >> 8);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

/* A beacon body: fixed fields, then the given elements. */
bytes beacon_body(const bytes &elements)
{
    bytes b(12, 0);
    b[8] = 100;
    b.insert(b.end(), elements.begin(), elements.end());
    return b;
}

const bytes kGoodIes = {0, 3, 'a', 'b', 'c', 1, 2, 0x82, 0x84, 5, 4, 0, 1, 0, 0};

constexpr uint8_t kBeacon = 0x80, kProbeReq = 0x40, kProbeResp = 0x50, kDeauth = 0xC0, kAction = 0xD0,
                  kDisassoc = 0xA0, kAuth = 0xB0, kActionNoAck = 0xE0, kBar = 0x84, kAck = 0xD4, kData = 0x08,
                  kNull = 0x48, kExt = 0x0C;

uint32_t g_released;
void count_release(offldmgr_rxbuf *) { g_released++; }

struct hdlr_rec {
    uint32_t calls = 0;
    uint32_t result = 0;
    wlan_peer *last_peer = nullptr;
};
uint32_t rec_hdlr(void *arg, wlan_peer *peer, offldmgr_rxbuf *)
{
    auto *r = static_cast<hdlr_rec *>(arg);
    r->calls++;
    r->last_peer = peer;
    return r->result;
}
uint32_t other_hdlr(void *, wlan_peer *, offldmgr_rxbuf *) { return 0; }

class Offldmgr : public ::testing::Test {
protected:
    wlan_ctx *dev_ = nullptr;
    wal_vdev wal_sta_{};
    wlan_peer ap_peer_{};
    bytes data_;
    offldmgr_rxbuf buf_{};

    void SetUp() override
    {
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc_mem, sizeof(g_soc_mem), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        cmnos_allocram_arena_set(0, g_arena0, sizeof(g_arena0), 8, 0);
        /* The management buffers' context lives in the soc arena just laid
         * afresh: it is laid again on its first use. */
        wlan_buf_forget();
        hw_model::reset();
        whal_detach();
        wlan_dev_ctx_reset();
        offldmgr_reset();
        wlan_mgmt_rx_frame_count_reset();
        g_released = 0;
        as_thread(1);
        dev_ = wlan_dev_ctx_create();
        dev_->res_cfg.num_vdevs = 2;
        ASSERT_EQ(wlan_vdev_tbl_init(dev_, 2), 0u);
        /* Vdev 1: an active station whose BSS peer is kAp. */
        wlan_vdev *sta = dev_->vdev_tbl[1];
        sta->vdev_state = WLAN_VDEV_STATE_ACTIVE;
        sta->ic_opmode = WLAN_IC_OPMODE_STA;
        sta->wal_vdev_ptr = &wal_sta_;
        memcpy(ap_peer_.mac, kAp, 6);
        ap_peer_.vdev = sta;
        sta->bss_peer = &ap_peer_;
    }
    void TearDown() override
    {
        offldmgr_reset();
        wlan_dev_ctx_reset();
        whal_detach();
    }
    static void as_thread(uint32_t id) { cmnos_thread_register_foreign(id, id == 2 ? "WLAN BE" : "WLAN RT0"); }
    offldmgr_rxbuf *buf(const bytes &f)
    {
        data_ = f;
        buf_ = offldmgr_rxbuf{};
        buf_.frame = data_.data();
        buf_.len = (uint32_t)data_.size();
        buf_.release = count_release;
        return &buf_;
    }
    void rx(wlan_peer *peer, const bytes &f) { _ofld_nondata_hdlr(peer, dev_->pdevs[0], buf(f)); }
};

/* ---- registration ----------------------------------------------------------------- */

TEST_F(Offldmgr, RegisterTwiceCountsReferences)
{
    hdlr_rec r;
    ASSERT_EQ(offldmgr_register_nondata(24, rec_hdlr, &r, OFLD_FRM_BEACON), 0);
    ASSERT_EQ(offldmgr_register_nondata(24, rec_hdlr, &r, OFLD_FRM_BEACON), 0);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->refcnt, 2u);

    /* Another pair on a registered id is refused and changes nothing. */
    const int tr = trace_index();
    EXPECT_EQ(offldmgr_register_nondata(24, other_hdlr, &r, OFLD_FRM_DEAUTH), -1);
    EXPECT_EQ(traces_since(tr), 1);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->mask, OFLD_FRM_BEACON);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->refcnt, 2u);

    EXPECT_EQ(offldmgr_deregister_nondata(24), 0);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->refcnt, 1u);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->handler, &rec_hdlr);
    EXPECT_EQ(offldmgr_deregister_nondata(24), 0);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->refcnt, 0u);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->handler, nullptr);
    EXPECT_EQ(offldmgr_register_nondata(39, rec_hdlr, &r, 1), 3);
}

TEST_F(Offldmgr, RegisteringFromWlanBeOnlyTraces)
{
    hdlr_rec r;
    as_thread(2);
    const int tr = trace_index();
    EXPECT_EQ(offldmgr_register_nondata(24, rec_hdlr, &r, OFLD_FRM_BEACON), -1);
    EXPECT_EQ(offldmgr_deregister_nondata(24), -1);
    EXPECT_EQ(traces_since(tr), 2);
    EXPECT_EQ(offldmgr_get_ctx(), nullptr);
    as_thread(1);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->refcnt, 0u);
    EXPECT_EQ(offldmgr_nondata_entry_get(24)->handler, nullptr);
    EXPECT_NE(offldmgr_get_ctx(), nullptr);
}

/* ---- frame classes ------------------------------------------------------------------ */

TEST_F(Offldmgr, FrameClasses)
{
    struct row {
        const char *name;
        bytes f;
        uint32_t cls;
    };
    const bytes bar_body = {0, 0, 0, 0};   /* 24-byte header prefix + 4 = more than 20 */
    const row rows[] = {
        {"beacon", frame(kBeacon, kAp), OFLD_FRM_BEACON},
        {"probe request", frame(kProbeReq, kAp), OFLD_FRM_PROBE_REQ},
        {"probe response", frame(kProbeResp, kAp), OFLD_FRM_PROBE_RESP},
        {"disassociation", frame(kDisassoc, kAp), OFLD_FRM_DISASSOC},
        {"authentication", frame(kAuth, kAp), OFLD_FRM_AUTH},
        {"deauthentication", frame(kDeauth, kAp), OFLD_FRM_DEAUTH},
        {"action", frame(kAction, kAp), OFLD_FRM_ACTION},
        {"action no-ack", frame(kActionNoAck, kAp), OFLD_FRM_ACTION_NOACK},
        {"association request", frame(0x00, kAp), OFLD_FRM_MGMT},
        {"block-ack request", bytes(20, 0), OFLD_FRM_BAR},
        {"ack", bytes(10, 0), OFLD_FRM_CTRL},
        {"data", frame(kData, kAp), OFLD_FRM_DATA},
        {"extension", frame(kExt, kAp), OFLD_FRM_NONE},
        {"management of 23 bytes", bytes(23, 0), OFLD_FRM_NONE},
        {"block-ack request of 19 bytes", bytes(19, 0), OFLD_FRM_NONE},
        {"control frame of 9 bytes", bytes(9, 0), OFLD_FRM_NONE},
        {"data of 23 bytes", bytes(23, 0), OFLD_FRM_NONE},
        {"one byte", bytes(1, 0), OFLD_FRM_NONE},
        /* A higher protocol version is discarded without indication. */
        {"probe request of protocol version 1", frame(kProbeReq | 1u, kAp), OFLD_FRM_NONE},
        {"beacon of protocol version 2", frame(kBeacon | 2u, kAp), OFLD_FRM_NONE},
        {"protocol version 3 data", frame(kData | 3u, kAp), OFLD_FRM_NONE},
    };
    for (row r : rows) {
        SCOPED_TRACE(r.name);
        if (std::string(r.name).find("block-ack") == 0)
            r.f[0] = kBar;
        else if (std::string(r.name) == "ack" || std::string(r.name).find("control") == 0)
            r.f[0] = kAck;
        else if (std::string(r.name).find("data of") == 0)
            r.f[0] = kData;
        EXPECT_EQ(offldmgr_frame_class(r.f.data(), (uint32_t)r.f.size()), r.cls);
    }
    EXPECT_EQ(offldmgr_frame_class(nullptr, 100), OFLD_FRM_NONE);
}

/* Element walk: every length is checked against the frame's end. */
TEST_F(Offldmgr, BeaconElementsBounded)
{
    struct row {
        const char *name;
        bytes ies;
        int rc;
        uint32_t tim, rates;
    };
    const uint32_t base = 24 + 12;
    const row rows[] = {
        {"ssid, rates, tim", kGoodIes, 0, base + 9, base + 5},
        {"no elements", {}, 0, 0, 0},
        {"tim too short to use", {5, 2, 0, 1}, 0, 0, 0},
        {"element runs past the end", {0, 3, 'a', 'b', 'c', 5, 9, 0, 1, 0, 0}, -1, 0, 0},
        {"lone element id", {0, 0, 5}, -1, 0, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const bytes f = frame(kBeacon, kAp, 0, beacon_body(r.ies));
        offldmgr_bcn_ies ies{};
        EXPECT_EQ(offldmgr_bcn_ies_find(f.data(), (uint32_t)f.size(), &ies), r.rc);
        EXPECT_EQ(ies.tim_ofs, r.tim);
        EXPECT_EQ(ies.rates_ofs, r.rates);
    }
    const bytes cut = frame(kBeacon, kAp, 0, bytes(11, 0));
    offldmgr_bcn_ies ies{};
    EXPECT_EQ(offldmgr_bcn_ies_find(cut.data(), (uint32_t)cut.size(), &ies), -1);
}

/* ---- the receive dispatch ----------------------------------------------------------- */

TEST_F(Offldmgr, ConsumedDroppedUnclaimedForwarded)
{
    hdlr_rec deauth;
    ASSERT_EQ(offldmgr_register_nondata(7, rec_hdlr, &deauth, OFLD_FRM_DEAUTH), 0);

    /* Unclaimed (result 0): forwarded to the host path. */
    rx(&ap_peer_, frame(kDeauth, kAp, 0x10));
    EXPECT_EQ(deauth.calls, 1u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
    EXPECT_EQ(offldmgr_nondata_stats_get()->dropped, 0u);

    /* Consumed (result 1): dropped, counted, the buffer released. */
    deauth.result = OFLD_RES_CONSUMED;
    rx(&ap_peer_, frame(kDeauth, kAp, 0x20));
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
    EXPECT_EQ(offldmgr_nondata_stats_get()->dropped, 1u);
    EXPECT_EQ(offldmgr_nondata_entry_get(7)->cnt_res1, 1u);
    EXPECT_EQ(g_released, 2u);   /* one by the host path, one dropped */

    /* Handled and still forwarded (result 2). */
    deauth.result = OFLD_RES_FWD_HANDLED;
    rx(&ap_peer_, frame(kDeauth, kAp, 0x30));
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 2u);
    EXPECT_EQ(offldmgr_nondata_entry_get(7)->cnt_res2, 1u);

    /* A handler whose mask shares no bit with the class is not offered
     * it (a block-ack request has no management bit). */
    bytes bar(20, 0);
    bar[0] = kBar;
    rx(&ap_peer_, bar);
    EXPECT_EQ(deauth.calls, 3u);
}

/* The receive descriptor's forward flags and vdev 0's host-forward bitmap
 * can send a consumed frame to the host after all. */
TEST_F(Offldmgr, ForwardFlagsOverrideConsumption)
{
    hdlr_rec r;
    r.result = OFLD_RES_CONSUMED;
    ASSERT_EQ(offldmgr_register_nondata(7, rec_hdlr, &r, OFLD_FRM_MGMT), 0);
    struct row {
        const char *name;
        uint8_t fc0;
        uint32_t bitmap, flags;
        bool fwd;
    };
    const row rows[] = {
        {"consumed, no flags", kDeauth, 0, 0, false},
        {"subtype in bitmap with a flag", kDeauth, 1u << 12, 0x100, true},
        {"subtype in bitmap, no flag", kDeauth, 1u << 12, 0, false},
        {"other subtype in bitmap", kDeauth, 1u << 13, 0x10, false},
        {"empty bitmap, action with flag 0x8", kAction, 0, 0x8, true},
        {"empty bitmap, action with flag 0x10 only", kAction, 0, 0x10, false},
        {"empty bitmap, deauth with flag 0x8", kDeauth, 0, 0x8, false},
    };
    uint16_t seq = 0;
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        offldmgr_host_fwd_bitmap_set(c.bitmap);
        offldmgr_rxbuf *b = buf(frame(c.fc0, kAp, seq += 0x10));
        b->desc_flags = c.flags;
        const uint32_t before = wlan_mgmt_rx_frame_count();
        _ofld_nondata_hdlr(&ap_peer_, dev_->pdevs[0], b);
        EXPECT_EQ(wlan_mgmt_rx_frame_count() - before, c.fwd ? 1u : 0u);
    }
}

/* Message 1: a frame whose peer has no vdev and no WAL peer is counted
 * for its MAC and released; one with a vdev is dispatched. */
TEST_F(Offldmgr, ReceiveMessageWithoutPeer)
{
    dev_->dev_count = 2;
    offldmgr_rxbuf *b = buf(frame(kDeauth, kAp));
    b->buf_flags = 1u << 14;
    offldmgr_rx_msg_hdlr(nullptr, b);
    EXPECT_EQ(offldmgr_nondata_stats_get()->no_peer[1], 1u);
    b = buf(frame(kDeauth, kAp));
    b->buf_flags = 3u << 14;   /* a MAC the device does not have */
    offldmgr_rx_msg_hdlr(nullptr, b);
    EXPECT_EQ(g_released, 2u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 0u);
    offldmgr_rx_msg_hdlr(&ap_peer_, buf(frame(kDeauth, kAp)));
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
}

/* The default entry sees a frame only when no handler answered. */
TEST_F(Offldmgr, DefaultEntryOnlyWhenUnanswered)
{
    hdlr_rec first, dflt;
    ASSERT_EQ(offldmgr_register_nondata(0, rec_hdlr, &first, OFLD_FRM_ACTION), 0);
    ASSERT_EQ(offldmgr_register_nondata(OFLDMGR_NONDATA_DEFAULT, rec_hdlr, &dflt, OFLD_FRM_MGMT), 0);
    rx(&ap_peer_, frame(kAction, kAp, 0x10));
    EXPECT_EQ(dflt.calls, 1u);
    first.result = OFLD_RES_FWD_HANDLED;
    rx(&ap_peer_, frame(kAction, kAp, 0x20));
    EXPECT_EQ(dflt.calls, 1u);
    EXPECT_EQ(first.calls, 2u);
}

/* A unicast action frame to the station: category 4, action 9. */
bytes unicast_action(uint16_t seq, uint8_t fc1 = 0)
{
    bytes f = frame(kAction, kAp, seq, {0x04, 0x09}, fc1);
    for (int i = 0; i < 6; i++)
        f[4 + i] = kOther[i];
    return f;
}

TEST_F(Offldmgr, DuplicateDroppedBeforeAnyHandler)
{
    hdlr_rec r;
    ASSERT_EQ(offldmgr_register_nondata(10, rec_hdlr, &r, OFLD_FRM_MGMT), 0);
    wal_peer wal_ap{};
    wal_ap.sw_peer_id = WAL_SW_PEER_ID_NONE;
    ap_peer_.wal_peer_ptr = &wal_ap;
    rx(&ap_peer_, unicast_action(0x120));
    /* The same sequence with the retry bit: a duplicate. */
    rx(&ap_peer_, unicast_action(0x120, 0x08));
    EXPECT_EQ(r.calls, 1u);
    EXPECT_EQ(offldmgr_nondata_stats_get()->dropped, 1u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 1u);
    /* A retry of a new sequence is not. */
    rx(&ap_peer_, unicast_action(0x130, 0x08));
    EXPECT_EQ(r.calls, 2u);
}

/* ---- the duplicate check on captured frames ------------------------------------------ */

/* The fixture's frames, in order: a retried deauthentication (sequence
 * 0x123), the same without the retry bit, the same retried to the group
 * address, a retried unicast beacon, a retried action of category 0x16
 * action 6, a retried QoS Null of TID 5, a retried public action 9. */
enum { kDeauthRetry, kDeauthFirst, kDeauthGroup, kBeaconRetry, kActionS1g, kQosNull, kActionPublic, kFrames };

const char kDupDrop[] = "wlan_rx_dup_chk_fail(%d): Dropping Duplicate Frame_info:%x Seq:%x Time:%x Last_Time:%x\n";

std::string fixture_path() { return std::string(FW_SOURCE_DIR) + "tests/wal/data/rx_dup_chk_frames.pcap"; }

class OffldmgrDupChk : public Offldmgr {
protected:
    std::vector<bytes> frames;
    wal_peer wal_ap{};
    hdlr_rec seen;
    bool was_virtual = false;
    void SetUp() override
    {
        Offldmgr::SetUp();
        frames = test_support::pcap_frames(fixture_path());
        ASSERT_EQ(frames.size(), (size_t)kFrames);
        wal_ap.sw_peer_id = WAL_SW_PEER_ID_NONE;
        ap_peer_.wal_peer_ptr = &wal_ap;
        ASSERT_EQ(offldmgr_register_nondata(10, rec_hdlr, &seen, OFLD_FRM_MGMT | OFLD_FRM_DATA), 0);
        was_virtual = kora_sim::virtual_clock();
        kora_sim::set_virtual_clock(true);
        kora_sim::advance_ticks(19200ull * 1000);
    }
    void TearDown() override
    {
        kora_sim::set_virtual_clock(was_virtual);
        Offldmgr::TearDown();
    }
    static void ms(uint32_t n) { kora_sim::advance_ticks(19200ull * n); }
    uint32_t dropped() { return offldmgr_nondata_stats_get()->dropped; }
    void rx_frame(uint32_t i) { rx(&ap_peer_, frames[i]); }
};

TEST_F(OffldmgrDupChk, RetriedDeauthenticationWithinTheWindowIsDropped)
{
    uint32_t seq = wlan_log_mem_written();
    rx_frame(kDeauthFirst);
    ms(50);
    rx_frame(kDeauthRetry);
    EXPECT_EQ(dropped(), 1u) << "50 ms after the first";
    EXPECT_EQ(seen.calls, 1u) << "dropped before any handler";
    const auto logs = log_args_since(seq, kDupDrop);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0][0], 0u) << "use index";
    EXPECT_EQ(logs[0][1], 0xC0u) << "kind";
    EXPECT_EQ(logs[0][2], 0x123u) << "sequence number";
    EXPECT_EQ(logs[0][3] - logs[0][4], 50u) << "now and the recorded time";

    ms(50);
    rx_frame(kDeauthRetry);
    EXPECT_EQ(dropped(), 1u) << "100 ms after the first: kept";
    EXPECT_EQ(ap_peer_.rx_dup_rec.time_ms, logs[0][4] + 100) << "and the window restarts";
    ms(60);
    rx_frame(kDeauthRetry);
    EXPECT_EQ(dropped(), 2u) << "within the new window";
}

TEST_F(OffldmgrDupChk, WithoutRetryKeptAndRecorded)
{
    rx_frame(kDeauthFirst);
    const uint32_t t0 = ap_peer_.rx_dup_rec.time_ms;
    ms(10);
    rx_frame(kDeauthFirst);
    EXPECT_EQ(dropped(), 0u);
    EXPECT_EQ(ap_peer_.rx_dup_rec.time_ms, t0 + 10) << "overwrites the record";
    EXPECT_EQ(ap_peer_.rx_dup_rec.seq, 0x123u);
    EXPECT_EQ(ap_peer_.rx_dup_rec.kind, 0xC0u);
}

TEST_F(OffldmgrDupChk, GroupAddressedDuplicateKept)
{
    rx_frame(kDeauthFirst);
    const wlan_rx_dup_chk_rec before = ap_peer_.rx_dup_rec;
    ms(5);
    rx_frame(kDeauthGroup);
    EXPECT_EQ(dropped(), 0u);
    EXPECT_EQ(ap_peer_.rx_dup_rec.time_ms, before.time_ms) << "the record is not touched";
}

TEST_F(OffldmgrDupChk, KindsOfActionAndQosNull)
{
    uint32_t kind = 0;
    const bytes &act = frames[kActionS1g];
    ASSERT_EQ(wlan_rx_frame_kind(&wal_ap, act.data(), (uint32_t)act.size(), &kind), 1u);
    EXPECT_EQ(kind, 0x0616D0u);
    EXPECT_EQ(wlan_rx_dup_chk_kind_listed(kind), 1u) << "matches 0xFF0616D0";
    const bytes &qn = frames[kQosNull];
    ASSERT_EQ(wlan_rx_frame_kind(&wal_ap, qn.data(), (uint32_t)qn.size(), &kind), 1u);
    EXPECT_EQ(kind, 0x5C8u) << "a QoS Null's kind carries its TID";
    /* Through the receive path: the retried QoS Null and action frames
     * repeat nothing recorded and are kept; a second copy is dropped. */
    rx_frame(kQosNull);
    rx_frame(kActionS1g);
    ms(1);
    rx_frame(kActionS1g);
    EXPECT_EQ(dropped(), 1u);
    EXPECT_EQ(ap_peer_.rx_dup_rec.kind, 0x0616D0u);
}

TEST_F(OffldmgrDupChk, UseIndexChecksOnlyTheListedKinds)
{
    const bytes &b = frames[kBeaconRetry];
    wlan_rx_dup_chk_rec rec{};
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, b.data(), (uint32_t)b.size(), &rec, 1), 0u);
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, b.data(), (uint32_t)b.size(), &rec, 1), 0u)
        << "a beacon is not a checked kind";
    EXPECT_EQ(rec.kind, 0u) << "and leaves the record alone";
    /* Use index 0 checks it. */
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, b.data(), (uint32_t)b.size(), &rec, 0), 0u);
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, b.data(), (uint32_t)b.size(), &rec, 0), 1u);
    const bytes &p = frames[kActionPublic];
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, p.data(), (uint32_t)p.size(), &rec, 1), 0u);
    EXPECT_EQ(wlan_rx_dup_chk_fail(&wal_ap, p.data(), (uint32_t)p.size(), &rec, 1), 1u) << "a public action 9 is";
}

TEST_F(OffldmgrDupChk, TsharkDecodesTheFieldsTheCheckReads)
{
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(test_support::shell_output("tshark -r " + fixture_path() +
                                         " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.seq"
                                         " -e wlan.fc.retry -e wlan.fixed.category_code -e wlan.s1g.action"
                                         " -e wlan.fixed.publicact -e wlan.qos.tid -e wlan.da 2>/dev/null"),
              "0x000c,291,1,,,,,02:03:7f:aa:bb:01\n"
              "0x000c,291,0,,,,,02:03:7f:aa:bb:01\n"
              "0x000c,291,1,,,,,ff:ff:ff:ff:ff:ff\n"
              "0x0008,512,1,,,,,02:03:7f:aa:bb:01\n"
              "0x000d,768,1,22,6,,,02:03:7f:aa:bb:01\n"
              "0x002c,1024,1,,,,5,02:03:7f:aa:bb:01\n"
              "0x000d,769,1,4,,0x09,,02:03:7f:aa:bb:01\n");
}

/* Frames too short for their class, extension frames and beacons whose
 * elements run past the end reach no handler and are dropped. */
TEST_F(Offldmgr, MalformedFramesDropped)
{
    hdlr_rec r;
    ASSERT_EQ(offldmgr_register_nondata(4, rec_hdlr, &r, 0xFFFFFFFFu), 0);
    bytes short_mgmt = frame(kDeauth, kAp);
    short_mgmt.resize(23);
    bytes short_bar(19, 0);
    short_bar[0] = kBar;
    const bytes bad[] = {
        short_mgmt,
        short_bar,
        frame(kExt, kAp),
        frame(kBeacon, kOther, 0, beacon_body({5, 40, 0, 1})),
        frame(kBeacon, kAp, 0, bytes(5, 0)),
    };
    uint32_t n = 0;
    for (const bytes &f : bad) {
        SCOPED_TRACE(n);
        rx(nullptr, f);
        n++;
        EXPECT_EQ(offldmgr_nondata_stats_get()->dropped, n);
    }
    EXPECT_EQ(r.calls, 0u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 0u);
    EXPECT_EQ(g_released, n);
}

/* A beacon without a peer is matched to an active station's BSS peer by
 * its BSSID; a forged BSSID matches nothing. */
TEST_F(Offldmgr, BeaconBssidMatch)
{
    hdlr_rec r;
    ASSERT_EQ(offldmgr_register_nondata(24, rec_hdlr, &r, OFLD_FRM_BEACON), 0);
    rx(nullptr, frame(kBeacon, kAp, 0x10, beacon_body(kGoodIes)));
    EXPECT_EQ(r.last_peer, &ap_peer_);
    rx(nullptr, frame(kBeacon, kOther, 0x20, beacon_body(kGoodIes)));
    EXPECT_EQ(r.last_peer, nullptr);
    /* A station that is not active claims nothing. */
    dev_->vdev_tbl[1]->vdev_state = 0;
    rx(nullptr, frame(kBeacon, kAp, 0x30, beacon_body(kGoodIes)));
    EXPECT_EQ(r.last_peer, nullptr);
    EXPECT_EQ(r.calls, 3u);
}

/* Receive-descriptor errors classify the frame without reading it. */
TEST_F(Offldmgr, DescriptorErrorClasses)
{
    hdlr_rec e1, e0, st;
    ASSERT_EQ(offldmgr_register_nondata(28, rec_hdlr, &e1, OFLD_FRM_DESC_ERR1), 0);
    ASSERT_EQ(offldmgr_register_nondata(31, rec_hdlr, &e0, OFLD_FRM_DESC_ERR0), 0);
    ASSERT_EQ(offldmgr_register_nondata(35, rec_hdlr, &st, OFLD_FRM_DESC_STATUS), 0);
    offldmgr_rxbuf *b = buf(bytes(3, 0));
    b->desc_err = 3;
    _ofld_nondata_hdlr(nullptr, dev_->pdevs[0], b);
    b = buf(bytes(3, 0));
    b->desc_err = 1;
    _ofld_nondata_hdlr(nullptr, dev_->pdevs[0], b);
    b = buf(bytes(3, 0));
    b->desc_status = 0x20;
    _ofld_nondata_hdlr(nullptr, dev_->pdevs[0], b);
    EXPECT_EQ(std::make_tuple(e1.calls, e0.calls, st.calls), std::make_tuple(1u, 1u, 1u));
}

/* No frame, no MAC, the wrong thread: released with an error trace. */
TEST_F(Offldmgr, RefusedReceives)
{
    const int tr = trace_index();
    offldmgr_rxbuf *b = buf(frame(kDeauth, kAp));
    b->frame = nullptr;
    _ofld_nondata_hdlr(&ap_peer_, dev_->pdevs[0], b);
    _ofld_nondata_hdlr(&ap_peer_, nullptr, buf(frame(kDeauth, kAp)));
    as_thread(2);
    _ofld_nondata_hdlr(&ap_peer_, dev_->pdevs[0], buf(frame(kDeauth, kAp)));
    as_thread(1);
    EXPECT_EQ(traces_since(tr), 3);
    EXPECT_EQ(g_released, 3u);
    EXPECT_EQ(wlan_mgmt_rx_frame_count(), 0u);
}

TEST_F(Offldmgr, SummaryEveryFifthFrameOrOnDrop)
{
    const uint32_t seq = wlan_log_mem_written();
    for (uint32_t i = 0; i < 4; i++)
        rx(&ap_peer_, frame(kAction, kAp, (uint16_t)(i << 4)));
    EXPECT_TRUE(log_args_since(seq, kSummary).empty());
    rx(&ap_peer_, frame(kAction, kAp, 0x50));
    auto logs = log_args_since(seq, kSummary);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0], (std::vector<uint32_t>{0, 5, 0, 5}));
    /* A drop logs at once. */
    bytes short_f(5, 0);
    rx(&ap_peer_, short_f);
    logs = log_args_since(seq, kSummary);
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[1], (std::vector<uint32_t>{0, 6, 1, 5}));
}

/* ---- WMI event filter and management hooks ----------------------------------------- */

uint32_t g_filter_status[2];
uint32_t g_filter_calls[2];
uint32_t filter0(void *, uint32_t, void *, uint32_t) { g_filter_calls[0]++; return g_filter_status[0]; }
uint32_t filter1(void *, uint32_t, void *, uint32_t) { g_filter_calls[1]++; return g_filter_status[1]; }

TEST_F(Offldmgr, WmiEventFilter)
{
    EXPECT_EQ(offldmgr_wmi_evt_filter(nullptr, 0x5006, nullptr, 8), 0u);
    offldmgr_wmi_filter_set(0, filter0);
    offldmgr_wmi_filter_set(2, filter1);
    struct row {
        uint32_t s0, s1, ret, calls1, dropped;
    };
    const row rows[] = {
        {24, 0, 4, 0, 0},
        {28, 0, 1, 0, 1},
        {0, 24, 4, 1, 0},
        {0, 28, 1, 1, 1},
        {0, 0, 0, 1, 0},
        {5, 0, 0, 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.s0 * 100 + r.s1);
        g_filter_status[0] = r.s0;
        g_filter_status[1] = r.s1;
        g_filter_calls[1] = 0;
        const uint32_t dropped = offldmgr_wmi_evt_dropped();
        EXPECT_EQ(offldmgr_wmi_evt_filter(nullptr, 0x5006, nullptr, 8), r.ret);
        EXPECT_EQ(g_filter_calls[1], r.calls1);
        EXPECT_EQ(offldmgr_wmi_evt_dropped() - dropped, r.dropped);
    }
}

TEST_F(Offldmgr, RegisterWmiSameArgument)
{
    int a = 0, b = 0;
    EXPECT_EQ(offldmgr_register_wmi(&a), 0);
    EXPECT_EQ(offldmgr_register_wmi(&a), 0);
    const int tr = trace_index();
    EXPECT_EQ(offldmgr_register_wmi(&b), -1);
    EXPECT_EQ(traces_since(tr), 1);
}

uint32_t g_hook_res[2];
uint32_t hook0(uint32_t, uint32_t, uint32_t) { return g_hook_res[0]; }
uint32_t hook1(uint32_t, uint32_t, uint32_t) { return g_hook_res[1]; }

TEST_F(Offldmgr, ManagementHookListAndHistory)
{
    offldmgr_mgmt_rx_hook_set(0, hook0);
    offldmgr_mgmt_rx_hook_set(1, hook1);
    g_hook_res[0] = 28;
    EXPECT_EQ(wlan_mgmt_rx_frame_dispatch(1, 2, 0x1234), 28u);
    uint32_t next = 0;
    const offldmgr_mgmt_hist_rec *h = offldmgr_mgmt_hist_get(&next);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(std::make_tuple(h[0].second, h[0].third_low, h[0].result), std::make_tuple(2u, 0x34u, 28u));
    g_hook_res[0] = 0;
    g_hook_res[1] = 3;
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(wlan_mgmt_rx_frame_dispatch(1, i, 0), 0u);
    offldmgr_mgmt_hist_get(&next);
    EXPECT_EQ(next, (1u + 20u) % 20u);   /* wrapped after 20 records */
}

} // namespace
