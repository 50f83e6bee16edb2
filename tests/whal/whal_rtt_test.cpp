// Ranging hardware: the RSSI conversion, the chain choice by mode (with a
// mode it does not know), the chain configuration by word count, the
// preamble and bandwidth of a status, the time of departure with and
// without the PHY's delay query, the first-arrival correction, and the
// security slots' register layout.
#include <gtest/gtest.h>

#include <cstring>

#include "phy/phyrf_ctx.h"
#include "phy/phyrf_rtt.h"
#include "platform/log/wlan_log_mem.h"
#include "tests/support/whal_mac_fixture.h"
#include "whal/whal_cfir.h"
#include "whal/whal_rtt.h"
#include "whal/whal_xmit_control.h"

namespace {

using whal_mac_test::MacFixture;

class Rtt : public MacFixture {
protected:
    void SetUp() override
    {
        MacFixture::SetUp();
        r = whal_rtt_chain_cfg_get(0);
        ASSERT_NE(r, nullptr);
        phyrf_trx_delay_answer_set(0, 0);
    }
    void TearDown() override
    {
        phyrf_trx_delay_answer_set(0, 0);
        phyrf_reset_chan_cmd(dev->phy_ctx, 1, 1);
        MacFixture::TearDown();
    }
    void mode(uint32_t m)
    {
        const uint32_t args[2] = {0, m};
        whal_rtt_set_chain_cfg(0, 2, args);
    }
    whal_rtt_chain_cfg *r = nullptr;
};

TEST_F(Rtt, RssiBytesAboveMinus33AreShiftedBy96)
{
    /* Chains 0-3: -32, -33, 0x80, 100; chains 4-7: word 4 starts with 0x80,
     * so word 5 is taken. */
    const uint32_t info[8] = {0x6480DFE0u, 0, 0, 0, 0x11111180u, 0x0A0A0A0Au, 0, 0};
    uint32_t out[2] = {};
    ar_wal_get_rssi_chain(info, out);
    EXPECT_EQ(out[0], 0x0480DF80u);
    EXPECT_EQ(out[1], 0xAAAAAAAAu) << "10 - 96 = -86 in every byte of the second word";
    ar_wal_get_rssi_chain(nullptr, out);
    EXPECT_EQ(out[0], 0x80808080u);
    EXPECT_EQ(out[1], 0x80808080u);
}

TEST_F(Rtt, ModeOneWithAnEmptyTransmitMaskChoosesChain64AndNoResponseOverride)
{
    whal_xmit_state *xs = whal_xmit_state_get(0);
    phyrf_reset_chan_cmd(dev->phy_ctx, 0, 1);
    mode(1);
    xs->resp_chain_override = 5;
    EXPECT_EQ(whal_rtt_recv_sta_txrx_chain_handle_event(dev, 1), 0);
    EXPECT_EQ(r->rtt_selfgen_tx_chain_idx, 64u);
    EXPECT_EQ(r->rtt_rx_chain_idx, 0xFFu);
    EXPECT_EQ(r->selfgen_applied, 1u);
    EXPECT_EQ(xs->resp_chain_override, 0);
    EXPECT_EQ(whal_cfir_state_get(0)->enaFixedStrChain, 0u) << "no receive chain: no fixed chain";
    /* With chain 2 in the mask the override names it. */
    phyrf_reset_chan_cmd(dev->phy_ctx, 0x4, 1);
    whal_rtt_recv_sta_txrx_chain_handle_event(dev, 1);
    EXPECT_EQ(r->rtt_selfgen_tx_chain_idx, 2u);
    EXPECT_EQ(xs->resp_chain_override, 4);
}

TEST_F(Rtt, UnknownChainModeChoosesNoChainAndIsLogged)
{
    whal_xmit_state *xs = whal_xmit_state_get(0);
    mode(3);
    xs->resp_chain_override = 5;
    const uint32_t seq = wlan_log_mem_written();
    EXPECT_EQ(whal_rtt_recv_sta_txrx_chain_handle_event(dev, 1), -1);
    EXPECT_EQ(xs->resp_chain_override, 5) << "nothing programmed";
    EXPECT_EQ(r->selfgen_applied, 0u);
    const auto l = logs(seq, "whal_rtt_recv_sta_txrx_chain_handle_event: unknown mode %d");
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0], 3u);
}

