/*
 * Antenna-sharing status from BT and the factory test's coex record (see
 * wal_coex_main.h).  BT's status byte says which grants it expects of the
 * shared antenna path; when it asks for them (transmit entry bit 1, or a
 * receive index of 4 or 6) WLAN withdraws its own grant and tells BT with
 * the ASD status indication.  In the factory-test mode the record of the
 * running test transmission or reception gives BT or WLAN the medium.
 *
 * Coex owner thread.  The status comes from BT and is only compared,
 * stored and logged.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wal_coex_asd"

#include "platform/log/wlan_log.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"

#define WAL_COEX_FTM_SLEEP_REASON 14u
#define WAL_COEX_FTM_SLEEP_ARG 31u
#define WAL_COEX_FTM_REASON_START 49u
#define WAL_COEX_FTM_REASON_STOP 50u
#define WAL_COEX_FTM_REASON_5G 51u
#define WAL_COEX_FTM_2G_LIMIT_MHZ 5000u
#define WAL_COEX_FTM_MAC0_5G_MHZ 3000u

namespace {

wal_coex_asd_rec g_asd;
wal_coex_ftm_rec g_ftm;

/* Only the even indexes are used: 0, 0, 2, 2. */
const uint8_t k_idx[8] = {0, 0, 0, 3, 2, 2, 2, 1};

uint32_t mac_bit(void)
{
    const uint32_t m = wal_coex_mac();
    return m < 32 ? 1u << m : 0u;
}

}  // namespace

wal_coex_asd_rec *wal_coex_asd_get(void) { return &g_asd; }
wal_coex_ftm_rec *wal_coex_ftm_get(void) { return &g_ftm; }

void wal_coex_asd_reset(void)
{
    g_asd = wal_coex_asd_rec{};
    g_ftm = wal_coex_ftm_rec{};
}

void WAL_COEX_BT_ML(void)
{
    g_asd.result = 0;
    const uint32_t st = g_asd.status & 0xFFu;
    const uint32_t rx_idx = (st >> 1) & 6u, tx_idx = (st << 1) & 6u;
    const uint32_t rx = k_idx[rx_idx], tx = k_idx[tx_idx];
    if ((tx & 2u) != 0 || rx_idx == 4 || rx_idx == 6) {
        g_asd.local_grant = 0;
        (void)wal_mci_send_asd_status(0, g_asd.tx_reason);
        g_asd.indications++;
    }
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_BT_ML: BT_ASD_STATUS_SYNC_INDICATE: RxRes_TxRes_Pri_Status : 0x%08x, Idx_Rx_Tx-Allow_Rx_Tx : "
             "0x%08x, Result_RxGrn_RxGPM_TxGrn_TxGPM : 0x%08x Rx_Grant-Reason_Code : 0x%04x Tx_Grant-Reason_Code : "
             "0x%04x Wlan_State : 0x%04x",
             g_asd.status,
             rx_idx << 24 | tx_idx << 16,
             (rx & 1u) << 24 | ((rx >> 1) & 1u) << 16 | (tx & 1u) << 8 | ((tx >> 1) & 1u),
             (uint32_t)g_asd.rx_reason,
             (uint32_t)g_asd.tx_reason,
             (uint32_t)g_asd.ml_digest);
}

int32_t wal_coex_asd_status_rx(const uint8_t *m)
{
    if (m == nullptr)
        return -1;
    const uint32_t st = m[6];
    const bool tx_differs = ((st >> 1) & 1u) != (g_asd.local_grant & 1u);
    const bool rx_differs = ((st >> 3) & 1u) != ((g_asd.local_grant >> 1) & 1u);
    const int32_t result = tx_differs || rx_differs ? -1 : 0;
    g_asd.status = (uint32_t)m[6] | (uint32_t)m[7] << 8 | (uint32_t)m[8] << 16 | (uint32_t)m[9] << 24;
    WAL_COEX_BT_ML();
    return result;
}

void wal_coex_ftm_init(void)
{
    wal_coex_dev *d = wal_coex_dev_get();
    g_ftm = wal_coex_ftm_rec{};
    g_ftm.allocated = 1;
    if (d != nullptr)
        d->ftm_mode = 1;
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_FTM: wal_coex_ftm LINE=%d FTM_INIT", (uint32_t)__LINE__);
}

void wal_coex_ftm_state_update(uint32_t state, uint32_t mhz)
{
    wal_coex_dev *d = wal_coex_dev_get();
    if (d == nullptr || g_ftm.allocated == 0)
        return;
    g_ftm.mhz = mhz;
    if (mhz >= WAL_COEX_FTM_MAC0_5G_MHZ)
        d->mac[0].band = 1;
    g_ftm.result = 0;
    const uint32_t m = wal_coex_mac();
    if (state == 2 || state == 4) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_FTM: wal_coex_ftm LINE=%d FTM_TX_RX_START state=%d, chan=%d",
                 (uint32_t)__LINE__,
                 state,
                 mhz);
        if (mhz < WAL_COEX_FTM_2G_LIMIT_MHZ) {
            g_ftm.mode = state == 2 ? 2u : 3u;
            g_ftm.running = 1;
            d->ftm_running = 1;
            (void)WAL_COEX_SLEEP(1, m, WAL_COEX_FTM_SLEEP_REASON, WAL_COEX_FTM_SLEEP_ARG);
            WAL_COEX_MNGR(2, WAL_COEX_FTM_REASON_START, mac_bit());
        } else {
            (void)WAL_COEX_SLEEP(0, m, WAL_COEX_FTM_SLEEP_REASON, WAL_COEX_FTM_SLEEP_ARG);
            WAL_COEX_MNGR(2, WAL_COEX_FTM_REASON_5G, mac_bit());
        }
        g_ftm.last_reason = mhz < WAL_COEX_FTM_2G_LIMIT_MHZ ? WAL_COEX_FTM_REASON_START : WAL_COEX_FTM_REASON_5G;
        return;
    }
    if (state == 3 || state == 5) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "WAL_COEX_FTM: wal_coex_ftm LINE=%d FTM_TX_RX_STOP state=%d chan=%d",
                 (uint32_t)__LINE__,
                 state,
                 mhz);
        if (mhz < WAL_COEX_FTM_2G_LIMIT_MHZ) {
            g_ftm.running = 0;
            d->ftm_running = 0;
            (void)WAL_COEX_SLEEP(0, m, WAL_COEX_FTM_SLEEP_REASON, WAL_COEX_FTM_SLEEP_ARG);
        }
        WAL_COEX_MNGR(2, WAL_COEX_FTM_REASON_STOP, mac_bit());
        g_ftm.last_reason = WAL_COEX_FTM_REASON_STOP;
    }
}

uint32_t wal_coex_ftm_running(void)
{
    return g_ftm.allocated != 0 && g_ftm.running != 0 && (g_ftm.mode == 2 || g_ftm.mode == 3) ? 1u : 0u;
}
