/*
 * The test receive engine (see tcmd_cont_rx.h).
 */
#include "ftm/tcmd_cont_rx.h"

#include <cstring>

#include "ftm/ftm_rx_test.h"
#include "ftm/tcmd_tx.h"
#include "phy/hca_HwComponent.h"
#include "phy/hca_HwComponent_api.h"
#include "phy/phyrf_reset.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/pktgen.h"
#include "wal/wal_phy.h"

#define TCMD_LOG_MODULE 6u
#define TCMD_LOG_INFO 1u
#define TCMD_LOG_ERR 3u

tcmd_rx_state_rec tcmd_rx_state[FTM_PHYS];
TCMD_CONT_RX tcmdContRx[FTM_PHYS];

namespace {

const uint8_t k_default_bssid[6] = {0x00, 0x03, 0x7f, 0x12, 0x34, 0x56};
const uint8_t k_default_addr3[6] = {0x01, 0x00, 0x00, 0xc0, 0xff, 0xee};

/* The MAC's counters when the receive started. */
pktgen_mac_counters g_base[FTM_PHYS];
TCMD_CONT_RX g_deferred[FTM_PHYS];
cmnos_timer g_timer;
bool g_timer_set;

bool zero6(const uint8_t *a)
{
    for (int i = 0; i < 6; i++)
        if (a[i] != 0)
            return false;
    return true;
}

void deferred_run(cmnos_timer *, uint32_t phy)
{
    if (phy < FTM_PHYS)
        (void)tcmd_cont_rx_cmd(&tcmdCtx.phys[phy], &g_deferred[phy]);
}

void defer(uint32_t phy, const TCMD_CONT_RX &r)
{
    g_deferred[phy] = r;
    if (!g_timer_set) {
        cmnos_timer_init(&g_timer);
        cmnos_timer_setfn(&g_timer, deferred_run, phy);
        g_timer.flags |= CMNOS_TIMER_F_ARM_REARM;
        g_timer_set = true;
    }
    cmnos_timer_arm(&g_timer, tcmdStartDelayUs, 0);
}

void take_addrs(uint32_t phy, const TCMD_CONT_RX &r)
{
    tcmd_rx_state_rec &st = tcmd_rx_state[phy];
    memcpy(st.addr[0], zero6(r.bssid) ? k_default_bssid : r.bssid, 6);
    if (!zero6(r.da))
        memcpy(st.addr[1], r.da, 6);
    if (!zero6(r.addr3))
        memcpy(st.addr[2], r.addr3, 6);
}

/* The 20 MHz sub-band of the channel's primary frequency (0 when it lies
 * outside the channel). */
uint32_t primary_subband(const tcmd_channel &c)
{
    const uint32_t n = ftm_bw_subbands(ftm_bw_index(c.phy_mode, c.flags));
    const uint32_t low = (uint32_t)c.band_center_freq1 - 10u * n;
    const uint32_t at = c.mhz >= low ? (c.mhz - low) / 20u : 0u;
    return at < n && at < TCMD_RX_SUBBANDS ? at : 0u;
}

/* The counts since the start into the request. */
void counts_of(uint32_t phy, TCMD_CONT_RX &r)
{
    pktgen_mac_counters now;
    pktgen_mac_counters_read(phy, &now);
    const pktgen_mac_counters &b = g_base[phy];
    r.count1 = now.rx_ok - b.rx_ok;
    r.count2 = now.rx_fail - b.rx_fail;
    r.rtsCnt = now.rx_rts - b.rx_rts;
    r.ctsCnt = now.rx_cts - b.rx_cts;
    const uint32_t n = now.rssi_cnt - b.rssi_cnt;
    const int32_t sum = (int32_t)((uint32_t)now.rssi_sum - (uint32_t)b.rssi_sum);
    r.word4 = n;
    r.rssi = n != 0 ? (uint8_t)(int8_t)(sum / (int32_t)n) : (uint8_t)TCMD_RX_RSSI_NONE;
    memset(r.rssi20, TCMD_RX_RSSI_NONE, sizeof r.rssi20);
    const uint32_t at = primary_subband(tcmd_state[phy].chan);
    for (uint32_t c = 0; c < TCMD_RX_CHAINS; c++) {
        const uint32_t k = now.chain_rssi_cnt[c] - b.chain_rssi_cnt[c];
        const int32_t s = (int32_t)((uint32_t)now.chain_rssi_sum[c] - (uint32_t)b.chain_rssi_sum[c]);
        if (k != 0)
            r.rssi20[c][at] = (uint8_t)(int8_t)(s / (int32_t)k);
    }
}

int32_t rx_begin(ftm_phy_rec *ctx, TCMD_CONT_RX &r)
{
    const uint32_t phy = ctx->phy_id;
    tcmd_state_rec &s = tcmd_state[phy];
    WLAN_LOG(TCMD_LOG_MODULE,
             TCMD_LOG_INFO,
             "FTM_EMLSR: tcmd_cont_rx_cmd: phyId = %d tcmdRxGo = %d",
             phy,
             (uint32_t)s.tcmdRxGo);
    s.tcmdRxGo = 1;
    const uint32_t chains = r.chainMask & 0xFFFFu;
    if (chains == 0) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_cont_rx_begin: phyId=%d, chain mask 0\n", phy);
        s.tcmdRxGo = 0;
        return -1;
    }
    if (r.freq == 0)
        r.freq = tcmdDefaultFreq;
    tcmd_channel ch;
    if ((r.miscFlags & 0x40u) != 0)
        tcmd_get_channel_newNode(r.freq, r.wlanMode, r.bw, &ch, r.freq2, r.miscFlags, r.pktType, 0);
    else
        tcmd_get_channel(r.freq, r.wlanMode, r.bw, &ch, r.freq2, 0);
    if (ch.phy_mode == TCMD_PHY_MODE_UNKNOWN) {
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "tcmd_cont_rx_begin: phyId=%d, tcmd_setup_channel failure\n", phy);
        s.tcmdRxGo = 0;
        return -1;
    }
    s.chan = ch;
    tcmd_chan_program(ctx, ch, chains);
    s.freq = r.freq;
    s.freq2 = r.freq2;
    s.wlanMode = r.wlanMode;
    s.bw = r.bw;
    s.chainMask = chains;
    pktgen_mac_counters_read(phy, &g_base[phy]);
    tcmdContRx[phy] = r;
    return 0;
}

}  // namespace

