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
/* ctrl_flags2: bit 13 the FILS frame carries the 6 GHz fields on a 6 GHz
 * channel; bits 14 (firmware) and 15 (host) the vdev sends FILS discovery
 * frames; bit 16 a FILS frame is in flight. */
#define WLAN_VDEV_CTRL2_FILS_6G (1u << 13)
#define WLAN_VDEV_CTRL2_FILS_FW (1u << 14)
#define WLAN_VDEV_CTRL2_FILS_HOST (1u << 15)
#define WLAN_VDEV_CTRL2_FILS_IN_FLIGHT (1u << 16)
/* The longest FILS period handed to the WAL (µs). */
#define WLAN_VDEV_FILS_PERIOD_MAX_US 30720u
/* The FILS discovery frame: TID, action, frame control words, lengths. */
#define WLAN_VDEV_FILS_TID 18u
#define WLAN_ACTION_CAT_PUBLIC 4u
#define WLAN_PUBLIC_ACTION_FILS_DISC 34u
#define WLAN_FILS_FD_CTRL 0x0043u    /* short SSID (4 bytes) */
#define WLAN_FILS_FD_CTRL_6G 0x0443u /* and the primary channel */
#define WLAN_FILS_FD_LEN 42u
#define WLAN_FILS_FD_LEN_6G 44u
/* Reasons a FILS frame is not sent. */
#define WLAN_FILS_ENQ_IN_FLIGHT 1u
#define WLAN_FILS_ENQ_OFF_CHAN 2u
#define WLAN_FILS_ENQ_NO_BUF 3u
#define WLAN_FILS_ENQ_SEND_FAIL 4u

/* What the WAL vdev keeps of the vdev's FILS frames: the period handed
 * to it, and the counters and times of the enqueues and completions. */
struct wlan_vdev_fils_rec {
    uint32_t wal_period_us;
    uint32_t requests; /* enqueue calls */
    uint32_t blocked;  /* refused while a frame was in flight */
    uint32_t enq_fail; /* refused for reasons 2 to 4 */
    uint32_t sent;
    uint32_t completed;   /* completions reported to the WAL vdev */
    uint32_t failed;      /* of which with a failure status */
    uint32_t last_reason; /* 0 sent */
    uint32_t last_enq_ms;
    uint32_t last_comp_ms;  /* its own completion's, or an up partner link's */
    uint32_t partner_comps; /* completions its multi-link partners reported to it */
};
const wlan_vdev_fils_rec *wlan_vdev_fils_rec_get(const wlan_vdev *vdev);

/* Hands the FILS period to the vdev's WAL vdev: the vdev's period (command
 * 0xB011) while ctrl_flags2 bit 14 or 15 is set, else 0, at most 30,720;
 * 0 on a device of more than one pdev when the vdev's MAC does not carry
 * FILS discovery frames (wal_pdev_fils_supported). */
void wlan_vdev_fils_set_period(wlan_vdev *vdev);
/* The period last handed to the WAL vdev (0 when none). */
uint32_t wlan_vdev_fils_period(const wlan_vdev *vdev);
/* Sends the vdev's FILS discovery frame on TID 18: the host's template
 * when it gave one, else the public action frame built here (frame
 * control 0x0043, or 0x0443 with the primary channel on a 6 GHz channel
 * with ctrl_flags2 bit 13), broadcast from the vdev's address.  A frame in
 * flight (ctrl_flags2 bit 16), a MAC on another channel, no buffer or a
 * refused send are logged and counted; the next period tries again. */
void wlan_vdev_fils_enqueue(wlan_vdev *vdev);
/* The frame's completion (status 0 sent): clears ctrl_flags2 bit 16 and
 * reports it to the WAL vdev and to the WAL vdev of every up multi-link
 * partner its beacon context's partner map names. */
void wlan_vdev_fils_comp(wlan_vdev *vdev, uint32_t status);
/* The enqueue calls counted for the vdev. */
uint32_t wlan_vdev_fils_enqueue_count(const wlan_vdev *vdev);

/* ---- lookups and power-management votes ------------------------------------------ */

struct wlan_pdev;
struct wal_vdev;

