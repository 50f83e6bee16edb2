/*
 * The scan module's unit-test command (module 0xD of the host's unit-test
 * command): sub-commands that suppress scanning, override dwells, switch
 * channel classes off and on, and log what a host tool asks about.
 *
 * Runs on "WLAN RT0" where the unit-test command is parsed.  The argument
 * words come from the host: each sub-command checks its count first and
 * bounds what it stores.
 */
#include "wlan/scan/wlan_scan_ut.h"

#include "platform/log/wlan_log.h"
#include "wlan/scan/wlan_scan_sch.h"
#include "wlan/wlan_vdev.h"

#define SCAN_LOG_MODULE 24u
#define SCAN_LOG_INFO 3u

/* The requestor of the unit test's own cancels. */
#define SCAN_UT_REQUESTOR 9u
#define SCAN_UT_MAX_REQUESTOR 150u
#define SCAN_UT_MAX_VDEV 31u
#define SCAN_UT_MAX_DWELL_MS 80u
/* Suppression classes: one requestor, one vdev, all. */
#define SCAN_UT_CLS_REQ 2u
#define SCAN_UT_CLS_VDEV 4u
#define SCAN_UT_CLS_ALL 8u

/* Host-scan monitor modes. */
#define SCAN_UT_MONITOR_BAD 1u
#define SCAN_UT_MONITOR_GOOD 2u

static wlan_scan_ut_state g_ut;

const wlan_scan_ut_state *wlan_scan_ut_state_get(void) { return &g_ut; }
void wlan_scan_ut_state_reset(void) { g_ut = wlan_scan_ut_state{}; }

uint32_t wlan_scan_ut_phymode(uint32_t version, uint32_t bw, uint32_t freq)
{
    switch (bw) {
    case 0:
        if (version != 1)
            return 0;
        if (wlan_scan_is_2g(freq))
            return 8;
        return wlan_scan_is_5g(freq) ? 7u : 0u;
    case 1: return version == 1 ? 10u : version == 2 ? 11u : version == 3 ? 16u : 0u;
    case 2: return version == 1 ? 18u : version == 2 ? 19u : version == 3 ? 21u : 0u;
    case 4: return version == 1 ? 26u : version == 2 ? 27u : version == 3 ? 29u : 0u;
    default: return 0;
    }
}

/* 1: suppression.  Returns 0, or 1 for arguments out of range. */
static uint32_t ut_suppress(wlan_scan_sch *sch, uint32_t n, const uint32_t *a, uint32_t vdev_id)
{
    uint32_t cls = SCAN_UT_CLS_ALL, id = 0;
    if (n >= 4) {
        cls = a[3];
        id = a[2];
    } else if (n == 3) {
        cls = SCAN_UT_CLS_REQ;
        id = a[2];
    }
    if (cls != SCAN_UT_CLS_REQ && cls != SCAN_UT_CLS_VDEV && cls != SCAN_UT_CLS_ALL)
        return 1;
    if ((cls == SCAN_UT_CLS_REQ && id > SCAN_UT_MAX_REQUESTOR) || (cls == SCAN_UT_CLS_VDEV && id > SCAN_UT_MAX_VDEV))
        return 1;
    const uint32_t disable = a[1] == 0 ? 1u : 0u;
    if (disable)
        (void)wlan_scan_sch_cancel(sch, vdev_id, SCAN_UT_REQUESTOR, WLAN_SCAN_CANCEL_VDEV << 24, 0);
    wlan_scan_sch_suppress_req(sch, cls, id, disable);
    return 0;
}

/* 7: the channel classes. */
static void ut_band_filter(wlan_scan_sch *sch, uint32_t n, const uint32_t *a)
{
    uint8_t *off = sch->band_off;
    switch (a[1]) {
    case 1: off[WLAN_SCAN_BF_2G] = a[2] == 0 ? 1u : 0u; break;
    case 2:
        off[WLAN_SCAN_BF_5G] = a[2] == 0 ? 1u : 0u;
        off[WLAN_SCAN_BF_5G_ACTIVE] = off[WLAN_SCAN_BF_5G_PASSIVE] = a[2] == 1 ? 0u : 1u;
        break;
    case 3:
        if (n < 4)
            return;
        if (a[2] == 1)
            off[WLAN_SCAN_BF_5G_ACTIVE] = a[3] == 0 ? 1u : 0u;
        else if (a[2] == 2)
            off[WLAN_SCAN_BF_5G_PASSIVE] = a[3] == 0 ? 1u : 0u;
        break;
    default: break;
    }
}

