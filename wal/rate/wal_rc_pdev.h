/*
 * Rate control's per-pdev transmit chain masks: one mask per number of
 * spatial streams (entry 0 for one stream, entry 1 for two) and the number
 * of streams they allow, the legacy overrides and the multi-bandwidth
 * flag.  Set at pdev attach (wal_pdev_update_chainmask), by the chain-mask
 * change, the factory test and the coexistence layer, on the pdev's owning
 * thread; the rate glue reads them to pick a rate's chainmask.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_RC_TX_CHAIN_MASKS 2u

/* For entry 0, then entry 1, when its bit of index_bits is set: stores
 * masks[entry] and derives the stream count from it. */
void wal_rc_set_tx_chainmask(wal_pdev *pdev, uint32_t index_bits, const uint8_t masks[WAL_RC_TX_CHAIN_MASKS]);

/* The pdev's entries and stream count (0 without a pdev). */
uint8_t wal_rc_tx_chain_mask(const wal_pdev *pdev, uint32_t entry);
uint8_t wal_rc_tx_num_streams(const wal_pdev *pdev);

/* The chainmask a rate_code is sent on: the OFDM override for OFDM codes
 * and the CCK override for CCK codes when set, else the entry of the
 * code's NSS field capped at the stream count (a count of 0 counts as 1),
 * and entry 0 when that entry is 0.  0 without a pdev. */
uint8_t wal_pdev_get_tx_chainmask_for_nss(const wal_pdev *pdev, uint32_t rate_code);
/* The legacy chainmask overrides (0: none). */
void wal_rc_set_legacy_chainmask_override(wal_pdev *pdev, uint8_t cck, uint8_t ofdm);
/* The hardware's transmit and receive masks (whal_get_chainmask), and the
 * number of transmit chains. */
void wal_pdev_get_chainmask(wal_pdev *pdev, uint16_t *tx, uint16_t *rx);
uint32_t wal_pdev_get_num_chains(wal_pdev *pdev);
/* The factory test's fixed rate: the PHY reset command with a and b, the
 * masks refreshed from the hardware, then pdev event 0x2000 carrying the
 * transmit and receive masks in its two 16-bit fields. */
void wal_rc_set_ftm_fixed_rate(wal_pdev *pdev, uint32_t a, uint32_t b);
/* The multi-bandwidth flag: a change sets (non-zero) or clears the MAC's
 * transmit-control flags 0x12 and its per-radio bit 3.  The getter gives 0
 * for a null pdev. */
void wal_pdev_set_multi_bw(wal_pdev *pdev, uint32_t value);
uint32_t wal_pdev_get_multi_bw(const wal_pdev *pdev);
/* Word 8 of the pdev's radio parameter block. */
void wal_pdev_set_param_word8(wal_pdev *pdev, uint32_t value);
uint32_t wal_pdev_get_param_word8(const wal_pdev *pdev);
/* 10 log10(n) in hundredths of a dB for n = 1 to 8; 0 for n = 0 or above 8. */
uint32_t wal_rate_chain_gain(uint32_t n);
/* 1 when bits 16 and 17 of the pdev's feature word are both set. */
uint32_t wal_pdev_is_cfg_3(uint32_t mac_id);
void wal_pdev_feature_word_set(uint32_t mac_id, uint32_t word);
/* The pdev's rate-cap word: bits 0-7 the stream cap, bits 8-15 the MCS cap. */
void wal_pdev_rate_cap_set(uint32_t mac_id, uint32_t word);
uint32_t wal_pdev_rate_cap_get(uint32_t mac_id);

/* The pdev's TID bitmap of the aggregation limit (bit t: TID t takes the
 * vdev's limit). */
void wal_pdev_set_aggr_tid_bitmap(wal_pdev *pdev, uint32_t bitmap);
uint32_t wal_pdev_get_aggr_tid_bitmap(const wal_pdev *pdev);
/* The pdev's switch of the per-vdev fixed-rate slots. */
void wal_pdev_set_rate_slot_switch(wal_pdev *pdev, uint32_t on);
uint32_t wal_pdev_get_rate_slot_switch(const wal_pdev *pdev);
/* The pdev's per-vdev table of per-type words: setting an entry turns the
 * table on; vdev ids from WAL_RC_PDEV_TYPE_WORDS up have no entry. */