/* The lookups walk the vdev table in slot order and skip free slots
 * unless said otherwise; they return null when nothing matches. */

/* The vdev; a missing or free one stops the image ("Assertion vdev
 * failed"). */
wlan_vdev *wlan_vdev_find_vdev_or_panic(const wlan_ctx *mgr, uint32_t vdev_id);
/* The vdev owning the WAL vdev; stops the image the same way when none. */
wlan_vdev *wlan_vdev_wal_vdev_to_vdev_or_panic(const wal_vdev *wv);
/* The first station vdev on the MAC. */
wlan_vdev *wlan_vdev_find_sta_on_mac(const wlan_ctx *mgr, uint32_t mac_id);
/* The vdev with this address on the MAC. */
wlan_vdev *wlan_vdev_find_by_mac_addr_on_mac(const wlan_ctx *mgr, const uint8_t addr[6], uint32_t mac_id);
/* The first vdev with this address. */
wlan_vdev *wlan_vdev_find_entry_by_mac(const wlan_ctx *mgr, const uint8_t addr[6]);
/* A vdev with this address: the one on the MAC when there is one, else
 * the last match. */
wlan_vdev *wlan_vdev_find_by_mac_addr_pref(const wlan_ctx *mgr, const uint8_t addr[6], uint32_t mac_id);
/* The same preference for an operating mode and sub-mode. */
wlan_vdev *wlan_vdev_find_by_opmode(const wlan_ctx *mgr, uint32_t opmode, uint32_t sub_opmode, uint32_t mac_id);
/* The first active access point vdev of a sub-mode other than 3 (free
 * slots are not skipped: a free slot is never active). */
wlan_vdev *wlan_vdev_find_active_ap(void);
/* The station vdev whose BSS peer has this address. */
wlan_vdev *wlan_vdev_find_sta_by_bssid(const uint8_t addr[6]);
/* Active vdevs on MAC 0. */
uint32_t wlan_vdev_count_active_mac0(void);
/* The vdev/MAC entry of a host event: {header (tag 412, length 8), pdev
 * id (MAC id + 1), vdev id}. */
#define WLAN_VDEV_MAC_ENTRY_TAG 412u
#define WLAN_VDEV_MAC_ENTRY_BYTES 12u
/* Writes one entry per active vdev into out, at most max_entries; the
 * number written. */
uint32_t wlan_vdev_fill_vdev_mac_entry(const wlan_ctx *mgr, uint8_t *out, uint32_t max_entries);
/* 1 when two vdevs of the MAC that are up, not free and not suspended
 * multi-link links are on different channels, else 0. */
uint32_t wlan_vdev_mac_is_multi_chan(const wlan_pdev *pdev);
struct resmgr_vc_chan_param;
/* The channel parameters the resource manager keeps for the vdev's
 * current channel (its link's channel: frequency, band centres, PHY mode,
 * powers); null without a vdev, for a free vdev or without a link. */
const resmgr_vc_chan_param *wlan_vdev_get_chan_param(const wlan_vdev *vdev);
/* The MAC's power-management vote of the vdev manager: 3 (awake) on a
 * multi-channel MAC, else 0. */
#define WLAN_VDEV_PM_VOTE_MULTI_CHAN 3u
void wlan_vdev_pm_vote_mac(const wlan_ctx *mgr, uint32_t mac_id);
void wlan_vdev_pm_vote_macs(uint32_t mac_a, uint32_t mac_b);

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
/* For every up station vdev of sub-mode 0 on the MAC: set (set non-zero)
 * the maximum pause delay to value and offload_flags bit 26, or restore
 * it. */
void wlan_vdev_max_pause_delay_set_mac(uint32_t mac_id, uint32_t value, uint32_t set);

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

/* ---- the remaining vdev commands and the vdev event handlers
 * (wlan_vdev_misc_cmds.cpp) ---------------------------------------------------------- */

struct wal_peer;
struct wal_peer_event;
struct wal_vdev;
struct wal_vdev_event;
typedef void (*wal_peer_evt_cb_t)(wal_peer *peer, wal_peer_event *evt);

