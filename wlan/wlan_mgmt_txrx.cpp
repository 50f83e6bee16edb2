/*
 * Management frames for the host.
 *
 * The WLAN start-up calls wlan_mgmt_txrx_register once on the platform
 * thread.  It only announces the services, each pair logged as the
 * host's management transmit commands are: the two command tables and the
 * WMI core's management receive hooks are not registered.  Service 299 needs both bytes of a firmware configuration
 * pair; the firmware configuration sets them before the start-up.
 */
#include "wlan/wlan_mgmt_txrx.h"

#include <cstring>

#include "platform/log/wlan_log.h"
#include "wlan/offldmgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_mgmt_local_txrx.h"
#include "wlan/wlan_peer.h"
#include "wlan/wlan_vdev.h"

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

/* The context is an empty record: no transmit or receive contexts, no
 * foreign-channel scan client and no coexistence policy table. */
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

/* The frame handler's checks run here; a frame that passes them is
 * counted as forwarded and its buffer goes back to its owner (the host
 * event 0x7001 and the firmware consumers are not built). */
static uint32_t wlan_mgmt_rx_frames;
static const offldmgr_rxbuf *wlan_mgmt_rx_last;
static wlan_mgmt_rx_drops wlan_mgmt_rx_drop_counts;

/* The vdev a frame is for: the one whose address is the receiver, else
 * the one whose address is the BSSID (address 3). */
static wlan_vdev *wlan_mgmt_rx_vdev(wlan_ctx *dev, const uint8_t *frame, uint32_t len)
{
    if (dev == nullptr || len < 24)
        return nullptr;
    for (uint32_t pass = 0; pass < 2; pass++)
        for (wlan_vdev *v : dev->vdev_tbl)
            if (v != nullptr && (v->vdev_state & WLAN_VDEV_STATE_FREE) == 0 &&
                memcmp(v->mac_addr, frame + (pass == 0 ? 4 : 16), 6) == 0)
                return v;
    return nullptr;
}

void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac)
{
    (void)mac;
    if (buf == nullptr)
        return;
    const uint8_t *f = buf->frame;
    const uint32_t len = f != nullptr ? buf->len : 0;
    wlan_vdev *vdev = peer != nullptr ? peer->vdev : wlan_mgmt_rx_vdev(dev, f, len);
    if (vdev != nullptr && vdev->ic_opmode == WLAN_IC_OPMODE_AP && vdev->sub_opmode == WLAN_VDEV_SUBOPMODE_BRIDGE) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "wlan_mgmt_rx_frame_handler: received rx frame for Bridge VAP vdevid = %d ",
                 vdev->vdev_id);
        wlan_mgmt_rx_drop_counts.bridge++;
        offldmgr_buf_release(buf);
        return;
    }
    if (len <= WLAN_MGMT_RX_MIN_LEN || (buf->desc_status & 0x1u) != 0 ||
        wlan_mgmt_rx_drop_check(f, len, (uint16_t)buf->desc_err) != 0) {
        wlan_mgmt_rx_drop_counts.checks++;
        offldmgr_buf_release(buf);
        return;
    }
    const uint32_t type = (f[0] >> 2) & 3u, subtype = (f[0] >> 4) & 0xFu;
    const bool is_null = type == 2 && (subtype == 4 || subtype == 12);
    /* The receive path hands a frame from an unknown sender over with the
     * vdev's own peer: known is a peer of the transmitter's address. */
    const bool known = peer != nullptr && memcmp(peer->mac, f + 10, 6) == 0;
    if (is_null && !known) {
        WLAN_LOG(WLAN_MGMT_LOG_MODULE,
                 WLAN_MGMT_LOG_INFO,
                 "_wlan_mgmt_rx_frame_handler Droping frame from non associated Peer type=0x%x subtype=0x%x bNull=%d",
                 type,
                 subtype,
                 1u);
        wlan_mgmt_rx_drop_counts.unknown_null++;
        if (vdev != nullptr)
            (void)wlan_peer_deauth_unknown_sender(vdev, f + 10);
        offldmgr_buf_release(buf);
        return;
    }
    wlan_mgmt_rx_frames++;
    wlan_mgmt_rx_last = buf;
    offldmgr_buf_release(buf);
}

const wlan_mgmt_rx_drops *wlan_mgmt_rx_drops_get(void) { return &wlan_mgmt_rx_drop_counts; }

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
    wlan_mgmt_rx_drop_counts = wlan_mgmt_rx_drops{};
}
