/*
 * The WAL PHY device's own records: the PHY capability area the device
 * attach builds from the baseband's capability report, the transceiver's
 * set-up at PHY init, the per-MAC word the packet log's time-sync block
 * carries and the management path's receive-chain record.
 *
 * The capability attach runs once, on the thread that creates the WLAN
 * device context ("WLAN BE" on the host's first WLAN start), before the
 * pdevs exist; the other calls run on the pdev's threads and only read.
 * Entry n of the report is hardware mode n, in the record layout the PHY
 * layer's readers share (phy/phyrf_util.h): an entry the baseband does not
 * mark present, or the board data marks absent (first word 255), and mode
 * 6 are skipped.
 */
#pragma once

#include <cstdint>

struct wal_pdev;
struct phyrf_phy_ctx;

/* ---- the capability area ---------------------------------------------------------------- */

/* Where a mode entry of the baseband's report keeps what is read here:
 * the flags word first (phyrf_HwModeIsPresent), then two bytes and a
 * 16-bit value, and at WAL_PHY_SRC_PDEV_AT its 180-byte per-pdev part. */
#define WAL_PHY_SRC_BYTE_A_AT 4u
#define WAL_PHY_SRC_BYTE_B_AT 5u
#define WAL_PHY_SRC_HALF_AT 8u
#define WAL_PHY_SRC_PDEV_AT 16u
#define WAL_PHY_SRC_PDEV_BYTES 180u

/* Offsets inside the per-pdev part. */
#define WAL_PHY_SRC_FLAGS_A 0u  /* u32: bits 0x2, 0x4, 0x8 */
#define WAL_PHY_SRC_FLAGS_B 4u  /* u32: bits 0x2 to 0x40 */
#define WAL_PHY_SRC_BOOLS 8u    /* four bytes, each 1 when the feature is there */
#define WAL_PHY_SRC_MAX3 12u    /* u8, taken only when at most 3 */
#define WAL_PHY_SRC_MAX2 13u    /* u8, taken only when at most 2 */
#define WAL_PHY_SRC_SEL7 14u    /* u8, seven-way selector 0-6 */
#define WAL_PHY_SRC_MASK_A 16u  /* u16 */
#define WAL_PHY_SRC_MASK_B 18u  /* u16 */
#define WAL_PHY_SRC_CAP 20u     /* four u32 capability words */
#define WAL_PHY_SRC_BLOCK_A 36u /* 40 bytes */
#define WAL_PHY_SRC_BLOCK_B 76u /* 40 bytes */
#define WAL_PHY_SRC_PTR_C 116u  /* u32 address of a 40-byte block, 0: none */
#define WAL_PHY_SRC_PTR_D 120u  /* u32 address of a 40-byte block, 0: none */

#define WAL_PHY_CAP_BOOLS 4u
#define WAL_PHY_CAP_WORDS 4u
#define WAL_PHY_CAP_BLOCKS 4u
#define WAL_PHY_CAP_BLOCK_BYTES 40u

/* One pdev's capabilities in one mode (348 bytes). */
struct wal_phy_caps_sub {
    uint32_t feature[WAL_PHY_CAP_BOOLS]; /* 1 where the report's byte is 1 */
    uint32_t max3;                       /* the report's value when at most 3, else 0 */
    uint32_t max2;                       /* the report's value when at most 2, else 0 */
    uint32_t flags;                      /* bits 0-2 from flags A, bits 3-8 from flags B */
    uint32_t setting;                    /* 2, 4 or 5 from the seven-way selector */
    uint32_t count_a;                    /* population of mask A less one (0 without bits) */
    uint32_t count_b;
    uint32_t cap[WAL_PHY_CAP_WORDS]; /* re-packed capability words */
    uint8_t block[WAL_PHY_CAP_BLOCKS][WAL_PHY_CAP_BLOCK_BYTES];
    uint32_t fixed0; /* bits 0-13 183, bits 14-27 55 */
    uint32_t fixed1; /* bits 0-14 0x406B, bits 15-27 68 */
    uint32_t capw[4];
    uint32_t rsvd[27];
};
static_assert(sizeof(wal_phy_caps_sub) == 348, "a pdev's sub-record is 348 bytes");

