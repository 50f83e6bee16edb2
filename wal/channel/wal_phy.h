/*
 * The WAL PHY device's context queries: what each PHY reports of its
 * regulatory and frequency capabilities.
 */
#pragma once

#include <cstdint>

#define WAL_PHY_CTX_PARAM_WORDS 15u

/*
 * The answer of one PHY: word 0 is left for the caller (a TLV header or the
 * PHY index), words 1 to 14 are the PHY's values in this order.
 */
struct wal_phy_ctx_param {
    uint32_t slot0;
    uint32_t phy_id;
    uint32_t eeprom_rd;
    uint32_t regcap1;
    uint32_t regcap2;
    uint32_t wireless_modes;
    uint32_t low_2ghz_chan;
    uint32_t high_2ghz_chan;
    uint32_t low_5ghz_chan;
    uint32_t high_5ghz_chan;
    uint32_t ext_wireless_modes;
    uint32_t rsvd[4];
};
static_assert(sizeof(wal_phy_ctx_param) == WAL_PHY_CTX_PARAM_WORDS * 4, "fifteen words");

/* Fills words 1 to 14 of out for PHY phy (word 0 untouched); 0, or -1 for a
 * PHY that does not exist. */
int wal_phy_get_ctx_param(uint32_t phy, uint32_t *out);

struct wal_pdev;

/* Attaches the PHY device's debug-log buffers (device attach). */
void wal_phy_dev_attach_dbglog(void);
/* Non-zero when the device supports smart antenna. */
uint32_t wal_phy_smart_antenna_supported(wal_pdev *wp);

/* Sets a pdev attribute by kind (9: OBSS interference handling of a proxy
 * station; 29: the OBSS detection enable word); always 0. */
#define WAL_PDEV_ATTR_OBSS_DET 29u
uint32_t wal_pdev_obss_int_config(wal_pdev *pdev, uint32_t kind, uint32_t value);
/* The last calls, oldest first (a ring of WAL_PDEV_ATTR_LOG); returns the
 * count copied. */
struct wal_pdev_attr_call {
    wal_pdev *pdev;
    uint32_t kind;
    uint32_t value;
};
#define WAL_PDEV_ATTR_LOG 16u
uint32_t wal_pdev_obss_int_calls(wal_pdev_attr_call *out, uint32_t max);
void wal_pdev_obss_int_calls_clear(void);

/* ---- interference (AWGN/OBSS) detection timer ------------------------------------- */

/* The detector settings every AWGN configuration copies (thresholds,
 * guard interval and transmit/receive properties, one byte each). */
#define WAL_AWGN_CFG_BYTES 8u
extern uint8_t g_wal_awgn_det_cfg[WAL_AWGN_CFG_BYTES];
/* Two words per bandwidth class 0-4 (ed and gi of the log line); filled
 * by the configuration layer. */
extern uint32_t g_wal_awgn_class_words[5][2];
/* The configured 64-bit value an AWGN configuration copies. */
extern uint64_t g_wal_awgn_cfg_word;
/* With get: the armed flag.  Armed and enable: 14.  Armed and not enable:
 * disarms the interference check.  Not armed and enable: arms it on the
 * calling WLAN thread, periodic, every period_ms (100 when 0).  The armed
 * flag and the period are kept in the pdev. */
#define WAL_AWGN_TIMER_ALREADY 14u
uint32_t wal_pdev_awgn_timer_ctl(wal_pdev *pdev, uint32_t get, uint32_t enable, uint32_t period_ms);

/* The widest bandwidth code that avoids the hit 20 MHz segments of a
 * segment bitmap (bit 0 the primary): 5 when the low byte is 0, 3 when a
 * segment 4-7 is hit, 2 when segment 2 or 3 is hit, else bit 1 of the
 * bitmap. */
void wal_pdev_seg_bitmap_to_bw(uint32_t bitmap, uint32_t *bw);

/* ---- radar detector programming ------------------------------------------------------ */

struct wal_channel;
/* Programs the radar detector of the pdev's PHY for chan's operating
 * bandwidth (logged with the phy mode); flag 1 on a channel change. */
void wal_phy_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flag);
struct wal_phy_prog_dfs_rec {
    uint32_t count;
    uint32_t mhz;
    uint32_t phy_mode;
    uint32_t flag;
};
const wal_phy_prog_dfs_rec *wal_phy_prog_dfs_last(void);
