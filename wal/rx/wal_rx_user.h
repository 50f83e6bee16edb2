/*
 * Each user of a received PPDU updates its station: the per-user updates
 * that the receive status walk runs for every user it collected, and the
 * manual uplink OFDMA report at the end of the PPDU.
 *
 * Both run on "WLAN BE", the owner of the pdev's receive status, inside
 * rx_process_recv_status.  Per user: the peer (found by the walk), the
 * address-search status, airtime (a duration above 64000 us counts as 0),
 * per-pdev, per-peer and soc counters, the peer events 0x40000000 (a data
 * frame) and 0x80 (a trigger response), the received-sequence tracker,
 * the uplink queue depths (wal_rx_ul.h), the RSSI update with the vdev's
 * average RSSI of the first two users, the per-AC uplink air-time units that the multi-link estimate reads, the
 * receive error count and the PHY-error log.  At the end
 * of the PPDU the users that answered a manual uplink OFDMA trigger go to
 * the pdev's scheduler thread as message 188 (172 bytes); a full queue
 * there drops the report and counts it.
 *
 * The per-AC counters of the vdevs are kept per pdev.  Not done here:
 * the ranging copies of a ranging NDP and of location information, the
 * baseband reset hook, the receive-activity times (the peer's activity
 * stamps are the keep-alive's and are not written here), and the
 * receive-rate update of the peer with its statistics block's words.  The
 * airtime-fairness receive charge, the per-user uplink receive statistics
 * and the uplink RU share are the recorded calls below.
 */
#pragma once

#include <cstdint>

#include "types/fw_build_cfg.h"

struct wal_pdev;
struct wal_peer;
struct wal_rx_ppdu_status;

/* The per-user updates of user (0-3) of the record. */
void wal_rx_ppdu_user_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
/* The uplink hook at the end of a PPDU (record or none, relayed trigger
 * descriptor or none): the manual uplink OFDMA report, then the trigger
 * completion with the record's trigger descriptor as answered. */
void wal_rx_uplink_ppdu_done(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed);
/* The entries of both sit in wal_rx_user_entry.cpp and hand every call on
 * to their work: */
void wal_rx_ppdu_user_apply(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t user);
void wal_rx_uplink_ppdu_complete(wal_pdev *pdev, wal_rx_ppdu_status *rec, void *relayed);

/* Message 188 on the pdev's scheduler thread. */
#define WAL_RX_MANUAL_UL_MSG_ID 188u
#define WAL_RX_MANUAL_UL_LEN 172u
/* The thread message 188 goes to: the pdev's own WLAN thread ("WLAN RT0"
 * for the first). */
uint32_t wal_rx_manual_ul_thread(const wal_pdev *pdev);
/* Peer events of the per-user updates. */
#define WAL_RX_PEER_EVT_DATA 0x40000000u
#define WAL_RX_PEER_EVT_TRIG 0x80u
/* Their records: the data event's 32 bytes, the trigger event's 20. */
#define WAL_RX_PEER_EVT_DATA_BYTES 32u
/* The data event's record after its u64 event id (offsets in the record):
 * flags (u8: bits 0-2 the frame control, QoS control and HT control
 * validity, bit 3 validity bit 4, bit 4 bit 0 of the address-search
 * status), frame control (u16), sequence control (u16), QoS control
 * (u16), the user's 4-bit field (u8), HT control (u32), the low word of
 * the PPDU's timestamp (u32, us) and the PPDU's duration (u32, us). */
#define WAL_RX_PEER_EVT_DATA_FLAGS 8u
#define WAL_RX_PEER_EVT_DATA_FC 10u
#define WAL_RX_PEER_EVT_DATA_SEQ 12u
#define WAL_RX_PEER_EVT_DATA_QOS 14u
#define WAL_RX_PEER_EVT_DATA_FW 16u
#define WAL_RX_PEER_EVT_DATA_HT 20u
#define WAL_RX_PEER_EVT_DATA_TIME 24u
#define WAL_RX_PEER_EVT_DATA_DUR 28u
#define WAL_RX_PEER_EVT_TRIG_BYTES 20u

/* Vdev ids whose average RSSI the per-user updates keep. */
#define WAL_RX_USER_VDEVS 128u

/* Per-pdev counters of the per-user updates. */
struct wal_rx_user_pdev_stats {
    uint32_t overall_non_ac_dur_ul; /* us of uplink not attributed to an AC */
    uint64_t airtime_us;
    uint32_t overall_dur_ac_ul[4];
    uint32_t ul_overhead_ac[4];
    uint32_t n_effective_ul_ac[4];
    uint32_t rx_err_cnt;
    uint8_t err_cnt_off; /* the error-count option is off */
    uint8_t last_fc;
    uint16_t qos_ctrl[WAL_RX_STATUS_USERS]; /* per user number of the PPDU */
    uint32_t qos_ctrl_cnt;
    uint32_t ht_ctrl[WAL_RX_STATUS_USERS];
    uint32_t ht_ctrl_cnt;
    /* Soc counters for every user. */
    uint32_t mpdu_ok;
    uint32_t mpdu_fail;
    uint32_t msdus;
    uint32_t ac_mpdus[4];    /* the vdevs' per-AC MPDU counts */
    uint32_t ac0_other_mpdus; /* data MPDUs of stations whose address entry is not valid */
    /* MPDUs and MSDUs per AC taken with flag word B bit 0 alone (row 0)
     * or with one of bits 2-4 and not bit 0 (row 1). */
    uint32_t ac_pair_mpdus[2][4];
    uint32_t ac_pair_msdus[2][4];
    int8_t last_rssi;    /* of a user whose RSSI is not folded into its peer */
    uint8_t seq_changes; /* consecutive changed sequence numbers */
    int8_t vdev_avg_rssi[WAL_RX_USER_VDEVS];
    uint32_t peer_events[2]; /* 0x40000000, 0x80 */
    uint16_t last_seq;
    uint32_t manual_ul_dropped; /* manual uplink OFDMA reports a full queue took not */
};
wal_rx_user_pdev_stats *wal_rx_user_pdev_stats_get(const wal_pdev *pdev);
/* The uplink air-time units above which an AC counts as effective (200). */
extern uint32_t g_wal_rx_ul_unit_limit;
/* The PHY errors logged per frame class (bit n: error code n); a beacon's
 * error is logged whatever they hold. */
#define WAL_RX_FC_DATA 0u
#define WAL_RX_FC_MGMT 1u
#define WAL_RX_FC_CTRL 2u
#define WAL_RX_FC_CLASSES 3u
extern uint64_t g_wal_rx_phyerr_dbg_mask[WAL_RX_FC_CLASSES];

/* The received-sequence tracking: with the option and its switch on, the
 * third consecutive changed sequence number clears the tracking flag. */
struct wal_rx_mpdu_track_cfg {
    uint8_t option;
    uint8_t enable;
    uint8_t tracking;
};
extern wal_rx_mpdu_track_cfg g_wal_rx_mpdu_track;
/* Keeps the sequence number of seq_ctrl (bits 4-15) as the pdev's last. */
void wal_rx_mpdu_id_track(wal_pdev *pdev, uint16_t seq_ctrl);

/* The uplink air-time units of a per-AC word (its low 16 bits). */
inline uint32_t wal_rx_ul_units(uint32_t w) { return w & 0xFFFFu; }
/* Units of a corrected uplink duration: 1 up to 99 us, else d / 100
 * rounded (a remainder above 50 rounds up). */
uint32_t wal_rx_ul_airtime_units(uint32_t d);
void wal_rx_user_reset(void);
