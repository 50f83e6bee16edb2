/*
 * The WLAN coex policy's module init (see wlan_coex_main.h).
 *
 * The policy's callback slots of the coex device stay empty: every coex
 * operation tests a slot before it calls it.  Message 12 carries the
 * policy's deferred calls; none is defined, so each is dropped.
 */
#undef FW_SRC_NAME
#define FW_SRC_NAME "wlan_coex_main"

#include "wlan/coex/wlan_coex_main.h"

#include "platform/cmnos/cmnos_thread.h"
#include "wal/wal_soc.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_main.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/wlan_vdev.h"

#define WLAN_COEX_NOTE_START 0u
#define WLAN_COEX_NOTE_UP 1u
#define WLAN_COEX_NOTE_DOWN 2u
#define WLAN_COEX_NOTE_STOP 3u
#define WLAN_COEX_NOTE_NONE 0xFFu
#define WLAN_COEX_OP_AP 0u
#define WLAN_COEX_OP_STA 1u
#define WLAN_COEX_OP_OTHER 2u

namespace {

uint8_t g_enabled;

uint32_t note_of(uint32_t code)
{
    switch (code) {
    case WLAN_VDEV_EVT_HP_START: return WLAN_COEX_NOTE_START;
    case WLAN_VDEV_EVT_UP: return WLAN_COEX_NOTE_UP;
    case WLAN_VDEV_EVT_DOWN: return WLAN_COEX_NOTE_DOWN;
    case WLAN_VDEV_EVT_STOP: return WLAN_COEX_NOTE_STOP;
    default: return WLAN_COEX_NOTE_NONE;
    }
}

void vdev_evt(wlan_vdev *vdev, void *evt, void *arg)
{
    (void)arg;
    const wlan_vdev_event *ev = (const wlan_vdev_event *)evt;
    if (vdev == nullptr || ev == nullptr || wal_coex_dev_get() == nullptr)
        return;
    const uint32_t note = note_of(ev->code);
    if (note == WLAN_COEX_NOTE_NONE)
        return;
    uint32_t mhz = 0;
    if ((note == WLAN_COEX_NOTE_START || note == WLAN_COEX_NOTE_UP) && ev->data != 0)
        mhz = *(const uint32_t *)ev->data;
    const uint32_t op = vdev->ic_opmode == WLAN_IC_OPMODE_AP    ? WLAN_COEX_OP_AP
                        : vdev->ic_opmode == WLAN_IC_OPMODE_STA ? WLAN_COEX_OP_STA
                                                                : WLAN_COEX_OP_OTHER;
    uint32_t phymode = 0, cfreq1 = 0;
    if (vdev->bss_info != nullptr && mhz != 0 && vdev->bss_info->chan_mhz == mhz) {
        phymode = vdev->bss_info->phymode;
        cfreq1 = vdev->bss_info->band_center_freq1;
    }
    wlan_coex_vdev_notify(vdev->vdev_id, note, op, 0, wal_soc_get_pdev(vdev->mac_id), mhz, 0, phymode, cfreq1);
}

}  // namespace

void wlan_coex_vdev_attach(wlan_vdev *vdev)
{
    if (vdev != nullptr)
        (void)wlan_vdev_event_handler_register(vdev, vdev_evt, nullptr);
}

void wlan_coex_module_init(void)
{
    g_enabled = 1;
    if (wal_coex_dev_get() != nullptr)
        wal_coex_dev_get()->coex_enabled = g_enabled;
    cmnos_thread_msg_data_handler_set(WLAN_COEX_DEFERRED_MSG, wlan_coex_deferred_dispatch, nullptr);
}

uint32_t wlan_coex_enabled(void) { return g_enabled; }

void wlan_coex_deferred_dispatch(void *arg, void *payload, uint16_t length)
{
    (void)arg;
    (void)payload;
    (void)length;
}