TEST_F(Rtt, ChainConfigurationByWordCount)
{
    struct row {
        uint32_t count;
        uint32_t args[4];
        uint32_t mode, chain, rx;
    };
    const row rows[] = {
        {2, {0, 2, 0, 0}, 2, 0, 0},
        {3, {0, 2, 5, 0}, 2, 5, 5},
        {4, {0, 2, 5, 6}, 2, 5, 6},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.count);
        r->rtt_selfgen_tx_chain_idx = 9;
        r->rtt_rx_chain_idx = 9;
        r->selfgen_applied = 1;
        whal_rtt_set_chain_cfg(0, w.count, w.args);
        EXPECT_EQ(r->selfgen_mode, w.mode);
        EXPECT_EQ(r->rtt_selfgen_tx_chain_idx, w.chain);
        EXPECT_EQ(r->rtt_rx_chain_idx, w.rx);
        EXPECT_EQ(r->selfgen_applied, 0u);
    }
    /* The CFR half, and the words that change nothing. */
    const uint32_t cfr[3] = {1, 2, 3};
    whal_rtt_set_chain_cfg(0, 3, cfr);
    EXPECT_EQ(r->cfr_mode, 2u);
    EXPECT_EQ(r->cfr_rx_chain_idx, 3u);
    const uint32_t other[3] = {2, 1, 1};
    const whal_rtt_chain_cfg before = *r;
    whal_rtt_set_chain_cfg(0, 3, other);
    whal_rtt_set_chain_cfg(0, 1, cfr);
    EXPECT_EQ(memcmp(&before, r, sizeof before), 0);
    EXPECT_EQ(whal_cfir_setup_fixed_rx_rtt_chain(dev), 1u);
    EXPECT_EQ(whal_cfir_state_get(0)->fixedStrChainIdx, 3u);
}

TEST_F(Rtt, PreambleAboveFourteenGivesMinusOneAndSoDoesTheBandwidth)
{
    EXPECT_EQ(whal_rtt_get_preamble(15u << 16), -1);
    EXPECT_EQ(whal_rtt_get_preamble(0u << 16), 0);
    EXPECT_EQ(whal_rtt_get_preamble(2u << 16), 2);
    EXPECT_EQ(whal_rtt_get_preamble(14u << 16), 3);
    uint32_t status[5] = {0, 0, 0, 0x00A50000u, 15u << 16};
    EXPECT_EQ(whal_rtt_get_rx_bw(status), -1);
    status[4] = 0;
    EXPECT_EQ(whal_rtt_get_rx_bw(status), 0xA) << "preamble 0: bits 20-23";
    status[4] = 1u << 16;
    EXPECT_EQ(whal_rtt_get_rx_bw(status), 0x5) << "preamble 1: bits 16-19";
}

