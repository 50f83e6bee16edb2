/*
 * Received PHY signalling of a PPDU: preamble, rate, bandwidth, uplink
 * users and power reports, decoded into the per-PPDU record.
 *
 * The receive status walk (wal_rx_status.cpp, "WLAN BE") calls
 * wal_rc_rx_rate_decode once per PPDU without a PHY error, after it has
 * collected the PPDU's user-information entries and with the PPDU's last
 * status buffer in the record (tlv_buf).  The decode reads the SIG TLVs the
 * MAC copied there (L-SIG, CCK, HT-SIG, VHT-SIG-A/B, HE-SIG-A/B, the
 * uplink common information 126, TLV 100 and the report block 125) and
 * writes the record's reception kind, rate (kbps, 1000 when none is
 * decoded), bandwidth, PHY flags, each uplink user's rate halfword and RU,
 * and the power reports; it counts every PPDU in the soc's PHY histograms.
 *
 * Everything read comes from the air: SIG fields index no table before
 * they are checked, user ids of 4 or more and TLV 391 headers naming such
 * a user are skipped and counted, an EHT bandwidth above 320 MHz is invalid
 * signalling, pilot and stream counts outside the analysed ranges skip the
 * analysis.  Invalid signalling is counted and leaves the rate at 1000 and
 * the kind unwritten; nothing here stops the image.
 *
 * Concurrency: runs on "WLAN BE" only; it touches the record, the soc
 * histograms and the module snapshot, no lock.
 *
 * When the packet log takes event 29, every PPDU that reaches the pilot
 * EVM step posts the 48-byte pilot EVM record; without a free buffer a drop
 * is counted per MAC.
 *
 * What is not done here: the WHAL's per-segment RSSI combination of an
 * uplink user.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct wal_rx_ppdu_user;
struct wal_rx_ppdu_status;

#define WAL_RX_RATE_DEFAULT_KBPS 1000u
#define WAL_RX_RECEPTION_TYPE_NO_RSSI 2u
#define WAL_RX_PHY_KINDS 6u /* reception kinds 0 OFDM to 5 EHT */
#define WAL_RX_PILOT_STREAMS 2u
#define WAL_RX_PILOT_KEPT 16u /* pilots of each stream kept in the soc array */
#define WAL_RX_PILOT_EVM_MAX_DB 50u

/* The soc pilot EVM area (44 bytes, cleared per PPDU). */
struct wal_rx_pilot_evm {
    int8_t pilot[WAL_RX_PILOT_STREAMS][WAL_RX_PILOT_KEPT]; /* negated dB of the first 16 pilots */
    int8_t min_db[WAL_RX_PILOT_STREAMS];
    int8_t max_db[WAL_RX_PILOT_STREAMS];
    int8_t mean_db[WAL_RX_PILOT_STREAMS];
    uint8_t streams;
    uint8_t pilots;
    uint16_t data_symbols;
    uint16_t channel;
};
static_assert(sizeof(wal_rx_pilot_evm) == 44, "the soc pilot EVM area is 44 bytes");

