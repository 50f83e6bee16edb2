/*
 * The WLAN device context, its service-ready sender and the device's RSSI
 * monitor.
 *
 * The WLAN start-up creates the context and hands the sender to HTC as its
 * set-up-complete callback, which HTC runs once on the thread that handled
 * the host's set-up-complete message.
 *
 * The context is written once by the WLAN start-up and read afterwards;
 * the monitor's clients are registered and fed on "WLAN RT0" only, so
 * neither takes a lock.
 */
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"

#include "hostif/wmi/wmi.h"
#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_assert.h"

wlan_ctx *g_pdev_p;

const uint32_t wlan_dma_ring_module_ids[WLAN_DMA_RING_MODULES] = {0, 1, 255, 2};

static rssi_monitor wlan_dev_rssi_mon;

rssi_monitor *wlan_dev_rssi_monitor(void)
{
    return &wlan_dev_rssi_mon;
}

int rssi_monitor_enable_thresholds(rssi_monitor *mon, uint32_t flags, const uint8_t thresh[2],
                                   rssi_monitor_cb_t cb, void *arg)
{
    if (mon == nullptr || mon->count >= WLAN_RSSI_MON_CLIENTS)
        return -1;
    rssi_monitor_client *c = &mon->clients[mon->count++];
    c->flags = flags & (WLAN_RSSI_MON_THRESH_LOW | WLAN_RSSI_MON_THRESH_HIGH);
    c->thresh[0] = thresh[0];
    c->thresh[1] = thresh[1];
    c->cb = cb;
    c->arg = arg;
    return 0;
}

void rssi_monitor_update(rssi_monitor *mon, int32_t rssi)
{
    /* A callback may disarm clients, so the flags are read afresh for each. */
    for (uint32_t i = 0; i < mon->count; i++) {
        rssi_monitor_client *c = &mon->clients[i];
        if ((c->flags & WLAN_RSSI_MON_THRESH_LOW) && rssi <= (int32_t)c->thresh[0] && c->cb)
            c->cb(c->arg, WLAN_RSSI_MON_THRESH_LOW, rssi);
        if ((c->flags & WLAN_RSSI_MON_THRESH_HIGH) && rssi >= (int32_t)c->thresh[1] && c->cb)
            c->cb(c->arg, WLAN_RSSI_MON_THRESH_HIGH, rssi);
    }
}

void rssi_monitor_reset(rssi_monitor *mon)
{
    *mon = rssi_monitor{};
}

int32_t rssi_monitor_get_beacon_rssi_avg(const wlan_vdev *vdev)
{
    if (vdev == nullptr || !vdev->has_rssi_mon)
        return WLAN_RSSI_NONE;
    return vdev->bcn_rssi_avg;
}

/* ---- creation and the service-ready sender ------------------------------------ */

wlan_ctx *wlan_dev_ctx_create(void)
{
    /* The context lives as long as the image; a later WLAN start finds it. */
    if (g_pdev_p == nullptr)
        g_pdev_p = static_cast<wlan_ctx *>(cmnos_allocram_soc_arena(sizeof(wlan_ctx)));
    return g_pdev_p;
}

uint8_t *wlan_dev_tpc_stats_buf(uint32_t idx)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr || idx >= WLAN_MAX_PDEVS)
        return nullptr;
    /* Taken on the first report only: most hosts never ask for one. */
    if (dev->tpc_stats_buf[idx] == nullptr)
        dev->tpc_stats_buf[idx] = static_cast<uint8_t *>(cmnos_allocram_soc_arena(WLAN_TPC_STATS_BUF_BYTES));
    return dev->tpc_stats_buf[idx];
}

/* Which word and bit of which area hold service id svc; false above the
 * last id. */
static bool wlan_svc_locate(wlan_ctx *dev, uint32_t svc, uint32_t **word, uint32_t *bit)
{
    if (svc < 128) {
        *word = &dev->wmi_svc_bitmap[svc / 4];
        *bit = svc % 4;
    } else if (svc < 256) {
        *word = &dev->wmi_ext_svc_bitmap[(svc - 128) / 32];
        *bit = (svc - 128) % 32;
    } else if (svc < 384) {
        *word = &dev->wmi_ext2_svc_bitmap[(svc - 256) / 32];
        *bit = (svc - 256) % 32;
    } else if (svc <= WLAN_SVC_MAX_ID) {
        *word = &dev->wmi_ext3_svc_bitmap[(svc - 384) / 32];
        *bit = (svc - 384) % 32;
    } else {
        return false;
    }
    return true;
}

void wlan_wmi_service_set(wlan_ctx *dev, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    if (dev != nullptr && wlan_svc_locate(dev, svc, &word, &bit))
        *word |= 1u << bit;
}

bool wlan_wmi_service_is_set(const wlan_ctx *dev, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    return dev != nullptr && wlan_svc_locate(const_cast<wlan_ctx *>(dev), svc, &word, &bit) &&
           (*word >> bit & 1u) != 0;
}

static uint32_t wlan_svc_ready_sent;

void wlan_dev_service_ready_send(void)
{
    wlan_ctx *dev = g_pdev_p;
    if (dev == nullptr) {
        cmnos_error_trace_record();
        return;
    }
    /* The extended events follow once the device announces the services
     * that ask for them; no service bit is set yet. */
    /* The service-available event carries extended area 1, then areas 2
     * and 3 as one array. */
    uint32_t ext23[2 * WLAN_SVC_EXT_WORDS];
    for (uint32_t i = 0; i < WLAN_SVC_EXT_WORDS; i++) {
        ext23[i] = dev->wmi_ext2_svc_bitmap[i];
        ext23[WLAN_SVC_EXT_WORDS + i] = dev->wmi_ext3_svc_bitmap[i];
    }
    wlan_wmi_send_capability_event(dev->wmi_ext_svc_bitmap, ext23);
    wlan_wmi_send_service_ready(reinterpret_cast<const uint8_t *>(dev->wmi_svc_bitmap));
    __atomic_store_n(&wlan_svc_ready_sent, 1u, __ATOMIC_RELEASE);
}

uint32_t wlan_dev_service_ready_was_sent(void)
{
    return __atomic_load_n(&wlan_svc_ready_sent, __ATOMIC_ACQUIRE);
}
