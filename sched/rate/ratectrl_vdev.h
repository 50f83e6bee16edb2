/*
 * Rate control's per-vdev record (rc_vdev): the vdev's rate masks, chain
 * settings, non-data rates, RTS/CTS rates with their alternate, and the
 * board's rate limits and green-TX parameters.
 *
 * Who drives it: the WLAN vdev manager calls rc_vdev_create at vdev create
 * and rc_vdev_free at vdev delete (both on "WLAN BE"); vdev parameter
 * commands call the mask and mode setters there too.  The rate find and
 * the completion update on the scheduler thread read the record, choose
 * the RTS rate and count its uses; the counters are bytes that only that
 * thread writes.
 *
 * What must never fail: a vdev without a record (the 400-byte pool was
 * empty) keeps working: its non-data rate is 0xFF and the RTS functions
 * do nothing.  Host values (masks, fixed-rate words, chain modes) are
 * range-checked; an unknown mask type is ignored.
 */
#pragma once

#include <cstdint>

struct wal_vdev;
struct wal_pdev;
struct rc_node;

#define RC_VDEV_BYTES 400u
#define RC_VDEV_PAIRS 11u
#define RC_NONDATA_NONE 0xFFu
#define RC_RATE_CODE_NONE 0xFFFFu
#define RC_RTS_NONE (-1)

/* The board's rate-limit block (76 bytes, Part of the board data). */
#define RC_BOARD_RATE_LIMIT_BYTES 76u

/* Bits of the vdev's rate-control flag byte. */
#define RC_VDEV_F_GTX_LOG 0x01u
#define RC_VDEV_F_GTX_SUBMODE 0x06u
#define RC_VDEV_F_GTX_DISABLE 0x08u
#define RC_VDEV_F_SVC_CLASS 0x10u
#define RC_VDEV_F_SINGLE_CHAIN 0x40u

/* The vdev's multi-user setting that gives its peers OFDMA and MU-MIMO
 * rate states. */
#define RC_VDEV_MU_RATES 2u

struct rc_vdev_body {
    const void *table;                     /* the rate table */
    wal_vdev *vdev;                        /* owner */
    uint64_t valid_mask[RC_VDEV_PAIRS][2]; /* per rate-mask pair; [0] legacy */
    uint32_t legacy_override[2];           /* non-zero: the host set the legacy mask */
    uint16_t nondata_rc[2];                /* data-class and management variants */
    uint32_t txbf[4];
    uint8_t txbf_byte;
    uint8_t chain_mode; /* kept only when <= 6 */
    uint8_t chain[2];
    uint8_t max_nss;    /* 1 or 2 */
    uint8_t mu_setting; /* RC_VDEV_MU_RATES: multi-user rate states allowed */
    uint8_t rc_flags;   /* RC_VDEV_F_* */
    uint8_t fixed_tpc_en;
    int16_t rts_def_rix;
    int16_t rts_alt_rix;
    int16_t rts_cur_rix;
    uint8_t rts_def_uses;
    uint8_t rts_def_fails;
    uint8_t rts_alt_uses;
    uint8_t rts_alt_fails;
    uint8_t fixed_tpc;
    uint8_t pad0;
    uint32_t rts_clear;
    uint8_t class_max_tpc[6]; /* board limits by class group */
    uint8_t board_nondata[3];
    uint8_t pad1;
    uint32_t nondata_mask[2];
    /* green TX */
    uint8_t gtxPERThreshold;
    uint8_t gtxPERMargin;
    uint8_t gtxTPCstep;
    int8_t gtxTPCMin;
    uint8_t gtxTPCMinCck;
    uint8_t gtxBWMask;
    uint8_t pad2[2];
    uint32_t userGtxMask;
    uint32_t fixed_rate;     /* the host's fixed-rate word, 0xFFFFFFFF none */
    uint32_t data_rate_code; /* the debug command's data rate, 0xFFFF none */
    uint8_t mode_nss;        /* the NSS the host's rate-control mode set (1 or 2) */
};

struct rc_vdev : rc_vdev_body {
    uint8_t reserved[RC_VDEV_BYTES - sizeof(rc_vdev_body)];
};
static_assert(sizeof(rc_vdev) == RC_VDEV_BYTES, "the vdev record is a 400-byte pool element");

/* The record of a vdev, or null (none made, pool empty, vdev null). */
rc_vdev *rc_vdev_get(const wal_vdev *vdev);

/* Takes a record from the pool when the vdev has none, clears it, fills
 * the defaults and the board values.  Without a pool (rate control not
 * attached) or with the pool empty the vdev stays without one. */
void rc_vdev_create(wal_vdev *vdev);
/* Returns the record to the pool; nothing for a vdev without one. */
void rc_vdev_free(wal_vdev *vdev);
void rc_vdev_defaults(wal_vdev *vdev, rc_vdev *r);
void rc_vdev_board_apply(wal_vdev *vdev, rc_vdev *r);

/* The rate code for non-data frames of vdev (variant 0 data class, 1
 * management) for node (or none): 0xFF without a record, 0xFFFF when no
 * legacy rate remains. */
uint32_t rc_get_nondata_rc(const wal_vdev *vdev, const rc_node *node, uint32_t variant);

/* RTS/CTS rate: requested code 0xFF chooses the non-data rate of the
 * vdev's own peer. */
void _RATE_SetRtsCtsRate(wal_vdev *vdev, rc_vdev *r, uint32_t rate_code);
void rc_rts_alt_set(wal_vdev *vdev, rc_vdev *r);
/* The RTS rix to use with a data rate of data_kbps (re-chooses every 16
 * counted exchanges). */
int32_t rc_rts_rate_choose(rc_vdev *r, uint32_t data_kbps);
/* Counts one RTS exchange at rix, failed or not. */
void rc_rts_count(rc_vdev *r, int32_t rix, uint32_t failed);

void rc_vdev_update_chainmask(wal_vdev *vdev);
void rc_vdev_set_mode(wal_vdev *vdev, uint32_t mode);
void rc_vdev_rate_mask_set(rc_vdev *r, uint32_t type, uint32_t value);
void rc_vdev_fixed_rate_set(wal_vdev *vdev, uint32_t rate_word);

/* CCK (enable) or OFDM non-data rates of every vdev and peer of a 2.4 GHz
 * pdev. */
void rc_pdev_set_band_rate_mask(wal_pdev *pdev, uint32_t enable);

/* The RTS rix of the peer's node (its copy of the vdev's default), -1 none. */
int32_t rc_node_rts_rix(const rc_node *node);