/* A mode's record (360 bytes, indexed by the mode). */
struct wal_phy_mode_rec {
    uint32_t mode;
    uint8_t byte_a, byte_b;
    uint16_t half;
    uint32_t pdevs; /* pdevs the sub-record was converted for */
    wal_phy_caps_sub sub;
};
static_assert(sizeof(wal_phy_mode_rec) == 360, "a mode record is 360 bytes");

/* A buffer descriptor: six 16-bit fields (field 1 is f[0]). */
struct wal_phy_buf_desc {
    uint16_t f[6];
};
#define WAL_PHY_CAPS_MODES 8u
#define WAL_PHY_DESC_KINDS 3u /* kinds 0, 1 and 3 */
#define WAL_PHY_CAPS_MAX_PDEVS 10u
#define WAL_PHY_CAPS_BYTES 3240u
struct wal_phy_dev_caps {
    wal_phy_mode_rec mode[WAL_PHY_CAPS_MODES];
    wal_phy_buf_desc desc[WAL_PHY_CAPS_MAX_PDEVS][WAL_PHY_DESC_KINDS];
};
static_assert(sizeof(wal_phy_dev_caps) == WAL_PHY_CAPS_BYTES, "the capability area is 3240 bytes");

/* The device record of the PHY device attach. */
struct wal_phy_dev_rec {
    uint32_t dbglog_buf;  /* the platform's debug-log buffer handle */
    uint8_t report_flags; /* the first byte of the report's trailer */
    uint8_t attached;     /* set before the capability attach */
    uint16_t pad;
    uint32_t caps_ready; /* 1 after the attach */
    uint32_t dbg_ready;  /* 1 after the attach */
    uint32_t dbg_level;  /* 6 after the attach */
    wal_phy_dev_caps caps;
};

/* Builds rec's capability area from the baseband's report (0x500): the
 * area is cleared, every entry whose mode word is 0-5 or 7 fills the
 * record of that mode, and each pdev of the soc (1 without a soc, at most
 * WAL_PHY_CAPS_MAX_PDEVS) gets its three buffer descriptors.  Returns 0,
 * or 3 without rec or a report (the area is then left cleared). */
uint32_t wal_phy_dev_caps_attach(wal_phy_dev_rec *rec);
/* The device record the WLAN device attach fills (wal_phy_dev_attach_dbglog). */
wal_phy_dev_rec *wal_phy_dev_rec_get(void);
/* Selector values 3-6 give the wide settings (4 and 5) only while the
 * platform allows them; else 2.  On by default. */
void wal_phy_caps_wide_setting_set(uint32_t on);

/* ---- the transceiver's set-up ---------------------------------------------------------- */

/* The byte of the transceiver's board image (selector 0x117xx kind 0)
 * that asks for the PHY/RF set-up. */
#define WAL_TRX_INIT_BOARD_AT 384u
/* When the board image's byte is non-zero, runs the PHY/RF transceiver
 * set-up on phy; *flag = 1 when it did, 0 when not (no image, a zero
 * byte, or no PHY).  flag may be null. */
void wal_pdev_trx_init(uint32_t *flag, phyrf_phy_ctx *phy);

/* ---- packet log --------------------------------------------------------------------------- */

/* The 16-bit per-MAC word of the pdev's MAC (the WHAL's per-MAC state
 * reader) that the packet log's time-sync block carries; 0 without a
 * pdev or a MAC state. */
uint16_t wal_pdev_get_pktlog_hdr_word(const wal_pdev *pdev);

/* ---- the management path's receive-chain record ------------------------------------------ */

/* What the management path needs to turn a frame's RSSI into dBm and to
 * know the chains it came in on. */
struct wal_mgmt_rx_chain_rec {
    uint16_t tx_chainmask;
    uint16_t rx_chainmask;
    uint32_t rx_chains; /* chains of the receive mask */
    int32_t nf_dbm;     /* the PHY's noise floor: RSSI (dB above it) + nf_dbm = dBm */
};
/* Fills rec from the PHY's current chain masks and its noise floor in
 * dBm.  0, or 3 without a pdev, a PHY or rec (rec untouched). */
uint32_t wal_pdev_mgmt_rx_chain_config(wal_pdev *pdev, wal_mgmt_rx_chain_rec *rec);