/* Events. */
#define WLAN_VDEV_TSF_REPORT_EVENTID 0x5005u
#define WLAN_VDEV_TSF_REPORT_TAG 0x18Bu
#define WLAN_VDEV_TSF_REPORT_LEN 60u
#define WLAN_VDEV_ARP_STATS_EVENTID 0x5009u
#define WLAN_VDEV_ARP_STATS_TAG 0x27Au
#define WLAN_VDEV_ARP_CONN_TAG 0x2CBu
#define WLAN_VDEV_ARP_STATS_LEN 40u
#define WLAN_VDEV_ARP_STATS_CONN_LEN 56u
#define WLAN_VDEV_MAC_ADDR_RESP_EVENTID 0x5008u
#define WLAN_VDEV_MAC_ADDR_RESP_TAG 0x26Au
#define WLAN_VDEV_MAC_ADDR_RESP_LEN 12u
#define WLAN_VDEV_FLAG_EVENTID 0x5018u
/* Multi-link link information: 28 bytes and 12 per link. */
#define WLAN_VDEV_MLO_LINK_INFO_EVENTID 0x48006u
#define WLAN_VDEV_MLO_LINK_INFO_TAG 0x48Au
#define WLAN_VDEV_MLO_LINK_REC_TAG 0x48Bu
#define WLAN_VDEV_MLO_LINK_INFO_HEAD 28u
#define WLAN_VDEV_MLO_LINK_REC 12u
#define WLAN_VDEV_FLAG_EVT_TAG 0x395u
#define WLAN_OMI_EVENTID 0x6017u
#define WLAN_OMI_EVT_TAG 0x26Eu
#define WLAN_OMI_EVT_LEN 32u

/* Vdev event 29: the host's LTF key seed for the peer in data. */
#define WLAN_VDEV_EVT_LTF_KEYSEED 29u
/* The module whose pause a station's disconnect releases. */
#define WLAN_VDEV_DISCONNECT_MODULE 8u
/* The reason code of the channel change's CCK masking. */
#define WLAN_VDEV_CCK_MASK_REASON 14u
/* TID flag: a manual UL-OFDMA trigger is pending. */
#define WLAN_TID_F_UL_TRIG (1u << 3)
/* The receive filter's multiple-BSSID flag. */
#define WLAN_VDEV_RXF_MBSSID 0x200u
/* IBSS beacons with fewer element bytes are not parsed. */
#define WLAN_IBSS_BCN_MIN_IES 36u

/* Action 3 (an up vdev's TSF report), 4 (also with the timers, zero TSF
 * when not up), 5 and 6 (the device's periodic report on and off); 1 to 3
 * on a vdev that is not up only log. */
void wlan_vdev_tsf_tstamp_action(wlan_vdev *vdev, uint32_t action);
/* Sends event 0x5005 from the vdev's last samples. */
void wlan_vdev_tsf_report(wlan_vdev *vdev);

/* ARP statistics of a vdev (packet types: bit 0 ARP, 2 gateway, 3
 * connectivity check). */
#define WLAN_ARP_STATS_ARP 0x1u
#define WLAN_ARP_STATS_GW 0x4u
#define WLAN_ARP_STATS_CONN 0x8u
struct wlan_vdev_arp_stats {
    uint32_t pkt_types;
    uint32_t gw_ip;
    uint32_t gw_addr;
    uint32_t cc_addr;
    uint32_t active;
    uint32_t req_cnt;
    uint32_t resp_cnt;
    uint32_t conn_cnt[2];
};
const wlan_vdev_arp_stats *wlan_vdev_arp_stats_get(const wlan_vdev *vdev);

/* Adds (set non-zero) or removes mac as the vdev's random MAC on all MACs;
 * a set is answered by event 0x5008 {vdev id, 1 success / 0 failure}. */
void wlan_vdev_set_restore_mac_addr(wlan_vdev *vdev, const uint8_t mac[6], uint32_t set, uint32_t freq);

