/*
 * FILS discovery frames of an access point vdev, sent through the local
 * management path to the air model and read back by tshark from the air's
 * capture: the frame built here (public action 34, FD frame control,
 * beacon interval, short SSID of the vdev's SSID, broadcast from the
 * vdev's address, TID 18), the host's template sent as it is, a frame in
 * flight blocking the next until its completion, the refusals logged with
 * their reason, and the period handed to the WAL.
 *
 * The test plays "WLAN RT0"; the air's completions are served by air().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wmi_host_mgmt.h"
#include "hw/hw_air.h"
#include "tests/support/shell.h"
#include "tests/support/test_support.h"
#include "tests/support/wmi_cmd_parse.h"
#include "tests/wlan/wlan_log_capture.h"
#include "tests/wlan/wlan_mgmt_local_env.h"
#include "wal/wal_soc.h"
#include "wlan/beacon/wlan_beacon_tx_offload.h"
#include "wlan/wlan_vdev_cmd.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"
#include "wlan/wlan_vdev_start.h"

namespace {

using namespace wlan_test;

constexpr const char *kEnqFail = "FILS_DEBUG vdev_id %d  FILS_ENQUEUE_FAIL";
constexpr char kSsid[] = "fils-ap";

class Fils : public MgmtLocalEnv {
protected:
    wlan_bss_info bss_info_{};
    uint32_t seq_ = 0;

    void SetUp() override
    {
        MgmtLocalEnv::SetUp();
        wlan_vdev_fd_tmpl_reset();
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
        bss_info_.bcn_intval = 100;
        bss_info_.chan_mhz = 5180;
        vdev_.bss_info = &bss_info_;
        wlan_vdev_start_info *info = wlan_vdev_start_info_get(&vdev_);
        ASSERT_NE(info, nullptr);
        memset(info, 0, sizeof(*info));
        memcpy(info->ssid, kSsid, strlen(kSsid));
        info->ssid_len = (uint32_t)strlen(kSsid);
        seq_ = wlan_log_mem_written();
    }
    void TearDown() override
    {
        vdev_.bss_info = nullptr;
        wlan_vdev_fd_tmpl_reset();
        MgmtLocalEnv::TearDown();
    }
    const wlan_vdev_fils_rec &rec() { return *wlan_vdev_fils_rec_get(&vdev_); }
    std::vector<log_rec> enq_fails() const { return logs_since(seq_, kEnqFail); }
};

TEST_F(Fils, TheFirmwaresFrameGoesOutOnTid18AndAFrameInFlightBlocksTheNext)
{
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_NE(vdev_.ctrl_flags2 & WLAN_VDEV_CTRL2_FILS_IN_FLIGHT, 0u);
    /* Before its completion the next period is refused. */
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_EQ(rec().blocked, 1u);
    EXPECT_EQ(rec().last_reason, WLAN_FILS_ENQ_IN_FLIGHT);
    ASSERT_EQ(enq_fails().size(), 1u);
    EXPECT_EQ(enq_fails()[0].args.back(), WLAN_FILS_ENQ_IN_FLIGHT);
    const auto a = air();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(vdev_.ctrl_flags2 & WLAN_VDEV_CTRL2_FILS_IN_FLIGHT, 0u) << "the completion clears it";
    EXPECT_EQ(rec().completed, 1u);
    EXPECT_EQ(a[0].tid, WLAN_VDEV_FILS_TID);
    ASSERT_EQ(a[0].bytes.size(), WLAN_FILS_FD_LEN);
    const bytes &f = a[0].bytes;
    const bytes hdr = hdr80211(0xD0, 0, std::vector<uint8_t>(6, 0xFF).data(), kOwn, kOwn, (f[22] | f[23] << 8) >> 4);
    EXPECT_EQ(bytes(f.begin(), f.begin() + 24), hdr);
    EXPECT_EQ(f[24], 4u);
    EXPECT_EQ(f[25], 34u);
    EXPECT_EQ(f[26] | f[27] << 8, 0x0043);
    EXPECT_EQ(f[36] | f[37] << 8, 100);
    /* The completion came: the next period sends again. */
    wlan_vdev_fils_enqueue(&vdev_);
    ASSERT_EQ(air().size(), 2u);
    EXPECT_EQ(rec().sent, 2u);

    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("fils.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    /* The short SSID is the CRC-32 of "fils-ap" (0x63cf9364), little-endian
     * on the air; tshark prints the four bytes in air order. */
    EXPECT_EQ(test_support::shell_output(
                  "tshark -r " + path +
                  " -T fields -E separator=, -e wlan.fc.type_subtype -e wlan.da -e wlan.sa -e wlan.bssid"
                  " -e wlan.fixed.category_code -e wlan.fixed.publicact -e wlan.fils_discovery.frame_control"
                  " -e wlan.fils_discovery.frame_control.short_ssid -e wlan.fils_discovery.short_ssid 2>/dev/null"),
              "0x000d,ff:ff:ff:ff:ff:ff,00:03:7f:10:20:30,00:03:7f:10:20:30,4,0x22,0x0043,1,0x6493cf63\n"
              "0x000d,ff:ff:ff:ff:ff:ff,00:03:7f:10:20:30,00:03:7f:10:20:30,4,0x22,0x0043,1,0x6493cf63\n");
}

