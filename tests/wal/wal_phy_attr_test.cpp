// The WAL's PHY wrappers and small pdev operations on an attached soc: the
// baseband debug commands the factory test hands down, the pdev attribute
// setter and getter by kind, the home channel switch time, the hardware
// statistics event and the vdev bridge, the CCA counters, the first
// beacon slot's word and smart antenna, and the factory test's one-call
// wrappers, each sending the frame its PHY/RF command sends for the pdev's
// PHY.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "hw/hw_model.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_dfs.h"
#include "phy/phyrf_stats.h"
#include "tests/support/hca_rig.h"
#include "tests/support/log_records.h"
#include "tests/support/wal_rx_suspend_double.h"
#include "tests/support/whal_reset_double.h"
#include "tests/wal/wal_test_env.h"
#include "wal/wal_dev.h"
#include "wal/wal_dev_reset.h"
#include "wal/wal_pdev_evt.h"
#include "wal/wal_phy.h"
#include "wal/wal_rx_control.h"
#include "wal/wal_rx_testing.h"
#include "wal/wal_vdev.h"
#include "whal/whal_beacon.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"

using namespace wal_test;

namespace {

class WalPhyAttr : public WalSocTest {
protected:
    std::vector<stand_in_threads::spec> stand_ins() const override
    {
        return {{WAL_PDEV_EVT_BE_THREAD_ID, "WLAN BE"}, {WAL_DEV_GLOBAL_RESET_THREAD, "WLAN RT0"}};
    }
    /* Runs the event deliveries queued for "WLAN BE". */
    void deliver()
    {
        for (const msg &m : take(WAL_PDEV_EVT_BE_THREAD_ID))
            if (m.id == WAL_PDEV_EVT_MSG_ID)
                wal_pdev_event_msg_handler(nullptr, (void *)m.payload.data(), (uint16_t)m.payload.size());
    }
    void SetUp() override
    {
        WalSocTest::SetUp();
        if (HasFatalFailure())
            return;
        phyrf_bb_debug_calls_clear();
        *wal_pdev_attr_rec_get(pdev) = wal_pdev_attr_rec{};
    }
    void TearDown() override
    {
        *wal_pdev_attr_rec_get(pdev) = wal_pdev_attr_rec{};
        phyrf_hw_nf_raw_set(0);
        WalSocTest::TearDown();
    }
    std::vector<phyrf_bb_dbg_call> calls()
    {
        std::vector<phyrf_bb_dbg_call> out(PHYRF_BB_DBG_LOG);
        out.resize(phyrf_bb_debug_calls(out.data(), PHYRF_BB_DBG_LOG));
        phyrf_bb_debug_calls_clear();
        return out;
    }
    int32_t get(uint32_t kind, uint32_t *status = nullptr)
    {
        int32_t v = 0x5A5A5A5A;
        const uint32_t s = wal_pdev_attr_get(pdev, kind, &v);
        if (status != nullptr)
            *status = s;
        return v;
    }
};

struct bb_case {
    uint32_t cmd;
    uint32_t id, kind;
    std::vector<uint32_t> words;
};

TEST_F(WalPhyAttr, BasebandDebugCommandsReachTheirCommandAndAboveNineNothing)
{
    /* Arguments a1..a7 = 0x10101 .. 0x70707: the commands take bytes,
     * halfwords or words of them as their rows say. */
    const uint32_t a[7] = {0x10101, 0x20202, 0x30303, 0x40404, 0x50505, 0x60606, 0x70707};
    const bb_case cases[] = {
        {0, 0xD17, 7, {0x0101, a[1], a[2], a[3]}},
        {1, 0xD00, 0, {a[0], a[1], a[2], a[4]}},
        {2, 0xD00, 4, {a[0], a[1], a[2], a[4]}},
        {3, 0xD02, 0, {a[0]}},
        {4, 0x110D, 0, {a[0], a[1], a[6]}},
        {5, 0xD08, 0, {0x04030201, 0, 0x0606, a[6]}},
        {6, 0xD05, 0, {a[0]}},
        {7, 0xD23, 0, {a[0], a[6]}},
        {8, 0xD07, 0, {1, 2, 3, 4, 5}},
        {9, 0xD0A, 0, {0x0101, a[1], a[2], a[3]}},
    };
    for (const bb_case &c : cases) {
        SCOPED_TRACE(c.cmd);
        wal_phy_bb_debug_cmd(pdev, c.cmd, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        const auto got = calls();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].phy, pdev->phy);
        EXPECT_EQ(got[0].cmd, c.id);
        EXPECT_EQ(got[0].kind, c.kind);
        EXPECT_EQ(std::vector<uint32_t>(got[0].w, got[0].w + got[0].n), c.words);
    }
    for (uint32_t cmd : {10u, 11u, 255u, 0xFFFFFFFFu}) {
        wal_phy_bb_debug_cmd(pdev, cmd, 1, 2, 3, 4, 5, 6, 7);
        EXPECT_TRUE(calls().empty()) << cmd;
    }
    wal_phy_bb_debug_cmd(nullptr, 3, 1, 2, 3, 4, 5, 6, 7);
    EXPECT_TRUE(calls().empty());
}