/* Off-channel limits: per vdev {flags, max_offchan_time, rest_time}. */
struct wlan_vdev_offchan_limit {
    uint32_t flags;
    uint32_t max_offchan_time;
    uint32_t rest_time;
};
typedef void (*wlan_vdev_offchan_limit_cb)(uint32_t limit_mask);
#define WLAN_VDEV_OFFCHAN_LISTENERS 4u
/* 0, 11 already listed, 2 full. */
uint32_t wlan_vdev_offchan_limit_listener_register(wlan_vdev_offchan_limit_cb cb);
void wlan_vdev_offchan_limit_listeners_clear(void);

/* Aggregation limits. */
#define WLAN_VDEV_AGGR_ACS 4u
#define WLAN_VDEV_AGGR_TX_MAX 256u
#define WLAN_VDEV_AGGR_RX_MAX 7u
struct wlan_vdev_aggr {
    uint16_t tx_ac[WLAN_VDEV_AGGR_ACS];
    uint16_t tx_size;
    uint8_t rx_ac[WLAN_VDEV_AGGR_ACS];
};
const wlan_vdev_aggr *wlan_vdev_aggr_get(const wlan_vdev *vdev);

/* The vdev's WFA test byte: bits 0-1 override_rsnxe, 2 ignore_csa, 3
 * deauth_on_saquery_timeout. */
uint8_t wlan_vdev_wfa_byte(const wlan_vdev *vdev);

/* The vdev's transmit power table (whole dB). */
#define WLAN_VDEV_TPC_LEVELS 16u
#define WLAN_VDEV_TPC_ENTRY_BYTES 12u
struct wlan_vdev_tpc_entry {
    uint32_t chan_cfreq;
    int32_t tx_power;
};
struct wlan_vdev_tpc {
    uint32_t n_chan, n_psd, n_eirp;
    wlan_vdev_tpc_entry chan[WLAN_VDEV_TPC_LEVELS];
    wlan_vdev_tpc_entry psd[WLAN_VDEV_TPC_LEVELS];
    wlan_vdev_tpc_entry eirp[WLAN_VDEV_TPC_LEVELS];
    uint32_t client_6g;
};
const wlan_vdev_tpc *wlan_vdev_tpc_get(const wlan_vdev *vdev);

/* The UL-OFDMA triggers' TID lookup (default: the WAL peer's TID when the
 * peer has a queue-cache entry); null restores the default (tests). */
struct wal_tid;
typedef wal_tid *(*wlan_vdev_tid_get_t)(wal_peer *peer, uint32_t tidno);
void wlan_vdev_ul_trig_tid_get_set(wlan_vdev_tid_get_t fn);

/* Sends the 12-byte vdev flag event {vdev id, 1}. */
void wlan_vdev_send_flag_event(wlan_vdev *vdev);
/* Registers (reg non-zero) or unregisters handler for the vdev's BSS peer
 * on its WAL vdev: the WAL's status, 10 without a BSS peer. */
uint32_t wlan_vdev_bss_peer_event_set(wlan_vdev *vdev, uint32_t mask, wal_peer_evt_cb_t handler, uint32_t reg);
/* The offload hook: 2 lets an authentication or association response
 * through while the vdev's BSS peer is still connecting, else 0. */
uint32_t wlan_vdev_mgmt_allow_connecting(wlan_vdev *vdev, uint32_t subtype);
/* A station's multiple-BSSID learn from a beacon: the frame's maximum
 * BSSID indicator (1-8) and transmitter address.  0, or 14 for an
 * indicator outside 1-8 (nothing changes). */
uint32_t wlan_vdev_mbssid_learn(wlan_vdev *vdev, uint32_t max_bssid_ind, const uint8_t *ta);
/* A station up with "detect non_tx" whose BSSID is a non-transmitted one
 * of the set a received beacon or probe response (frame, len) describes:
 * the set is learnt (wlan_vdev_mbssid_learn with the frame's Max BSSID
 * Indicator and transmitter) and the detect bit cleared; 1 learnt, else 0
 * (nothing changes). */
uint32_t wlan_vdev_mbssid_detect(wlan_vdev *vdev, const uint8_t *frame, uint32_t len);
/* The IBSS beacon hook: 1 (not for the host) or 2. */
uint32_t wlan_vdev_ibss_beacon_hook(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *ies, uint32_t ies_len,
                                    uint16_t capinfo);