TEST_F(Fils, OnASixGigahertzChannelTheFrameNamesItsPrimaryChannel)
{
    wal_.cur_chan.mhz = 5975;
    bss_info_.chan_mhz = 5975;
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_EQ(rec().last_reason, 0u);
    /* Without ctrl_flags2 bit 13 the frame stays the short form. */
    auto a = air();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].bytes.size(), WLAN_FILS_FD_LEN);
    wlan_vdev_bits_set(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_6G);
    wlan_vdev_fils_enqueue(&vdev_);
    a = air();
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(a[1].bytes.size(), WLAN_FILS_FD_LEN_6G);
    EXPECT_EQ(a[1].bytes[26] | a[1].bytes[27] << 8, 0x0443);
    if (!test_support::have_tshark())
        GTEST_SKIP() << "tshark is not installed (scripts/setup.sh installs it)";
    const std::string path = test_support::run_path("fils6g.pcap");
    ASSERT_TRUE(hw_air::write_pcap(path, hw_air::PCAP_LINK_RADIOTAP));
    EXPECT_EQ(
        test_support::shell_output("tshark -r " + path +
                                   " -T fields -E separator=, -e wlan.fils_discovery.frame_control"
                                   " -e wlan.fils_discovery.frame_control.primary_channel"
                                   " -e wlan.fils_discovery.operating_class -e wlan.fils_discovery.primary_channel"
                                   " -e _ws.malformed 2>/dev/null"),
        "0x0043,0,,,\n0x0443,1,131,5,\n");
}

TEST_F(Fils, TheHostsTemplateGoesOutAsItIs)
{
    std::vector<uint8_t> tmpl = hdr80211(0xD0, 0, std::vector<uint8_t>(6, 0xFF).data(), kOwn, kOwn, 0);
    const uint8_t body[] = {4, 34, 0x43, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x64, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x99};
    tmpl.insert(tmpl.end(), body, body + sizeof body);
    ASSERT_TRUE(test_support::wmi_parse_and_run(
        0x700E, host::wmi_fd_tmpl_tlvs(vdev_.vdev_id, tmpl), [](void *, uint32_t, wmi_parsed_ent *t, uint32_t) {
            (void)wlan_vdev_fd_tmpl_cmd_hdlr(t);
        }));
    wlan_vdev_fils_enqueue(&vdev_);
    const auto a = air();
    ASSERT_EQ(a.size(), 1u);
    /* As it is but the Timestamp, where the MAC writes its TSF. */
    for (size_t i = 0; i < 8; i++)
        tmpl[28 + i] = (uint8_t)(a[0].tsf >> (8 * i));
    EXPECT_EQ(a[0].bytes, tmpl);
}

