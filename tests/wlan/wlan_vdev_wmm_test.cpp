/*
 * The vdev's WMM parameters, traffic streams, key installation and
 * information elements, each command built by the host peer and parsed by
 * the image's WMI parser before its handler runs: WMM types 0, 1 and 2,
 * traffic streams of a station, the install key's length checks, its
 * deferral until the fourth EAPOL message and the PTK handler's two ends,
 * the PMF group keys by key index, and the set IE's sources, bands, limits
 * and element walk.
 *
 * The test plays "WLAN RT0"; peers are made by the peer command handler
 * over stand-in records and WAL peers (no queue-cache entries, so the
 * WAL's key install refuses and the key manager answers 3).
 */
#include <gtest/gtest.h>

#include <cstring>

#include "host/wmi_host_vdev_misc.h"
#include "hostif/wmi/wmi_tlv.h"
#include "tests/support/wal_tx_vdev_up_calls_double.h"
#include "tests/wlan/wlan_dev_env.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_peer_stand_in.h"
#include "tests/wlan/wlan_vdev_cmd_send.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev_ctrl.h"
#include "wal/wal_vdev_ctrl_testing.h"
#include "wlan/offload/wlan_keymgmt.h"
#include "wlan/offload/wlan_keymgmt_testing.h"
#include "wlan/offload/wlan_pmf.h"
#include "wlan/offload/wlan_pmf_testing.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_wmm.h"

namespace {

using wlan_test::logs_since;
constexpr auto send = wlan_test::vdev_cmd_send;
using wlan_test::WlanDevTest;
using wmi_capture::bytes;
using wmi_capture::le_words;

const uint8_t kBss[6] = {0x02, 0x0A, 0xF5, 0x00, 0x00, 0x01};

class VdevWmm : public WlanDevTest<2> {
protected:
    wlan_vdev *ap_ = nullptr, *sta_ = nullptr;
    wlan_peer *bss_ = nullptr;
    uint32_t seq_ = 0;

    void prepare() override
    {
        peer_stand_in::install();
        wal_vdev_ctrl_reset();
        wal_tx_ul_resp_reset();
        wlan_keymgmt_reset();
        wlan_pmf_reset();
    }
    void restore() override { peer_stand_in::remove(); }
    void SetUp() override
    {
        WlanDevTest::SetUp();
        if (HasFatalFailure())
            return;
        bind_wal_vdevs();
        ap_ = created(0, WLAN_IC_OPMODE_AP);
        sta_ = created(1, WLAN_IC_OPMODE_STA);
        for (wlan_vdev *v : {ap_, sta_})
            wlan_vdev_ie_store_reset(v);
        sta_->vdev_state |= WLAN_VDEV_STATE_UP;
        bss_ = peer_stand_in::create(sta_, kBss);
        ASSERT_NE(bss_, nullptr);
        sta_->bss_peer = bss_;
        seq_ = wlan_log_mem_written();
    }
    size_t logged(const char *prefix) const { return logs_since(seq_, prefix).size(); }
    /* The WAL vdev's WMM updates (its line for each). */
    size_t wal_updates() const { return logged("update pdev(%d) vdev(%p) wmm params, type=%d"); }
    /* The keys handed to the key table's install (its line for each). */
    size_t installs() const { return logged("KEYMGMT_ADD_PEER_ENTRY  key_ciper:%d key_len:%d is_mcast:%d"); }
};

/* ---- WMM parameters ------------------------------------------------------------------ */

TEST_F(VdevWmm, WmmTypesZeroAndOneReachTheWalVdevTypeTwoChangesNothing)
{
    host::wmi_wmm_ac ac[4];
    host::wmi_wmm_defaults(ac);
    ac[2].acm = 1;
    ac[3].acm = 1;
    ASSERT_TRUE(send(0x500D, host::wmi_vdev_set_wmm_tlvs(0, 0, ac)));
    const wal_vdev_ctrl_rec *r = wal_vdev_ctrl_rec_get();
    EXPECT_EQ(wal_updates(), 4u) << "one WAL vdev update for each access category";
    for (uint32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r->wmm[0][0][i].cw_min, ac[i].cw_min);
        EXPECT_EQ(r->wmm[0][0][i].cw_max, ac[i].cw_max);
        EXPECT_EQ(r->wmm[0][0][i].aifs, ac[i].aifs);
        EXPECT_EQ(r->wmm[0][0][i].txop_limit, ac[i].txop);
        EXPECT_EQ(wlan_vdev_wmm_entry(ap_, 0, i)->aifs, ac[i].aifs);
    }
    EXPECT_EQ(r->acm[0][2], 1u);
    EXPECT_EQ(r->acm[0][3], 1u);
    EXPECT_EQ(r->acm[0][1], 0u);
    EXPECT_NE(ap_->ctrl_flags & WLAN_VDEV_CTRL_WMM_SET, 0u);
    EXPECT_EQ(ap_->ctrl_flags & WLAN_VDEV_CTRL_MU_EDCA, 0u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().wmm, 0u);
    EXPECT_EQ(logged("WMI_VDEV_SET_WMM_PARAMS_CMDID type="), 4u);
    const auto ac_logs = logs_since(seq_, "WMI_VDEV_SET_WMM_PARAMS_CMDID ac[31-16]");
    ASSERT_EQ(ac_logs.size(), 4u);
    EXPECT_EQ(ac_logs[3].args[0], 3u << 16 | 1u);
    EXPECT_EQ(ac_logs[3].args[3], 47u << 16 | 2u);