/* The operating-mode indication of a QoS data frame from WAL peer wp on
 * vdev: NSS (0-based) and width class.  0 applied and reported (event
 * 0x6017), 10 unknown peer, 14 refused. */
uint32_t wlan_vdev_omi_rx_hook(wlan_vdev *vdev, wal_peer *wp, uint32_t rx_nss, uint32_t rx_bw, uint32_t words_a,
                               uint32_t words_b);
/* The station's WAL vdev events, registered by the station up step:
 * 0x80000 votes the vdev's power-management client awake (3) while the
 * event's word is non-zero, else 0; 0x100000 reprograms the up WAL vdev's
 * BSS (a vdev not up only logs) and asks a beacon resync (client 4)
 * unless the vdev is multi-link marked.  arg is the wlan vdev. */
void wlan_vdev_sta_wal_evt_hdlr(wal_vdev *wv, wal_vdev_event *evt, void *arg);
/* The one-shot handler of the BSS peer's WAL event 0x800: schedule event
 * 1 for the peer's vdev, then it unregisters itself. */
void wlan_vdev_bss_peer_first_evt_hdlr(wal_peer *wp, wal_peer_event *evt);
/* The station up step's registrations: the two WAL vdev events (once per
 * vdev) and the BSS peer's one-shot 0x800 handler. */
void wlan_vdev_sta_up_events_register(wlan_vdev *vdev);
#define WLAN_VDEV_STA_WAL_EVENTS 0x180000u
#define WLAN_VDEV_BSS_PEER_FIRST_EVT 0x800u
/* The channel change's CCK check of the vdev's peers. */
void wlan_vdev_chan_change_cck_check(wlan_vdev *vdev);
/* A station's clean-up when its BSS peer is removed. */
void wlan_vdev_sta_disconnect_cleanup(wlan_vdev *vdev);
/* The device-level WAL event handler (registered by the resource init):
 * an added peer gets the kickout handler (its WAL event 0x10000); a
 * removed BSS peer of a station runs its disconnect clean-up; a channel
 * change of the MAC runs the CCK check of its vdevs; the MAC's reset-done
 * event (0x8000) redoes its AP TBTT configuration.  The channel-request
 * event 0x1000 is not taken here. */
void wlan_vdev_dev_wal_event_handler(void *pdev, void *evt, void *arg);
/* A peer's transmit kickout (WAL event 0x10000): the station kickout with
 * the event's reason word.  The multi-link peer's AST step is not taken
 * here. */
void wlan_vdev_kickout_peer_hdlr(wal_peer *wp, wal_peer_event *evt);

/* The vdev unit test (vdev id, arguments: the test, its value, for test 3
 * an optional TID mask): 0 vdev parameter 117, 1 the MAC's control-path
 * software event bitmap, 2 vdev parameter 158, 3 spatial-reuse prohibit
 * for all TIDs or those of the mask.  A missing vdev or fewer than two
 * arguments: nothing. */
#define WLAN_VDEV_PARAM_ABG_MODE_TX_CHAIN_NUM 117u
#define WLAN_VDEV_PARAM_THRESHOLD 158u
#define WLAN_VDEV_ALL_TIDS 0xFFFFu
#define WLAN_VDEV_MISC_MACS 3u
void wlan_vdev_unit_test(uint32_t vdev_id, uint32_t nargs, const uint32_t *args);

/* What the commands keep (tests, dumps). */
struct wlan_vdev_misc_rec {
    uint32_t ctrl_path_sw_evt_bitmap[WLAN_VDEV_MISC_MACS];
    uint8_t afc_override;
    uint8_t wfa[32];
    uint8_t peer_group[32];
    uint16_t rc_whal_setting[32];
    wlan_vdev_arp_stats arp[32];
    uint32_t offchan_mask;
    wlan_vdev_offchan_limit offchan[32];
    wlan_vdev_offchan_limit offchan_result;
    wlan_vdev_offchan_limit_cb offchan_listeners[WLAN_VDEV_OFFCHAN_LISTENERS];
    wlan_vdev_aggr aggr[32];
    wlan_vdev_tpc tpc[32];
    uint32_t rx_filter_flags;
};
wlan_vdev_misc_rec *wlan_vdev_misc_rec_get(void);
