/*
 * A vdev's rate settings: the rates of its management, non-data and
 * flagged frames, the data and uplink data rates the host may fix, the
 * bandwidth and guard-interval settings and the legacy basic-rate set,
 * and, for an access point, how many of its peers can use each legacy
 * rate at best, from which it lowers its non-data rate to the best basic
 * rate that all of them receive.
 *
 * Who drives it: vdev attach fills the record (wal_vdev_rate_init through
 * the receive path's vdev init); the host's vdev parameters (WMI 0x5008)
 * reach the setters through the WLAN layer's rate-parameter table
 * (wal_vdev_rate_param_set) on "WLAN BE"; rate control calls
 * wal_vdev_set_data_nss; the rate query reads the record and tracks the
 * peers' legacy rates on the scheduler's thread.  Values outside a
 * setter's range are ignored (the two data-rate setters log them); no
 * host value asserts.  The record is kept per vdev id beside the vdev.
 */
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_peer;
struct rate_sched;
struct wal_rate_tbl;

#define WAL_VDEV_RATE_LEGACY 12u

/* The vdev rate-parameter record. */
struct wal_vdev_rate {
    uint8_t fixed_rate_en;
    uint16_t fixed_rate;
    uint8_t req_mode; /* 0xF0: not yet set */
    uint32_t word_100000;
    uint16_t data_rc; /* 0xFFFF none */
    uint32_t bw;      /* 0 to 4 */
    uint32_t ul_bw;   /* 0 to 4 */
    uint8_t data_nss; /* 1 or 2 */
    uint8_t mode;     /* bits 4-7 3 or 4: bits 0-2 the puncturing mode */
    uint8_t tx_power;
    uint8_t byte4;
    uint16_t non_data_rc;
    uint32_t rate_flags; /* bit 8 STBC, 14 LDPC, 15-16 GI allowed */
    uint32_t flags2;     /* bit 18: GI 3.2 µs, 4x LTF for the non-data rate */
    uint32_t word_4000;
    uint16_t flagged_rc;
    uint16_t mgmt_rc;
    uint16_t band_default_rc;
    uint32_t non_data_bw;
    uint32_t word_a;
    uint32_t word_f07;
    uint16_t ul_data_rc; /* 0xFFFF none */
    uint32_t he_gi_ltf;
    uint16_t notified_rc;
    uint8_t notify;
    uint32_t param[5];
    /* beside the record */
    uint32_t basic_rate_bitmap; /* bit rix for legacy rows 0 to 11 */
    uint16_t legacy_cnt[WAL_VDEV_RATE_LEGACY];
    uint16_t underflow_cnt;
    uint16_t oor_cnt;
    uint16_t non_data_rix;
    uint16_t forced_non_data_rix; /* 0: adaptive */
    uint8_t adaptive;
    uint32_t non_data_updates;
    uint32_t legacy_changes;
    uint32_t vdev_word60;
    /* the aggregation limit per queue class (0 to 3), and its cap to 3 */
    uint8_t aggr_limit[4];
    uint8_t aggr_cap;
    uint8_t lpi_opt_out;     /* non-zero: the LPI chain limit is not applied */
    uint8_t type_words_off;  /* non-zero: the schedule's per-type words stay 0 */
    uint8_t selfgen_keep_gi; /* with the global switch: firmware-generated frames keep the GI */
    /* the per-type words: default, TID 18, other management TIDs */
    uint32_t type_word_default;
    uint32_t type_word_tid18;
    uint32_t type_word_other;
    /* the per-vdev fixed-rate slot: one 16-bit lane per bandwidth 0 to 3
     * (bits 0-10 a rate_code); the second word is read when the first is 0 */
    uint8_t slot_en;
    uint64_t fixed_slot[2];
    /* WAL_VDEV_RETRY_SERIES_*: which TIDs get retry series of lower rates */
    uint8_t retry_series_en;
};
#define WAL_VDEV_RETRY_SERIES_DATA (1u << 0)  /* data TIDs */
#define WAL_VDEV_RETRY_SERIES_OTHER (1u << 1) /* management and other TIDs */

/* The record of a vdev (null for a null vdev or a vdev id above 127). */
wal_vdev_rate *wal_vdev_rate_get(const wal_vdev *vdev);
/* Fills the record with its defaults (params is not read: the image's
 * vdev attach gives none) and the chosen non-data rix. */
void wal_vdev_rate_init(wal_vdev *vdev, const void *params);

/* Setters (vdev, value). */
void wal_vdev_set_fixed_rate(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_ul_data_rc(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_he_gi_ltf(wal_vdev *vdev, uint32_t value);
uint32_t wal_vdev_get_he_gi_ltf(const wal_vdev *vdev);
void wal_vdev_set_ul_nss(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_bw(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_ul_bw(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_rate_flags(wal_vdev *vdev, uint32_t value);
uint32_t wal_vdev_get_rate_flags(const wal_vdev *vdev);
void wal_vdev_set_flags2(wal_vdev *vdev, uint32_t value);
uint32_t wal_vdev_get_flags2(const wal_vdev *vdev);
void wal_vdev_set_param_a(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_param_b(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_param_c(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_param_d(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_param_e(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_data_nss(wal_vdev *vdev, uint32_t value);
void wal_vdev_set_mgmt_rate(wal_vdev *vdev, uint32_t value);
void RATECTRL_DBGID_WAL_SET_VDEV_DATA_RX(wal_vdev *vdev, uint32_t value);
/* wal_vdev_set_non_data_rc_pdg_notify is declared in wal/wal_tx.h. */

/* The host's vdev parameter ids that reach the setters above (one table):
 * 1 when host_id is one of them (the setter ran), else 0. */
uint32_t wal_vdev_rate_param_set(wal_vdev *vdev, uint32_t host_id, uint32_t value);

/* A data rate the host fixed for the vdev: an OFDM or CCK code sets the
 * vdev's rate-control maximum NSS to 1, any other code to the NSS its
 * rate-control mode set; 0xFFFF changes nothing.  The peers' rate-control
 * nodes are not touched. */
void wal_vdev_apply_data_rc(wal_vdev *vdev, uint32_t code);
uint32_t wal_vdev_basic_rate_ok(uint32_t chan_mhz, uint32_t bitmap, uint32_t rix);
uint16_t wal_vdev_select_non_data_rix(wal_vdev *vdev);
void wal_vdev_non_data_rate_log(wal_vdev *vdev);
void wal_vdev_legacy_rate_ref(wal_vdev *vdev, uint32_t rix, uint32_t up);
void wal_vdev_track_peer_legacy_rate(wal_peer *peer, const rate_sched *rs, const wal_rate_tbl *table,
                                     uint32_t selector);

/* The per-vdev fixed-rate slot (idx 0 or 1) and its enable. */
void wal_vdev_set_fixed_rate_slot(wal_vdev *vdev, uint32_t idx, uint64_t word);
void wal_vdev_set_fixed_rate_slot_en(wal_vdev *vdev, uint32_t on);

/* The packet-log record of the non-data rate (type 28, 32 bytes). */
#define WAL_VDEV_RATE_PKTLOG_TYPE 28u
#define WAL_VDEV_RATE_PKTLOG_BYTES 32u
void wal_vdev_non_data_rate_record(const wal_vdev *vdev, uint8_t out[WAL_VDEV_RATE_PKTLOG_BYTES]);
