/*
 * Per-user uplink receive statistics and the robust response mode.  For
 * each user of a received PPDU the per-user updates call
 * wal_rx_mu_edca_traffic_stats: it takes the user's share of the PPDU's
 * airtime from the trigger that solicited it, classifies the user's
 * MSDUs as TCP-dominated or not, estimates the payload bytes, counts the
 * user's rate in the receive rate histogram and in the station's and its
 * vdev's rate counts (GI by MCS, streams, LDPC, STBC, beamforming,
 * bandwidth, from the PPDU's PHY flags), and decides per HE station
 * whether the MAC answers it in a robust response mode (extended-range
 * SU, DCM), pushing a change into the station's address-search entries.
 *
 * Runs on "WLAN BE" in the receive-status processing; the per-station
 * state is plain.  Every count, TID, sequence number, RU size and stream
 * count comes from a station's PPDU: each is bounded by the field or
 * table it indexes, and a share over no weight leaves the value whole.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_peer;
struct wal_rx_ppdu_status;
struct wal_rx_ppdu_user;
struct wal_tx_selfgen_desc;

/* ---- airtime share, MSDU classes, payload -------------------------------------------- */

/* value x the user's weight / the total weight of the descriptor's users:
 * for a basic trigger of reason 1 the users' streams (NSS + 1) at
 * bandwidth index bw, for reason 0 the 26-tone units of the user's RU
 * (HE or EHT sizes by eht) over those of the bandwidth; value unchanged
 * for other reasons, no descriptor, a user past its users, or a total of
 * 0. */
uint32_t wal_rx_ul_user_share(const wal_tx_selfgen_desc *d, uint32_t user, uint32_t value, uint32_t bw, uint32_t eht);
/* 1 when TCP and TCP ACK MSDUs are more than half of all. */
uint32_t wal_rx_ul_tcp_dominated(uint32_t udp, uint32_t other, uint32_t tcp, uint32_t tcp_ack);
/* max(0, bytes - MPDUs x (30 + cipher overhead of key_type) - 8 x MSDUs);
 * a key type past the table adds no cipher overhead. */
uint64_t wal_rx_ul_payload_estimate(uint32_t bytes, uint32_t mpdus, uint32_t msdus, uint32_t key_type);

/* ---- robust response mode ------------------------------------------------------------ */

#define WAL_RX_ROBUST_SLOTS 11u /* TIDs 0-7, non-QoS data, management, control */
#define WAL_RX_ROBUST_HISTORY 64u
#define WAL_RX_ROBUST_STAS 512u /* sw_peer_ids with robust state */
#define WAL_RX_ROBUST_DETECTED (1u << 0)
#define WAL_RX_ROBUST_APPLIED (1u << 1)
/* Address-search values of the modes. */
#define WAL_RX_ROBUST_AST_BOTH 34u
#define WAL_RX_ROBUST_AST_ER 35u
#define WAL_RX_ROBUST_AST_DCM 36u

struct wal_rx_seq_slot {
    uint8_t repeat;
    uint8_t pad;
    uint16_t last;
};
/* A station's answers to the Triggers of one type: answers, answers with
 * received MPDUs, answers with failed MPDUs only (BSRP and MU-BAR), and
 * for basic triggers answers without received MPDUs, answers with both
 * received and failed MPDUs and, per kind (HE, EHT), answers to a
 * descriptor with flag bit 22. */
struct wal_rx_trig_resp_counts {
    uint32_t resp;
    uint32_t resp_ok;
    uint32_t resp_fail_only;
    uint32_t resp_no_mpdu;
    uint32_t resp_ok_and_fail;
    uint32_t resp_flag22[2];
};
#define WAL_RX_TRIG_COUNT_BASIC 0u
#define WAL_RX_TRIG_COUNT_BSRP 1u
#define WAL_RX_TRIG_COUNT_MUBAR 2u
#define WAL_RX_TRIG_COUNT_TYPES 3u