TEST_F(WalPhyAttr, BitWidthCommandLogsTheArgumentAndTheBasebandsValue)
{
    const uint32_t seq = log_records::mark();
    wal_phy_bb_debug_cmd(pdev, 0, 1, 2, 3, 44, 5, 6, 7);
    EXPECT_EQ(log_records::of(seq, "bitWidth: %d"), (std::vector<std::vector<uint32_t>>{{44}}));
    EXPECT_EQ(log_records::of(seq, "bitwidth: %d").size(), 1u);
}

TEST_F(WalPhyAttr, UnknownKindsReturnThreeAndLeaveTheOutputAlone)
{
    for (uint32_t kind : {0u, 1u, 2u, 5u, 7u, 9u, 10u, 12u, 15u, 16u, 17u, 18u, 20u, 21u, 28u, 30u, 0xFFFFFFFFu}) {
        uint32_t s = 0;
        EXPECT_EQ(get(kind, &s), 0x5A5A5A5A) << kind;
        EXPECT_EQ(s, WAL_PDEV_ATTR_UNKNOWN) << kind;
    }
    uint32_t v;
    EXPECT_EQ(wal_pdev_attr_get(nullptr, 24, &v), WAL_PDEV_ATTR_UNKNOWN);
    EXPECT_EQ(wal_pdev_attr_get(pdev, 24, nullptr), WAL_PDEV_ATTR_UNKNOWN);
}

TEST_F(WalPhyAttr, NoiseFloorKindsFollowThePhyState)
{
    phyrf_hw_nf_raw_set(-340);
    struct nf_case {
        bool phy_up;
        uint32_t kind;
        int32_t value;
    } cases[] = {
        {true, 24, -96},
        {false, 24, -96},
        {true, 22, -96},
        {false, 22, -110},
        {true, 4, -340},
        {false, 4, -110},
        {false, 11, -110},
        {false, 26, -110},
    };
    phyrf_phy_ctx *phy = pdev->phy;
    for (const nf_case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.phy_up ? " up" : " down"));
        pdev->phy = c.phy_up ? phy : nullptr;
        uint32_t s = 7;
        EXPECT_EQ(get(c.kind, &s), c.value);
        EXPECT_EQ(s, 0u);
    }
    pdev->phy = phy;
}

TEST_F(WalPhyAttr, SettersStoreWhatTheGettersReadBack)
{
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 14, 0xCAFE), 0u);
    EXPECT_EQ(get(14), 0xCAFE);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 19, 3), 0u);
    EXPECT_EQ(get(19), 1) << "bit 0 of the value";
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_byte, 1u << 4);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 19, 2), 0u);
    EXPECT_EQ(get(19), 0);
    for (uint32_t k : {15u, 16u, 17u})
        EXPECT_EQ(wal_pdev_obss_int_config(pdev, k, 1), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_byte, 0x7u);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 9, 5), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 2u);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 9, 0), 0u);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 0u);
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 1000, 1), 0u) << "an unknown kind does nothing";
    wal_pdev_attr_rec_get(pdev)->ctr_pair[0] = 11;
    wal_pdev_attr_rec_get(pdev)->ctr_pair[1] = 22;
    uint32_t pair[2] = {};
    EXPECT_EQ(wal_pdev_attr_get(pdev, 13, pair), 0u);
    EXPECT_EQ(pair[0], 11u);
    EXPECT_EQ(pair[1], 22u);
    EXPECT_EQ(wal_pdev_attr_get(pdev, 13, pair), 0u);
    EXPECT_EQ(pair[0] | pair[1], 0u) << "the pair is cleared once read";
}

