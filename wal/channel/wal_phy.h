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

/* Sets a pdev attribute by kind (5: the fourth word of the MAC's first
 * beacon-slot entry; 9: OBSS interference handling of a proxy station; 29:
 * the OBSS detection enable word); always 0. */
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

/* ---- PHY wrappers and pdev attributes ---------------------------------------------- */

/* Baseband debug command cmd (0 to 9) of the factory test with up to seven
 * further arguments; above 9 nothing. */
#define WAL_PHY_BB_DBG_LAST 9u
void wal_phy_bb_debug_cmd(wal_pdev *pdev, uint32_t cmd, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4, uint32_t a5,
                          uint32_t a6, uint32_t a7);

/* Reads attribute kind into out (one word unless the kind says more: 13
 * eight bytes, 23 eight words, 7 the 212-byte aggregate); 0, or 3 for a
 * kind it does not know, a null pdev or out. */
#define WAL_PDEV_ATTR_UNKNOWN 3u
#define WAL_PDEV_ATTR_AGG_BYTES 212u
uint32_t wal_pdev_attr_get(wal_pdev *pdev, uint32_t kind, void *out);
/* The aggregate of kind 7, summed over every pdev of the soc (only the
 * pdev asked for without a soc); the bytes after the record stay 0. */
#define WAL_PDEV_STATS_REC_WORDS 14u
#define WAL_PDEV_AGG_VDEV_SUMS 6u
#define WAL_PDEV_AGG_BLOCK2_SUMS 4u
struct wal_pdev_attr_agg {
    uint32_t vdev_sum[WAL_PDEV_AGG_VDEV_SUMS];     /* row words 1, 2, 3, 6, 7 and 8 over vdevs and rows */
    uint32_t block2_sum[WAL_PDEV_AGG_BLOCK2_SUMS]; /* second-block words 1 to 4 over vdevs */
    uint32_t stats[WAL_PDEV_STATS_REC_WORDS];      /* the pdevs' statistics records */
    uint32_t rsvd[29];
};
static_assert(sizeof(wal_pdev_attr_agg) == WAL_PDEV_ATTR_AGG_BYTES, "the aggregate is 212 bytes");
/* Clears the pdev's statistics record (the WAL's unit-test command 52). */
void wal_pdev_stats_rec_clear(wal_pdev *pdev);

/* The attribute record of a pdev's MAC: what the setters store. */
struct wal_pdev_attr_rec {
    uint32_t word12;
    uint32_t word14;
    uint8_t opt_byte; /* bits 0, 1, 2, 4 kinds 15, 16, 17, 19; bit 6 the vdev bridge */
    uint8_t byte21;
    uint8_t byte25;
    uint8_t mac_byte5;
    uint32_t opt_word; /* bit 1 kind 9 */
    uint32_t ctr_pair[2];
    uint16_t half3;
    uint32_t stats[14];     /* the pdev's 56-byte statistics record: word 0 is kind 6 */
    uint8_t smart_ant_mode; /* the last smart-antenna configuration's mode */
    uint32_t hw_counters[5]; /* the MAC's counters as wal_pdev_get_hw_counters last read them */
};
#define WAL_PDEV_ATTR_OPT_BRIDGE (1u << 6)
wal_pdev_attr_rec *wal_pdev_attr_rec_get(const wal_pdev *pdev);

/* The MAC's five CCA counters handed out in the order the factory test
 * reads them: CCA busy, cycles, transmit, receive, own-BSS receive; a null
 * pointer is skipped.  0, or 3 without a pdev or MAC. */
uint32_t wal_pdev_get_cca_counters(wal_pdev *pdev, uint32_t *busy, uint32_t *cycles, uint32_t *tx, uint32_t *rx,
                                   uint32_t *own_rx);

/* Smart antenna: the configuration request's enable and mode bytes (the
 * mode is kept in the attribute record), and the receive antenna written
 * to the MAC when enable is set.  Both log their values. */
struct wal_smart_ant_req {
    uint8_t enable;
    uint8_t mode;
};
void wal_pdev_smart_ant_cfg(wal_pdev *pdev, const wal_smart_ant_req *req);
void wal_pdev_smart_ant_rx(wal_pdev *pdev, uint32_t antenna, uint32_t enable);

/* The home channel switch time in microseconds (logged). */
#define WAL_PDEV_HOME_CHAN_SWITCH_US 15360u
uint32_t wal_pdev_home_chan_switch_time(void);
/* Publishes the pdev event of mask 0x8000000 (WAL_PDEV_EVT_SCHED_REQ of
 * wal_pdev_evt.h) with word as payload word 0. */
void wal_pdev_hw_stats_req(wal_pdev *pdev, uint32_t word);
/* With bit 6 of the pdev's attribute option byte, registers the pdev's
 * vdev bridge for vdev event 0x800 on the new vdev. */
struct wal_vdev;
void wal_pdev_vdev_bridge_attach(wal_vdev *vdev);

/* The platform's regulatory record as the pdev's regulatory set-up reads
 * it: the domain byte for channels above 2999 MHz, the one for 2 GHz
 * channels, and a byte per pdev index (-32: the domain is not applied). */
