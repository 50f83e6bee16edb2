/*
 * The Multi-Link reconfiguration element a multi-link access point's
 * beacon carries while its own link is being removed (the removal command
 * 0x48006 as the host peer builds it, through the MLO manager's command
 * table): its bytes, written only while the count-down runs, only when
 * they fit, and only for a multi-link access point; and the beacons built
 * from a template with the AP MLD's Basic Multi-Link element: its BSS
 * parameters change count one step per change (also a change taken while
 * a beacon was skipped), the reconfiguration element right after it while
 * the link's removal runs, neither element once the link is removed; the
 * probe response carries the count of the next beacon.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wlan_ml_ie.h"
#include "host/wmi_host_bcn_tmpl.h"
#include "host/wmi_host_mlo.h"
#include "tests/support/mlo_ap_links.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_bcn_env.h"
#include "wlan/beacon/wlan_beacon_tx_offload_build.h"
#include "wlan/offload/wlan_multilink.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/resmgr/resmgr_mlo_mgr_wmi.h"
#include "wlan/wlan_mgmt_local_txrx.h"

namespace {

using namespace wlan_test;

const uint8_t kMld[6] = {0x02, 0x4D, 0x4C, 0x44, 0x00, 0x62};
const uint8_t kLink0[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x62};

class MloReconfigIe : public BcnEnv {
protected:
    wlan_vdev *v_ = nullptr;
    mlo_ap_test::ml_ap ml_;

    void SetUp() override
    {
        BcnEnv::SetUp();
        if (HasFatalFailure())
            return;
        mlo_ap_test::start(dev_);
        v_ = ap(0);
        memcpy(v_->mac_addr, kLink0, 6);
        ml_ = mlo_ap_test::make(v_, kMld, false);
        ASSERT_NE(ml_.own, nullptr);
    }
    void TearDown() override
    {
        v_->mlo_ctx = nullptr;
        mlo_ap_test::forget();
        BcnEnv::TearDown();
    }
    static bool remove(int32_t timer)
    {
        return test_support::wmi_parse_and_run(
            WMI_MLO_VDEV_RECONFIG_CMDID,
            host::wmi_mlo_reconfig_tlvs(0, host::wmi_mlo_reconfig_element(kMld, 0, kLink0, timer)),
            resmgr_mlomgr_wmi_cmd_handler);
    }
    /* The element written into a buffer of room bytes (filled with 0xEE
     * first), and what was left untouched after it. */
    bytes write(uint32_t room, uint32_t *n)
    {
        bytes b(room + 8, 0xEE);
        *n = wlan_mlo_reconfig_ie_append(b.data(), room, v_);
        for (size_t k = *n; k < b.size(); k++)
            EXPECT_EQ(b[k], 0xEE) << "written past the element at " << k;
        b.resize(*n);
        return b;
    }
};

TEST_F(MloReconfigIe, TheOwnLinksProfileCarriesItsAddressAndRemovalTimer)
{
    uint32_t n = 0;
    EXPECT_TRUE(write(64, &n).empty()) << "no link being removed, no element";
    ASSERT_TRUE(remove(0x0105));
    const bytes want = {255,
                        17,
                        107,
                        0x02,
                        0x00,
                        0x01, /* type 2, common info length 1 */
                        0,
                        11,
                        0x60,
                        0x00, /* profile: link 0, MAC and timer present */
                        9,
                        0x02,
                        0x0A,
                        0xF5,
                        0x10,
                        0x20,
                        0x62,
                        0x05,
                        0x01};
    EXPECT_EQ(write(64, &n), want);
    EXPECT_EQ(write((uint32_t)want.size(), &n), want) << "exactly the room";
    EXPECT_TRUE(write((uint32_t)want.size() - 1, &n).empty()) << "an element that does not fit is left out";
    /* Another kind of vdev writes none. */
    v_->ic_opmode = WLAN_IC_OPMODE_STA;
    EXPECT_TRUE(write(64, &n).empty());
    v_->ic_opmode = WLAN_IC_OPMODE_AP;
    ml_.info->flags &= ~WLAN_VDEV_MLO_F_IS_MLO;
    EXPECT_TRUE(write(64, &n).empty());
    ml_.info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    /* Once the count-down ends (the link removed), no element. */
    ml_.info->update_flags &= ~MLOMGR_UPD_REMOVAL_PENDING;
    EXPECT_TRUE(write(64, &n).empty());
}