#define WAL_RC_PDEV_TYPE_WORDS 16u
void wal_pdev_set_type_word(wal_pdev *pdev, uint32_t vdev_id, uint32_t word);
/* 1 and *word when the pdev has the table and an entry for vdev_id. */
uint32_t wal_pdev_get_type_word(const wal_pdev *pdev, uint32_t vdev_id, uint32_t *word);

/* The forced chainmask of non-data frames: when on, its bits (1 when the
 * byte is 0) are added to every non-data rate's chainmask. */
void wal_pdev_set_nd_chain_override(wal_pdev *pdev, uint32_t on, uint8_t mask);
/* 1 and *mask when the override is on. */
uint32_t wal_pdev_get_nd_chain_override(const wal_pdev *pdev, uint8_t *mask);

/* The radio's protection code and its enable: when enabled, protection
 * frames of every unicast schedule go at code. */
void wal_pdev_set_prot_rate(wal_pdev *pdev, uint32_t enable, uint32_t code);
/* 1 and *code when the pdev's protection code is enabled. */
uint32_t wal_pdev_get_prot_rate(const wal_pdev *pdev, uint32_t *code);

/* ---- PHY/RF answers the rate glue reads --------------------------------------------------- */

/* The PHY/RF layer's transmit-power table (query 3: the LPI parameter),
 * its per-packet power lookup and its power information, its LPI chain
 * limit, and the rate-validity hook of the pdev.  The image's PHY/RF
 * layer keeps no such tables, so these answer from one settable record
 * per pdev: LPI 0, power 126 (information 0), no chain limit, every rate
 * valid. */
struct wal_rc_phy_answers {
    uint8_t lpi_param;
    int16_t tx_power;
    int16_t tx_power_info;
    uint8_t lpi_chain_limit;       /* 0: the channel has no LPI chain limit */
    uint8_t lpi_chainmask;         /* the limited chainmask */
    uint8_t max_power;             /* the PHY's maximum power (0.5 dB units) */
    uint32_t invalid_rix_bits[13]; /* bit rix set: the hook refuses that rate */
};
wal_rc_phy_answers *wal_rc_phy_answers_get(uint32_t mac_id);
uint8_t wal_pdev_get_lpi_param(wal_pdev *pdev);
/* Power of a rate: both results start as 126 and 0, the per-packet lookup
 * fills them and, with want_info, the information query again; the first
 * is returned. */
int16_t wal_rate_get_tx_power(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t want_info);
/* The rate-validity hook: 1 when the pdev may send rix. */
uint32_t wal_rc_pdev_rix_valid(const wal_pdev *pdev, uint32_t rix);

struct wal_peer;
struct wal_vdev;
/* The rate parameters of a peer's self-generated (non-data) frames, the
 * first of the three notify work areas (48 bytes, cleared by the
 * caller). */
struct wal_rc_nd_params {
    uint32_t rate_code; /* 16-bit rate_code */
    uint32_t rc_flags;  /* chain mask in bits 0-7, bandwidth from bit 21 */
    uint32_t tries;
    uint32_t nss; /* spatial streams of the rate (1-8) */
    uint32_t reserved[8];
};
static_assert(sizeof(wal_rc_nd_params) == 48, "the rate parameter work area is 48 bytes");
/* The non-data rate code of a peer on its vdev: 6 Mbit/s OFDM on a 5 or
 * 6 GHz pdev, 1 Mbit/s CCK on a 2.4 GHz one, one stream. */
uint32_t wal_rc_peer_non_data_rate_code(const wal_peer *peer, const wal_vdev *vdev);
/* Fills p for the peer's self-generated frames: the non-data rate code,
 * one try, one stream and the pdev's default transmit chain mask (entry
 * 0) at 20 MHz.  It does not take the peer's negotiated rates into
 * account. */
void wal_rc_peer_non_data_rc_param_setup(const wal_peer *peer, const wal_vdev *vdev, wal_rc_nd_params *p);