TEST_F(Rtt, TimeOfDepartureSkipsThePhyQueryOutsideItsRange)
{
    whal_rtt_txrx_msg msg{};
    msg.start_ts = 3000;
    msg.group_delay = 2;
    phyrf_trx_delay_answer_set(1, 700);
    struct row {
        uint32_t bw, count;
        bool query;
        int64_t result;
        uint32_t status;
    };
    const row rows[] = {
        {4, 1, false, 3125000 - 200, 12},
        {1, 5, false, 3125000 - 200, 12},
        {1, 4, true, 3125000 - 200 - 700, 0},
    };
    for (const row &w : rows) {
        SCOPED_TRACE(w.bw * 10 + w.count);
        whal_rtt_phy_ctx ctx{};
        ctx.w0 = w.bw;
        ctx.c0 = w.count;
        const uint32_t queries = phyrf_rtt_calls_get()->delay_queries;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(rtt_get_toda(dev, &msg, 0, &ctx), w.result);
        EXPECT_EQ(phyrf_rtt_calls_get()->delay_queries, queries + (w.query ? 1u : 0u));
        const auto l = logs(seq,
                            "rtt_get_toda: txrx_msg_buf=%p toda_type=%d toda_phy_clk=%u ppdu_id=%d "
                            "txrx_delay=%d status=%d, tx_group_delay:%u, rx_gim_delay:%u");
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][4], w.query ? 700u : 0u) << "txrx_delay";
        EXPECT_EQ(l[0][5], w.status);
        EXPECT_EQ(l[0][6], 200u) << "tx group delay";
    }
    EXPECT_EQ(phyrf_rtt_calls_get()->delay_args[0], 2u) << "bandwidth index 1 is PHY code 2";
    EXPECT_EQ(phyrf_rtt_calls_get()->delay_direction, 0u);
    /* An arrival: mode from its code, the GIM delay when flagged, the
     * receive direction, its saved word in trace slot 1. */
    msg.fa = whal_rtt_arrival{3000, 4, 0x20, 3, 77};
    whal_rtt_phy_ctx rx{};
    rx.w1 = 1;
    rx.c1 = 2;
    EXPECT_EQ(rtt_get_toda(dev, &msg, 1, &rx), 3125000 - 700 - 300);
    EXPECT_EQ(phyrf_rtt_calls_get()->delay_direction, 1u);
    EXPECT_EQ(phyrf_rtt_calls_get()->delay_args[4], 2u) << "mode 3 - (4 - 3)";
    EXPECT_EQ(whal_rtt_trace_slots(0)[1], 77u);
    /* A type it does not know returns 0. */
    whal_rtt_phy_ctx ctx{};
    EXPECT_EQ(rtt_get_toda(dev, &msg, 7, &ctx), 0);
}

TEST_F(Rtt, FirstArrivalCorrectionInvalidAndScaled)
{
    uint32_t status[24] = {};
    status[1] = 1u | 1u << 16; /* one receive chain */
    whal_rtt_phy_ctx ctx{};
    int32_t out = 77;
    uint16_t v = 0x8000;
    memcpy(reinterpret_cast<uint8_t *>(&status[1 + 11]), &v, 2);
    EXPECT_EQ(whal_rtt_get_fac(status, 0, &out, &ctx), 0u);
    EXPECT_EQ(out, 77);
    v = 32;
    memcpy(reinterpret_cast<uint8_t *>(&status[1 + 11]), &v, 2);
    EXPECT_EQ(whal_rtt_get_fac(status, 0, &out, &ctx), 1u);
    EXPECT_EQ(out, -3125);
    status[1] = 0;
    EXPECT_EQ(whal_rtt_get_fac(status, 0, &out, &ctx), 0u) << "no correction without bit 0";
}

TEST_F(Rtt, SecuritySlotRegisterLayout)
{
    const uint64_t a1 = 0xAB12345678ull, a2 = 0xCD9ABCDEF0ull, a3 = 0xEF11223344ull;
    whal_rtt_peer_slot_set(dev->regs, 1, a1, a2, a3);
    const uint32_t o = 0xCAF0 + 20;
    EXPECT_EQ(reg(o + 0), 0x12345678u);
    EXPECT_EQ(reg(o + 4), 0xBCDEF0ABu);
    EXPECT_EQ(reg(o + 8), 0x3344CD9Au);
    EXPECT_EQ(reg(o + 12), 0xEF1122u);
    EXPECT_EQ(reg(o + 16), 0u);
    whal_rtt_peer_slot_set_id(dev->regs, 1, 0x1234);
    EXPECT_EQ(whal_rtt_peer_slot_get_id(dev->regs, 1), 0x1234u);
    EXPECT_EQ(reg(o + 16), 0x112u);
    whal_rtt_peer_slot_clear(dev->regs, 1, 0);
    EXPECT_EQ(reg(o + 16), 0x12u);
}

}  // namespace
