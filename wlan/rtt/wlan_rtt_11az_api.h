/*
 * Ranging (RTT): the 802.11az elements of the ranging action frames, how
 * they are found, checked, built and logged.
 *
 * Frame bodies are given from their category byte.  Everything here reads
 * what a peer sent: a field is read only where the element's and the
 * frame's lengths cover it, and a walk that would run past either ends
 * with nothing found.  All multi-byte fields are little-endian.
 */
#pragma once

#include <cstdint>

/* Element IDs and extensions. */
#define RTT_EID_EXT 255u
#define RTT_EXT_RANGING_PARAMS 101u
#define RTT_EXT_ISTA_AWE 98u
#define RTT_EXT_RSTA_AWE 99u
#define RTT_EXT_SEC_LTF 94u
#define RTT_EXT_FTM_SYNC 9u

/* Subelements of the Ranging Parameters element. */
#define RTT_SUB_NTB 0u
#define RTT_SUB_TB 1u
#define RTT_SUB_SEC_LTF 2u

/* Fixed parts. */
#define RTT_RP_FIXED_BYTES 10u  /* the Ranging Parameters element up to its subelements */
#define RTT_FTMR_FIXED_BYTES 3u /* category, action, trigger */
#define RTT_FTM_FIXED_BYTES 20u
#define RTT_LMR_FIXED_BYTES 21u
#define RTT_FRAME_HDR_BYTES 24u
#define RTT_LMR_MIN_FRAME 45u
#define RTT_LMR_SEC_MIN_FRAME 59u
#define RTT_NTB_SUB_BYTES 8u
#define RTT_SEC_LTF_SUB_BYTES 3u
#define RTT_FTM_SYNC_IE_BYTES 7u
#define RTT_SEC_LTF_IE_BYTES 14u

/* Format-and-bandwidth codes. */
#define RTT_11AZ_FMT_HE20 0u
#define RTT_11AZ_FMT_HE40 1u
#define RTT_11AZ_FMT_HE80 2u
#define RTT_11AZ_FMT_HE80P80 3u
#define RTT_11AZ_FMT_HE160_TWO_LO 4u
#define RTT_11AZ_FMT_HE160_ONE_LO 5u
#define RTT_11AZ_FMT_INVALID 63u
#define RTT_PREAMBLE_HE 4u

/* The Ranging Parameters element of an FTM request (action 32 or
 * protected 1) or FTM (action 33 or protected 2) of len bytes, or null. */
const uint8_t *wlan_rtt_get_ranging_params_ie(const uint8_t *body, uint32_t len);
/* The subelement id of a Ranging Parameters element (its length in
 * *out_len when given), or null. */
const uint8_t *wlan_rtt_11az_find_sub_elem_in_ranging_parameters_elem(const uint8_t *elem, uint32_t id,
                                                                      uint32_t *out_len);
/* 1 when the element's subelements fill it exactly and each TB
 * subelement is well formed; the element is longer than 10 bytes. */
uint32_t wlan_rtt_11az_check_ranging_param_sub_ie_len(const uint8_t *elem);
/* 1 when a TB subelement (inside its element) is well formed. */
uint32_t wlan_rtt_11az_check_tb_sub_elem(const uint8_t *sub);

/* The format-and-bandwidth code of an RTT bandwidth index (0 to 4), a
 * preamble and a phy mode; *is_err set when the code is not usable. */
uint32_t wlan_rtt_get_11az_ftm_chnl_code(uint32_t bw_idx, uint32_t preamble, uint32_t phy_mode, uint32_t *is_err);
/* The radio's count of RF local oscillators (160 MHz with one or two). */
void wlan_rtt_11az_rf_lo_count_set(uint32_t n);
uint32_t wlan_rtt_11az_rf_lo_count_get(void);

/* Builders: the bytes written to out, which has room for them. */
struct rtt_11az_rsta_window {
    uint16_t partial_tsf; /* TSF bits 10 to 25 */
    uint8_t duration;     /* 7 bits */
    uint8_t periodicity;
    uint8_t passive_tb; /* with the broadcast format only */
};
uint32_t wlan_rtt_11az_build_ntb_sub_elem(uint8_t *out, uint32_t min_100us, uint32_t max_10ms, uint32_t r2i_txp,
                                          uint32_t i2r_txp);
uint32_t wlan_rtt_11az_build_rsta_awe(uint8_t *out, const rtt_11az_rsta_window *w, uint32_t count, uint32_t broadcast);
/* count slots (9 bits), bitmap of ceil(count / 8) bytes with the bits
 * beyond the count cleared. */
uint32_t wlan_rtt_11az_build_ista_awe(uint8_t *out, uint32_t count, const uint8_t *bitmap);
uint32_t wlan_rtt_11az_build_ftm_sync_ie(uint8_t *out, uint32_t tsf_sync);

/* Loggers: role 1 ISTA, 2 RSTA. */
void log_ranging_param(const uint8_t *elem, uint32_t role);
void log_sec_ltf_IE(const uint8_t *elem);
/* A received LMR of len bytes (header included): 0 logged, -1 too short;
 * the LMRs marked invalid are counted. */
int32_t wlan_rtt_11az_log_lmr(const uint8_t *frame, uint32_t len);
uint32_t wlan_rtt_11az_invalid_lmr_count(void);
void wlan_rtt_11az_stats_reset(void);