TEST_F(WalPhyAttr, HomeChannelSwitchTimeIsLoggedAndFixed)
{
    const uint32_t seq = log_records::mark();
    EXPECT_EQ(wal_pdev_home_chan_switch_time(), 15360u);
    EXPECT_EQ(log_records::of(seq, "phyrf_reset_Get3HomeChannelSwitchTime %d"),
              (std::vector<std::vector<uint32_t>>{{15360}}));
}

struct evt_seen {
    uint32_t n = 0, id = 0, word = 0;
};

void hw_stats_cb(void *, void *evt, void *arg)
{
    const wal_pdev_event *e = static_cast<const wal_pdev_event *>(evt);
    evt_seen *s = static_cast<evt_seen *>(arg);
    s->n++;
    s->id = e->event_id;
    memcpy(&s->word, e->payload, 4);
}

TEST_F(WalPhyAttr, HardwareStatisticsRequestPublishesItsEventWithTheWord)
{
    evt_seen seen;
    ASSERT_EQ(wal_pdev_register_event_handler(pdev, hw_stats_cb, &seen, WAL_PDEV_EVT_ON_BE | 0x8000000u), 0u);
    wal_pdev_hw_stats_req(pdev, 0xBEEF);
    deliver();
    EXPECT_EQ(seen.n, 1u);
    EXPECT_EQ(seen.id, 0x8000000u);
    EXPECT_EQ(seen.word, 0xBEEFu);
    EXPECT_EQ(wal_pdev_unregister_event_handler(pdev, hw_stats_cb, &seen), 0u);
}

TEST_F(WalPhyAttr, VdevBridgeIsRegisteredOnlyWithTheOptionBit)
{
    static const uint8_t mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x66};
    wal_vdev *v = nullptr;
    ASSERT_EQ(wal_vdev_attach(pdev, &v, mac, 0, 1, 0), 0u);
    const uint32_t before = v->event_mask;
    wal_pdev_vdev_bridge_attach(v);
    EXPECT_EQ(v->event_mask & 0x800u, before & 0x800u) << "without bit 6 nothing is registered";
    wal_pdev_attr_rec_get(pdev)->opt_byte = WAL_PDEV_ATTR_OPT_BRIDGE;
    wal_pdev_vdev_bridge_attach(v);
    EXPECT_NE(v->event_mask & 0x800u, 0u);
    wal_vdev_unregister_event_handler(v, wal_pdev_vdev_evt_bridge, pdev);
    (void)wal_vdev_detach(v);
    wal_pdev_vdev_bridge_attach(nullptr);
}

struct reg_case {
    const char *what;
    uint16_t mhz;
    int8_t pdev_byte;
    uint32_t lpi, band_domain;
    std::vector<std::vector<uint32_t>> params; /* {param, value} set, in order */
    uint32_t region_bits;                      /* option word bits 27-31 */
};

