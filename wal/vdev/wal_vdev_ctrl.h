/*
 * The WAL's per-vdev and per-peer settings that the host's vdev commands
 * reach through the WLAN control layer: the vdev's WMM parameters and
 * admission flags, WMM admission control of a peer's traffic streams, the
 * device's AFC power record, software
 * retry thresholds, spatial-reuse prohibit, the OCI-channel override, the
 * manual UL-OFDMA trigger record and the multiple-BSSID parameters.
 *
 * All run on "WLAN RT0" (the WMI thread), where the control layer calls
 * them.  wal_vdev_update_wmm_params programs a legacy record into the
 * hardware queue of its access category (through update_hw_wmm_params)
 * when the vdev's pdev has a transmit context; every other setter keeps
 * the values in the record below, per vdev or peer id, for the transmit
 * and scheduling paths, and programs no hardware.  Ids outside the tables
 * are ignored.
 */
#pragma once

#include <cstdint>

#include "platform/cmnos/cmnos_timer.h"
#include "wal/wal_tx.h"

struct wal_vdev;
struct wal_pdev;
struct wal_peer;
struct wal_tid;

#define WAL_VDEV_CTRL_VDEVS 32u
#define WAL_VDEV_CTRL_PEERS 4096u /* every sw_peer_id a soc can hand out (WAL_PEER_MAX_SW_PEER_ID) */
#define WAL_WMM_ACS 4u

/* Updates the vdev's WMM record of ac (0-3) under the transmit lock; a
 * type-0 record is also programmed into the MAC's queue.  0, or
 * WAL_TX_E_BADARG for a null vdev or record or an ac above 3. */
uint32_t wal_vdev_update_wmm_params(wal_vdev *vdev, uint32_t ac, const wal_wmm_params *rec);
/* The vdev's per-AC admission-required flag (the record's acm). */
void wal_vdev_set_ac_acm(wal_vdev *vdev, uint32_t ac, uint32_t acm);

/* ---- WMM admission control of a peer ------------------------------------------------ */

/* A peer's admission context: per AC the admitted medium time (µs, 0 none)
 * and its downgrade type; enable from the peer-group command. */
struct wal_wmmac_ctx {
    uint32_t medium_time[WAL_WMM_ACS];
    uint32_t downgrade[WAL_WMM_ACS];
    uint32_t enabled;
    uint32_t addts_calls;
    uint32_t used_time_us[WAL_WMM_ACS]; /* airtime the admitted streams used */
};
/* The peer's context (by sw_peer_id), null for a null peer or an id
 * outside the table. */
wal_wmmac_ctx *wal_wmmac_ctx_of(const wal_peer *peer);
/* Clears the peer's context: no stream admitted, nothing used (a new peer
 * takes the id of one deleted before it). */
void wal_wmmac_ctx_clear(const wal_peer *peer);
/* Adds a stream of medium_time µs on ac; medium time 0 with type 2 removes
 * it.  0, or 3 for a null context or an ac above 3. */
uint32_t wal_wmmac_addts(wal_wmmac_ctx *ctx, uint32_t ac, uint32_t medium_time, uint32_t downgrade, uint32_t flag);
/* Non-zero when a stream is admitted on ac 2 or 3; 0 for other classes. */
uint32_t wal_wmmac_get_ac_param(const wal_wmmac_ctx *ctx, uint32_t ac);
void wal_wmmac_peer_enable(wal_wmmac_ctx *ctx, uint32_t flag);
/* A completed PPDU's duration on the TID ("WLAN_SCHED0"): charged to the
 * control layer's statistic of the stream the peer has admitted on the
 * TID's access category (TIDs 0-15, the sum stopping at its largest
 * value), and handed to the WAL's admission record, which accounts it and
 * acts at the crossing of the admitted time (wal_wmmac_ppdu_used). */
void wal_wmmac_update_used_time(wal_tid *tid, uint32_t duration_us);

/* ---- device and vdev settings ---------------------------------------------------------- */

/* The device's AFC power record: the command's words as received.  The
 * update keeps it and hands it to the PHY/RF layer's AFC power update of
 * the pdev's PHY, whose result it returns (-1 for a null pdev or record). */
#define WAL_AFC_WORDS 8u
struct wal_afc_power_rec {
    uint32_t words[WAL_AFC_WORDS];
    uint32_t n_words;
};
int32_t wal_afc_power_update(wal_pdev *pdev, const wal_afc_power_rec *rec);

/* The device's retry thresholds the vdev's can only lower. */
#define WAL_PDEV_AGG_RETRY_TH 32u
#define WAL_PDEV_NON_AGG_RETRY_TH 16u
/* Sets the retry threshold of type (0 non-aggregated, 1 aggregated) of the
 * TIDs of ac. */