const uint8_t *tcmd_rx_default_bssid(void) { return k_default_bssid; }

void tcmd_rx_init(void)
{
    memset(tcmd_rx_state, 0, sizeof tcmd_rx_state);
    memset(tcmdContRx, 0, sizeof tcmdContRx);
    memset(g_base, 0, sizeof g_base);
    memset(g_deferred, 0, sizeof g_deferred);
    for (tcmd_rx_state_rec &st : tcmd_rx_state) {
        memcpy(st.addr[0], k_default_bssid, 6);
        memcpy(st.addr[2], k_default_addr3, 6);
    }
    if (g_timer_set)
        cmnos_timer_disarm(&g_timer);
}

int32_t tcmd_cont_rx_cmd(ftm_phy_rec *ctx, TCMD_CONT_RX *req)
{
    if (req == nullptr || ctx == nullptr || ctx->phy_id >= FTM_PHYS || ctx->pdev == nullptr)
        return -1;
    const uint32_t phy = ctx->phy_id;
    tcmd_state_rec &s = tcmd_state[phy];
    TCMD_CONT_RX &r = *req;
    WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_cont_rx_cmd: miscFlags 0x%x, act %d", r.miscFlags, r.act);
    if ((r.miscFlags & TCMD_RX_F_OFDMA) != 0 && r.act <= TCMD_RX_ACT_START) {
        uint32_t aid = 0;
        for (uint32_t i = 0; i < TCMD_RX_TONE_USERS && aid == 0; i++)
            aid = tcmd_rx_state[phy].toneAid[i];
        if (aid == 0) {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_ERR, "Could not find valid aID in tone plan");
            return -1;
        }
        WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "aId[%d] = %d", 0u, aid);
    }
    /* The receiver listens: the transceiver's listen, the baseband option
     * word 1 where the baseband asks for it, and the deafening cleared. */
    (void)ftmIf_SetRxListen(hcaPtrWord(ctx->phy_handle));
    if (hcaBbCmd_reset_55A() == 0)
        (void)phyrf_reset_BbResetCmd501_k9(static_cast<phyrf_phy_ctx *>(ctx->phy_handle), 1);
    (void)wal_pdev_rx_deaf(ctx->pdev, 0);
    s.bbOption = 1;
    if (r.act <= TCMD_RX_ACT_START && s.tcmdTxGo != 0) {
        utfTxStop(ctx);
        s.tcmdTxGo = 0;
        defer(phy, r);
        return 1;
    }
    switch (r.act) {
    case TCMD_RX_ACT_ON:
    case TCMD_RX_ACT_START:
        if (zero6(r.addr3))
            memcpy(tcmd_rx_state[phy].addr[2], k_default_addr3, 6);
        else
            memcpy(tcmd_rx_state[phy].addr[2], r.addr3, 6);
        if (r.act == TCMD_RX_ACT_ON && s.tcmdRxGo == 1) {
            WLAN_LOG(TCMD_LOG_MODULE, TCMD_LOG_INFO, "tcmd_cont_rx_cmd: TCMD_CONT_RX_ON, start Rx timer and return");
            return 0;
        }
        return rx_begin(ctx, r);
    case TCMD_RX_ACT_STOP:
        if (s.tcmdRxGo != 0) {
            counts_of(phy, r);
            WLAN_LOG(TCMD_LOG_MODULE,
                     TCMD_LOG_INFO,
                     "Dyn LP ctrl: PhyId %d :: Rx stop fcs_ok_mpdu_cnt %d fcs_fail_mpdu_cnt %d RSSI %d",
                     phy,
                     r.count1,
                     r.count2,
                     (uint32_t)(int32_t)(int8_t)r.rssi);
            s.tcmdRxGo = 0;
        } else {
            r.count1 = r.count2 = r.word4 = 0;
            r.rtsCnt = r.ctsCnt = 0;
            r.rssi = TCMD_RX_RSSI_NONE;
            memset(r.rssi20, TCMD_RX_RSSI_NONE, sizeof r.rssi20);
        }
        return 0;
    case TCMD_RX_ACT_ADDR:
        take_addrs(phy, r);
        if (s.tcmdRxGo != 0) {
            WLAN_LOG(TCMD_LOG_MODULE,
                     TCMD_LOG_INFO,
                     "tcmd_cont_rx_cmd: TCMD_CONT_RX_ON, Stop Rx, start Rx timer and return");
            s.tcmdRxGo = 0;
            TCMD_CONT_RX again = tcmdContRx[phy];
            again.act = TCMD_RX_ACT_START;
            defer(phy, again);
            return 1;
        }
        return 0;
    case TCMD_RX_ACT_OPTION:
        tcmd_rx_state[phy].option[0] = r.option[0];
        tcmd_rx_state[phy].option[1] = r.option[1];
        return 0;
    default: return -1;
    }
}