TEST_F(WalPhyAttr, RegulatoryDomainAndCcaRegionFollowTheChannelsBand)
{
    wal_reg_domain_rec *r = wal_reg_domain_rec_get();
    const wal_reg_domain_rec saved = *r;
    r->domain_5g = 0x30;
    r->domain_2g = 0x10;
    const reg_case cases[] = {
        {"5 GHz", 5180, 0, 0, 0, {{50, 0x30}, {150, 0x30}}, 1u << 28},
        {"2 GHz", 2412, 0, 0, 0, {{50, 0x10}, {150, 0x10}}, 1u << 29},
        {"2999 MHz is 2 GHz", 2999, 0, 0, 0, {{50, 0x10}, {150, 0x10}}, 1u << 29},
        {"6 GHz takes the first byte", 5955, 0, 0, 0, {{50, 0x30}, {150, 0x30}}, 1u << 28},
        {"pdev byte -32 applies no domain", 5180, -32, 0, 0, {{150, 0}}, 0},
        {"LPI keeps parameter 150", 5180, 0, 1, 0, {{50, 0x30}}, 1u << 27},
        {"band domain forces 0x40", 5180, 0, 0, 1, {{50, 0x30}, {150, 0x30}, {50, 0x40}}, 1u << 28},
    };
    for (const reg_case &c : cases) {
        SCOPED_TRACE(c.what);
        pdev->cur_chan.mhz = c.mhz;
        r->pdev_byte[pdev->mac_id] = c.pdev_byte;
        phyrf_regulatory_lpi_set(c.lpi);
        phyrf_regulatory_band_domain_set(c.band_domain);
        wal_pdev_attr_rec_get(pdev)->opt_word = 0xF8000002u;
        wal_pdev_set_param(pdev, WAL_PDEV_PARAM_REG_DOMAIN, 0x99);
        const uint32_t seq = log_records::mark();
        wal_pdev_regdomain_cca_set(pdev);
        std::vector<std::vector<uint32_t>> set;
        for (const auto &a : log_records::of(seq, "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x"))
            if (a.size() >= 3 && (a[1] == 50 || a[1] == 150))
                set.push_back({a[1], a[2]});
        EXPECT_EQ(set, c.params);
        EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->opt_word, 2u | c.region_bits) << "bits 0-26 are kept";
    }
    /* A domain already in place is not set again; the region always is. */
    pdev->cur_chan.mhz = 5180;
    r->pdev_byte[pdev->mac_id] = 0;
    phyrf_regulatory_band_domain_set(0);
    wal_pdev_regdomain_cca_set(pdev);
    const uint32_t seq = log_records::mark();
    wal_pdev_regdomain_cca_set(pdev);
    const auto again = log_records::of(seq, "SET_PDEV_PARAM: pdev_id=%d: param=%d value=0x%x");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0][1], 150u);
    phyrf_regulatory_lpi_set(0);
    phyrf_regulatory_band_domain_set(1);
    *r = saved;
}

struct sleep_case {
    const char *what;
    uint32_t rx_answer;
    bool reset;
    uint32_t flags, cause;
    uint32_t busy_polls;
    uint32_t status, polls;
};

TEST_F(WalPhyAttr, SleepEntryResetsGloballySuspendsReceiveAndWaitsABoundedTime)
{
    wal_rx_suspend_script *sc = wal_rx_suspend_script_get();
    const wal_rx_suspend_script saved = *sc;
    const sleep_case cases[] = {
        {"receive suspended", WAL_RX_SUSPEND_OK, false, 0, 0, 0, 0, 1},
        {"receive not running", WAL_RX_SUSPEND_NOT_RUNNING, true, 10, 2, 0, 0, 1},
        {"PHY off failed", WAL_RX_SUSPEND_PHY_OFF_FAIL, true, 2, 0x800002, 0, 0, 1},
        {"MAC ready on the 300th poll", WAL_RX_SUSPEND_OK, false, 0, 0, 299, 0, 300},
        {"MAC never ready", WAL_RX_SUSPEND_OK, false, 0, 0, 1000, WAL_SLEEP_TIMEOUT, 300},
    };
    for (const sleep_case &c : cases) {
        SCOPED_TRACE(c.what);
        *sc = wal_rx_suspend_script{};
        sc->suspend_result = c.rx_answer;
        wal_soc_get()->global_reset_inprog = 0;
        whal_mac_sleep_poll_busy(c.busy_polls);
        const uint32_t resets = whal_reset_last()->count, polls = whal_mac_sleep_poll_count();
        EXPECT_EQ(wal_pdev_sleep_enter(), c.status);
        EXPECT_NE(wal_soc_get()->global_reset_inprog & (1u << WAL_SLEEP_RESET_MODE), 0u) << "mode 6 pending";
        EXPECT_EQ(sc->suspend_calls, 1u);
        EXPECT_EQ(sc->last_suspend_module, WAL_SLEEP_RX_MODULE);
        EXPECT_EQ(whal_reset_last()->count - resets, c.reset ? 1u : 0u);
        if (c.reset) {
            EXPECT_EQ(whal_reset_last()->flags, c.flags);
            EXPECT_EQ(whal_reset_last()->cause, c.cause);
        }
        EXPECT_EQ(whal_mac_sleep_poll_count() - polls, c.polls);
        (void)take(WAL_DEV_GLOBAL_RESET_THREAD);
    }
    whal_mac_sleep_poll_busy(0);
    wal_soc_get()->global_reset_inprog = 0;
    *sc = saved;
}