void wal_vdev_set_sw_retry_th(wal_vdev *vdev, uint32_t ac, uint32_t type, uint32_t threshold);
void wal_vdev_set_sr_prohibit(wal_vdev *vdev, uint32_t tid_mask, uint32_t value);
void wal_vdev_set_oci_override(wal_vdev *vdev, uint32_t frame_types, uint32_t chan);

/* The manual UL-OFDMA trigger record of a vdev. */
#define WAL_UL_TRIG_MAX_PEERS 8u
struct wal_ul_trig_rec {
    uint32_t type; /* 0 single user, 1 multi user */
    uint32_t ac;
    uint32_t count;
    uint32_t bw;       /* the command's uplink bandwidth in MHz, 0 none */
    uint32_t ru_start; /* the command's RU index of its first peer */
    uint32_t ru_size;  /* the command's RU size in tones */
    uint32_t num_peers;
    uint16_t sw_peer_id[WAL_UL_TRIG_MAX_PEERS];
    uint32_t sent; /* its Triggers the scheduler dispatched */
    /* The host's uplink bandwidth and RUs as its Basic Triggers carry them:
     * the UL BW code + 1 (1 20 MHz .. 5 320 MHz; 0: the scheduler's
     * bandwidth and RUs) and the HE RU size code; peer k of the list goes
     * on RU ru_start + k of that size. */
    uint8_t host_bw;
    uint8_t host_ru_size;
};
void wal_vdev_ul_trig_set(wal_vdev *vdev, const wal_ul_trig_rec *rec);
void wal_vdev_ul_trig_clear(wal_vdev *vdev);
/* One more Trigger of the vdev's active record dispatched: the Triggers it
 * still has to send (0 when this was its last; a record of count 0 has no
 * limit and always answers 1). */
uint32_t wal_vdev_ul_trig_sent(wal_vdev *vdev);
/* The vdev's manual trigger record while it is active (it names a peer),
 * else null. */
const wal_ul_trig_rec *wal_vdev_ul_trig_get(const wal_vdev *vdev);
/* The bandwidth code, RU size code and RU index the host gave peer
 * sw_peer_id in record r; false when r gives no bandwidth or does not name
 * the peer. */
bool wal_ul_trig_host_ru(const wal_ul_trig_rec *r, uint16_t sw_peer_id, uint32_t *bw, uint32_t *size, uint32_t *idx);

/* A station's multiple-BSSID profile: unless suspended, re-takes its
 * non-transmitted slot and writes the MAC's multiple-BSSID registers
 * (BSS slot, bssid, association id, non-transmitted slot, transmitted
 * BSSID, profile index and count) and the slot's BSS colour; logs the
 * profile; a member of a profile (index and count non-zero) with a BSS
 * peer gets two address entries for the transmitted BSSID (flags
 * WAL_VDEV_AST_TRANS_BSSID_A and _B).  bssid becomes the vdev's BSSID. */
void wal_vdev_mbssid_update(wal_vdev *vdev, const uint8_t *bssid);

/* ---- suspend, band change, spatial-reuse prohibit, non-transmitted slots ------------- */

/* Non-transmitted BSS slots of a pdev (4 to 7). */
#define WAL_VDEV_NONTRANS_FIRST 4u
#define WAL_VDEV_NONTRANS_SLOTS 4u
/* A station takes the first free slot 4-7 of the pdev (none free: it keeps
 * none); free gives its slot back; reset (attach, migration bring-up)
 * frees the pdev's slots recorded for the vdev's id and the vdev's own.
 * Other vdev types and null arguments: nothing. */
void wal_vdev_nontrans_slot_alloc(wal_pdev *pdev, wal_vdev *vdev);
void wal_vdev_nontrans_slot_free(wal_pdev *pdev, wal_vdev *vdev);
void wal_vdev_nontrans_slots_reset(wal_pdev *pdev, wal_vdev *vdev);

/* suspend 1 (only when not suspended) takes the station off its BSS slot:
 * BSSID, association id, BSS colours and multiple-BSSID registers cleared,
 * non-transmitted slot freed, TSF pulsed, interrupt set and receive filter
 * removed, TSF id and slot given back and re-taken as a suspended station
 * (no TSF id, BSS slot 2).  suspend 0 (only when suspended) clears the
 * suspended bit, takes a TSF id and slot again and programs everything
 * back.  Null vdev or pdev: nothing. */
void wal_vdev_suspend(wal_vdev *vdev, uint32_t suspend);

/* 1 when the BSS record's previous channel is below 3000 MHz and the
 * current one in 4900-5920 MHz, or the other way round; 0 otherwise (6 GHz
 * never counts, nor a null vdev).  Logged. */