void wlan_scan_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    wlan_scan_sch *sch = wlan_scan_sch_get_ctx();
    if (sch == nullptr || args == nullptr || num_args == 0)
        return;
    const uint32_t *a = args;
    const uint32_t n = num_args;
    switch (a[0]) {
    case 1:
        if (n >= 2)
            g_ut.last_status = ut_suppress(sch, n, a, vdev_id);
        return;
    case 2: WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "SCAN_NUM_SUPP_CHAN_LIST %d", sch->num_chans); return;
    case 3:
    case 4:
    case 5:
        if (n < 2)
            return;
        sch->home_chan_pause = a[1] != 0 ? 1u : 0u;
        WLAN_LOG(
            SCAN_LOG_MODULE, SCAN_LOG_INFO, "UNIT_TEST_PAUSE_HOME_CHAN_BIT home_chan_pause:%d", sch->home_chan_pause);
        return;
    case 6:
        /* Missing trailing values clear their overrides. */
        for (uint32_t i = 0; i < 5; i++) {
            const uint32_t v = i + 1u < n ? a[i + 1] : 0u;
            sch->dwell_override[i] = v > SCAN_UT_MAX_DWELL_MS ? SCAN_UT_MAX_DWELL_MS : v;
        }
        return;
    case 7:
        if (n >= 3)
            ut_band_filter(sch, n, a);
        return;
    case 10:
        if (n < 4)
            return;
        g_ut.monitor_mode = a[1] <= SCAN_UT_MONITOR_GOOD ? a[1] : 0u;
        g_ut.monitor_max_iter = a[2];
        g_ut.monitor_freq = a[3];
        g_ut.monitor_instance = 0;
        g_ut.monitor_done = 0;
        g_ut.monitor_good = g_ut.monitor_bad = 0;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS monitor_mode:%d, max_iter:%d, ch_freq:%d",
                 a[1],
                 a[2],
                 a[3]);
        return;
    case 12:
        if (n < 8)
            return;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_WIDE_BAND_SCAN freq1:%d, freq2:%d, freq3:%d bw1: %d, bw2: %d, bw3: %d, wifi-ver: %d",
                 a[1],
                 a[2],
                 a[3],
                 a[4],
                 a[5],
                 a[6],
                 a[7]);
        for (uint32_t i = 0; i < 3; i++)
            g_ut.wide_band_mode[i] = wlan_scan_ut_phymode(a[7], a[4 + i], a[1 + i]);
        return;
    case 13:
        if (n < 3)
            return;
        g_ut.zero_scan = a[1];
        g_ut.zero_scan_freq = a[2];
        WLAN_LOG(SCAN_LOG_MODULE, SCAN_LOG_INFO, "ZERO_SCAN_UNIT_TEST enable=%d channel_freq=%d", a[1], a[2]);
        return;
    default: return;
    }
}

/* ---- the host-scan monitor -------------------------------------------------------------- */

void wlan_scan_ut_monitor_evt(const wlan_scan_event *evt, uint32_t rx_cnt)
{
    if (evt == nullptr || g_ut.monitor_mode == 0 || evt->requestor != WLAN_SCAN_REQUESTOR_HOST)
        return;
    if (evt->type == WLAN_SCAN_EVT_STARTED) {
        g_ut.monitor_done = 0;
        return;
    }
    if (evt->type != WLAN_SCAN_EVT_FOREIGN_CHAN_EXIT || evt->freq != g_ut.monitor_freq)
        return;
    const wlan_vdev *v = wlan_vdev_get(evt->vdev_id);
    if (v == nullptr || v->ic_opmode != WLAN_IC_OPMODE_STA || v->sub_opmode != 0)
        return;
    if (wlan_scan_is_2g(evt->freq))
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS - 2Ghz scan channel:%d rx_cnt=%d req=%d",
                 evt->freq,
                 rx_cnt,
                 evt->requestor);
    else
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS - 5Ghz scan channel:%d rx_cnt=%d req=%d",
                 evt->freq,
                 rx_cnt,
                 evt->requestor);
    const bool good = g_ut.monitor_mode == SCAN_UT_MONITOR_GOOD && rx_cnt != 0;
    const bool bad = g_ut.monitor_mode == SCAN_UT_MONITOR_BAD && rx_cnt == 0;
    if (!good && !bad)
        return;
    if (g_ut.monitor_done) {
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS - return as already case got executed in this instance");
        return;
    }
    g_ut.monitor_done = 1;
    g_ut.monitor_instance++;
    if (good) {
        g_ut.monitor_good++;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS - Good case g_scan_monitor_instance=%d",
                 g_ut.monitor_instance);
    } else {
        g_ut.monitor_bad++;
        WLAN_LOG(SCAN_LOG_MODULE,
                 SCAN_LOG_INFO,
                 "UNIT_TEST_MONITOR_HOST_SCANS - Bad case g_scan_monitor_instance=%d",
                 g_ut.monitor_instance);
    }
    if (g_ut.monitor_max_iter != 0 && g_ut.monitor_instance >= g_ut.monitor_max_iter)
        g_ut.monitor_mode = 0;
}
