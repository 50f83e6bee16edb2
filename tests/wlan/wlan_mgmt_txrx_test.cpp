/*
 * Host management frames in process: the commands built by the host peer's
 * builders and parsed by the WMI parser's definitions reach the handlers,
 * which put frames in the air model and report completions as the events a
 * test catches.  Checked here what the host cannot see: the beacon's TIM
 * state, the rates, the per-MAC setting and the FILS template; the
 * completions of another MAC keep their pdev id; the receive event's bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/wmi_host_mgmt.h"
#include "hostif/wmi/wmi_tlv.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hw/hw_air.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "platform/mem/platform_allocram.h"
#include "platform/mem/platform_allocram_testing.h"
#include "tests/support/wal_lframe_rig.h"
#include "tests/support/wmi_evt_capture.h"
#include "wal/wal_beacon.h"
#include "wal/wal_beacon_testing.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer_testing.h"
#include "wal/wal_tx.h"
#include "wal/wal_tx_testing.h"
#include "wal/wal_vdev.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_txrx.h"
#include "wlan/wlan_mgmt_txrx_testing.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_misc.h"
#include "wlan/wlan_vdev_misc_testing.h"

namespace {

using wmi_capture::bytes;
using wmi_capture::g_sent;
using wmi_capture::rd32;

alignas(64) uint8_t g_soc[1u << 20];

const uint8_t kAp[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
const uint8_t kSta[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x50};

/* An access-point vdev 0 on MAC 0 at 5180 MHz with its WAL vdev, the air
 * model installed, the WMI parser's table and the events caught. */
class WlanMgmtTxrx : public wmi_capture::WmiSvcCatch {
protected:
    wal_pdev wal_{};
    wal_vdev wv_{};
    wlan_vdev vdev_{};
    wal_lframe::rig rig_;
    wmi_parsed_ent tbl_[WMI_TLV_PARSED_CAPACITY]{};

    void SetUp() override
    {
        WmiSvcCatch::SetUp();
        /* The air port's staging memory comes from the soc arena, which the
         * bus-address translation must cover. */
        cmnos_allocram_arena_set(CMNOS_ALLOCRAM_SOC_ARENA, g_soc, sizeof(g_soc), 8, CMNOS_ALLOCRAM_SOC_ARENA);
        platform_mem_region_set(MEM_REGION_SLOT8, (uint32_t)(uintptr_t)g_soc, sizeof(g_soc));
        cmnos_thread_register_foreign(WLAN_THREAD_ID_RT0, "WLAN RT0");
        ASSERT_TRUE(hw_air::install());
        hw_air::reset();
        wal_tx_air_reset();
        wal_vdev_bcn_state_reset();
        wlan_mgmt_txrx_reset();
        wlan_vdev_fd_tmpl_reset();
        wmi_tlv_parsed_tbl_set(tbl_, WMI_TLV_PARSED_CAPACITY);
        dev_.res_cfg.num_vdevs = 4;
        dev_.pdev_count = 2;
        wal_.mac_id = 0;
        wal_.cur_chan.mhz = 5180;
        wlan_buf_forget();
        wal_peer_state_reset();
        rig_.attach(&wal_, 0); /* the local frames' pools */
        ASSERT_NE(wal_.tx_ctx, nullptr);
        wal_tx_air_attach(&wal_);
        wv_.vdev_id = 0;
        wv_.pdev = &wal_;
        /* The vdev's own-address peer carries its beacons (TID 18). */
        wv_.own_peer[0] = rig_.add_peer(6, &wv_, {18}, WLAN_THREAD_ID_RT0);
        vdev_.vdev_id = 0;
        vdev_.dev = &dev_;
        vdev_.ic_opmode = WLAN_IC_OPMODE_AP;
        vdev_.vdev_state = WLAN_VDEV_STATE_UP | WLAN_VDEV_STATE_ACTIVE;
        vdev_.wal_vdev_ptr = &wv_;
        memcpy(vdev_.mac_addr, kAp, 6);
        dev_.vdev_tbl[0] = &vdev_;
        for (uint32_t i = 1; i < 4; i++) {
            free_[i].vdev_id = i;
            free_[i].vdev_state = WLAN_VDEV_STATE_FREE;
            dev_.vdev_tbl[i] = &free_[i];
        }
    }
    void TearDown() override
    {
        wal_tx_air_status_dsr(&wal_);
        wmi_tlv_parsed_tbl_set(nullptr, 0);
        wlan_mgmt_txrx_reset();
        wal_tx_air_reset();
        hw_air::reset();
        rig_.restore();
        platform_mem_region_reset();
        WmiSvcCatch::TearDown();
    }
    /* Parses tlvs as the WMI dispatcher does and hands them to the table's
     * handler; false when the parser refuses them. */
    bool run(uint32_t cmd_id, bytes tlvs)
    {
        const uint32_t len = (uint32_t)tlvs.size();
        tlvs.resize(len + 1024);
        wmi_parsed_ent *out = nullptr;
        if (wmi_tlv_parse_cmd(tlvs.data(), len, (uint32_t)tlvs.size(), cmd_id, &out) != 0 || out == nullptr)
            return false;
        if (cmd_id == 0x7008 || cmd_id == 0x7009 || cmd_id == 0x700F)
            wlan_mgmt_tx_wmi_dispatch(nullptr, cmd_id, out, len);
        else
            wlan_mgmt_wmi_cmd_hdlr(nullptr, cmd_id, out, len);
        return true;
    }
    std::vector<hw_air::tx_frame> air()
    {
        wal_tx_air_status_dsr(&wal_);
        return hw_air::sent();
    }
    wlan_vdev free_[4]{};
};