TEST_F(MloReconfigIe, ARepeatedRemovalKeepsTheShorterTimer)
{
    const struct {
        int32_t first, second;
        uint32_t want;
    } cases[] = {{8, 20, 8}, {20, 8, 8}, {8, -1, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " then " << c.second);
        ml_.info->removal_tbtt = 0;
        ml_.info->update_flags = 0;
        ASSERT_TRUE(remove(c.first));
        ASSERT_TRUE(remove(c.second));
        uint32_t n = 0;
        const bytes e = write(64, &n);
        ASSERT_EQ(e.size(), 19u);
        EXPECT_EQ((uint32_t)(e[17] | e[18] << 8), c.want);
    }
}

}  // namespace

namespace {

class MloBcnBuild : public MloReconfigIe {
protected:
    wlan_beacon_ctx core_{};

    void SetUp() override
    {
        MloReconfigIe::SetUp();
        if (HasFatalFailure())
            return;
        pools();
        memcpy(bss_[0].bssid, kLink0, 6);
        core_.bcn_intval = 100;
        core_.dtim_period = 1;
        v_->bcn_core = &core_;
        host::wmi_bcn_frame_params p;
        memcpy(p.bssid.data(), kLink0, 6);
        host::wmi_bcn_frame f = host::wmi_bcn_frame_build(p);
        host::wlan_ml_ap a;
        memcpy(a.mld, kMld, 6);
        const bytes ml = host::wlan_ml_ap_element(host::wlan_bss(), a);
        f.bytes.insert(f.bytes.end(), ml.begin(), ml.end());
        tmpl_ = f.bytes;
        ASSERT_TRUE(bcn(0, f));
        ASSERT_NE(wlan_bcn_ctxt(v_), nullptr);
    }
    void TearDown() override
    {
        wlan_bcn_send_fn_set(nullptr);
        g_sent.clear();
        v_->bcn_core = nullptr;
        MloReconfigIe::TearDown();
    }
    /* The frames the beacon module sends, kept; their buffers freed. */
    static inline std::vector<bytes> g_sent;
    static int32_t keep(wlan_vdev *, wlan_peer *, uint32_t, kbf *b, int32_t, int32_t, const wlan_mgmt_local_tx_params *)
    {
        const uint8_t *f = kbf_frame(b);
        g_sent.emplace_back(f, f + kbf_len(b));
        wlan_mgmt_buf_free(b);
        return 0;
    }
    /* The probe response to a station of the template tmpl_ (with its
     * header's subtype changed), or empty when none was sent. */
    bytes probe_response()
    {
        bytes pr = tmpl_;
        pr[0] = 0x50;
        if (!cmd(host::WMI_HOST_CMD_PRB_TMPL, host::wmi_prb_tmpl_tlvs(0, pr, (uint32_t)pr.size())))
            return {};
        wp_.cur_chan.mhz = 5180;
        pdev_->wal_dev = &wp_;
        wlan_bcn_send_fn_set(keep);
        g_sent.clear();
        const uint8_t sta[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        if (wlan_wow_probe_resp_send(wlan_bcn_ctxt(v_), sta, 0) != 0 || g_sent.size() != 1)
            return {};
        return g_sent[0];
    }
    bytes build()
    {
        bcn_ctxt *c = wlan_bcn_ctxt(v_);
        bcn_build_result r{};
        EXPECT_EQ(wlan_beacon_build_frame(v_, c, 0, &r), 0);
        const uint8_t *f = kbf_frame(c->bcn_buf);
        return bytes(f, f + r.len);
    }
    /* The bodies (after the extension id) of the frame's elements 107. */
    static std::vector<bytes> ml_elems(const bytes &f)
    {
        std::vector<bytes> out;
        for (size_t at = 36; at + 2 <= f.size() && at + 2 + f[at + 1] <= f.size(); at += 2u + f[at + 1])
            if (f[at] == 255 && f[at + 1] >= 1 && f[at + 2] == 107)
                out.emplace_back(f.begin() + (long)at + 3, f.begin() + (long)at + 2 + f[at + 1]);
        return out;
    }
    /* The change count of the Basic element: control, common info length,
     * MLD address, link id, change count. */
    static int count_of(const bytes &f)
    {
        const std::vector<bytes> e = ml_elems(f);
        return !e.empty() && e[0].size() > 10 && (e[0][0] & 7) == 0 ? e[0][10] : -1;
    }
    bytes tmpl_;
};

TEST_F(MloBcnBuild, TheChangeCountStepsOncePerChange)
{
    EXPECT_EQ(count_of(build()), 0);
    ml_.info->update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
    EXPECT_EQ(count_of(build()), 1);
    EXPECT_EQ(count_of(build()), 1) << "one step per change, not per beacon";
    /* A change taken while a beacon is skipped: the next beacon is not the
     * kept frame of the old count. */
    ml_.info->update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
    wlan_beacon_apply_pending_bpcc(v_);
    EXPECT_EQ(count_of(build()), 2);
    /* The rest of the frame is the template's (after the rewritten TIM). */
    const bytes f = build();
    ASSERT_GE(f.size(), tmpl_.size() - 2);
    const bytes ml = ml_elems(f)[0];
    bytes want = ml_elems(tmpl_)[0];
    want[10] = 2;
    EXPECT_EQ(ml, want);
}

TEST_F(MloBcnBuild, TheProbeResponseCarriesTheNextBeaconsChangeCount)
{
    const struct {
        const char *what;
        uint32_t applied;
        bool pending;
        int want;
    } cases[] = {
        {"no change", 0, false, 0},
        {"a change the beacons carry", 1, false, 1},
        {"a change not yet in a beacon", 1, true, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ml_.info->update_flags = 0;
        for (uint32_t k = 0; k < c.applied; k++) {
            ml_.info->update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
            (void)build();
        }
        ASSERT_EQ(count_of(build()), (int)c.applied);
        if (c.pending)
            ml_.info->update_flags |= WLAN_BCN_MLO_UPD_BPCC_INC;
        const bytes r = probe_response();
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0], 0x50);
        EXPECT_EQ(count_of(r), c.want);
        wlan_bcn_swba_reset();
    }
}

TEST_F(MloBcnBuild, TheRemovalIsAnnouncedAfterTheBasicElementThenBothGo)
{
    const bytes before = build();
    ASSERT_EQ(ml_elems(before).size(), 1u);
    ASSERT_TRUE(remove(3));
    const bytes during = build();
    const std::vector<bytes> e = ml_elems(during);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0][0] & 7, 0) << "the Basic element first";
    EXPECT_EQ(e[0][10], 1) << "the removal is a change";
    EXPECT_EQ(e[1][0] & 7, 2) << "then the reconfiguration element";
    EXPECT_EQ(e[1][14] | e[1][15] << 8, 3);
    EXPECT_EQ(during.size(), before.size() + 19u);
    /* The link removed: the template's elements without the Basic one. */
    ml_.info->update_flags = (ml_.info->update_flags & ~MLOMGR_UPD_REMOVAL_PENDING) | MLOMGR_UPD_REMOVAL_DONE;
    bytes after = build();
    EXPECT_TRUE(ml_elems(after).empty());
    /* The template ends with the Basic element; the sequence numbers
     * differ. */
    bytes want(before.begin(), before.end() - (long)(3 + ml_elems(before)[0].size()));
    ASSERT_EQ(after.size(), want.size());
    after[22] = want[22];
    after[23] = want[23];
    EXPECT_EQ(after, want);
}