/* The five CCA counters come out in the factory test's order (busy,
 * cycles, transmit, receive, own-BSS receive); null pointers are skipped;
 * a pdev without a MAC gives 3 and writes nothing. */
TEST_F(WalPhyAttr, CcaCountersAreHandedOutInTheFactoryTestsOrder)
{
    ASSERT_NE(pdev->whal, nullptr);
    const uint32_t base = pdev->whal->regs;
    const struct {
        uint32_t ofs, value;
    } regs[] = {{0x17834, 11}, {0x17850, 22}, {0x1782C, 33}, {0x17844, 44}, {0x17848, 55}};
    for (const auto &r : regs)
        hw_model::poke(base + r.ofs, r.value);
    uint32_t busy = 0, cycles = 0, tx = 0, rx = 0, own = 0;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, &busy, &cycles, &tx, &rx, &own), 0u);
    EXPECT_EQ(std::vector<uint32_t>({busy, cycles, tx, rx, own}), (std::vector<uint32_t>{33, 44, 11, 22, 55}));
    uint32_t only = 0;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, nullptr, nullptr, nullptr, nullptr, &only), 0u);
    EXPECT_EQ(only, 55u);
    whal_dev *saved = pdev->whal;
    pdev->whal = nullptr;
    only = 7;
    EXPECT_EQ(wal_pdev_get_cca_counters(pdev, &only, nullptr, nullptr, nullptr, nullptr), 3u);
    pdev->whal = saved;
    EXPECT_EQ(only, 7u);
    EXPECT_EQ(wal_pdev_get_cca_counters(nullptr, &only, nullptr, nullptr, nullptr, nullptr), 3u);
}

/* Kind 5 sets the fourth word of the first beacon-slot entry and leaves
 * the entry's other words and the other entries alone. */
TEST_F(WalPhyAttr, KindFiveSetsTheFirstBeaconSlotsFourthWord)
{
    const whal_ibss_entry *e0 = whal_ibss_table_get(pdev->whal, 0);
    const whal_ibss_entry *e1 = whal_ibss_table_get(pdev->whal, 1);
    ASSERT_NE(e0, nullptr);
    ASSERT_NE(e1, nullptr);
    whal_ibss_entry before0 = *e0, before1 = *e1;
    EXPECT_EQ(wal_pdev_obss_int_config(pdev, 5, 0xCAFEF00Du), 0u);
    uint32_t w[12];
    memcpy(w, e0, sizeof(w));
    EXPECT_EQ(w[3], 0xCAFEF00Du);
    uint32_t b[12];
    memcpy(b, &before0, sizeof(b));
    for (uint32_t i = 0; i < 12; i++)
        if (i != 3)
            EXPECT_EQ(w[i], b[i]) << i;
    EXPECT_EQ(memcmp(e1, &before1, sizeof(before1)), 0);
    whal_ibss_table_write(pdev->whal, 0, &before0, 0);
    uint32_t v = 0x5A5A5A5A;
    EXPECT_EQ(wal_pdev_attr_get(pdev, 5, &v), WAL_PDEV_ATTR_UNKNOWN) << "kind 5 has no getter";
}

