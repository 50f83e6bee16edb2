// The receive engine on its own: a receive asked for while a transmission
// runs stops it and starts after the start delay; a start while a receive
// runs only logs; a zero chain mask, an OFDMA receive without a user in
// the tone plan and a channel the engine refuses start nothing; new
// addresses take the built-in BSSID for a zero one and restart a running
// receive after the start delay; a stop without a receive counts nothing.
#include <gtest/gtest.h>

#include <cstring>

#include "ftm/tcmd_cont_rx.h"
#include "ftm/tcmd_tx.h"
#include "kora/kora_sim.h"
#include "platform/cmnos/cmnos_thread_tbl.h"
#include "tests/support/ftm_rig.h"
#include "tests/support/timer_thread.h"
#include "tests/wlan/wlan_log_capture.h"

namespace {

constexpr const char *kChanFail = "tcmd_cont_rx_begin: phyId=%d, tcmd_setup_channel failure\n";

class TcmdContRx : public ftm_rig::FtmRig {
protected:
    void SetUp() override
    {
        FtmRig::SetUp();
        pdev_.mac_active = 1;
        init();
    }
    /* A start whose channel the engine refuses (WLAN mode 20), so it ends
     * before the radio. */
    static TCMD_CONT_RX unplaced(uint32_t act = TCMD_RX_ACT_START)
    {
        TCMD_CONT_RX r{};
        r.act = act;
        r.freq = 2437;
        r.wlanMode = 20;
        r.chainMask = 1;
        return r;
    }
    static size_t logs(uint32_t seq, const char *fmt) { return wlan_test::logs_since(seq, fmt).size(); }
};

TEST_F(TcmdContRx, StartsThatEndBeforeTheRadio)
{
    struct row {
        const char *name;
        uint32_t act, chainMask, miscFlags;
        uint8_t rx_go;
        const char *log;
        int32_t result;
    };
    const row rows[] = {
        {"chain mask 0", TCMD_RX_ACT_START, 0, 0, 0, "tcmd_cont_rx_begin: phyId=%d, chain mask 0\n", -1},
        {"chains above 16 bits only",
         TCMD_RX_ACT_ON,
         0x10000,
         0,
         0,
         "tcmd_cont_rx_begin: phyId=%d, chain mask 0\n",
         -1},
        {"OFDMA without a user", TCMD_RX_ACT_START, 1, TCMD_RX_F_OFDMA, 0, "Could not find valid aID in tone plan", -1},
        {"on while running",
         TCMD_RX_ACT_ON,
         1,
         0,
         1,
         "tcmd_cont_rx_cmd: TCMD_CONT_RX_ON, start Rx timer and return",
         0},
        {"refused channel", TCMD_RX_ACT_START, 1, 0, 0, kChanFail, -1},
        {"unknown action", 5, 1, 0, 0, "tcmd_cont_rx_cmd: miscFlags 0x%x, act %d", -1},
    };
    for (const row &w : rows) {
        tcmd_state[0].tcmdRxGo = w.rx_go;
        TCMD_CONT_RX r = unplaced(w.act);
        r.chainMask = w.chainMask;
        r.miscFlags = w.miscFlags;
        const uint32_t seq = wlan_log_mem_written();
        EXPECT_EQ(tcmd_cont_rx_cmd(&tcmdCtx.phys[0], &r), w.result) << w.name;
        EXPECT_EQ(logs(seq, w.log), 1u) << w.name;
        if (w.log != kChanFail)
            EXPECT_EQ(logs(seq, kChanFail), 0u) << w.name;
        EXPECT_EQ(tcmd_state[0].tcmdRxGo, w.rx_go) << w.name;
    }
}

TEST_F(TcmdContRx, AReceiveWhileATransmissionRunsStartsAfterTheStartDelay)
{
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    tcmd_state[0].tcmdTxGo = 1;
    TCMD_CONT_RX r = unplaced();
    const uint32_t seq = wlan_log_mem_written();
    int32_t res = 0;
    tt.run([&] { res = tcmd_cont_rx_cmd(&tcmdCtx.phys[0], &r); });
    EXPECT_EQ(res, 1);
    EXPECT_EQ(tcmd_state[0].tcmdTxGo, 0u);
    EXPECT_EQ(logs(seq, "utfTxStop: phyId %d"), 1u);
    EXPECT_EQ(logs(seq, kChanFail), 0u);
    /* The request given changes afterwards; its copy runs after the delay. */
    r.freq = 5180;
    tt.advance(tcmdStartDelayUs - 1000);
    EXPECT_EQ(logs(seq, kChanFail), 0u);
    tt.advance(2000);
    EXPECT_EQ(logs(seq, kChanFail), 1u);
    EXPECT_EQ(logs(seq, "FTM_EMLSR: tcmd_cont_rx_cmd: phyId = %d tcmdRxGo = %d"), 1u);
    tt.run([] { tcmd_rx_init(); });
    kora_sim::set_virtual_clock(false);
}

TEST_F(TcmdContRx, NewAddressesKeepTheZeroOnesAndRestartARunningReceive)
{
    kora_sim::set_virtual_clock(true);
    timer_thread_support::timer_thread tt{WLAN_THREAD_ID_BE};
    const uint8_t da[6] = {0x02, 0, 0, 0, 0, 0x22};
    const uint8_t bss[6] = {0x02, 0, 0, 0, 0, 0x11};
    struct row {
        const uint8_t *bssid;
        uint8_t rx_go;
        int32_t result;
    };
    const row rows[] = {{nullptr, 0, 0}, {bss, 0, 0}, {nullptr, 1, 1}};
    for (const row &w : rows) {
        tt.run([] { tcmd_rx_init(); });
        const tcmd_rx_state_rec before = tcmd_rx_state[0];
        tcmd_state[0].tcmdRxGo = w.rx_go;
        tcmdContRx[0] = unplaced();
        TCMD_CONT_RX r{};
        r.act = TCMD_RX_ACT_ADDR;
        if (w.bssid != nullptr)
            memcpy(r.bssid, w.bssid, 6);
        memcpy(r.da, da, 6);
        const uint32_t seq = wlan_log_mem_written();
        int32_t res = -2;
        tt.run([&] { res = tcmd_cont_rx_cmd(&tcmdCtx.phys[0], &r); });
        EXPECT_EQ(res, w.result);
        EXPECT_EQ(memcmp(tcmd_rx_state[0].addr[0], w.bssid != nullptr ? w.bssid : tcmd_rx_default_bssid(), 6), 0);
        EXPECT_EQ(memcmp(tcmd_rx_state[0].addr[1], da, 6), 0);
        /* The zero third address keeps the one before. */
        EXPECT_EQ(memcmp(tcmd_rx_state[0].addr[2], before.addr[2], 6), 0);
        EXPECT_EQ(tcmd_state[0].tcmdRxGo, 0u);
        /* A running receive starts again after the delay, with its request. */
        tt.advance(tcmdStartDelayUs + 1000);
        EXPECT_EQ(logs(seq, "tcmd_cont_rx_cmd: TCMD_CONT_RX_ON, Stop Rx, start Rx timer and return"),
                  w.rx_go != 0 ? 1u : 0u);
        EXPECT_EQ(logs(seq, kChanFail), w.rx_go != 0 ? 1u : 0u);
    }
    tt.run([] { tcmd_rx_init(); });
    kora_sim::set_virtual_clock(false);
}

TEST_F(TcmdContRx, AStopWithoutAReceiveCountsNothing)
{
    TCMD_CONT_RX r{};
    r.act = TCMD_RX_ACT_STOP;
    r.count1 = r.count2 = r.word4 = 7;
    r.rssi = 3;
    EXPECT_EQ(tcmd_cont_rx_cmd(&tcmdCtx.phys[0], &r), 0);
    EXPECT_EQ(r.count1, 0u);
    EXPECT_EQ(r.count2, 0u);
    EXPECT_EQ(r.word4, 0u);
    EXPECT_EQ(r.rssi, TCMD_RX_RSSI_NONE);
    /* Without a PHY context or request nothing happens. */
    EXPECT_EQ(tcmd_cont_rx_cmd(nullptr, &r), -1);
    EXPECT_EQ(tcmd_cont_rx_cmd(&tcmdCtx.phys[0], nullptr), -1);
}

}  // namespace