TEST_F(Fils, RefusalsAreLoggedWithTheirReasonAndTheNextPeriodTriesAgain)
{
    /* The MAC serves another channel. */
    wal_.cur_chan.mhz = 2412;
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_EQ(rec().last_reason, WLAN_FILS_ENQ_OFF_CHAN);
    /* The send refuses a free vdev. */
    wal_.cur_chan.mhz = 5180;
    vdev_.vdev_state |= WLAN_VDEV_STATE_FREE;
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_EQ(rec().last_reason, WLAN_FILS_ENQ_SEND_FAIL);
    EXPECT_EQ(vdev_.ctrl_flags2 & WLAN_VDEV_CTRL2_FILS_IN_FLIGHT, 0u) << "a refused send leaves nothing in flight";
    vdev_.vdev_state &= (uint16_t)~WLAN_VDEV_STATE_FREE;
    const auto l = enq_fails();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].args[0], vdev_.vdev_id);
    EXPECT_EQ(l[0].args.back(), WLAN_FILS_ENQ_OFF_CHAN);
    EXPECT_EQ(l[1].args.back(), WLAN_FILS_ENQ_SEND_FAIL);
    EXPECT_EQ(rec().enq_fail, 2u);
    EXPECT_TRUE(air().empty());
    wlan_vdev_fils_enqueue(&vdev_);
    EXPECT_EQ(air().size(), 1u);
    /* A failed completion is counted and logged. */
    wlan_vdev_bits_set(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
    wlan_vdev_fils_comp(&vdev_, 3);
    EXPECT_EQ(vdev_.ctrl_flags2 & WLAN_VDEV_CTRL2_FILS_IN_FLIGHT, 0u);
    EXPECT_EQ(rec().failed, 1u);
    EXPECT_EQ(logs_since(seq_, "FILS_DEBUG vdev_id %d FILS_TX_FAIL").size(), 1u);
}

/* A completion is reported to the vdev's own WAL vdev and to the WAL vdev
 * of every up multi-link partner its beacon context's partner map names;
 * a partner that is down, free, without WAL vdev or not in the map hears
 * nothing. */