    /* The MU-EDCA set: its own table, bit 29 and the pdev's MU-EDCA on. */
    ac[0].aifs = 9;
    ASSERT_TRUE(send(0x500D, host::wmi_vdev_set_wmm_tlvs(0, 1, ac)));
    EXPECT_EQ(r->wmm[0][1][0].aifs, 9u);
    EXPECT_EQ(r->wmm[0][0][0].aifs, 3u);
    EXPECT_NE(ap_->ctrl_flags & WLAN_VDEV_CTRL_MU_EDCA, 0u);
    EXPECT_EQ(wal_tx_vdev_up_asked_get().wmm_on, 1u);

    /* Type 2, a missing vdev, a WAL-less vdev: nothing. */
    const size_t calls = wal_updates();
    ap_->ctrl_flags = 0;
    ASSERT_TRUE(send(0x500D, host::wmi_vdev_set_wmm_tlvs(0, 2, ac)));
    ASSERT_TRUE(send(0x500D, host::wmi_vdev_set_wmm_tlvs(9, 0, ac)));
    EXPECT_EQ(logged("Invalid VDEV in WMI_VDEV_SET_WMM_PARAMS_CMDID"), 1u);
    sta_->wal_vdev_ptr = nullptr;
    ASSERT_TRUE(send(0x500D, host::wmi_vdev_set_wmm_tlvs(1, 0, ac)));
    EXPECT_EQ(logged("Invalid WAL VDEV in WMI_VDEV_SET_WMM_PARAMS_CMDID"), 1u);
    EXPECT_EQ(wal_updates(), calls);
    EXPECT_EQ(ap_->ctrl_flags, 0u);

    /* Three records: the parser refuses the command. */
    bytes cut = le_words({0x3Bu << 16 | 8u, 0, 0, 0x12u << 16 | 84u});
    for (uint32_t i = 0; i < 3; i++) {
        const bytes rec = le_words({0x94u << 16 | 24u, 1, 2, 3, 4, 0, 0});
        cut.insert(cut.end(), rec.begin(), rec.end());
    }
    EXPECT_FALSE(send(0x500D, cut));
    EXPECT_EQ(wal_updates(), calls);
}

/* ---- traffic streams --------------------------------------------------------------- */