uint32_t wal_vdev_is_band_change(wal_vdev *vdev);

/* A station's transmit word: op 2 saves tx_sta_word in the vdev's
 * tx_sta_word_saved, op 1 stores value in it, op 0 clears it; other ops
 * and other vdev types change nothing. */
#define WAL_VDEV_STA_TX_WORD_CLEAR 0u
#define WAL_VDEV_STA_TX_WORD_SET 1u
#define WAL_VDEV_STA_TX_WORD_SAVE 2u
void wal_vdev_sta_tx_word(wal_vdev *vdev, uint32_t op, uint32_t value);

/* The image's configuration of the per-vdev defaults: the eight bytes a
 * vdev starts from. */
struct wal_vdev_default_cfg {
    uint8_t bytes[8];
};
extern wal_vdev_default_cfg g_wal_vdev_default_cfg;
/* Copies the configuration's eight default bytes into vdev and clears its
 * eight default word pairs and 32 default bytes; a null vdev is ignored. */
void wal_vdev_defaults_init(wal_vdev *vdev);

/* The power-management attribute of the multi-link peers of a vdev whose
 * BSS peer is a link of a multi-link peer: wal_vdev_ml_peer_attr_refresh
 * reads, for every peer of the vdev that is a multi-link link, the
 * attribute of the pdev's link (the peer's own link) from the shared
 * attribute table and keeps it per peer; it returns how many peers were
 * read (0 for a null vdev or a vdev whose BSS peer is not a multi-link
 * link; a peer whose link table cannot be read, or whose sw_peer_id is at
 * or above WAL_VDEV_CTRL_PEERS, is not read and keeps its last value).  wal_vdev_ml_peer_pm_attr gives a
 * peer's last value read: 1 with *state written while the peer is still a
 * link of the multi-link peer it was read for, else 0. */
uint32_t wal_vdev_ml_peer_attr_refresh(wal_vdev *vdev);
uint32_t wal_vdev_ml_peer_pm_attr(const wal_peer *peer, uint32_t *state);

/* sr_flags bits of the spatial-reuse sub-record. */
#define WAL_VDEV_SR_NON_SRG_EN (1u << 20)
#define WAL_VDEV_SR_SRG_EN (1u << 21)
#define WAL_VDEV_SR_PROHIBIT (1u << 29)
#define WAL_VDEV_SR_TIMER_INIT (1u << 30)
#define WAL_VDEV_SR_TIMER_RUNNING (1u << 31)
/* sr_saved: the enables a prohibit saved. */
#define WAL_VDEV_SR_SAVED_NON_SRG (1u << 1)
#define WAL_VDEV_SR_SAVED_SRG (1u << 2)
/* prohibit 1 saves and clears the enables; prohibit 0 (while prohibited)
 * arms the vdev's prohibit timer for time milliseconds, whose expiry
 * restores them unless a new prohibit came first.  time is stored either
 * way.  Runs on the vdev-command thread, whose timer list the timer uses. */
void wal_vdev_sr_prohibit(wal_vdev *vdev, uint32_t time, uint32_t prohibit);
/* The vdev's prohibit timer (its handler is the expiry); null past the
 * table. */
cmnos_timer *wal_vdev_sr_prohibit_timer(const wal_vdev *vdev);
void wal_vdev_sr_prohibit_timer_fn(cmnos_timer *timer, uint32_t arg);
/* A detaching vdev's prohibit timer comes off its list and no longer
 * names the vdev, so neither its expiry nor the next vdev of the same id
 * finds the old one; a vdev that never set the timer up changes nothing. */
void wal_vdev_sr_prohibit_release(wal_vdev *vdev);

/* What the setters hold (tests, dumps). */
struct wal_vdev_ctrl_rec {
    wal_wmm_params wmm[WAL_VDEV_CTRL_VDEVS][2][WAL_WMM_ACS];
    uint32_t wmm_hw_status; /* the last update_hw_wmm_params answer */
    uint8_t acm[WAL_VDEV_CTRL_VDEVS][WAL_WMM_ACS];
    wal_afc_power_rec afc;
    uint8_t retry_th[WAL_VDEV_CTRL_VDEVS][2][WAL_WMM_ACS];
    uint32_t sr_tid_mask[WAL_VDEV_CTRL_VDEVS];
    uint32_t sr_value[WAL_VDEV_CTRL_VDEVS];
    uint32_t oci_frame_types[WAL_VDEV_CTRL_VDEVS];
    uint32_t oci_chan[WAL_VDEV_CTRL_VDEVS];
    wal_ul_trig_rec ul_trig[WAL_VDEV_CTRL_VDEVS];
};
wal_vdev_ctrl_rec *wal_vdev_ctrl_rec_get(void);