bytes beacon(std::initializer_list<uint8_t> ies)
{
    const uint8_t bc[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    bytes b = host::wlan_frame_hdr(0x80, bc, kAp, kAp, 0);
    b.insert(b.end(), 8, 0);
    b.insert(b.end(), {100, 0, 0x21, 0x04});
    b.insert(b.end(), ies);
    return b;
}

TEST_F(WlanMgmtTxrx, HostBeaconTimSetsTheNextDtimAndTheBufferedFlagOnlyWhenWhole)
{
    struct tim_case {
        const char *what;
        bytes frame;
        bool sent;
        bool dtim_stored;
        bool buffered;
    };
    const tim_case cases[] = {
        {"DTIM count 0, group traffic", beacon({0, 2, 'a', 'b', 5, 4, 0, 3, 1, 0}), true, true, true},
        {"DTIM count 0, none buffered", beacon({5, 4, 0, 3, 0, 0}), true, true, false},
        {"DTIM count 1", beacon({5, 4, 1, 3, 1, 0}), true, false, false},
        {"TIM of length 2", beacon({5, 2, 0, 3}), true, false, false},
        {"element past the end", beacon({0, 200, 'a', 5, 4, 0, 3, 1, 0}), true, false, false},
        {"TIM cut by the frame's end", beacon({5, 4, 0, 3}), true, false, false},
        {"shorter than the fixed fields", bytes(30, 0x80), false, false, false},
    };
    for (const tim_case &c : cases) {
        SCOPED_TRACE(c.what);
        wal_vdev_bcn_state *st = wal_vdev_bcn_state_get(&wv_);
        ASSERT_NE(st, nullptr);
        st->next_dtim = 0;
        st->bcn_flags = WAL_BCN_F_MCAST_BUFFERED;
        const size_t before = air().size();
        ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(0, c.frame)));
        const auto sent = air();
        ASSERT_EQ(sent.size(), before + (c.sent ? 1u : 0u));
        if (c.sent) {
            EXPECT_EQ(sent.back().tid, 18u);
            bytes want = c.frame;
            for (size_t i = 0; i < 8; i++)
                want[24 + i] = (uint8_t)(sent.back().tsf >> (8 * i));
            EXPECT_EQ(sent.back().bytes, want) << "the host's frame, with the MAC's TSF as its Timestamp";
            EXPECT_EQ(st->ready, 1u) << "the completion makes the next beacon possible";
            EXPECT_EQ((st->bcn_flags & WAL_BCN_F_MCAST_BUFFERED) != 0, c.buffered) << "cleared before the walk";
        }
        /* DTIM period 3 x 100 TU from a TSF of 0 (no TSF hardware here). */
        EXPECT_EQ(st->next_dtim, c.dtim_stored ? 3u * 100u * 1024u : 0u);
    }
}

TEST_F(WlanMgmtTxrx, HostBeaconIsGivenBackWithoutVdevPastItsBytesOrWhileOneIsInFlight)
{
    const bytes b = beacon({5, 4, 0, 1, 0, 0});
    ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(2, b)));      /* free vdev */
    ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(31, b)));     /* no vdev */
    ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(0, b, 200))); /* length past the bytes */
    ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(0, b)));
    ASSERT_TRUE(run(0x7001, host::wmi_mgmt_bcn_tlvs(0, b))); /* the first not yet completed */
    EXPECT_EQ(wlan_mgmt_tx_counts_get()->bcn_returned, 4u);
    EXPECT_EQ(wlan_mgmt_tx_counts_get()->bcn_sent, 1u);
    EXPECT_EQ(air().size(), 1u);
}