TEST_F(VdevWmm, TrafficStreamsOfAStationOnAcTwoAndThreeOnly)
{
    wal_wmmac_ctx *ctx = wal_wmmac_ctx_of(bss_->wal_peer_ptr);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(send(0x500B, host::wmi_vdev_ts_tlvs(true, 1, 1, 5000, 1)));
    EXPECT_EQ(ctx->addts_calls, 0u);
    ASSERT_TRUE(send(0x500B, host::wmi_vdev_ts_tlvs(true, 1, 2, 5000, 1)));
    EXPECT_EQ(ctx->medium_time[2], 5000u);
    EXPECT_EQ(ctx->downgrade[2], 1u);
    EXPECT_EQ(logged("WMI_CMD_PARAMS AC = %d Med-Time usec"), 1u);
    /* The AP is no station: ignored. */
    ASSERT_TRUE(send(0x500B, host::wmi_vdev_ts_tlvs(true, 0, 3, 5000, 1)));
    EXPECT_EQ(ctx->addts_calls, 1u);
    /* Delete of AC 3, which has no stream: logged, nothing removed. */
    ASSERT_TRUE(send(0x500C, host::wmi_vdev_ts_tlvs(false, 1, 3, 0, 0)));
    EXPECT_EQ(logged("dispatch_wmm_delts_cmd: ac = "), 1u);
    EXPECT_EQ(logged("dispatch_wmm_delts_cmd: end"), 0u);
    EXPECT_EQ(ctx->addts_calls, 1u);
    ASSERT_TRUE(send(0x500C, host::wmi_vdev_ts_tlvs(false, 1, 2, 0, 0)));
    EXPECT_EQ(logged("dispatch_wmm_delts_cmd: end"), 1u);
    EXPECT_EQ(ctx->medium_time[2], 0u);
    /* A vdev that is down. */
    sta_->vdev_state &= (uint16_t)~WLAN_VDEV_STATE_UP;
    ASSERT_TRUE(send(0x500B, host::wmi_vdev_ts_tlvs(true, 1, 2, 7000, 0)));
    EXPECT_EQ(ctx->medium_time[2], 0u);
}

/* ---- install key --------------------------------------------------------------------- */

host::wmi_install_key pairwise(uint32_t vdev, const uint8_t *mac)
{
    host::wmi_install_key k;
    k.vdev_id = vdev;
    memcpy(k.mac, mac, 6);
    k.key_ix = 0;
    k.key_flags = 0x2; /* pairwise, transmit */
    k.cipher = 4;
    k.key_len = 16;
    for (uint8_t i = 0; i < 16; i++)
        k.key.push_back((uint8_t)(0xA0 + i));
    return k;
}

TEST_F(VdevWmm, InstallKeyLengthIsCheckedAgainstTheLargestKeyAndTheBytesSent)
{
    host::wmi_install_key k = pairwise(1, kBss);
    k.key_len = 64;
    k.key.resize(64);
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(k)));
    k.key_len = 32;
    k.key.resize(8);
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(k)));
    EXPECT_EQ(logged("VDEV_INSTALL_KEY vdev_id %d key_len %d refused"), 2u);
    EXPECT_EQ(installs(), 0u);
    EXPECT_TRUE(events(0x5003).empty());
    /* A sound key is handed on; the WAL refuses the stand-in peer: 3. */
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(pairwise(1, kBss))));
    EXPECT_EQ(installs(), 1u);
    const auto ev = events(0x5003);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].payload(), le_words({0x002A0018, 1, 0x00F50A02, 0x0100, 0, 2, 3}));
    const auto l = logs_since(seq_, "VDEV_INSTALL_KEY vdev_id %d mac_addr");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{1, 0x0001, 0x020AF500, 3}));
}

