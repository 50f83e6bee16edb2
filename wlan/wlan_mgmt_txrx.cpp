/*
 * Management frames for the host.
 *
 * The WLAN start-up calls wlan_mgmt_txrx_register once on the platform
 * thread.  In this form it only announces the services, each pair logged
 * as the host's management transmit commands are: the two command tables
 * and the WMI core's management receive hooks are registered together with
 * their handlers.  Service 299 needs both bytes of a firmware configuration
 * pair; the firmware configuration sets them before the start-up.
 */
#include "wlan/wlan_mgmt_txrx.h"

#include "platform/log/wlan_log.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"

#define WLAN_MGMT_LOG_MODULE 6u
#define WLAN_MGMT_LOG_INFO 3u

static uint8_t wlan_mgmt_cfg_pair[2];

void wlan_mgmt_txrx_cfg_pair_set(uint8_t first, uint8_t second)
{
    wlan_mgmt_cfg_pair[0] = first;
    wlan_mgmt_cfg_pair[1] = second;
}

void wlan_mgmt_txrx_register(wlan_ctx *dev)
{
    if (wlan_mgmt_cfg_pair[0] != 0 && wlan_mgmt_cfg_pair[1] != 0)
        wlan_wmi_service_set(dev, 299);
    /* {service, the command it announces} */
    static const uint32_t pairs[][2] = {{76, 0x7008}, {123, 0x7009}, {264, 0x700F}};
    for (const auto &p : pairs) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE, WLAN_MGMT_LOG_INFO, "MGMT_TX_WMI_FROM_HOST register %d %d", p[0], p[1]);
        wlan_wmi_service_set(dev, p[0]);
    }
}

/* This form's context is an empty record: the transmit and receive
 * contexts, the foreign-channel scan client and the coexistence policy
 * table come with the management frame handling. */
struct wlan_mgmt_txrx_ctx {
    wlan_ctx *dev;
};

void *wlan_mgmt_txrx_init(wlan_ctx *dev)
{
    static wlan_mgmt_txrx_ctx ctx;
    ctx.dev = dev;
    return &ctx;
}

/* ---- management receive ------------------------------------------------------ */

/* The host path (event 0x7001 and the receive hooks) joins with the
 * management receive commands; until then a frame is counted and its
 * buffer goes back to its owner. */
static uint32_t wlan_mgmt_rx_frames;
static const offldmgr_rxbuf *wlan_mgmt_rx_last;

void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac)
{
    (void)peer, (void)dev, (void)mac;
    wlan_mgmt_rx_frames++;
    wlan_mgmt_rx_last = buf;
    offldmgr_buf_release(buf);
}

uint32_t wlan_mgmt_rx_frame_count(void)
{
    return wlan_mgmt_rx_frames;
}

const offldmgr_rxbuf *wlan_mgmt_rx_last_frame(void)
{
    return wlan_mgmt_rx_last;
}

void wlan_mgmt_rx_frame_count_reset(void)
{
    wlan_mgmt_rx_frames = 0;
    wlan_mgmt_rx_last = nullptr;
}
