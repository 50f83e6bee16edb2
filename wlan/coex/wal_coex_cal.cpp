/*
 * Calibration coordination with BT (see wal_coex_cal.h).
 */
#include "wlan/coex/wal_coex_cal.h"

#include <cstring>

#include "chips/int/coex.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"

namespace {

wal_coex_cal_ctx g_cal;
wal_coex_cal_hist g_hist;
bool g_have;

/* The hold of the coex MAC while BT calibrates: sleep reason 10 with
 * argument 25 (held) or 26 (released), applied even without MCI
 * scheduling information. */
constexpr uint32_t kHoldReason = 10;
constexpr uint32_t kHoldArg = 25;
constexpr uint32_t kReleaseArg = 26;
constexpr uint32_t kCoexMac = 0;

/* Event codes of the history. */
constexpr uint32_t kEvGrant = 2;
constexpr uint32_t kEvDuration = 5;
constexpr uint32_t kEvHold = 7;
constexpr uint64_t kLongCalMs = 100;

uint32_t tsf() { return hwio_read(CXC_TSF); }

bool ftm()
{
    const wal_coex_dev *d = wal_coex_dev_get();
    return d != nullptr && d->ftm_mode != 0;
}

/* The ids coordinated only through the calibration-active flag. */
bool flag_only_id(uint32_t id) { return id == 7 || id == 8 || id == 10 || id == 12; }

bool band_5g(uint32_t mhz) { return (mhz >= 4900 && mhz <= 5920) || (mhz >= 5925 && mhz <= 7125); }

uint32_t ring_of(uint32_t ring) { return (ring & 1u) + (ftm() ? 2u : 0u); }

/* Holds the coex MAC awake unless it is held already; true when it holds now. */
bool hold_mac(uint32_t ring)
{
    const uint8_t bit = (uint8_t)(1u << kCoexMac);
    if ((g_cal.held & bit) != 0)
        return false;
    (void)WAL_COEX_SLEEP(1, kCoexMac, kHoldReason, kHoldArg);
    g_cal.held |= bit;
    wal_coex_cal_hist_add(ring, kEvHold, kCoexMac, tsf(), 0, 0);
    return true;
}

void release_all()
{
    for (uint32_t m = 0; m < 8; m++)
        if ((g_cal.held & (1u << m)) != 0)
            (void)WAL_COEX_SLEEP(0, m, kHoldReason, kReleaseArg);
    g_cal.held = 0;
}

void timer_disarm()
{
    if (cmnos_timer_is_armed(&g_cal.timer))
        cmnos_timer_disarm(&g_cal.timer);
}

void timer_arm()
{
    timer_disarm();
    if (cmnos_thread_has_timers(cmnos_thread_get_current()))
        plat_timer_arm(&g_cal.timer, WAL_COEX_CAL_TIMER_US, 0);
}

void timer_cb(cmnos_timer *timer, uint32_t arg)
{
    (void)timer;
    (void)arg;
    wal_coex_cal_timer();
}

void send_req()
{
    (void)wal_mci_send_cal_req();
    g_cal.requests_sent++;
}

/* Waits up to the poll count times 500 µs for done(), running the MCI
 * access step between the polls; true when done() held. */
template <typename F>
bool poll(F done)
{
    for (uint32_t i = 0; i < g_cal.poll_count; i++) {
        if (done())
            return true;
        cmnos_delay_us((int32_t)WAL_COEX_CAL_POLL_US);
        whal_mci_access_step(1);
    }
    return done();
}

uint32_t ftm_start()
{
    if (g_cal.bt_state == WAL_COEX_BTCAL_GRANTED) {
        (void)poll([] { return g_cal.bt_state != WAL_COEX_BTCAL_GRANTED; });
        if (g_cal.bt_state == WAL_COEX_BTCAL_GRANTED)
            g_cal.bt_state = WAL_COEX_BTCAL_TIMEOUT;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_POLL_BT_CAL_DONE_TIMEOUT: BtCalState(0x%x)",
                 (uint32_t)g_cal.bt_state);
    }
    g_cal.wlan_state = WAL_COEX_WLANCAL_REQUESTED;
    send_req();
    (void)poll([] { return g_cal.wlan_state == WAL_COEX_WLANCAL_RUNNING || g_cal.bt_state == WAL_COEX_BTCAL_PENDING; });
    if (g_cal.wlan_state == WAL_COEX_WLANCAL_REQUESTED)
        g_cal.wlan_state = WAL_COEX_WLANCAL_REFUSED;
    if (g_cal.bt_state == WAL_COEX_BTCAL_PENDING)
        wal_coex_cal_grant();
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_WLAN_CAL_RESULT: WlanCalState(0x%x), BTCalState(0x%x)",
             (uint32_t)g_cal.wlan_state,
             (uint32_t)g_cal.bt_state);
    if (g_cal.wlan_state != WAL_COEX_WLANCAL_RUNNING)
        return 0;
    g_cal.cal_active = 1;
    return 1;
}

}  // namespace

