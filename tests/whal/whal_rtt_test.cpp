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
#include "tests/support/phyrf_rtt_calls_double.h"
#include "tests/support/whal_mac_fixture.h"
#include "wal/wal_rate.h"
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
    }
    void TearDown() override
    {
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

namespace {

TEST_F(Rtt, PrepareAndRecoverPairUpAndMisuseIsLogged)
{
    const uint32_t seq = wlan_log_mem_written();
    whal_rtt_frame_recover(dev, 1);
    EXPECT_EQ(logs(seq, "whal_rtt_frame_recover() HW was not configured for RTT!!! return").size(), 1u);
    whal_rtt_frame_prepare(dev, 1, 1);
    EXPECT_EQ(r->prepared, 1u);
    EXPECT_EQ(field(0xF034, 1, 1), 1u);
    EXPECT_EQ(r->selfgen_applied, 1u) << "the chain choice ran";
    whal_rtt_frame_prepare(dev, 1, 1);
    EXPECT_EQ(logs(seq, "whal_rtt_frame_prepare() HW is already prepared for RTT return !!!").size(), 1u);
    whal_rtt_frame_recover(dev, 1);
    EXPECT_EQ(r->prepared, 0u);
    EXPECT_EQ(field(0xF034, 1, 1), 0u);
}

TEST_F(Rtt, RateInfoByCodeBandwidthAndGuardInterval)
{
    whal_rtt_txrx_msg msg{};
    msg.rate_code = 0x400; /* HE20 MCS 0 */
    msg.rate_word = 1u << 15;
    uint32_t kbps = 5;
    EXPECT_EQ(whal_rtt_get_rate_info(&msg, &kbps, 0), 0u) << "code bits 0-4";
    EXPECT_EQ(kbps, wal_rate_table.rows[140].kbps[1]);
    msg.rate_word = 4u << 21; /* 320 MHz: HE has no row */
    kbps = 5;
    EXPECT_EQ(whal_rtt_get_rate_info(&msg, &kbps, 0), 0u);
    EXPECT_EQ(kbps, 5u);
    msg.rate_word = 7u << 21; /* a bandwidth no table has */
    EXPECT_EQ(whal_rtt_get_rate_info(&msg, &kbps, 0), 0u);
    EXPECT_EQ(kbps, 5u);
    msg.rate_code = 0x42D; /* HE160 two streams MCS 13 */
    msg.rate_word = 3u << 21;
    EXPECT_EQ(whal_rtt_get_rate_info(&msg, nullptr, 0), 13u);
}

TEST_F(Rtt, ReportOfASelfGeneratedResponse)
{
    const uint32_t txs[2] = {6u | 1u << 3, 0xBEEF};
    whal_rtt_ppdu_info p{};
    p.word0 = 2u << 27 | 0xAu << 4;
    p.word1 = 0x5C;
    p.addr[0] = 0x02;
    p.addr[5] = 0x99;
    p.field = 0x4321;
    p.start_ts = 100;
    p.end_ts = 200;
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {3};
    uint8_t integrity[WHAL_RTT_INTEGRITY_BYTES] = {7};
    whal_rtt_11az_tlvs t{txs, &p, loc, integrity};
    whal_rtt_11az_report rep{};
    rep.flags = 0xFFFFFFFFu;
    uint8_t addr[6] = {};
    uint32_t match = 9;
    EXPECT_EQ(whal_rtt_11az_selfgen_resp_report(&rep, &t, addr, nullptr, &match), 1u);
    EXPECT_EQ(match, 0u);
    EXPECT_EQ(rep.flags, 0x5C0AF3FEu | 0x200u) << std::hex << rep.flags;
    EXPECT_EQ(rep.bw, 2u);
    EXPECT_EQ(rep.start_ts, 100u);
    EXPECT_EQ(rep.loc_info[0], 3u);
    EXPECT_EQ(rep.integrity[0], 7u);
    EXPECT_EQ(addr[5], 0x99u);
    /* A measurement-report header matches: only the generation flag. */
    const uint32_t hdr[2] = {11, 0x64u << 4 | 0xD0u << 12};
    rep.flags = 0xFFFFFFFFu;
    EXPECT_EQ(whal_rtt_11az_selfgen_resp_report(&rep, &t, addr, hdr, &match), 1u);
    EXPECT_EQ(match, 1u);
    EXPECT_EQ(rep.flags, ~0xE01u | 0x200u);
    /* Generation 5 without ranging reports nothing. */
    const uint32_t txs5[2] = {5u, 0};
    t.txs = txs5;
    EXPECT_EQ(whal_rtt_11az_selfgen_resp_report(&rep, &t, addr, nullptr, &match), 0u);
    t.txs = nullptr;
    EXPECT_EQ(whal_rtt_11az_selfgen_resp_report(&rep, &t, addr, hdr, &match), 0u);
    /* The response timestamps. */
    whal_rtt_11az_ts ts{};
    EXPECT_EQ(whal_rtt_11az_resp_ts(&ts, txs, &p), 1u);
    EXPECT_EQ(ts.txs_w1, 0xBEEFu);
    EXPECT_EQ(ts.field, 0x4321u);
    EXPECT_EQ(ts.bw, 2u);
    EXPECT_EQ(whal_rtt_11az_resp_ts(&ts, txs5, &p), 0u) << "bits 3-4 clear";
    EXPECT_EQ(whal_rtt_11az_resp_ts(nullptr, txs, &p), 1u);
}

TEST_F(Rtt, ReceiveMessageFromTheStatus)
{
    whal_rtt_rx_ppdu p{};
    p.rate_word = 0x1234;
    p.rate_code = 0x400;
    p.status[2] = 5u << 20 | 0xA5u << 23;
    uint8_t loc[WHAL_RTT_LOC_INFO_BYTES] = {2, 9};
    whal_rtt_rx_tlvs t{0x5678, 0x1234, 999, 17, 0, loc};
    whal_rtt_rx_msg m{};
    whal_rtt_fill_rx_msg(&m, &p, &t);
    EXPECT_EQ(m.t.start_ts, 0x12345678u);
    EXPECT_EQ(m.t.end_ts, 999u);
    EXPECT_EQ(m.t.group_delay, 17u);
    EXPECT_EQ(m.bw, 5u);
    EXPECT_EQ(m.b23_30, 0xA5u);
    EXPECT_EQ(m.has_loc, 1u);
    EXPECT_EQ(m.loc_info[1], 9u);
    loc[0] = 0;
    whal_rtt_fill_rx_msg(&m, &p, &t);
    EXPECT_EQ(m.has_loc, 0u) << "bit 1 of the first byte clear";
}

}  // namespace
