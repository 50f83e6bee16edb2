/*
 * BSS colour offload and colour-collision detection.
 *
 * Every access-point and station vdev has a colour context from create to
 * delete.  A station follows its access point's HE Operation element
 * (colour, colour disabled, RTS threshold) and BSS Color Change
 * Announcement; both kinds, once the host configures detection (0x2A003),
 * listen passively on their operating channel each detection period,
 * collect the colours of the beacons heard while the listen runs, and at
 * its end report: an access point to the host (event 0x2A001), a station
 * to its access point (an Event Report action frame).
 *
 * Commands, timers, scan events and received beacons all run on the WLAN
 * thread that owns the vdevs; the context list takes no lock.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"

struct wlan_ctx;
struct wlan_vdev;
struct wlan_peer;
struct wmi_parsed_ent;
struct offldmgr_rxbuf;

/* bss_color_ctx.flags */
#define BSS_COLOR_F_NEW_COLOR_MASK 0xFFu
#define BSS_COLOR_F_EVT_TYPE_SHIFT 8u
#define BSS_COLOR_F_EVT_TYPE_MASK (0xFu << BSS_COLOR_F_EVT_TYPE_SHIFT)
#define BSS_COLOR_F_OFFLOAD (1u << 12)
#define BSS_COLOR_F_DETECT (1u << 13)
#define BSS_COLOR_F_COLLISION (1u << 14)
#define BSS_COLOR_F_CHG_PENDING (1u << 15)
#define BSS_COLOR_F_AP_DISABLED (1u << 16)
#define BSS_COLOR_F_TIMER_RUNNING (1u << 18)
#define BSS_COLOR_F_SCAN_RUNNING (1u << 19)
#define BSS_COLOR_F_SCAN_STARTED (1u << 20)

/* Detection event types (0x2A003). */
#define BSS_COLOR_EVT_NONE 0u
#define BSS_COLOR_EVT_COLLISION 1u
#define BSS_COLOR_EVT_FREE_SLOT 2u

struct bss_color_ctx {
    bss_color_ctx *next;
    uint16_t vdev_id;
    uint8_t cur_color;     /* the colour last written to the WAL vdev */
    uint8_t last_reported; /* a station's colour of the last collision logged */
    uint32_t flags;        /* BSS_COLOR_F_* */
    uint64_t bitmap;       /* colours heard in the current detection period */
    uint32_t det_period;   /* ms */
    uint32_t scan_period;  /* ms */
    uint32_t expiry;       /* ms, event type 2 only */
    uint16_t rts_thres;    /* a station's RTS threshold last written */
    uint8_t rts_valid;
    uint8_t pad;
    cmnos_timer det_timer;
    cmnos_timer chg_timer;
    uint32_t scan_id;
};

/* The WAL vdev parameters the colour offload writes. */
#define BSS_COLOR_WAL_PARAM_COLOR 23u
#define BSS_COLOR_WAL_PARAM_RTS 25u
#define BSS_COLOR_WAL_PARAM_DISABLE 26u
/* The colour listen's scan requester and priority. */
#define BSS_COLOR_SCAN_REQUESTER 30u
#define BSS_COLOR_SCAN_PRIORITY 2u
/* The offload manager's name of the beacon handler. */
#define BSS_COLOR_OFLD_NAME 32u
/* Received frames shorter than their fixed beacon fields are dropped. */
#define BSS_COLOR_MIN_FRAME_LEN 36u

/* Module init: the context pool and the scan registration. */
void bss_color_offload_init(wlan_ctx *dev);
/* The context of an access-point or station vdev (create), null for other
 * vdevs or with the pool empty; detach frees it (delete). */
bss_color_ctx *bss_color_vdev_attach(wlan_vdev *vdev);
void bss_color_vdev_detach(wlan_vdev *vdev);
bss_color_ctx *bss_color_ctx_find(uint32_t vdev_id);

/* The WMI handler of 0x700C and 0x2A003; registration of its table. */
void bss_color_wmi_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
void bss_color_wmi_register(void);
/* The BSS colour's command table. */
const struct wmi_dispatch_tbl *bss_color_wmi_tbl_get(void);

/* The offload manager's handler for beacons and probe responses. */
uint32_t bss_color_nondata_hdlr(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);

/* Detection restart and stop. */
void bss_color_detect_restart(bss_color_ctx *c);
void bss_color_detect_stop(bss_color_ctx *c);
/* The end of a colour listen: the report, by vdev kind. */
void bss_color_check_collision(bss_color_ctx *c);

/* The Event Report frame's bytes (48: header and body) into out; 0 when
 * cap is too small. */
#define BSS_COLOR_EVT_REPORT_LEN 48u
uint32_t bss_color_evt_report_build(const uint8_t *ap, const uint8_t *own, const uint8_t *bssid, uint32_t pmf,
                                    uint16_t seq, uint64_t tsf, uint64_t bitmap, uint8_t *out, uint32_t cap);