TEST_F(WlanMgmtTxrx, CompletionsOfAnotherMacKeepTheirPdevIdAndKindsPickTheirEvents)
{
    struct comp_case {
        uint32_t pdev_index;
        uint32_t frame_type;
        uint32_t event;
        uint32_t len;
        uint32_t tag;
    };
    const comp_case cases[] = {
        {0, 0x00D0, 0x7006, 48, 423},
        {1, 0x00D0, 0x7006, 48, 423},
        {2, 0x00B0, 0x7006, 48, 423},
        {1, 0x0108, 0x7009, 20, 642},
        {0, 0x02C8, 0x700C, 24, 935},
    };
    for (const comp_case &c : cases) {
        SCOPED_TRACE(c.event + c.pdev_index);
        g_sent.clear();
        wlan_mgmt_tx_comp_hdlr(0x77, 0, c.pdev_index, c.frame_type, 9, -40, 0);
        ASSERT_EQ(g_sent.size(), 1u);
        EXPECT_EQ(g_sent[0].id(), c.event);
        const bytes p = g_sent[0].payload();
        ASSERT_EQ(p.size(), c.len);
        EXPECT_EQ(rd32(p.data()), c.tag << 16 | (c.len - 4));
        EXPECT_EQ(rd32(p.data() + 4), 0x77u);
        EXPECT_EQ(rd32(p.data() + 12), c.pdev_index + 1) << "the descriptor goes back with its pdev id";
        if (c.len > 20) {
            EXPECT_EQ(rd32(p.data() + 16), 9u);
            EXPECT_EQ((int32_t)rd32(p.data() + 20), -40);
        }
    }
    EXPECT_EQ(wlan_mgmt_tx_bundle_view().held, 0u);
}

TEST_F(WlanMgmtTxrx, DefaultRateByBandAndConfiguredRate)
{
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 2412), 0x0103u);
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 2999), 0x0103u);
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 5180), 0x0003u);
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 5955), 0x0003u);
    wlan_mgmt_vdev_mgmt_rate_set(0, 0x0102);
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 5180), 0x0102u);
    vdev_.sub_opmode = 8;
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 5180), 0x0003u) << "only sub-opmode 0 takes the configured rate";
    vdev_.sub_opmode = 0;
    wlan_mgmt_vdev_mgmt_rate_set(0, 255);
    EXPECT_EQ(wlan_mgmt_default_rate(&vdev_, 2437), 0x0103u);

    /* A frame sent at 2437 MHz carries the 2.4 GHz word. */
    wal_tx_air_chan_set(&wal_, 2437);
    wal_.cur_chan.mhz = 2437;
    hw_air::station s;
    memcpy(s.addr, kSta, 6);
    s.mhz = 2437;
    hw_air::place(s);
    host::wmi_mgmt_tx_params p;
    p.desc_id = 5;
    p.frame = host::wlan_frame_auth(kSta, kAp, kAp, 1, 2, 0);
    ASSERT_TRUE(run(0x7008, host::wmi_mgmt_tx_tlvs(0x7008, p)));
    const auto sent = air();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mhz, 2437u);
    EXPECT_EQ(sent[0].rate_lo, 0x0103u);
    EXPECT_EQ(sent[0].status, 0u);
}

TEST_F(WlanMgmtTxrx, TheHostIsGivenTheCompletionTypeOfTheTransmitStatus)
{
    hw_air::station s;
    memcpy(s.addr, kSta, 6);
    s.mhz = 5180;
    hw_air::place(s);
    struct row {
        bool choose;
        uint32_t air_status, want;
        const uint8_t *to;
    };
    static const uint8_t kNobody[6] = {0x02, 0x55, 0x55, 0x55, 0x55, 0x55};
    const row rows[] = {
        {false, 0, 0, kSta},    /* acknowledged */
        {false, 1, 3, kNobody}, /* nobody acknowledges */
        {true, 5, 1, kSta},     /* any other status */
    };
    uint32_t desc = 0x40;
    for (const row &r : rows) {
        SCOPED_TRACE(r.want);
        g_sent.clear();
        if (r.choose)
            hw_air::choose_next(r.air_status, 7, -50);
        host::wmi_mgmt_tx_params p;
        p.desc_id = desc;
        p.frame = host::wlan_frame_auth(r.to, kAp, kAp, 1, 2, 0);
        ASSERT_TRUE(run(0x7008, host::wmi_mgmt_tx_tlvs(0x7008, p)));
        const auto sent = air();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().status, r.air_status);
        const wmi_capture::sent_evt *c = nullptr;
        for (const wmi_capture::sent_evt &e : g_sent)
            if (e.id() == 0x7006)
                c = &e;
        ASSERT_NE(c, nullptr);
        const bytes b = c->payload();
        EXPECT_EQ(rd32(b.data() + 4), desc);
        EXPECT_EQ(rd32(b.data() + 8), r.want);
        desc++;
    }
}