void wal_coex_cal_attach(void)
{
    if (g_have)
        timer_disarm();
    g_cal = wal_coex_cal_ctx{};
    memset(&g_hist, 0, sizeof(g_hist));
    g_cal.poll_count = WAL_COEX_CAL_POLL_COUNT;
    plat_timer_init(&g_cal.timer, timer_cb, 0);
    g_have = true;
}

void wal_coex_cal_forget(void)
{
    if (g_have)
        timer_disarm();
    g_have = false;
}

wal_coex_cal_ctx *wal_coex_cal_get(void) { return g_have ? &g_cal : nullptr; }

const wal_coex_cal_hist *wal_coex_cal_hist_get(void) { return g_have ? &g_hist : nullptr; }

void wal_coex_cal_hist_add(uint32_t ring, uint32_t event, uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3)
{
    if (!g_have)
        return;
    const uint32_t r = ring_of(ring);
    wal_coex_cal_hist_ent &e = g_hist.ring[r][g_hist.idx[r] % WAL_COEX_CAL_HIST_ENTRIES];
    e = {(uint32_t)cmnos_time_ms(), event, {w0, w1, w2, w3}};
    g_hist.idx[r] = (uint8_t)((g_hist.idx[r] + 1u) % WAL_COEX_CAL_HIST_ENTRIES);
}

uint32_t wal_coex_cal_hook(uint32_t cal_id, uint32_t chan_mhz, uint32_t event)
{
    if (!g_have || wal_coex_dev_get() == nullptr)
        return 1;
    g_cal.band_flags = (uint8_t)(band_5g(chan_mhz) ? WAL_COEX_CAL_BAND_5G : WAL_COEX_CAL_BAND_2G);
    g_cal.cal_id = cal_id;
    if (event == 1)
        return wal_coex_wlan_cal_start();
    wal_coex_wlan_cal_end();
    return 1;
}

uint32_t wal_coex_wlan_cal_start(void)
{
    if (!g_have)
        return 1;
    g_cal.start_ms = cmnos_time_ms();
    const bool no_bt = g_cal.band_flags == WAL_COEX_CAL_BAND_5G;
    if (!ftm() && flag_only_id(g_cal.cal_id)) {
        if (no_bt) {
            g_cal.wlan_state = WAL_COEX_WLANCAL_NOT_NEEDED;
            return 1;
        }
        if (whal_mci_ready_get() != 0)
            return 0;
        g_cal.cal_active = 1;
        g_cal.wlan_state = WAL_COEX_WLANCAL_RUNNING;
        return 1;
    }
    whal_mci_access_step(1);
    if (no_bt) {
        g_cal.wlan_state = WAL_COEX_WLANCAL_NOT_NEEDED;
        return 1;
    }
    if (whal_mci_ready_get() == 0) {
        g_cal.wlan_state = WAL_COEX_WLANCAL_RUNNING;
        g_cal.cal_active = 1;
        return 1;
    }
    if (ftm())
        return ftm_start();
    bool sent = false;
    if (g_cal.bt_state != WAL_COEX_BTCAL_GRANTED) {
        send_req();
        sent = true;
    }
    if (!sent) {
        g_cal.wlan_state = WAL_COEX_WLANCAL_REFUSED;
        return 0;
    }
    g_cal.wlan_state = WAL_COEX_WLANCAL_RUNNING;
    g_cal.cal_active = 1;
    return 1;
}