TEST_F(Fils, TheCompletionReachesTheUpPartnerLinksOfThePartnerMap)
{
    wal_vdev wv[4] = {};
    wlan_vdev others[4] = {};
    const uint16_t state[4] = {WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE, /* 0: up, not in the map */
                               WLAN_VDEV_STATE_ACTIVE,                      /* 1: in the map, not up */
                               0,
                               WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE}; /* 3: an up partner */
    for (uint32_t id : {0u, 1u, 3u}) {
        others[id].vdev_id = (uint8_t)id;
        others[id].dev = dev_;
        others[id].vdev_state = state[id];
        others[id].wal_vdev_ptr = &wv[id];
        dev_->vdev_tbl[id] = &others[id];
    }
    bcn_ctxt c{};
    c.partner_map = 1u << 1 | 1u << 2 | 1u << 3;
    vdev_.bcn_ctxt = &c;
    wlan_vdev_fils_enqueue(&vdev_);
    ASSERT_EQ(air().size(), 1u);
    EXPECT_EQ(rec().completed, 1u);
    EXPECT_EQ(rec().partner_comps, 0u) << "its own bit is no partner";
    const auto partner = [](const wlan_vdev &v) { return wlan_vdev_fils_rec_get(&v)->partner_comps; };
    EXPECT_EQ(partner(others[3]), 1u);
    EXPECT_EQ(wlan_vdev_fils_rec_get(&others[3])->last_comp_ms, rec().last_comp_ms);
    EXPECT_EQ(partner(others[1]), 0u) << "not up";
    EXPECT_EQ(partner(others[0]), 0u) << "not in the map";
    /* A failed completion is reported the same way; a partner that lost
     * its WAL vdev, or went free, hears nothing. */
    others[1].vdev_state |= WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_FREE;
    others[3].wal_vdev_ptr = nullptr;
    wlan_vdev_bits_set(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
    wlan_vdev_fils_comp(&vdev_, 3);
    EXPECT_EQ(partner(others[3]), 1u);
    EXPECT_EQ(partner(others[1]), 0u);
    others[3].wal_vdev_ptr = &wv[3];
    wlan_vdev_bits_set(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_IN_FLIGHT);
    wlan_vdev_fils_comp(&vdev_, 3);
    EXPECT_EQ(partner(others[3]), 2u);
    vdev_.bcn_ctxt = nullptr;
    for (uint32_t id : {0u, 1u, 3u})
        dev_->vdev_tbl[id] = nullptr;
}

TEST_F(Fils, ThePeriodHandedToTheWalFollowsTheSendBitsAndIsCapped)
{
    wlan_vdev_param_rec *r = wlan_vdev_params_get(&vdev_);
    ASSERT_NE(r, nullptr);
    const struct {
        uint32_t period, bits, want;
    } cases[] = {
        {20480, WLAN_VDEV_CTRL2_FILS_FW, 20480},
        {20480, WLAN_VDEV_CTRL2_FILS_HOST, 20480},
        {30720, WLAN_VDEV_CTRL2_FILS_FW, 30720},
        {30721, WLAN_VDEV_CTRL2_FILS_FW, 30720},
        {102400, WLAN_VDEV_CTRL2_FILS_HOST, 30720},
        {20480, 0, 0},
    };
    for (const auto &c : cases) {
        r->fils_period_us = c.period;
        wlan_vdev_bits_clear(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW | WLAN_VDEV_CTRL2_FILS_HOST);
        wlan_vdev_bits_set(&vdev_.ctrl_flags2, c.bits);
        wlan_vdev_fils_set_period(&vdev_);
        EXPECT_EQ(wlan_vdev_fils_period(&vdev_), c.want) << c.period << " bits 0x" << std::hex << c.bits;
    }
    wlan_vdev_params_reset(&vdev_);
}

// On a device of more than one pdev the WAL hands a MAC that does not
// carry FILS discovery (off the 6 GHz band) period 0; the one MAC of a
// single-pdev device takes the period on any band.
TEST_F(Fils, OfSeveralPdevsOnlyAMacOnThe6GhzBandTakesThePeriod)
{
    wlan_vdev_param_rec *r = wlan_vdev_params_get(&vdev_);
    ASSERT_NE(r, nullptr);
    wal_soc *soc = wal_soc_get();
    const uint32_t saved_pdevs = soc->num_pdevs, saved_mhz = wal_.cur_chan.mhz;
    const struct {
        uint32_t pdevs, mhz, want;
    } cases[] = {
        {1, 5180, 20480},
        {1, 5955, 20480},
        {2, 5180, 0},
        {2, 2412, 0},
        {2, 5955, 20480},
    };
    r->fils_period_us = 20480;
    wlan_vdev_bits_set(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
    for (const auto &c : cases) {
        soc->num_pdevs = c.pdevs;
        wal_.cur_chan.mhz = c.mhz;
        wlan_vdev_fils_set_period(&vdev_);
        EXPECT_EQ(wlan_vdev_fils_period(&vdev_), c.want) << c.pdevs << " pdevs, MAC on " << c.mhz;
    }
    soc->num_pdevs = saved_pdevs;
    wal_.cur_chan.mhz = saved_mhz;
    wlan_vdev_bits_clear(&vdev_.ctrl_flags2, WLAN_VDEV_CTRL2_FILS_FW);
    wlan_vdev_params_reset(&vdev_);
}

}  // namespace