TEST_F(VdevWmm, PairwiseKeyWaitsForTheFourthEapolMessage)
{
    bss_->assoc_state = 3;
    wal_peer *wp = bss_->wal_peer_ptr;
    wp->peer_flgs = WAL_PEER_FLGS_WAIT_M4 | WAL_PEER_FLGS_B13;
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(pairwise(1, kBss))));
    EXPECT_EQ(logged("security: DELAY key install peer_id:%d qpeer_flags:0x%x"), 1u);
    EXPECT_EQ(installs(), 0u);
    EXPECT_TRUE(events(0x5003).empty());
    ASSERT_NE(wlan_keymgmt_defer_of(bss_), nullptr);

    /* Another event code is not the EAPOL completion. */
    wal_peer_event ev{};
    ev.event = 0x1000;
    wlan_peer_ptk_handler(wp, &ev);
    EXPECT_EQ(installs(), 0u);
    /* The completion reports success (the WAL's own handler has cleared
     * the peer's wait bit): installed now, answered once. */
    ev.event = WAL_PEER_EVT_PM4_SENT;
    wp->peer_flgs = WAL_PEER_FLGS_WAIT_M4;
    wlan_peer_ptk_handler(wp, &ev);
    EXPECT_EQ(logged("security: wlan_peer_ptk_handler INSTALLING after eapol tx comp peer_id:%d"), 1u);
    EXPECT_EQ(installs(), 1u);
    EXPECT_EQ(events(0x5003).size(), 1u);
    EXPECT_EQ(wlan_keymgmt_defer_of(bss_), nullptr);

    /* Deferred again; this time the EAPOL frame fails: not installed, the
     * host hears status 3. */
    complete_all();
    wp->peer_flgs = WAL_PEER_FLGS_WAIT_M4 | WAL_PEER_FLGS_B13;
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(pairwise(1, kBss))));
    EXPECT_EQ(logged("security: DELAY key install"), 2u);
    const uint32_t fail = 1;
    memcpy(ev.payload, &fail, 4);
    wlan_peer_ptk_handler(wp, &ev);
    EXPECT_EQ(logged("security: WAL_DBGID_TX_EAPOL_PKT: NOT INSTALLING KEY !!!"), 1u);
    EXPECT_EQ(installs(), 1u);
    const auto e = events(0x5003);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(wmi_capture::rd32(e[0].payload().data() + 24), 3u);
    /* Without a deferred record the handler only logs. */
    wlan_peer_ptk_handler(wp, &ev);
    EXPECT_EQ(logged("wlan_peer_ptk_handler keymgmt_ctxt is NULL"), 1u);

    /* A zero cipher while waiting is answered at once with status 0. */
    complete_all();
    host::wmi_install_key none = pairwise(1, kBss);
    none.cipher = 0;
    none.key_len = 0;
    none.key.clear();
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(none)));
    const auto z = events(0x5003);
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(wmi_capture::rd32(z[0].payload().data() + 24), 0u);
}

TEST_F(VdevWmm, PmfGroupKeysGoToThePmfRoutinesByKeyIndex)
{
    const struct {
        uint32_t cipher, key_ix;
        bool igtk, bigtk;
    } cases[] = {
        {7, 4, true, false},
        {10, 5, true, false},
        {12, 255, true, false},
        {13, 6, false, true},
        {14, 7, false, true},
        {15, 3, false, false},
        {4, 4, false, false},
        {11, 4, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cipher * 1000 + c.key_ix);
        wlan_pmf_reset();
        host::wmi_install_key k = pairwise(1, kBss);
        k.key_flags = 0x1;
        k.cipher = c.cipher;
        k.key_ix = c.key_ix;
        k.key_len = 24; /* 16 key bytes and the two length words */
        k.key.resize(24, 0x5A);
        k.rsc[0] = 0x11;
        ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(k)));
        const wlan_pmf_key *got = wlan_pmf_key_get(1, c.key_ix);
        EXPECT_EQ(got != nullptr, c.igtk || c.bigtk);
        if (got != nullptr) {
            EXPECT_EQ(got->len, 16u);
            EXPECT_EQ(got->rx_counter[0], 0x11u);
        }
    }
    /* A management key shorter than its two length words carries none:
     * the length never wraps. */
    wlan_pmf_reset();
    host::wmi_install_key k = pairwise(1, kBss);
    k.key_flags = 0x1;
    k.cipher = 7;
    k.key_ix = 4;
    k.key_len = 6;
    k.key.resize(6);
    ASSERT_TRUE(send(0x5009, host::wmi_vdev_install_key_tlvs(k)));
    EXPECT_EQ(wlan_pmf_key_get(1, 4), nullptr);
}

/* ---- information elements ------------------------------------------------------------ */

