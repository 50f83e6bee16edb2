/*
 * Management frames for the host: transmit commands, their completions and
 * receive forwarding.
 */
#pragma once

#include <cstdint>

struct wlan_ctx;
struct wlan_vdev;
struct wmi_parsed_ent;

/* Registers the two management command tables (0x7001, 0x7002, 0x7004,
 * 0x7006, 0x700A, 0x700E, 0x7010 and 0x7008, 0x7009, 0x700F), installs the
 * WMI core's hooks that take 0x7001 and 0x7006 before any table (when the
 * WMI context exists; the module init installs them again) and announces
 * the management services: 299 when both bytes of the firmware
 * configuration pair are set, then 76, 123 and 264. */
void wlan_mgmt_txrx_register(wlan_ctx *dev);
/* The firmware configuration pair that enables service 299 (both 0 until
 * the firmware configuration sets them). */
void wlan_mgmt_txrx_cfg_pair_set(uint8_t first, uint8_t second);

/* The management transmit and receive module's attach (WLAN module init,
 * "WLAN RT0"); returns its context. */
void *wlan_mgmt_txrx_init(wlan_ctx *dev);

/* ---- commands ---------------------------------------------------------------------- */

/* Statuses of a host frame's completion besides the air's own (0 sent and
 * acknowledged, 1 no acknowledgement). */
#define WLAN_MGMT_TX_ST_REFUSED 1u /* bad command, bridge vdev, no vdev */
#define WLAN_MGMT_TX_ST_QOS_NULL_FAIL 4u
/* Completion kinds (bits 8-15 of the frame-type word). */
#define WLAN_MGMT_TX_KIND_MGMT 0u
#define WLAN_MGMT_TX_KIND_OFFCHAN 1u
#define WLAN_MGMT_TX_KIND_QOS_NULL 2u
/* The vdev event an access point's completed authentication frame raises
 * (words[0]: the MAC's channel in MHz). */
#define WLAN_VDEV_EVT_AUTH_TX_DONE 33u

/* Table A's handler: 0x7001 host beacon, 0x7006 older management
 * transmit, 0x7002 and 0x700A vdev frame-send parameters, 0x700E FILS
 * discovery template, 0x7010 per-MAC setting; 0x7004 does nothing. */
