/*
 * What the beacon construction (wlan_beacon_build_frame) reads besides the
 * vdev and its beacon context: the module-wide words it keeps (the MU EDCA
 * debug message id, the beacon-protection test element), the per-MAC
 * settings of the rewritten elements, and the TIM writer it shares with
 * the tests and the fuzz target.
 *
 * Everything is read and written on the thread of the beacon alert; the
 * settings are plain words that their owners store whole.
 */
#pragma once

#include <cstdint>

struct wlan_vdev;
struct bcn_build_result;

/* Element ids and extension ids the construction rewrites or finds. */
#define BCN_EID_TIM 5u
#define BCN_EID_QUIET 40u
#define BCN_EID_OMN 199u
#define BCN_EID_TWT 216u
#define BCN_EXT_ESP 11u
#define BCN_EXT_HE_OP 36u
#define BCN_EXT_MU_EDCA 38u

/* The device's TIM working bitmap and TWT element buffer. */
#define BCN_TIM_BITMAP_BYTES 256u
#define BCN_TWT_BUF_BYTES 260u
/* At most 251 bytes of partial virtual bitmap in one TIM element. */
#define BCN_TIM_PVB_MAX 251u
/* The TIM element at its longest: id, length, DTIM count and period,
 * bitmap control, bitmap. */
#define BCN_TIM_IE_MAX (5u + BCN_TIM_PVB_MAX)

/* The beacon descriptor's transmit flags and type bytes. */
#define BCN_DESC_TX_FLAGS 0x8018001u
#define BCN_DESC_TYPE 3u
/* Frames are cut to this unless the host's maximum beacon size is above. */
#define BCN_FRAME_MAX_DEFAULT 1500u

/* Writes the TIM element of bitmap into out (room bytes): DTIM count and
 * period (2 for 0), bitmap control (s - r) | group, bitmap bytes 0 to
 * r - 1, then bytes s to the last non-zero one, the partial bitmap cut at
 * 251 bytes; byte s alone when no byte would go out.  Returns the bytes
 * written, 0 (nothing written) when room is too small for the element. */
uint32_t wlan_bcn_tim_ie_write(uint8_t *out, uint32_t room, const uint8_t bitmap[BCN_TIM_BITMAP_BYTES], uint32_t r,
                               uint32_t s, uint32_t dtim_count, uint32_t dtim_period, uint32_t group);

/* A frame being written into a buffer of cap bytes: every write stops at
 * the buffer's end and marks the frame cut. */
struct bcn_out {
    uint8_t *base;
    uint32_t pos;
    uint32_t cap;
    uint32_t cut;
};
/* Appends n bytes of p, as many as there is room for. */
void bcn_out_put(bcn_out &o, const uint8_t *p, uint32_t n);

/* The active non-transmitting vdevs on the MAC of tx, the transmitting
 * vdev of a multiple-BSSID set, that name it (their transmitted BSSID is
 * tx's): at most max into out, their count returned; 0 for a vdev that
 * transmits no set. */
uint32_t bcn_mbssid_members(const wlan_vdev *tx, wlan_vdev **out, uint32_t max);
/* Fills the working bitmap for vdev's beacon and writes its TIM element
 * into out (room bytes): the bytes written (0 when it does not fit).
 * Notes the group traffic in res, then steps the DTIM count of the vdev
 * and of its set's members. */
uint32_t bcn_tim_build(wlan_vdev *vdev, uint8_t *out, uint32_t room, bcn_build_result *res);

/* The rewrites' per-MAC settings.  The WAL keeps none of them; they stay
 * 0 (the step off, or the value the element takes for 0) until their
 * owner sets them. */
struct wlan_bcn_pdev_cfg {
    uint32_t he_rts_load_en;   /* load-based HE RTS threshold */
    uint32_t he_rts_allow;     /* the pdev allows enabling the threshold */
    uint32_t he_rts_en_thresh; /* active users x receive-load percent that enables it */
    uint32_t rts_duration;     /* µs */
    uint32_t mu_edca_report;   /* MU EDCA packet-log reporting */
    uint32_t esp_ba_win_code;  /* 0: the ESP field's byte 0 is 0xB9 */
    uint32_t esp_airtime_frac; /* 0: from the channel load */
    uint32_t esp_ppdu_dur;     /* 0: 100 */
};
#define WLAN_BCN_PDEV_CFGS 2u
/* Null for a MAC id out of range. */
wlan_bcn_pdev_cfg *wlan_bcn_pdev_cfg_get(uint32_t mac_id);

/* The global report flag that lets the MU EDCA record reach the packet
 * log. */
#define WLAN_BCN_REPORT_MU_EDCA 0x400u
/* The packet-log record of the MU EDCA parameters. */
#define WLAN_BCN_PKTLOG_MU_EDCA 25u
#define WLAN_BCN_PKTLOG_MU_EDCA_LEN 24u

/* The module-wide words of the construction. */
struct wlan_bcn_build_words {
    uint32_t report_flags; /* WLAN_BCN_REPORT_* */
    uint32_t mu_edca_msg_id;
    /* The beacon-protection test element: id and length (both non-zero
     * when set), up to 20 data bytes, and the vdevs whose protected-frame
     * test mode is on (bit per vdev id). */
    uint8_t test_ie_id;
    uint8_t test_ie_len;
    uint8_t test_ie_data[20];
    uint32_t test_mode_vdevs;
};
wlan_bcn_build_words *wlan_bcn_build_words_get(void);
