/*
 * The WLAN layer's WMI event builders: the events whose payloads are the
 * WLAN layer's records (beacon alerts, vdev lists, TBTT offsets, channel
 * information, kick-outs, peer information, pdev responses), the TPC
 * statistics report of the WAL pdev's transmit power, and the capability
 * and service-ready events of the WLAN device and the WAL's PHY.  The MAC
 * address conversions to and from the two-word WMI form are here too.
 *
 * Each builder takes an event buffer of the WMI layer
 * (hostif/wmi/wmi_evt_senders.h), writes its TLVs and sends it; none
 * blocks or retries beyond asking class 2 when class 3 is spent.  They run
 * on the caller's thread and keep no state but the TPC report's options.
 */
#pragma once

#include <cstdint>

#include "hostif/wmi/wmi_evt_senders.h"

struct wlan_pdev_bcn;
struct wlan_peer;
struct wlan_vdev;
struct wlan_pdev_info_rec;

/* Largest chan-info list (k): 100 + 8k must fit a general event. */
#define WMI_CHAN_INFO_BLOCK_BYTES 92u
#define WMI_CHAN_INFO_LIST_MAX ((WMI_EVT_PAYLOAD_MAX - 100u) / 8u)

/* ---- conversions -------------------------------------------------------------- */

/* wmi[0] = bytes 0-3, wmi[1] = bytes 4-5 in its low half. */
void wlan_wmi_mac_addr_to_wmi(const uint8_t mac[6], uint32_t wmi[2]);
void wlan_wmi_mac_addr_from_wmi(const uint32_t wmi[2], uint8_t mac[6]);
/* Writes count pairs {header, values[i]} at base + (offset & 0xFFFF);
 * returns offset + 8 * count. */
uint32_t wlan_wmi_put_word_pairs(const uint32_t *values, uint32_t offset, uint32_t count, uint8_t *base,
                                 uint32_t header);

/* ---- builders ----------------------------------------------------------------- */

/* Beacon alert for the vdevs set in swba_map (bcn->map_words words). */
void wlan_wmi_send_swba_event(const wlan_pdev_bcn *bcn, const uint32_t *swba_map);
/* The beacon-alert payload size for n vdevs of which p report an extra
 * descriptor (the 16p term is masked to 12 bits). */
uint32_t wlan_wmi_swba_event_size(uint32_t n, uint32_t p);
/* Vdev list: values is indexed by vdev id (WLAN_BCN_MAX_VDEVS entries).
 * 0, or WMI_SEND_NO_BUF. */
int wlan_wmi_send_vdev_list_event(const wlan_pdev_bcn *bcn, const uint32_t *vdev_map, const uint32_t *values);
void wlan_wmi_send_three_word_event(uint32_t a, uint32_t b, uint32_t c);
/* TBTT offsets (event WMI_TBTT_OFFSET_EVENTID): a 12-byte header with
 * the pdev id, then 20 bytes per vdev set in the words bitmap words of map
 * with its offset (offsets indexed by vdev id, 32 per word).  0, or
 * WMI_SEND_NO_BUF. */
int wlan_wmi_send_tbtt_offset_event(uint32_t pdev_id, const uint32_t *map, const uint32_t *offsets, uint32_t words);
void wlan_wmi_send_small_event(const wlan_vdev *vdev, uint32_t event_id, uint32_t tag);

/* The optional list of a channel-information event: count words follow. */
struct wmi_chan_info_list {
    uint8_t count;
    uint8_t pad[3];
    uint32_t words[WMI_CHAN_INFO_LIST_MAX];
};
/* info: the 92-byte block (a 4-byte header slot, then 88 bytes whose first
 * word is the channel frequency). */
void wlan_wmi_send_chan_info_event(const uint8_t *info, const wmi_chan_info_list *list);

int wlan_wmi_send_sta_kickout_event(const wlan_peer *peer);
void wlan_wmi_send_peer_info_event(const wlan_peer *peer, uint32_t state, uint32_t with_time);
void wlan_wmi_send_index_value_event(uint32_t index, uint32_t value);
/* which 0: the device's own record; 1 or 2: pdev_table[which - 1] (of
 * WLAN_MAX_PDEVS). */
void wlan_wmi_send_pdev_resp_event(const wlan_pdev_info_rec *pdev_table, uint32_t which);

/* ---- TPC statistics report ------------------------------------------------------ */

#define WMI_TPC_EVT_HEADROOM 12u /* HTC and WMI headers in front of each event */

/* Non-zero: the report uses the extended header and event id. */
extern uint8_t g_wmi_tpc_ext_report;
/* Identification word of the extended header. */
extern uint32_t g_wmi_tpc_ext_id;

/* The payload sizes of the four report events (index 0-3) for the header
 * form ext. */
uint32_t wlan_wmi_tpc_event_size(uint32_t index, uint32_t ext);
/* Sends the four events of pdev 0 or 1; the first argument is unused. */
void wlan_wmi_send_tpc_stats(void *ignored, uint32_t pdev);
/* Completion of each report event. */
void wmi_tpc_stats_event_complete(void *arg, uint32_t status);

/* ---- capability and service ready ------------------------------------------------ */

/* The capability and service-ready events, which read the WLAN device
 * context and the WAL's PHY. */
void wlan_wmi_send_capability_event(const uint32_t *first, const uint32_t *second);
/* svc_bitmap: the device's 32 legacy service words (128 bytes), or null. */
void wlan_wmi_send_service_ready(const uint8_t *svc_bitmap);
void wlan_wmi_send_service_ready_ext(void);
void wlan_wmi_send_service_ready_ext2(void);