TEST_F(WalPhyAttr, SmartAntennaLogsKeepsTheModeAndProgramsTheReceiveAntenna)
{
    const uint32_t seq = log_records::mark();
    const wal_smart_ant_req req{1, 3};
    wal_pdev_smart_ant_cfg(pdev, &req);
    EXPECT_EQ(wal_pdev_attr_rec_get(pdev)->smart_ant_mode, 3u);
    whal_recv_state *r = whal_recv_state_get(pdev->mac_id);
    ASSERT_NE(r, nullptr);
    const whal_recv_state saved = *r;
    r->smart_ant_value = 0;
    wal_pdev_smart_ant_rx(pdev, 0x1234567u, 1);
    EXPECT_EQ(r->smart_ant_value, 0x234567u) << "24 bits";
    EXPECT_EQ(r->smart_ant_enable, 1u);
    wal_pdev_smart_ant_rx(pdev, 0x55, 0);
    EXPECT_EQ(r->smart_ant_value, 0x234567u) << "not written while disabled";
    EXPECT_EQ(r->smart_ant_enable, 0u);
    EXPECT_EQ(log_records::of(seq, "SMART ANTENNA : config_enable : %d config_mode : %d \n"),
              (std::vector<std::vector<uint32_t>>{{1, 3}}));
    EXPECT_EQ(log_records::of(seq, "SMART ANTENNA : config_enable : %d rx_antenna : %d \n"),
              (std::vector<std::vector<uint32_t>>{{1, 0x1234567u}, {0, 0x55}}));
    wal_pdev_smart_ant_cfg(pdev, nullptr);
    wal_pdev_smart_ant_rx(nullptr, 1, 1);
    *r = saved;
}

/* The frames one call sent to the baseband and the transceiver: each as
 * its component, id, byte count and argument block. */
struct sent_frame {
    uint32_t slot, id, bytes;
    std::vector<uint8_t> block;
    bool operator==(const sent_frame &o) const
    {
        return slot == o.slot && id == o.id && bytes == o.bytes && block == o.block;
    }
};
std::vector<sent_frame> frames_of(const std::function<uint32_t()> &call, uint32_t *answer)
{
    hca_rig::frame_keeper bb, trx;
    bb.answer = trx.answer = 0x5Au;
    hca_rig::slot_swap s0(HCA_COMP_BB, &bb), s1(HCA_COMP_TRX, &trx);
    *answer = call();
    std::vector<sent_frame> out;
    for (const auto *k : {&bb, &trx})
        for (const auto &f : k->frames) {
            uint32_t w[2];
            memcpy(w, f.frame.data(), sizeof w);
            out.push_back({k == &bb ? HCA_COMP_BB : HCA_COMP_TRX, w[0], w[1], f.args});
        }
    return out;
}

/* Each wrapper sends what its PHY/RF command sends with the pdev's PHY
 * first, the arguments unchanged and the wrapper's kind, and answers what
 * the command answers; without a PHY (or a pdev) it sends nothing. */