TEST_F(WlanMgmtTxrx, HostTransmitParametersBecomeTheRateWordsOrARefusal)
{
    uint32_t d0 = 0, d1 = 0;
    /* MCS 7, 2 streams, VHT, 80 MHz, GI 1, 3 retries, chains 0x3, 20 dBm. */
    const uint32_t rate = 7 | 2 << 4 | 3 << 8 | 2 << 12 | 1 << 15 | 3 << 17 | 3 << 21;
    ASSERT_EQ(wlan_mgmt_tx_params_to_rate(rate, 20, &d0, &d1), 0);
    EXPECT_EQ(d0, 0x02100327u);
    EXPECT_EQ(d1, 0x00140303u);
    const uint32_t bad[] = {14u | 1 << 4, 0u, 9u << 4, 1u << 4 | 6u << 8, 1u << 4 | 5u << 12, 1u << 4 | 1u << 29};
    for (uint32_t w : bad)
        EXPECT_EQ(wlan_mgmt_tx_params_to_rate(w, 0, &d0, &d1), -1) << std::hex << w;
    EXPECT_EQ(wlan_mgmt_tx_params_to_rate(1u << 4, 0x100, &d0, &d1), -1);

    /* Through the command: the words reach the air. */
    hw_air::station s;
    memcpy(s.addr, kSta, 6);
    s.mhz = 5180;
    hw_air::place(s);
    host::wmi_mgmt_tx_params p;
    p.desc_id = 6;
    p.frame = host::wlan_frame_auth(kSta, kAp, kAp, 1, 2, 0);
    p.params_valid = true;
    p.rate_word = rate;
    p.power_word = 20;
    ASSERT_TRUE(run(0x7008, host::wmi_mgmt_tx_tlvs(0x7008, p)));
    const auto sent = air();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rate_lo, 0x02100327u);
    EXPECT_EQ(sent[0].rate_hi, 0x00140303u);
}