#define WAL_REG_DOMAIN_SKIP (-32)
struct wal_reg_domain {
    uint8_t domain_5g;
    uint8_t domain_2g;
    int8_t pdev_byte[2];
};
/* The platform's regulatory record: this image's platform holds no
 * regulatory table, and every byte reads 0.  The entry sits in a file of
 * its own (wal_reg_domain_call.cpp). */
wal_reg_domain wal_reg_domain_get(void);
/* After a regulatory change: the pdev's regulatory domain (parameter 50)
 * and CCA region (parameter 150) for its current channel, the option
 * word's LPI bit (27) and region bits (28-31).  With LPI the CCA regions
 * come from the PHY/RF regulatory layer, which gives none here: the
 * region bits are cleared and parameter 150 is left. */
#define WAL_PDEV_PARAM_REG_DOMAIN 50u
#define WAL_PDEV_PARAM_CCA_REGION 150u
void wal_pdev_regdomain_cca_set(wal_pdev *pdev);

/* Puts the MACs to sleep: the global reset of mode 6, then receive
 * suspend of pdev 0 for module 19; unless that answers 1 (suspended), a
 * MAC-only reset (flags 10 and cause 2, or flags 2 and cause 0x800002 when
 * it answered 7); then polls the MAC until it is ready, at most 300 times.
 * 0, 3 without pdev 0, or 14 when the MAC never became ready. */
#define WAL_SLEEP_RESET_MODE 6u
#define WAL_SLEEP_RX_MODULE 19u
#define WAL_SLEEP_POLLS 300u
#define WAL_SLEEP_NO_PDEV 3u
#define WAL_SLEEP_TIMEOUT 14u
uint32_t wal_pdev_sleep_enter(void);
/* Wakes the MACs again: waits for pdev 0's MAC (at most WAL_SLEEP_POLLS
 * polls), resumes its receive for module 19 and runs the global reset of
 * mode 6.  0, 3 without pdev 0, or 14 when the MAC never answered (the
 * receive is then left suspended and no reset runs). */
uint32_t wal_pdev_sleep_exit(void);

/* The MAC's five counters (transmit, receive, CCA busy, cycles, own-BSS
 * receive) read now, kept in the pdev's attribute record and copied to
 * out when it is not null.  0, or 3 without a pdev or MAC (nothing
 * changes). */
#define WAL_PDEV_HW_COUNTERS 5u
uint32_t wal_pdev_get_hw_counters(wal_pdev *pdev, uint32_t *out);

/* The largest and smallest power (0.5 dB units) of the pdev's rate power
 * table over every rate and both bandwidths, logged as "InfoTPC: Max TPC
 * = %d Min TPC = %d\n" and handed out (a null pointer is skipped).  0, or
 * 3 without a pdev or table (nothing logged or written). */
uint32_t wal_pdev_tpc_info(wal_pdev *pdev, int32_t *max_tpc, int32_t *min_tpc);

/* ---- the factory test's one-call PHY wrappers ------------------------------------- */

/* Each hands its arguments unchanged to one PHY/RF command of the pdev's
 * PHY (its handle first, then the arguments, then the command's kind where
 * the command takes one) and returns what the command answers.  A null
 * pdev or a pdev without a PHY sends nothing and answers 0. */