void wal_coex_wlan_cal_end(void)
{
    if (!g_have)
        return;
    const uint64_t took = cmnos_time_ms() - g_cal.start_ms;
    if (took > kLongCalMs)
        wal_coex_cal_hist_add(1, kEvDuration, g_cal.cal_id, (uint32_t)took, 0, 0);
    if (!ftm() && flag_only_id(g_cal.cal_id)) {
        g_cal.cal_active = 0;
        return;
    }
    g_cal.wlan_state = WAL_COEX_WLANCAL_DONE;
    if (g_cal.band_flags == WAL_COEX_CAL_BAND_2G) {
        (void)wal_mci_send_cal_done();
        g_cal.dones_sent++;
        g_cal.cal_active = 0;
    }
    if (g_cal.bt_state == WAL_COEX_BTCAL_PENDING)
        wal_coex_cal_grant();
    whal_mci_access_step(0);
}

void wal_coex_cal_grant(void)
{
    if (!g_have)
        return;
    const uint32_t t = tsf();
    const uint32_t ret = wal_mci_send_cal_grant(t);
    g_cal.grants_sent++;
    g_cal.bt_state = WAL_COEX_BTCAL_GRANTED;
    wal_coex_cal_hist_add(0, kEvGrant, ret, whal_mci_ready_get(), t, 0);
}

void COEX_RX_MCI_GPM_BT_CAL_MSG(uint32_t type)
{
    if (!g_have)
        return;
    switch (type) {
    case 0:
    case 7:
        /* During a WLAN calibration the grant waits for its end. */
        if (g_cal.wlan_state == WAL_COEX_WLANCAL_RUNNING && g_cal.cal_active != 0) {
            g_cal.bt_state = WAL_COEX_BTCAL_PENDING;
            break;
        }
        if (ftm()) {
            wal_coex_cal_grant();
            break;
        }
        g_cal.timer_pending = 1;
        if (!hold_mac(0)) {
            g_cal.timer_pending = 0;
            wal_coex_cal_grant();
        } else {
            /* The MAC wakes first: the timer grants. */
            timer_arm();
        }
        break;
    case 1:
        if (g_cal.wlan_state == WAL_COEX_WLANCAL_REQUESTED)
            g_cal.wlan_state = WAL_COEX_WLANCAL_RUNNING;
        break;
    case 2:
        if (!ftm())
            release_all();
        timer_disarm();
        g_cal.bt_state = g_cal.bt_state == WAL_COEX_BTCAL_GRANTED ? WAL_COEX_BTCAL_DONE : WAL_COEX_BTCAL_DONE_NO_GRANT;
        break;
    default: break;
    }
    if (whal_coex_log_enable_get() != 0)
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_RX_MCI_GPM_BT_CAL_MSG: OpCode(0x%x) WlanCalState(0x%x) BtCalState(0x%x)",
                 type,
                 (uint32_t)g_cal.wlan_state,
                 (uint32_t)g_cal.bt_state);
}

void wal_coex_cal_timer(void)
{
    if (!g_have)
        return;
    if (wal_coex_defer(WAL_COEX_DC_CAL_TIMER, 0, 0, 0))
        return;
    if (ftm()) {
        release_all();
        return;
    }
    /* Without a BT request waiting there is nothing to grant. */
    if (g_cal.timer_pending == 0)
        return;
    (void)hold_mac(1);
    wal_coex_cal_grant();
    g_cal.timer_pending = 0;
    timer_arm();
}