#define WAL_RX_UL_PREAMBLES 6u
#define WAL_RX_UL_BWS 5u
#define WAL_RX_UL_GIS 4u
#define WAL_RX_UL_MCS 16u
#define WAL_RX_UL_NSS 2u
#define WAL_RX_UL_BF_MCS 12u
struct wal_rx_robust_sta {
    uint8_t er_score;  /* 0-10 */
    uint8_t has_slots; /* the sequence slots are kept */
    uint16_t samples;  /* up to 64 */
    uint16_t ones;     /* low-rate samples in the history */
    uint16_t pad;
    uint64_t history; /* bit n: sample n low-rate (newest at 63 once full) */
    wal_rx_seq_slot slot[WAL_RX_ROBUST_SLOTS];
    uint32_t resp_word; /* WAL_RX_ROBUST_* */
    /* What association and the host set: the request bit, the needed
     * capability bits, the opt-out. */
    uint8_t request;
    uint8_t capable;
    uint8_t needed;
    uint8_t opt_out;
    /* The cipher key type for the payload estimate when key_set, else the
     * key type of the station's transmit cipher. */
    uint8_t key_type;
    uint8_t key_set;
    /* The station's last classification and its uplink airtime: the sum
     * of its shares of the PPDUs it sent (µs). */
    uint8_t tcp_dominated;
    uint8_t pad3;
    uint64_t ul_share_us;
    /* Its answers by trigger type (WAL_RX_TRIG_COUNT_*). */
    wal_rx_trig_resp_counts trig[WAL_RX_TRIG_COUNT_TYPES];
    /* What it sent: data frames, their MPDUs, MSDUs and estimated payload
     * bytes; the last and total PPDU durations (us); PPDUs by preamble
     * type (0-5) and by bandwidth index (0-4); a bit that toggles with
     * each PPDU of at least 2 received MPDUs. */
    uint32_t data_frames;
    uint32_t mpdus;
    uint32_t msdus;
    uint32_t last_dur_us;
    uint64_t payload_bytes;
    uint64_t total_dur_us;
    uint32_t preamble[WAL_RX_UL_PREAMBLES];
    uint32_t bw[WAL_RX_UL_BWS];
    uint8_t mpdu2_toggle;
    uint8_t pad4[3];
    /* Its PPDUs by rate: GI (0-3) by MCS (0-15), streams (one or two),
     * LDPC, STBC by MCS and in total, beamformed. */
    uint32_t gi_mcs[WAL_RX_UL_GIS][WAL_RX_UL_MCS];
    uint32_t nss[WAL_RX_UL_NSS];
    uint32_t ldpc;
    uint32_t stbc_mcs[WAL_RX_UL_MCS];
    uint32_t stbc;
    uint32_t bf;
    /* Its answers to OFDMA basic triggers with received MPDUs, the MPDUs
     * received in answers to those, and the MPDUs that failed in answers
     * to any trigger. */
    uint32_t trig_ofdma_resp;
    uint32_t trig_mpdus;
    uint32_t trig_mpdus_failed;
};
/* A vdev's received PPDUs: by MCS (0-15), by bandwidth index (0-4), and
 * beamformed ones by MCS (0-11) unless the soc's option turns that off. */
struct wal_rx_ul_vdev_counts {
    uint32_t mcs[WAL_RX_UL_MCS];
    uint32_t bw[WAL_RX_UL_BWS];
    uint32_t bf_mcs[WAL_RX_UL_BF_MCS];
};
#define WAL_RX_UL_VDEVS 128u /* vdev ids 0-127 */
/* The counts of vdev id vdev_id (null past the table). */
wal_rx_ul_vdev_counts *wal_rx_ul_vdev_counts_get(uint32_t vdev_id);
/* The soc's option that leaves the vdevs' beamformed counts alone (0). */
extern uint8_t g_wal_rx_ul_no_bf_count;
/* One HE PPDU of a station as the robust decision reads it. */
struct wal_rx_robust_sample {
    uint8_t er_su;     /* an extended-range SU PPDU */
    uint8_t hdr_valid; /* frame control and the header's sequence number valid */
    uint8_t qos_valid;
    uint8_t nss; /* streams minus one */
    uint8_t mcs;
    uint8_t pad;
    uint16_t fc;
    uint16_t seq;
    uint8_t tid;
    uint8_t pad2;
};
struct wal_rx_robust_cfg {
    uint8_t er_su; /* 1 */
    uint8_t dcm;   /* 11: non-zero on */
    uint8_t force; /* 0 */
    uint8_t pad;
    uint8_t override_[4]; /* per MAC: 2 forces 35, 3 forces 34, other non-zero 0 */
};
extern wal_rx_robust_cfg g_wal_rx_robust_cfg;
/* The answers to trigger frames, kept per kind (HE, EHT) by the answering
 * PPDU's reception kind.  For an OFDMA basic trigger (reason 0): the rate
 * it signalled to each answering user (MCS, bandwidth index, one or two
 * streams, GI by MCS, LDPC, STBC), and the users that answered with
 * received MPDUs by their position (0-3), RU size index, data or
 * non-data frame, bandwidth index, MCS and streams (those of the rate they
 * answered at), with their MPDUs by the same keys; for any trigger the
 * failed MPDUs by the same keys. */
