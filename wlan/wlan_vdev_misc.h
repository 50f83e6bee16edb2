/*
 * vdev miscellany: FILS discovery and the per-vdev records of the vdev
 * manager's smaller features.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;

/* Vdev ids the miscellany table covers. */
#define WLAN_VDEV_MISC_SLOTS 32u

/* Builds the miscellany table: per_vdev_bytes for each of the 32 vdev ids
 * (module init, once); no table when per_vdev_bytes is 0.  Returns it. */
uint8_t *wlan_vdev_misc_init(wlan_ctx *dev, uint32_t per_vdev_bytes);

struct wlan_vdev;
/* Applies the FILS discovery period (µs, at most 30,720) to the vdev's WAL
 * vdev.  It only keeps the value for the FILS discovery sender. */
void wlan_vdev_fils_set_period(wlan_vdev *vdev, uint32_t period_us);
/* The period last applied to a vdev (0 when none). */
uint32_t wlan_vdev_fils_period(const wlan_vdev *vdev);

/* offload_flags bit 26: the maximum pause delay was lowered for a while and
 * is to be restored (wlan_vdev_max_pause_delay_restore). */
#define WLAN_VDEV_OFFLD_PAUSE_DELAY_SET (1u << 26)
/* Maximum pause delay restored when the device keeps no value for the band. */
#define WLAN_VDEV_DEF_MAX_PAUSE_DELAY_US 12000u

/* Sets the vdev's maximum pause delay (0xFFFFFFFF: no limit); a vdev
 * without a resource-manager link is left alone.  Unless the maximum is
 * unlimited, a larger current pause delay comes down to it. */
void wlan_vdev_set_max_pause_delay_us(wlan_vdev *vdev, uint32_t delay_us);
/* With offload_flags bit 26 set: gives the vdev back the band's maximum
 * pause delay and clears the bit. */
void wlan_vdev_max_pause_delay_restore(wlan_vdev *vdev);

/* ---- FILS discovery template ------------------------------------------------------ */

struct wmi_parsed_ent;
/* Longest FILS discovery template and the template buffers the device
 * holds (shared by its MACs). */
#define WLAN_VDEV_FD_TMPL_MAX 884u
#define WLAN_VDEV_FD_TMPL_BUFS 8u
/* WMI 0x700E {vdev id, template length} and the template's bytes: on first
 * use the vdev takes a template buffer, then the template is stored.  A
 * length above 884 or above the bytes sent, a vdev id without vdev, no
 * free buffer: logged, nothing stored.  0 stored, -1 refused. */
int32_t wlan_vdev_fd_tmpl_cmd_hdlr(const wmi_parsed_ent *tlvs);
/* The vdev's stored template and its length (null when none). */
const uint8_t *wlan_vdev_fd_tmpl(uint32_t vdev_id, uint32_t *len);
/* Gives every template buffer back (tests). */
void wlan_vdev_fd_tmpl_reset(void);

/* ---- keep-alive commands and the station kickout ------------------------------------ */

/* Fixed part of 0x1C005 after its header: vdev id, a word, method, interval. */
#define WLAN_VDEV_KA_CFG_BYTES 16u
/* Methods whose ARP template the configuration keeps. */
#define WLAN_KA_METHOD_ARP_REQ 2u
#define WLAN_KA_METHOD_ARP_RESP 4u
/* The keep-alive report: {header (tag 56, length 12), vdev id, interval, 0}. */
#define WLAN_VDEV_KA_REPORT_EVENTID 0x1D00Bu
#define WLAN_VDEV_KA_REPORT_TAG 56u
#define WLAN_VDEV_KA_REPORT_LEN 16u

struct wlan_peer;
/* Logs the kickout and, for a station or access point vdev, sets the
 * peer's kickout reason (station: 1 for reason 0, else 2; access point: 6
 * for reason 3, else 1) and sends the station kickout event. */
void wlan_vdev_sta_kickout(wlan_peer *peer, uint32_t reason);