uint32_t wal_pdev_trx_cmd_11639(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
/* The reset of the one-point calibration data of band a (transceiver
 * selector 0x11602, kind 6). */
uint32_t wal_phy_reset_one_point_cal(wal_pdev *pdev, uint32_t a);
uint32_t wal_pdev_xtal_get(wal_pdev *pdev);
/* The transmit power control values a, b (16 bits) and c (transceiver
 * command 0x10807). */
uint32_t wal_phy_set_tpc_values(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c);
uint32_t wal_pdev_trx_cmd_10C06(wal_pdev *pdev, uint32_t a);
/* The baseband reset interface's constant word (reset-interface selector
 * 0x505, kind 0). */
uint32_t wal_phy_reset_constant(wal_pdev *pdev);
uint32_t wal_pdev_trx_cmd_10E08(wal_pdev *pdev, uint32_t a);
uint32_t wal_pdev_trx_cmd_10808(wal_pdev *pdev, uint32_t a, uint32_t b);
uint32_t wal_pdev_trx_cmd_10809(wal_pdev *pdev, uint32_t a, uint32_t b);
uint32_t wal_pdev_rx_deaf(wal_pdev *pdev, uint32_t a);
/* The accumulated closed-loop power control error into the word at
 * address a (transceiver selector 0x10800, kind 3). */
uint32_t wal_phy_clpc_accum_error(wal_pdev *pdev, uint32_t a);
/* The two latest thermal readings into the two bytes at address a
 * (transceiver command 0x1080D). */
uint32_t wal_phy_latest_therm(wal_pdev *pdev, uint32_t a);
uint32_t wal_pdev_trx_cmd_10C00(wal_pdev *pdev, uint32_t a, uint32_t b);
uint32_t wal_pdev_trx_cmd_1121A(wal_pdev *pdev);
uint32_t wal_pdev_trx_cmd_1122A(wal_pdev *pdev, uint32_t a, uint32_t b, uint8_t c);
uint32_t wal_pdev_reset_query_517(wal_pdev *pdev, uint32_t a, uint32_t b);
uint32_t wal_pdev_trx_cmd_11249(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c);
struct wlanTpcPowerCmd;
/* The host's transmit power compliance on the pdev: the command goes to
 * the PHY/RF layer's AFC compliance routine of the pdev's MAC, the MAC's
 * response power tables and power limits are programmed again, and every
 * entry of the platform's power table with a power is marked applied.
 * Returns 0 (nothing but the marks without a pdev of a known MAC). */
uint32_t wal_pdev_apply_tpc_compliance(wal_pdev *pdev, const wlanTpcPowerCmd *cmd);
/* The PHY/RF layer's current mode value (the soc hardware mode it was
 * told) when it is below WAL_PHY_MODE_VALUES; a larger one is reset to 0
 * there first, and 0 is returned. */
#define WAL_PHY_MODE_VALUES 8u
uint32_t wal_phy_mode_value(void);
/* The factory test's DPD request for channel on the pdev's PHY: with
 * settings (the enable word) the channel and settings go to the PHY/RF
 * layer's PAPRD channel request as they are; without, the PAPRD layer is
 * prepared first (every context idle) and the
 * channel is requested with DPD enabled.  0, or WAL_PHY_NO_PHY without a
 * PHY (nothing changes). */
uint32_t wal_pdev_phyrf_set_paprd(wal_pdev *pdev, uint16_t channel, const uint32_t *settings);
/* Receive listen of the factory test: the transceiver's command without a
 * PHY handle (0 in its place). */
uint32_t wal_pdev_rx_listen(void);
/* The factory test's regeneration of the calibration database.  The
 * caller's six words are, in order, the PHY id and five words the PHY/RF
 * regeneration takes no part of; the regeneration's pdev is the WAL pdev of
 * that PHY, found here (a caller's word is never taken as an address).
 * WAL_PHY_REGEN_DONE when the regeneration ran (it may still have skipped
 * itself by its own settings), WAL_PHY_REGEN_REFUSED for a PHY id beyond
 * the PHY/RF layer's PHYs, a PHY without a pdev or a MAC, or while a
 * regeneration of the PHY is already running. */
#define WAL_PHY_REGEN_DONE 0u
#define WAL_PHY_REGEN_REFUSED 1u
uint32_t wal_phy_regen_cal_db(uint32_t phy_id, uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4, uint32_t w5);
/* The DPD calibration of the pdev's PHY (nothing without one). */
void wal_phy_run_dpd_cal(wal_pdev *pdev);
/* The MAC correction of the pdev's PHY for a and b into *value: the PHY/RF
 * layer's answer, or 3 without a PHY or value (value untouched). */
#define WAL_PHY_NO_PHY 3u
uint32_t wal_phy_mac_correction(wal_pdev *pdev, uint32_t a, uint32_t b, int32_t *value);
/* 1 when bit of the pdev's PHY's calibration profile is set; 0 without a
 * PHY. */
uint32_t wal_phy_cal_profile_bit(wal_pdev *pdev, uint32_t bit);
/* Transceiver selector 0x195xx kind 22, and the baseband reset-interface
 * selector 0x501 kind 9 with a, of the pdev's PHY. */
uint32_t wal_pdev_trx_query_195xx(wal_pdev *pdev);
uint32_t wal_pdev_bb_reset_501(wal_pdev *pdev, uint32_t a);
/* The RF temperature state of MAC index mac_idx into flags: bit 0 bit 0
 * of the transceiver's answer to selector 0x195xx kind 17, bit 1 set when
 * the PHY's transceiver status query answers 0; the other bits kept.  1
 * when written; 0 (flags untouched) for an index at or above the soc's
 * pdev count, a MAC without a PHY context or a null flags. */
#define WAL_RF_TEMP_TRX_KIND 17u
#define WAL_RF_TEMP_HOT (1u << 0)
#define WAL_RF_TEMP_STATUS_IDLE (1u << 1)
uint32_t wal_pdev_get_rf_temp_state(uint32_t mac_idx, uint32_t *flags);
/* The transmit power command 0x1161B of the pdev's PHY. */
uint32_t whal_xmit_tpc_cmd(wal_pdev *pdev, uint32_t a, uint32_t b, uint32_t c);
/* Logs "wal_call_phyrf_ani_SetWeakLo : flag : %d" and sends the ANI
 * command 0x10A with flag (nothing without a PHY). */
uint32_t wal_call_phyrf_ani_SetWeakLo(wal_pdev *pdev, uint32_t flag);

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
/* The radar detector of the pdev's PHY for chan's operating bandwidth:
 * logs the phy mode; flag 1 on a channel change. */
void wal_phy_prog_dfs(wal_pdev *pdev, const wal_channel *chan, uint32_t flag);
