/*
 * Protected management frames of the offloads: the vdev's management-frame
 * integrity keys (IGTK, key indexes 4 and 5, and 255 for the host's
 * unnamed one) and beacon-protection keys (BIGTK, indexes 6 and 7), the
 * Management MIC element (MMIE) of an access point's protected beacons and
 * the check of the MMIE of group-addressed management frames and beacons a
 * station receives (BIP: AES-CMAC or AES-GMAC over the frame).
 *
 * The install-key handler calls the key updates on "WLAN RT0"; the beacon
 * path calls wlan_pmf_beacon_add_mmie on the thread of the beacon alert,
 * the receive path wlan_pmf_group_mmie_check on the receive hook's thread.
 * Each vdev has one context; it belongs to the vdev's owner thread and is
 * not locked.  The beacon IPN counts in the context from the installed
 * BIGTK's IPN.  Keys and IPNs are never logged.
 *
 * BIP ciphers (the host's numbering): 7 BIP-CMAC-128 (8-byte MIC, 18-byte
 * MMIE), 10 and 15 BIP-GMAC-128/-256 by the key's length of 16 or 32
 * bytes (16-byte MIC, 26-byte MMIE).  Codes 12, 13 and 14 name no MMIE
 * this module can size: neither side writes or checks one for them (each
 * is logged), and a frame the station must check under them fails.
 */
#pragma once

#include <cstdint>

#define WLAN_PMF_VDEVS 32u
#define WLAN_PMF_KEY_MAX 32u
/* Ciphers of management-frame integrity keys (7, 10, 12-15). */
#define WLAN_PMF_CIPHER_MASK 0xF480u
#define WLAN_PMF_CIPHER_CMAC 7u
#define WLAN_PMF_CIPHER_GMAC 10u
#define WLAN_PMF_CIPHER_GMAC_256 15u

#define WLAN_PMF_MMIE_EID 76u
#define WLAN_PMF_MMIE_CMAC_LEN 18u
#define WLAN_PMF_MMIE_GMAC_LEN 26u
#define WLAN_PMF_IPN_LEN 6u

struct wlan_pmf_key {
    uint32_t valid;
    uint32_t key_ix;
    uint32_t len;
    uint8_t rx_counter[8]; /* the IPN: 6 bytes, little-endian */
    uint8_t key[WLAN_PMF_KEY_MAX];
};

/* The group-management key updates: logged; a key above 32 bytes or a key
 * index of the other kind is ignored; the same key again logs "igtk: Same
 * key reinstalled" and changes nothing.  The BIGTK's IPN starts the
 * beacons' IPN; either key's IPN is the receive replay counter. */
void wlan_pmf_update_igtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *ipn, const uint8_t *key);
void wlan_pmf_update_bigtk(uint32_t vdev_id, uint32_t key_ix, uint32_t len, const uint8_t *ipn, const uint8_t *key);
/* The BIP cipher of the vdev's group management keys. */
void wlan_pmf_set_bip_cipher(uint32_t vdev_id, uint32_t cipher);
/* Beacon protection on or off (a BIGTK turns it on); the vdev's WAL vdev
 * takes the state as its parameter 66. */
#define WLAN_PMF_WAL_PARAM_BCN_PROT 66u
void wlan_pmf_set_beacon_protection(uint32_t vdev_id, uint32_t enable);
/* The key kept for (vdev, index), null when none. */
const wlan_pmf_key *wlan_pmf_key_get(uint32_t vdev_id, uint32_t key_ix);

/* Writes the MMIE of the beacon frame[0, frame_len) at frame + frame_len,
 * where room bytes are free: 1 and *mmie_len, or 0 (nothing written) when
 * protection is off, no BIGTK is installed, the cipher has no MMIE, the
 * frame is shorter than a header or too long, or the room is short. */
uint32_t wlan_pmf_beacon_add_mmie(uint32_t vdev_id, uint8_t *frame, uint32_t frame_len, uint32_t room,
                                  uint32_t *mmie_len);

/* Check of the MMIE of a received group-addressed management frame or
 * beacon (is_bcn): 1 valid (the IPN is kept), 0 failed (counted). */
uint32_t wlan_pmf_group_mmie_check(uint32_t vdev_id, const uint8_t *frame, uint32_t len, uint32_t is_bcn);

/* The packet-number check of a protected, individually addressed
 * management frame (frame, len: header, CCMP header, body): the 48-bit PN
 * (CCMP header bytes 0, 1, 4-7) must be above the vdev's last one, which
 * it then becomes.  1 passed; 0 a replay (counted) or a frame shorter than
 * its header and CCMP header. */
uint32_t wlan_pmf_unicast_pn_check(uint32_t vdev_id, const uint8_t *frame, uint32_t len);

/* The SA Query offload of a station vdev as the host sets it. */
struct wlan_pmf_sa_query_cfg {
    uint8_t enabled;
    uint8_t max_retries;
    uint16_t interval_ms;
};
const wlan_pmf_sa_query_cfg *wlan_pmf_sa_query_cfg_get(uint32_t vdev_id);
/* WMI command 0x35001 {vdev id, retry interval (ms, 16 bits used),
 * maximum retries (8 bits used)}: the vdev's SA Query offload is enabled
 * with them; a vdev id that names no vdev is ignored.  No event answers. */