void wlan_mgmt_wmi_cmd_hdlr(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Table B's handler: 0x7008 and 0x7009 to wlan_mgmt_tx_send_wmi_cmd_handler,
 * 0x700F to wlan_mgmt_qos_null_tx_hdlr. */
void wlan_mgmt_tx_wmi_dispatch(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Host management (0x7008) or off-channel data (0x7009) transmit.  The
 * frame goes to the air of the vdev's MAC and its completion follows as an
 * event; a command that cannot be sent (no, a free or a bridge vdev;
 * frame_len outside 24 to the frame TLV's length; no frame TLV; transmit
 * parameters out of range; a TID above 31; no transmit slot) completes at
 * once with status 1.  Nothing is sent for a vdev id without vdev. */
void wlan_mgmt_tx_send_wmi_cmd_handler(wmi_parsed_ent *tlvs, uint32_t cmd_id);
/* Host QoS-null transmit (0x700F): on an access-point vdev to a known peer
 * that is not being deleted; otherwise completes with status 4 (0x700C). */
void wlan_mgmt_qos_null_tx_hdlr(wmi_parsed_ent *tlvs);

/* The WAL's transmit completion of a host frame: frame_type is the kind in
 * bits 8-15 and the frame control's first byte in bits 0-7.  pdev_index is
 * the MAC; the report carries pdev id pdev_index + 1. */
void wlan_mgmt_tx_comp_hdlr(uint32_t desc_id, uint32_t status, uint32_t pdev_index, uint32_t frame_type,
                            uint32_t ppdu_id, int32_t ack_rssi, uint32_t vdev_id);
/* The bundle timer's expiry: held completions go out as one 0x7007. */
void wlan_mgmt_tx_comp_bundle_flush(void);
/* Time the bundle waits for further completions (µs), entries it holds. */
#define WLAN_MGMT_BUNDLE_WAIT_US 1000u
#define WLAN_MGMT_BUNDLE_MAX 15u

/* The completion bundle as tests and dumps see it. */
struct wlan_mgmt_bundle_view {
    int32_t outstanding;
    uint32_t held;
    uint32_t enabled;
};
wlan_mgmt_bundle_view wlan_mgmt_tx_bundle_view(void);
/* Turns bundling on (the default) or off. */
void wlan_mgmt_tx_bundle_enable(uint32_t on);

/* The management rate code of a frame on vdev at mhz: an access point of
 * sub-opmode 0 with a configured management rate other than 255 uses it;
 * otherwise 0x0103 below 3000 MHz, 0x0003 above. */
uint32_t wlan_mgmt_default_rate(const wlan_vdev *vdev, uint32_t mhz);
/* Sets a vdev's configured management rate (255: none). */
void wlan_mgmt_vdev_mgmt_rate_set(uint32_t vdev_id, uint32_t rate);

/* The host's transmit parameters (one element after its header): rate
 * word bits 0-3 MCS (0-13), 4-7 streams (1-8), 8-11 preamble (0 OFDM,
 * 1 CCK, 2 HT, 3 VHT, 4 HE, 5 EHT), 12-14 bandwidth (0-4), 15-16 guard
 * interval, 17-20 retry limit, 21-28 chain mask; power word bits 0-7
 * power in dBm (signed).  Turns them into the two rate words handed to
 * the MAC: word 0 bandwidth << 24 | guard interval << 20 | preamble << 8 |
 * (streams - 1) << 5 | MCS, word 1 retry limit | chain mask << 8 | power
 * << 16.  0, or -1 for values out of range. */
int32_t wlan_mgmt_tx_params_to_rate(uint32_t rate_word, uint32_t power_word, uint32_t *dword0, uint32_t *dword1);

/* Counters of the host command paths (tests, dumps). */
struct wlan_mgmt_tx_counts {
    uint32_t sent;     /* frames handed to the air */
    uint32_t refused;  /* completed at once with an error status */
    uint32_t no_vdev;  /* commands for a vdev id without vdev */
    uint32_t bridge;   /* frames for a bridge vdev */
    uint32_t evt_fail; /* completion events lost (no buffer) */
    uint32_t by_subtype[4][16];
    uint32_t comp_by_pdev[4];
    uint32_t bcn_sent;
    uint32_t bcn_returned; /* beacons given back: no vdev, bad frame, not ready */
    uint32_t legacy_sent;
    uint32_t legacy_returned;
    uint32_t vdev_frame_cmds; /* 0x7002 and 0x700A taken */
};
const wlan_mgmt_tx_counts *wlan_mgmt_tx_counts_get(void);

/* The last word of the latest 0x7002 for mac (0 when none). */
uint32_t wlan_mgmt_mac_frame_word(uint32_t mac);
/* The per-MAC setting of 0x7010: value i (0 or 1) of mac. */
uint32_t wlan_mgmt_pdev_setting(uint32_t mac, uint32_t i);

/* ---- management receive from the offload manager ---------------------------- */

struct wlan_peer;
struct offldmgr_rxbuf;
/* Receives a frame that no offload consumed.  Dropped (counted, buffer
 * given back): frames for a bridge access point (sub-opmode 8), frames of
 * 19 bytes or less, with receive status bit 0, or refused by
 * wlan_mgmt_rx_drop_check, longer than WLAN_MGMT_RX_FRAME_MAX; a null or
 * QoS-null frame whose transmitter is not peer (no peer, or the vdev's
 * own entry) also draws a deauthentication of its sender from the vdev it
 * was sent to.  The rest go to the host as event 0x7001 (receive header,
 * then the frame) and their buffer is given back.  The firmware's own
 * consumers (scan, beamforming, block-ack, SA query) are not offered the
 * frame. */
void wlan_mgmt_rx_frame_handler(wlan_peer *peer, wlan_ctx *dev, offldmgr_rxbuf *buf, uint32_t mac);
/* Frames dropped by the handler, by reason (tests, dumps). */
struct wlan_mgmt_rx_drops {
    uint32_t bridge;
    uint32_t checks;
    uint32_t unknown_null;
    uint32_t too_long;
    uint32_t evt_fail;
};
const wlan_mgmt_rx_drops *wlan_mgmt_rx_drops_get(void);
#define WLAN_MGMT_RX_MIN_LEN 19u
#define WLAN_VDEV_SUBOPMODE_BRIDGE 8u
/* Longest frame forwarded: what one event carries after its headers. */
#define WLAN_MGMT_RX_FRAME_MAX 4000u
/* Frames forwarded and the last one (tests). */
uint32_t wlan_mgmt_rx_frame_count(void);
const offldmgr_rxbuf *wlan_mgmt_rx_last_frame(void);
/* Builds the 0x7001 event body for a received frame into out (room
 * bytes): the receive header (tag 44), then the frame (tag 17, padded to
 * 4).  Returns the body's length, or 0 when it does not fit. */
uint32_t wlan_mgmt_rx_evt_build(uint8_t *out, uint32_t room, const offldmgr_rxbuf *buf, uint32_t mac);

/* Returns a chain of receive buffers to their pools.  Every buffer should
 * come from the first buffer's pool, or from pool 5 (KBF_TAG_1992); a
 * buffer of another pool records an error trace, and the chain is still
 * returned whole, each buffer to its own pool. */
struct kbf;
void wlan_mgmt_buf_chain_free(kbf *chain);
