/*
 * The LM entry list driven through the host on a virtual clock: the
 * factory test's rig, the test thread as "WLAN RT0" with a timer list of
 * its own (virtual_rt0.h), and engines that note each request with the
 * clock's time: the transmit engine's requests, and the receive engine's
 * starts and stops, whose counts a stop fills from the entry it ends.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftm/ftm_lm.h"
#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/virtual_rt0.h"

namespace ftm_lm_rig {

/* The code of the acknowledgement that answers the host's end marker. */
constexpr uint32_t FTM_RSP_ACK_CODE = 57;

/* One test entry of the list. */
struct entry {
    uint32_t freq;
    uint32_t chainMask = 1;
    uint32_t wlanMode = 0;
    uint32_t rate = 4;
    uint32_t pktType = 0;
};

/* Command 70 with entries (a first segment when first). */
inline host::tlv2_msg load_cmd(bool first, const std::vector<entry> &v, uint32_t count)
{
    std::vector<uint32_t> freq, chains, modes, rates, types;
    for (const entry &e : v) {
        freq.push_back(e.freq);
        chains.push_back(e.chainMask);
        modes.push_back(e.wlanMode);
        rates.push_back(e.rate);
        types.push_back(e.pktType);
    }
    return ftm_rig::cmd(FTM_CMD_LM_LOAD,
                        {ftm_rig::parm(231, {first ? 1u : 0u}),
                         ftm_rig::parm(232, {count}),
                         ftm_rig::parm(183, freq),
                         ftm_rig::parm(185, chains),
                         ftm_rig::parm(233, modes),
                         ftm_rig::parm(236, rates),
                         ftm_rig::parm(364, types)});
}
/* n entries on 2412 + 5 k MHz. */
inline std::vector<entry> entries(uint32_t n)
{
    std::vector<entry> v;
    for (uint32_t k = 0; k < n; k++)
        v.push_back({2412 + 5 * (k % 10)});
    return v;
}

/* What the engines were handed, at the clock's time (us). */
struct tx_seen {
    uint64_t at;
    TCMD_CONT_TX req;
};
struct rx_seen {
    uint64_t at;
    TCMD_CONT_RX req;
};
inline std::vector<tx_seen> g_tx;
inline std::vector<rx_seen> g_rx;
inline void tx_engine(ftm_phy_rec *, TCMD_CONT_TX *r) { g_tx.push_back({virtual_rt0::now_us(), *r}); }
/* A stop ends the receive started last: its counts are 10 x the starts
 * so far correct MPDUs, the starts so far failed ones, and level -40
 * less the starts. */
inline int32_t rx_engine(ftm_phy_rec *ctx, TCMD_CONT_RX *r)
{
    g_rx.push_back({virtual_rt0::now_us(), *r});
    tcmd_state_rec &s = tcmd_state[ctx->phy_id];
    if (r->act != TCMD_RX_ACT_STOP) {
        s.tcmdRxGo = 1;
        return 0;
    }
    uint32_t starts = 0;
    for (const rx_seen &x : g_rx)
        starts += x.req.act != TCMD_RX_ACT_STOP ? 1u : 0u;
    if (s.tcmdRxGo != 0) {
        r->count1 = 10 * starts;
        r->count2 = starts;
        r->rssi = (uint8_t)(int8_t)(-40 - (int32_t)starts);
    }
    s.tcmdRxGo = 0;
    return 0;
}

class FtmLmRig : public ftm_rig::FtmRig {
protected:
    virtual_rt0::Thread rt_;

    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
        g_tx.clear();
        g_rx.clear();
        tcmd_tx_testing_engine(tx_engine);
        ftm_rx_testing_engine(rx_engine);
        virtual_rt0::now_us() = 0;
        ASSERT_TRUE(rt_.enter());
    }
    void TearDown() override
    {
        rt_.leave();
        tcmd_tx_testing_engine(nullptr);
        ftm_rx_testing_engine(nullptr);
        g_tx.clear();
        g_rx.clear();
        FtmRig::TearDown();
    }
    /* Every reply caught since the last command, as the host decodes it,
     * without the acknowledgement of the host's end marker: the replies
     * timers sent. */
    std::vector<std::string> replies()
    {
        std::vector<std::string> out;
        for (const host::tlv2_rsp &r : responses())
            if (r.msg.code != FTM_RSP_ACK_CODE)
                out.push_back(host::tlv2_describe(r.msg));
        return out;
    }
    /* One command; the replies as the host decodes them. */
    std::vector<std::string> send(const host::tlv2_msg &m)
    {
        clear_events();
        next_evt_ = 0;
        return ask(m);
    }
    std::vector<std::string> start(uint32_t action, uint32_t on, uint32_t off)
    {
        return send(ftm_rig::cmd(FTM_CMD_LM_START,
                                 {ftm_rig::parm(239, {action}), ftm_rig::parm(240, {on}), ftm_rig::parm(241, {off})}));
    }
    std::vector<std::string> query(uint32_t action)
    {
        return send(ftm_rig::cmd(FTM_CMD_LM_QUERY, {ftm_rig::parm(239, {action})}));
    }
    std::vector<std::string> results(uint32_t first, uint32_t count)
    {
        return send(ftm_rig::cmd(FTM_CMD_LM_RESULTS, {ftm_rig::parm(332, {first}), ftm_rig::parm(232, {count})}));
    }
};

}  // namespace ftm_lm_rig