TEST_F(WalPhyAttr, OneCallWrappersSendTheirCommandForThePdevsPhy)
{
    ASSERT_NE(pdev->phy, nullptr);
    const uint32_t pw = hcaPtrWord(pdev->phy);
    struct row {
        const char *what;
        std::function<uint32_t(wal_pdev *)> wrapper;
        std::function<uint32_t()> command;
    };
    const row rows[] = {
        {"11639 kind 1",
         [](wal_pdev *p) { return wal_phy_trx_11639(p, 0x11, 0x22, 0x33, 0x44); },
         [&] { return hcaTrxCmdSel_11639(pw, 0x11, 0x22, 0x33, 0x44, 1); }},
        {"11602 kind 6",
         [](wal_pdev *p) { return wal_phy_trx_11602(p, 0x1234); },
         [&] { return hcaTrxCmdSel_11602(pw, 0x1234, 6); }},
        {"xtal kind 0", [](wal_pdev *p) { return wal_phy_xtal(p); }, [&] { return hcaBbCmd_xtal(pw, 0); }},
        {"10807",
         [](wal_pdev *p) { return wal_phy_trx_10807(p, 1, 2, 3); },
         [&] { return hcaTrxCmd_10807(pw, 1, 2, 3); }},
        {"10C06 kind 0",
         [](wal_pdev *p) { return wal_phy_trx_10c06(p, 9); },
         [&] { return hcaTrxCmdSel_10C06(pw, 9, 0); }},
        {"reset 505 kind 0",
         [](wal_pdev *p) { return wal_phy_bb_reset_505(p); },
         [&] { return hcaBbCmdSel_reset_505(pw, 0); }},
        {"10E08", [](wal_pdev *p) { return wal_phy_trx_10e08(p, 7); }, [&] { return hcaTrxCmd_10E08(pw, 7); }},
        {"10808", [](wal_pdev *p) { return wal_phy_trx_10808(p, 4, 5); }, [&] { return hcaTrxCmd_10808(pw, 4, 5); }},
        {"10809", [](wal_pdev *p) { return wal_phy_trx_10809(p, 6, 7); }, [&] { return hcaTrxCmd_10809(pw, 6, 7); }},
        {"receive deaf", [](wal_pdev *p) { return wal_phy_rx_deaf(p, 1); }, [&] { return ftmIf_SetRxDeaf(pw, 1); }},
        {"10800 kind 3",
         [](wal_pdev *p) { return wal_phy_trx_10800(p, 0xAB); },
         [&] { return hcaTrxCmdSel_10800(pw, 0xAB, 3); }},
        {"1080D", [](wal_pdev *p) { return wal_phy_trx_1080d(p, 3); }, [&] { return hcaTrxCmd_1080D(pw, 3); }},
        {"10C00", [](wal_pdev *p) { return wal_phy_trx_10c00(p, 8, 9); }, [&] { return hcaTrxCmd_10C00(pw, 8, 9); }},
        {"1121A kind 0",
         [](wal_pdev *p) { return wal_phy_trx_1121a(p); },
         [&] { return (uint32_t)hcaTrxCmdSel_1121A(pw, 0); }},
        {"1122A kind 1",
         [](wal_pdev *p) { return wal_phy_trx_1122a(p, 0x10, 0x20, 0x30); },
         [&] { return hcaTrxCmdSel_1122A(pw, 0x10, 0x20, 0x30, 1); }},
        {"reset 517",
         [](wal_pdev *p) { return wal_phy_bb_reset_517(p, 0x55, 0x66); },
         [&] { return hcaBbCmd_reset_517(pw, 0x55, 0x66); }},
        {"11249",
         [](wal_pdev *p) { return wal_phy_trx_11249(p, 1, 2, 3); },
         [&] { return (uint32_t)hcaTrxCmd_11249(pw, 1, 2, 3); }},
        {"ANI 10A kind 0",
         [](wal_pdev *p) { return wal_call_phyrf_ani_SetWeakLo(p, 1); },
         [&] { return hcaBbCmdSel_ani_10A(pw, 1, 0); }},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t want_answer = 0, got_answer = 0;
        const std::vector<sent_frame> want = frames_of(r.command, &want_answer);
        ASSERT_EQ(want.size(), 1u);
        EXPECT_EQ(frames_of([&] { return r.wrapper(pdev); }, &got_answer), want);
        EXPECT_EQ(got_answer, want_answer);
        phyrf_phy_ctx *phy = pdev->phy;
        pdev->phy = nullptr;
        EXPECT_TRUE(frames_of([&] { return r.wrapper(pdev); }, &got_answer).empty());
        EXPECT_EQ(got_answer, 0u);
        pdev->phy = phy;
        EXPECT_TRUE(frames_of([&] { return r.wrapper(nullptr); }, &got_answer).empty());
    }
    /* Receive listen names no PHY. */
    uint32_t a = 0, b = 0;
    EXPECT_EQ(frames_of([] { return wal_phy_rx_listen(); }, &a), frames_of([] { return ftmIf_SetRxListen(0); }, &b));
    EXPECT_EQ(a, b);
}

TEST_F(WalPhyAttr, WeakLoLogsItsFlagEvenWithoutAPhy)
{
    for (const uint32_t flag : {0u, 1u}) {
        const uint32_t seq = log_records::mark();
        (void)wal_call_phyrf_ani_SetWeakLo(flag == 0 ? pdev : nullptr, flag);
        EXPECT_EQ(log_records::of(seq, "wal_call_phyrf_ani_SetWeakLo : flag : %d"),
                  (std::vector<std::vector<uint32_t>>{{flag}}));
    }
}

}  // namespace