TEST_F(WlanMgmtTxrx, PerMacSettingVdevFrameParametersAndFilsTemplate)
{
    /* 0x7010: pdev id 0 every MAC, 1 MAC 0, 2 MAC 1, 3 none (two MACs). */
    ASSERT_TRUE(run(0x7010, host::wmi_mgmt_words_tlvs(0x7010, {0, 5, 6})));
    EXPECT_EQ(wlan_mgmt_pdev_setting(0, 0), 5u);
    EXPECT_EQ(wlan_mgmt_pdev_setting(1, 1), 6u);
    ASSERT_TRUE(run(0x7010, host::wmi_mgmt_words_tlvs(0x7010, {1, 7, 8})));
    EXPECT_EQ(wlan_mgmt_pdev_setting(0, 0), 7u);
    EXPECT_EQ(wlan_mgmt_pdev_setting(1, 0), 5u);
    ASSERT_TRUE(run(0x7010, host::wmi_mgmt_words_tlvs(0x7010, {2, 9, 10})));
    EXPECT_EQ(wlan_mgmt_pdev_setting(1, 0), 9u);
    ASSERT_TRUE(run(0x7010, host::wmi_mgmt_words_tlvs(0x7010, {3, 11, 12})));
    ASSERT_TRUE(run(0x7010, host::wmi_mgmt_words_tlvs(0x7010, {0xFFFFFFFFu, 11, 12})));
    EXPECT_EQ(wlan_mgmt_pdev_setting(0, 0), 7u);
    EXPECT_EQ(wlan_mgmt_pdev_setting(1, 0), 9u);

    /* 0x7002 and 0x700A: an active vdev whose TID 18 is not kicked. */
    ASSERT_TRUE(run(0x7002, host::wmi_mgmt_words_tlvs(0x7002, {0, 1, 2, 3})));
    EXPECT_EQ(wlan_mgmt_tx_counts_get()->vdev_frame_cmds, 1u);
    EXPECT_EQ(wlan_mgmt_mac_frame_word(0), 3u);
    vdev_.pause_flags = 1;
    ASSERT_TRUE(run(0x700A, host::wmi_mgmt_words_tlvs(0x700A, {0, 4, 5})));
    vdev_.pause_flags = 0;
    ASSERT_TRUE(run(0x700A, host::wmi_mgmt_words_tlvs(0x700A, {2, 4, 5})));
    EXPECT_EQ(wlan_mgmt_tx_counts_get()->vdev_frame_cmds, 1u);
    ASSERT_TRUE(run(0x700A, host::wmi_mgmt_words_tlvs(0x700A, {0, 4, 5})));
    EXPECT_EQ(wlan_mgmt_tx_counts_get()->vdev_frame_cmds, 2u);
    EXPECT_EQ(wlan_mgmt_mac_frame_word(0), 3u) << "0x700A leaves the MAC's word";
    ASSERT_TRUE(run(0x7004, host::wmi_mgmt_words_tlvs(0x7004, {0})));

    /* 0x700E: stored; too long, past its bytes or for no vdev refused. */
    const bytes tmpl = {0xD0, 0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(run(0x700E, host::wmi_fd_tmpl_tlvs(0, tmpl)));
    uint32_t len = 0;
    const uint8_t *t = wlan_vdev_fd_tmpl(0, &len);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(bytes(t, t + len), tmpl);
    ASSERT_TRUE(run(0x700E, host::wmi_fd_tmpl_tlvs(0, tmpl, 9)));
    ASSERT_TRUE(run(0x700E, host::wmi_fd_tmpl_tlvs(0, bytes(900, 1))));
    ASSERT_TRUE(run(0x700E, host::wmi_fd_tmpl_tlvs(2, tmpl)));
    t = wlan_vdev_fd_tmpl(0, &len);
    EXPECT_EQ(len, tmpl.size()) << "refused templates leave the stored one";
    EXPECT_EQ(wlan_vdev_fd_tmpl(2, &len), nullptr);
}

TEST_F(WlanMgmtTxrx, ReceiveEventGoldenBytes)
{
    const bytes frame = host::wlan_frame_auth(kAp, kSta, kAp, 0x123, 1, 0); /* 30 bytes */
    offldmgr_rxbuf b{};
    b.frame = frame.data();
    b.len = (uint32_t)frame.size();
    b.rssi_chain[0] = -40;
    b.rssi_chain[1] = 0x20;
    b.rssi_chain[2] = (int8_t)0x80;
    b.rssi_chain[3] = -95;
    b.chan_mhz = 5180;
    b.tsf = 0x100000002ull;
    uint8_t out[256];
    ASSERT_EQ(wlan_mgmt_rx_evt_build(out, sizeof out, &b, 0), 72u + 4 + 32);
    const bytes want_hdr = wmi_capture::le_words(
        {44u << 16 | 68, 36, 56, 0, 0, 30, 0, 56, 0x80, 0x80, 1, 2, 1, 5180, 1, 0, 0, 0, 17u << 16 | 32});
    EXPECT_EQ(bytes(out, out + 76), want_hdr);
    EXPECT_EQ(bytes(out + 76, out + 106), frame);
    EXPECT_EQ(bytes(out + 106, out + 108), bytes(2, 0)) << "padding";
    EXPECT_EQ(wlan_mgmt_rx_evt_build(out, 107, &b, 0), 0u) << "does not fit";
    b.len = WLAN_MGMT_RX_FRAME_MAX + 1;
    EXPECT_EQ(wlan_mgmt_rx_evt_build(out, sizeof out, &b, 0), 0u);

    /* The host's decoder reads it back. */
    b.len = (uint32_t)frame.size();
    ASSERT_EQ(wlan_mgmt_rx_evt_build(out, sizeof out, &b, 0), 108u);
    host::wmi_mgmt_rx r;
    ASSERT_TRUE(host::wmi_mgmt_rx_decode(out, 108, r));
    EXPECT_EQ(r.frame, frame);
    EXPECT_EQ(r.tsf, 0x100000002ull);
    EXPECT_EQ(r.pdev_id, 1u);
}

}  // namespace

namespace {

TEST_F(WlanMgmtTxrx, AFrameLongerThanAGeneralEventBufferIsForwardedWhole)
{
    std::vector<uint8_t> f(300, 0x5A);
    f[0] = 0x80;
    offldmgr_rxbuf b{};
    b.frame = f.data();
    b.len = (uint32_t)f.size();
    b.chan_mhz = 5180;
    wlan_mgmt_rx_frame_handler(nullptr, &dev_, &b, 0);
    ASSERT_EQ(g_sent.size(), 1u);
    EXPECT_EQ(g_sent[0].id(), 0x7001u);
    const bytes p = g_sent[0].payload();
    ASSERT_EQ(p.size(), 72u + 4 + 300);
    EXPECT_EQ(bytes(p.begin() + 76, p.end()), f);
}

}  // namespace