#define WAL_RX_UL_POSITIONS 4u
#define WAL_RX_UL_RU_SIZES 16u
#define WAL_RX_UL_RESP_NSS 8u
struct wal_rx_ul_trig_rate_counts {
    uint32_t sig_mcs[WAL_RX_UL_MCS];
    uint32_t sig_bw[WAL_RX_UL_BWS];
    uint32_t sig_nss[WAL_RX_UL_NSS];
    uint32_t sig_gi_mcs[WAL_RX_UL_GIS][WAL_RX_UL_MCS];
    uint32_t sig_ldpc;
    uint32_t sig_stbc;
    uint32_t resp_pos[WAL_RX_UL_POSITIONS];
    uint32_t resp_ru[WAL_RX_UL_RU_SIZES];
    uint32_t resp_frame[2]; /* non-data, data */
    uint32_t resp_bw[WAL_RX_UL_BWS];
    uint32_t resp_mcs[WAL_RX_UL_MCS];
    uint32_t resp_nss[WAL_RX_UL_RESP_NSS];
    uint32_t mpdu_pos[WAL_RX_UL_POSITIONS];
    uint32_t mpdu_ru[WAL_RX_UL_RU_SIZES];
    uint32_t mpdu_bw[WAL_RX_UL_BWS];
    uint32_t mpdu_mcs[WAL_RX_UL_MCS];
    uint32_t mpdu_nss[WAL_RX_UL_RESP_NSS];
    uint32_t fail_pos[WAL_RX_UL_POSITIONS];
    uint32_t fail_ru[WAL_RX_UL_RU_SIZES];
    uint32_t fail_bw[WAL_RX_UL_BWS];
    uint32_t fail_mcs[WAL_RX_UL_MCS];
    uint32_t fail_nss[WAL_RX_UL_RESP_NSS];
};
#define WAL_RX_UL_DUR_BINS 16u
#define WAL_RX_UL_DUR_BIN_US 250u
struct wal_rx_ul_stats_counts {
    /* Soc: every PPDU's duration in total and in 250 us bins (the last
     * for 3750 us and more); the bandwidth of the last data PPDU and of
     * the last non-data PPDU whose address search succeeded. */
    uint64_t total_dur_us;
    uint32_t dur_hist[WAL_RX_UL_DUR_BINS];
    uint8_t last_data_bw;
    uint8_t last_mgmt_bw;
    uint16_t pad;
    uint32_t tid_above_7;
    uint32_t er_ppdus;
    uint32_t ast_pushes;
    uint32_t check_mismatch;
    uint32_t shares;
    uint32_t tcp_dominated;
    uint64_t payload_bytes;
    wal_rx_ul_trig_rate_counts trig[2]; /* HE, EHT */
};
wal_rx_ul_stats_counts *wal_rx_ul_stats_counts_get(void);
/* The robust state of a station (null past the table). */
wal_rx_robust_sta *wal_rx_robust_sta_get(uint32_t sw_peer_id);
/* One HE sample of station s on MAC mac: the address-search value to
 * push, or -1 for none. */
int32_t wal_rx_robust_update(wal_rx_robust_sta *s, const wal_rx_robust_sample *x, uint32_t mac);
/* A station's robust state as its association gives it: an HE station
 * (its rate-control node's HE flag) is capable and needs the mode's
 * check, and its sequence slots are kept.  Bits already set stay. */
void wal_rx_robust_sta_caps(wal_rx_robust_sta *s, wal_peer *peer);
/* Forgets a deleted peer's robust state, so that the next peer of its
 * sw_peer_id starts without history, slots or decisions. */
void wal_rx_ul_stats_peer_clear(uint32_t sw_peer_id);

/* Writes value into the response-mode byte (the top byte of word 6) of
 * the peer's address-search entry and pushes a changed entry to the MAC's
 * table: 1 when pushed, 0 when unchanged or the peer has no entry. */
uint32_t wal_peer_ast_resp_mode_set(wal_peer *peer, uint32_t value);

/* Copies each answering user's four final power bytes (the uplink power
 * report of the record) into its entry of descriptor d: the entry that
 * names the user's station, or the entry of the same index when that
 * names none.  Users without power bytes leave their entry.  Returns the
 * entries written. */
uint32_t wal_rx_ul_rssi_to_trig(wal_tx_selfgen_desc *d, const wal_rx_ppdu_status *rec);

/* ---- the per-user update ------------------------------------------------------------- */

void wal_rx_mu_edca_traffic_stats(wal_pdev *pdev, wal_peer *peer, wal_rx_ppdu_status *rec, uint32_t user_index,
                                  wal_rx_ppdu_user *user, uint32_t data, uint32_t ast_status);
/* The pdev's receive rate histogram (null past the soc's pdevs). */
struct wal_rc_rate_hist;
const wal_rc_rate_hist *wal_rx_ul_rx_hist_get(uint32_t mac);
void wal_rx_ul_stats_reset(void);