/* The soc's PHY histograms (plain counters, "WLAN BE" only). */
struct wal_rx_phy_stats {
    uint32_t preamble[8];  /* by the entry's preamble type 0-7 */
    uint32_t invalid;      /* invalid signalling */
    uint32_t ofdm_rate[8]; /* ascending 6 to 54 Mbit/s */
    uint32_t cck_rate[4];  /* 1, 2, 5.5, 11 Mbit/s */
    uint32_t mcs[WAL_RX_PHY_KINDS][16];
    uint32_t nss[WAL_RX_PHY_KINDS][2];
    uint32_t bw[WAL_RX_PHY_KINDS][5];
    uint32_t gi_mcs[WAL_RX_PHY_KINDS][4][16];
    uint32_t he_ltf[3];
    uint32_t stbc_mcs[16];
    uint32_t stbc;
    uint32_t ldpc;
    uint32_t bf_mcs[16];
    uint32_t bf;
    uint32_t dcm_mcs[16];
    uint32_t he_mu_mimo;  /* HE multi-user PPDUs with a MU-MIMO user field */
    uint32_t he_mu_ofdma; /* of them, with user 0's statistics bits */
    uint32_t he_mu_mcs[16];
    uint32_t he_mu_ru[6]; /* 26, 52, 106, 242, 484, 996 tones */
    uint32_t eht_mu_mcs[16];
    uint32_t eht_mu_nss[8];
    uint32_t eht_mu_bw[5];
    uint32_t eht_mu_ru[16];
    uint32_t eht_mu_ldpc;
    uint32_t ul_user_bad;            /* user-information entries and reports naming a user of 4 or more */
    uint32_t fdrssi[2][2];           /* power reports per uplink MU type (4, 5) and kind (other, EHT) */
    uint8_t final_power[2][2][4][4]; /* per MU type and kind: per user, per stream */
    wal_rx_pilot_evm pilot_evm;
    uint32_t pilot_evm_drops[2]; /* pilot EVM records without a packet-log buffer, per MAC */
};

/* Debug snapshot of the last PPDU decoded (overwritten per PPDU). */
struct wal_rx_phy_snapshot {
    uint8_t preamble_type;
    uint8_t format; /* 255 when no entry */
    uint8_t bw;
    uint8_t mcs;
    uint32_t he_sig_a[3][2]; /* the last HE-SIG-A of an SU PPDU, per bandwidth 0-2 */
    uint8_t power[34];       /* the last power-report block */
    uint8_t he_mu_ru_alloc;  /* the last RU allocation byte of an HE multi-user PPDU */
    uint16_t evm_channel;
    uint8_t evm_streams;
    uint8_t evm_pilots;
    uint8_t freeze;    /* debug switch: the pilot EVM analysis leaves the soc area as it is */
    uint32_t log_mask; /* bit 1 the pilot EVM summaries, bit 3 its warnings */
};
wal_rx_phy_snapshot *wal_rx_phy_snapshot_get(void);

void wal_rc_rx_rate_decode(wal_pdev *pdev, wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec);
/* The rate step of an EHT SU PPDU in a build whose rate table has rows per
 * bandwidth class (installed at init, null in the integrated image): after
 * the statistics above, with the rate code and the SIG's bandwidth index
 * (at most 4); true with *kbps when the PPDU's class has the code's row,
 * false leaves the PPDU at the default rate.  It also counts the PPDU by
 * punctured mode. */
using wal_rx_eht_rate_fn = bool (*)(wal_pdev *pdev, const wal_rx_ppdu_status *rec, uint16_t rate_code, uint32_t bw,
                                    uint32_t *kbps);
extern wal_rx_eht_rate_fn wal_rx_eht_rate_hook;
/* TLV 126 of the record's buffer: the HE-LTF count, GI and the flag bits,
 * the minimum total gain, the chain mask and the halfword at offset 14; the
 * TLV's value, or null without one. */
const uint8_t *wal_rx_tlv126_parse(const uint8_t *buf, wal_pdev *pdev, wal_rx_ppdu_status *rec);
/* Each user-information entry into its user record: the number of entries
 * decoded (an entry naming a user of 4 or more is skipped and counted). */
uint32_t wal_rx_ul_user_info_parse(wal_rx_ppdu_user *users, wal_rx_ppdu_status *rec);
/* The RU size and start index of entry (40 bytes) into user. */
void wal_rx_ul_ru_decode(const uint8_t *entry, wal_rx_ppdu_user *user, wal_rx_ppdu_status *rec, uint32_t user_id);
/* The power reports and the pilot EVM diagnostic of the report block
 * (TLV 125): the number of users with a raw power report. */
uint32_t wal_rx_pilot_evm_update(const uint8_t *buf, wal_pdev *pdev, wal_rx_ppdu_status *rec);
/* The final power values of users 0 to n - 1. */
void wal_rx_fdrssi_update(wal_pdev *pdev, wal_rx_ppdu_status *rec, uint32_t n, uint32_t bw, uint32_t mu_type,
                          uint32_t chain_mask);