/* Each chip numbers its logical links in the order it learns of them: on
 * a chip whose own link (hardware link 1) came before its partner's, the
 * own link is logical link 0.  The profile names the link by the id every
 * chip gives it, its IEEE link id (here its hardware link id, the host
 * having set none). */
TEST_F(MloReconfigIe, TheProfileNamesTheLinkByItsIeeeIdNotThisChipsLogicalOne)
{
    v_->mlo_ctx = nullptr;
    mlo_ap_test::forget();
    mlo_ap_test::start(dev_);
    mlomgr_hw_link_id_set(0, 1);
    ml_.info = mlomgr_alloc_vdev_mlo_info(v_->vdev_id);
    ASSERT_NE(ml_.info, nullptr);
    memcpy(ml_.info->mld_addr, kMld, 6);
    ml_.info->flags |= WLAN_VDEV_MLO_F_IS_MLO;
    v_->mlo_ctx = ml_.info;
    ml_.own = mlo_ap_test::link(v_->vdev_id, 1, kMld, v_->mac_addr, true);
    ASSERT_NE(ml_.own, nullptr);
    ml_.info->link = ml_.own;
    ml_.info->link_info = ml_.own;
    ml_.info->ml_bss = ml_.own->ml_bss;
    uint8_t partner[6];
    memcpy(partner, kLink0, 6);
    partner[5] ^= 0x10;
    ASSERT_NE(mlo_ap_test::link(3, 0, kMld, partner, false), nullptr);
    ASSERT_EQ(ml_.own->link_id, 0u) << "the own link is this chip's first";
    ASSERT_TRUE(remove(8));
    uint32_t n = 0;
    const bytes e = write(64, &n);
    ASSERT_EQ(e.size(), 19u);
    EXPECT_EQ(e[8] & 0xFu, 1u) << "the own link's IEEE id";
    EXPECT_EQ(e[8] & 0xF0u, 0x60u);
}

}  // namespace