bytes elem(uint8_t id, uint8_t len, uint8_t fill = 0x33)
{
    bytes b = {id, len};
    b.resize(2u + len, fill);
    return b;
}
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(VdevWmm, ScanDefaultElementsArePrunedUpToTheFirstVendorElement)
{
    const bytes list = cat({elem(33, 2), elem(59, 3), elem(127, 8), elem(221, 4), elem(70, 5)});
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 0, 256, 0, list, (uint32_t)list.size())));
    const wlan_vdev_ie_store *s = wlan_vdev_ie_store_get(ap_);
    EXPECT_EQ(s->pwr_cap.len, 4u);
    EXPECT_EQ(s->supp_op_class.len, 5u);
    EXPECT_EQ(s->ext_cap.len, 0u); /* extended capabilities are not taken from the list */
    EXPECT_EQ(s->rm_cap.len, 0u);  /* past the vendor element */
    EXPECT_EQ(s->scan_ie_len, 13u);
    const auto l = logs_since(seq_, "vdev_set_scan_default_ie status");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args, (std::vector<uint32_t>{0, 0, 13}));
    EXPECT_EQ(logged("vdev_extract_mandatory_ies: id="), 3u);

    /* 600 bytes: ignored whole. */
    const bytes big(600, 0);
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 0, 256, 0, big, 600)));
    EXPECT_EQ(logs_since(seq_, "vdev_set_scan_default_ie status").size(), 1u);

    /* An element longer than what is left ends the walk before it is read. */
    wlan_vdev_ie_store_reset(ap_);
    bytes bad = cat({elem(36, 2), {70, 40, 1, 2}});
    const uint32_t traces = wlan_test::trace_idx();
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 0, 256, 0, bad, (uint32_t)bad.size())));
    EXPECT_EQ(s->supp_chan.len, 4u);
    EXPECT_EQ(s->rm_cap.len, 0u);
    EXPECT_EQ(wlan_test::traces_since(traces), 1u);
    /* A length above the bytes sent is refused. */
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 0, 256, 0, elem(33, 2), 40)));
    EXPECT_EQ(logs_since(seq_, "vdev_set_scan_default_ie status").size(), 2u);
}

TEST_F(VdevWmm, MandatoryElementsByBandWithinTheirLimits)
{
    const wlan_vdev_ie_store *s = wlan_vdev_ie_store_get(ap_);
    const bytes ht = elem(45, 26);
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 45, 0, 1, ht, (uint32_t)ht.size())));
    EXPECT_EQ(s->ht_cap[0].len, 28u);
    EXPECT_EQ(s->ht_cap[1].len, 0u);
    const bytes vht = elem(191, 12);
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 191, 0, 2, vht, (uint32_t)vht.size())));
    EXPECT_EQ(s->vht_cap[0].len, 0u);
    EXPECT_EQ(s->vht_cap[1].len, 14u);
    /* HE (extension 35) and EHT (108) to both bands, cut at 48 and 64. */
    bytes he = elem(255, 60);
    he[2] = 35;
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 255, 0, 3, he, (uint32_t)he.size())));
    EXPECT_EQ(s->he_cap[0].len, 48u);
    EXPECT_EQ(s->he_cap[1].len, 48u);
    bytes eht = elem(255, 100);
    eht[2] = 108;
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 255, 0, 0, eht, (uint32_t)eht.size())));
    EXPECT_EQ(s->eht_cap[0].len, 64u);
    EXPECT_EQ(s->eht_cap[1].len, 64u);
    /* Extended capabilities at most 11 bytes, with their own length. */
    const bytes ext = elem(127, 20);
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 127, 0, 1, ext, (uint32_t)ext.size())));
    EXPECT_EQ(s->ext_cap.len, 11u);
    EXPECT_EQ(s->ext_cap_len, 11u);
    /* Another extension element is the single extension copy. */
    bytes other = elem(255, 6);
    other[2] = 59;
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 255, 0, 1, other, (uint32_t)other.size())));
    EXPECT_EQ(s->ext.len, 8u);
    /* An id the store does not hold. */
    const bytes ssid = elem(0, 4);
    ASSERT_TRUE(send(0x5013, host::wmi_vdev_set_ie_tlvs(0, 0, 0, 1, ssid, (uint32_t)ssid.size())));
    const auto l = logs_since(seq_, "vdev_set_mandatory_ie: not handled ie_id=%d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0].args[0], 0u);
    EXPECT_EQ(logged("dispatch_set_ie_cmd: ie_id = "), 7u);
}

}  // namespace