struct wmi_parsed_ent;
void wlan_pmf_offload_cmd_handler(void *ctx, uint32_t cmd_id, wmi_parsed_ent *tlvs, uint32_t len);
/* Registers the command's one-entry table (run in place, on the WMI thread). */
void wlan_pmf_wmi_register(void);

/* The counters of a vdev (tests, statistics). */
struct wlan_pmf_counters {
    uint32_t group_mic_fail, group_replay, bcn_mic_fail, bcn_replay;
    uint32_t fail_since_kickout; /* failed checks since the last kick-out */
    uint32_t kickouts;           /* beacon kick-outs asked for */
    uint32_t unicast_replay;     /* protected unicast frames replayed */
    uint32_t unprotected_dropped; /* unprotected leave or robust action frames dropped */
    uint32_t short_frames;        /* frames too short for the fields checked */
};
const wlan_pmf_counters *wlan_pmf_counters_get(uint32_t vdev_id);
/* Kick-outs after this many failed checks of beacons. */
#define WLAN_PMF_BCN_KICKOUT_FAILS 5u

/* ---- a station's receive check and its SA Query procedure ----------------------------- */

/* The non-data offload name the receive check registers under, and the
 * frames it is offered (every management frame). */
#define WLAN_PMF_OFLD_NAME 11u
/* The BSS peer's kick-out reason after repeated beacon failures. */
#define WLAN_PMF_KICKOUT_REASON_BCN 7u

struct wlan_peer;
struct offldmgr_rxbuf;
struct cmnos_timer;
/* The receive check of a management frame of a connected station vdev
 * with PMF: OFLD_RES_CONSUMED when the frame is consumed or dropped (it
 * does not reach the host), OFLD_RES_NONE when it goes on.  Beacons need
 * beacon protection and other frames PMF, and only frames from the
 * associated access point are checked: group-addressed ones by their MMIE,
 * protected unicast ones by their packet number; unprotected
 * deauthentications and disassociations are dropped, reasons 6 and 7
 * starting the SA Query; unprotected robust action frames are dropped;
 * protected SA Queries are answered or end the procedure. */
uint32_t wlan_pmf_mgmt_rx_handler(void *arg, wlan_peer *peer, offldmgr_rxbuf *buf);
/* Registers the receive check with the offload manager. */
void wlan_pmf_rx_register(void);

/* SA Query states. */
#define WLAN_PMF_SAQ_IDLE 0u
#define WLAN_PMF_SAQ_RUNNING 1u
#define WLAN_PMF_SAQ_TIMED_OUT 2u
struct wlan_pmf_sa_query_state {
    uint8_t state;
    uint8_t retries;            /* requests resent since the first */
    uint8_t pending_disconnect; /* a timeout ends in the vdev's disconnect event, not the kick-out */
    uint8_t subtype;            /* the frame that started it: its subtype, reason and sequence number */
    uint16_t reason, seq;
    uint16_t first_id, next_id; /* the first identifier sent and the next one */
    uint32_t requests;          /* requests sent */
};
const wlan_pmf_sa_query_state *wlan_pmf_sa_query_state_get(uint32_t vdev_id);
/* Whether a timed-out SA Query ends in the disconnect event (set) or the
 * station kick-out (clear). */
void wlan_pmf_set_pending_disconnect(uint32_t vdev_id, uint32_t pending);
/* The SA Query timer of a vdev (arg: the vdev id). */
void wlan_pmf_sa_query_timeout_hdlr(cmnos_timer *timer, uint32_t arg);
/* Sends an SA Query request (action 0) or response (1) with transaction
 * id to the vdev's BSS peer: 0 sent, else the send failed. */
struct wlan_vdev;
uint32_t wlan_pmf_send_sa_query(wlan_vdev *vdev, wlan_peer *peer, uint32_t trans_id, uint32_t action);

/* ---- the unit-test command (offload unit-test group WLAN_OFFLOAD_UT_GROUP_PMF) ------ */

#define WLAN_OFFLOAD_UT_GROUP_PMF 10u
/* Test flag bits: bit 1 makes every beacon MMIE carry IPN 1. */
#define WLAN_PMF_UT_FLAG_TEST1 0x1u
#define WLAN_PMF_UT_FLAG_FIXED_IPN 0x2u
#define WLAN_PMF_UT_PATTERN_MAX 20u
struct wlan_pmf_ut_state {
    uint32_t flags;
    uint32_t pattern_type;
    uint32_t pattern_len; /* at most WLAN_PMF_UT_PATTERN_MAX and the bytes given */
    uint8_t pattern[WLAN_PMF_UT_PATTERN_MAX];
};
/* Argument 0 selects test 1 (bit 0) and/or test 2 (bit 1), argument 1
 * sets (nonzero) or clears them; with exactly two arguments the pattern is
 * cleared, otherwise arguments 2 and 3 are the pattern's type and length
 * and each following argument one pattern byte: the length kept is capped
 * at 20 and at the bytes present.  Fewer than two arguments, or a vdev
 * outside the table, change nothing (logged). */
void wlan_pmf_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id);
const wlan_pmf_ut_state *wlan_pmf_ut_state_get(uint32_t vdev_id);
