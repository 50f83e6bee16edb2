/*
 * TWT element and action-frame codecs of the access point.
 *
 * The TWT element (id 216) and the TWT Setup, Teardown and Information
 * frame bodies are converted between their octets and the decoded
 * records below.  The WLAN layer's TWT frame handler runs the parsers on
 * every TWT frame a station sends and the frame send operation runs the
 * element builder; the TWT module parses its own transmitted frames again
 * at their completion.  Every octet parsed comes from the air: each read
 * is checked against the octets left, and a failure is a non-zero (or
 * zero-count) return that makes the caller drop the frame.
 *
 * The codecs keep no state of their own; they run on the caller's thread.
 */
#pragma once

#include <cstddef>
#include <cstdint>

struct wal_vdev;

/* ---- octets on the air ------------------------------------------------------------ */

#define TWT_IE_ID 216u
#define TWT_IE_HDR_LEN 2u
/* Individual element body: Control, Request Type, Target Wake Time, Nominal
 * Minimum Wake Duration, Mantissa, Channel; then the Link ID Bitmap. */
#define TWT_I_IE_BODY_LEN 15u
#define TWT_I_IE_LINK_BITMAP_LEN 2u
#define TWT_B_PARAM_SET_LEN 9u
#define TWT_B_RTWT_INFO_LEN 3u
#define TWT_MAX_PARAM_SETS 32u

/* Control octet */
#define TWT_CTRL_NDP_PAGING (1u << 0)
#define TWT_CTRL_RESP_PM (1u << 1)
#define TWT_CTRL_NEGO_SHIFT 2u
#define TWT_CTRL_NEGO_MASK 3u
#define TWT_CTRL_INFO_DIS (1u << 4)
#define TWT_CTRL_WAKE_DUR_UNIT (1u << 5)
#define TWT_CTRL_LINK_ID_PRESENT (1u << 6)

/* Request Type */
#define TWT_RT_REQUEST (1u << 0)
#define TWT_RT_CMD_SHIFT 1u
#define TWT_RT_CMD_MASK 7u
#define TWT_RT_TRIGGER (1u << 4)
#define TWT_RT_IMPLICIT (1u << 5) /* Last Broadcast Parameter Set in a broadcast set */
#define TWT_RT_FLOW_TYPE (1u << 6)
#define TWT_RT_FLOW_SHIFT 7u /* Broadcast TWT Recommendation in a broadcast set */
#define TWT_RT_FLOW_MASK 7u
#define TWT_RT_EXP_SHIFT 10u
#define TWT_RT_EXP_MASK 0x1Fu
#define TWT_RT_PROTECTION (1u << 15)

/* Broadcast TWT Info */
#define TWT_BI_RTWT (1u << 0)
#define TWT_BI_SCHED_SHIFT 1u
#define TWT_BI_SCHED_MASK 3u
#define TWT_BI_ID_SHIFT 3u
#define TWT_BI_ID_MASK 0x1Fu
#define TWT_BI_PERSIST_SHIFT 8u
#define TWT_B_RECOMMEND_RTWT 4u
#define TWT_B_TWT_SHIFT 10u /* broadcast Target Wake Time: TSF bits 10-25 */
#define TWT_B_TWT_MASK 0xFFFFull
#define TWT_RTWT_DL_VALID (1u << 0)
#define TWT_RTWT_UL_VALID (1u << 1)

/* Frame bodies: category 22 (unprotected S1G), actions 6, 7, 11. */
#define TWT_ACTION_CATEGORY 22u
#define TWT_ACTION_SETUP 6u
#define TWT_ACTION_TEARDOWN 7u
#define TWT_ACTION_INFO 11u
#define TWT_SETUP_HDR_LEN 3u /* category, action, dialog token */

/* TWT Flow field of a teardown */
#define TWT_TD_FLOW_MASK 7u
#define TWT_TD_BTWT_ID_MASK 0x1Fu
#define TWT_TD_NEGO_SHIFT 5u
#define TWT_TD_ALL (1u << 7)

/* TWT Information field */
#define TWT_INFO_FLOW_MASK 7u
#define TWT_INFO_RESP_REQ (1u << 3)
#define TWT_INFO_NEXT_REQ (1u << 4)
#define TWT_INFO_SIZE_SHIFT 5u
#define TWT_INFO_SIZE_MASK 3u
#define TWT_INFO_ALL (1u << 7)

/* Setup commands */
#define TWT_CMD_REQUEST 0u
#define TWT_CMD_SUGGEST 1u
#define TWT_CMD_DEMAND 2u
#define TWT_CMD_GROUPING 3u
#define TWT_CMD_ACCEPT 4u
#define TWT_CMD_ALTERNATE 5u
#define TWT_CMD_DICTATE 6u
#define TWT_CMD_REJECT 7u

/* Nominal wake duration unit in µs. */
#define TWT_WAKE_DUR_UNIT_US 256u

/* ---- decoded records -------------------------------------------------------------- */

/* d_param_set flags */
#define TWT_PS_F_REQUEST (1u << 0)
#define TWT_PS_F_TRIGGER (1u << 1)
#define TWT_PS_F_IMPLICIT (1u << 2)
#define TWT_PS_F_UNANNOUNCED (1u << 3)
#define TWT_PS_F_PROTECTION (1u << 4)

/* Target wake time values with a meaning of their own. */
#define TWT_TWT_NOT_GIVEN 0xFFFFFFFFFFFFFFFFull
#define TWT_TWT_AP_CHOICE 0xFFFFFFFFFFFFFFFEull /* beacon reference + 32768 µs */
#define TWT_TWT_SYMBOLIC_MASK 0xFFFFFFFFFFFFFF00ull
#define TWT_TWT_SYM_OFFSET 0xFFu /* low byte: beacon reference + TWT offset */
#define TWT_TWT_SYM_AP_CHOICE 0xFEu
/* TWT offset values */
#define TWT_OFFSET_AP_CHOICE 0x8000u
#define TWT_OFFSET_TWT_GIVEN 0xFFFFFFFFu

/* One TWT parameter set (48 bytes). */
struct alignas(8) d_param_set {
    uint8_t flow_id; /* or the broadcast recommendation */
    uint8_t btwt_id;
    uint8_t persistence;
    uint8_t pad0;
    uint32_t setup_cmd; /* TWT_CMD_* */
    uint16_t wake_dura_us;
    uint16_t pad1;
    uint32_t wake_intvl_us;
    uint16_t mantissa;
    uint16_t pad2;
    uint32_t twt_offset_us;
    uint64_t target_wake_time;
    uint8_t flags; /* TWT_PS_F_* */
    uint8_t pad3;
    uint16_t link_id_bitmap;
    uint8_t rtwt_dl_tids;
    uint8_t rtwt_ul_tids;
    uint16_t pad4;
    uint32_t rtwt_sched_info;
};
static_assert(sizeof(d_param_set) == 48, "a parameter set is 48 bytes");
static_assert(offsetof(d_param_set, target_wake_time) == 24, "parameter set layout");

/* twt_ie flags of the details header */
#define TWT_IE_F_BROADCAST (1u << 0)
#define TWT_IE_F_RESP_PM (1u << 1)
#define TWT_IE_F_NEGO_LOW (1u << 2)
#define TWT_IE_F_UNSOLICITED (1u << 3)
#define TWT_IE_F_INFO_DIS (1u << 4)
#define TWT_IE_F_WAKE_DUR_UNIT (1u << 5)

struct twt_ie_hdr {
    uint8_t flags; /* TWT_IE_F_* */
    uint8_t num_sets;
};

/* One setup frame, decoded: 16 bytes, then the parameter sets. */
struct alignas(8) twt_setup_details {
    uint8_t dialog_token;
    uint8_t pad0[3];
    twt_ie_hdr twt_ie;
    uint8_t pad1[10];
    d_param_set sets[TWT_MAX_PARAM_SETS];
};
static_assert(offsetof(twt_setup_details, sets) == 16, "details header is 16 bytes");
#define TWT_SETUP_DETAILS_BYTES(n) (16u + 48u * (n))

struct twt_teardown {
    uint8_t broadcast;
    uint8_t all;
    uint8_t flow_id;
    uint8_t btwt_id;
};

struct twt_info {
    uint8_t flow_id;
    uint8_t size; /* 0 none, 1 32 bits, 2 48 bits, 3 64 bits */
    uint8_t all;
    uint8_t pad;
    uint64_t next_twt;
};

/* ---- the codecs ------------------------------------------------------------------- */

/* The TSF and the beacon reference the broadcast decoder and the builder
 * read of a vdev (the TWT module's neighbour operations). */
uint64_t twt_ap_vdev_tsf(wal_vdev *vdev);
uint64_t twt_ap_vdev_bcn_ref(wal_vdev *vdev);

/* mantissa x 2^exponent; 0 (logged) when the product does not fit 32 bits
 * or the exponent is above 31, so that every decoder refuses it. */
uint32_t twt_power_2_mantissa(uint32_t mantissa, uint32_t exponent);
/* true and *exp when value = mantissa x 2^e exactly, e <= 31. */
bool twt_intvl_2_exponent(uint32_t value, uint32_t mantissa, uint32_t *exp);

/* The individual element at ie, avail octets readable from there: 0 and
 * *set filled, non-zero on failure. */
uint32_t twt_i_ie_2_d_param_set(d_param_set *set, const uint8_t *ie, uint32_t avail);
/* Broadcast sets in the len octets after Control: their count, 0 on failure. */
uint32_t twt_b_param_set_2_d_param_set(d_param_set *sets, const uint8_t *p, uint32_t len, wal_vdev *vdev);
/* The element at ie (avail octets readable): 0 and the header and sets of
 * det filled, non-zero on failure. */
uint32_t twt_parse_ie(twt_setup_details *det, const uint8_t *ie, uint32_t avail, uint32_t token_is_zero,
                      wal_vdev *vdev);
/* A setup frame body (category, action, token, element) of len octets:
 * 0 when parsed, non-zero on failure. */
uint32_t twt_parse_setup_frame(twt_setup_details *det, const uint8_t *body, uint32_t len, wal_vdev *vdev);
/* The TWT Flow field of a teardown body of len octets (category, action,
 * field): 0 when parsed. */
uint32_t twt_parse_teardown_frame(twt_teardown *res, const uint8_t *body, uint32_t len);
/* The TWT Information field and its next TWT, len octets from the field:
 * 0 when parsed, non-zero when the next TWT its size names is cut short. */
uint32_t twt_parse_info_field(twt_info *res, const uint8_t *field, uint32_t len);

/* Builds the element of det into buf (room for TWT_IE_BUF_BYTES): the
 * count of restricted broadcast sets.  det is the AP's own record. */
#define TWT_IE_BUF_BYTES 260u
uint32_t twt_build_ie(const twt_setup_details *det, wal_vdev *vdev, uint8_t *buf);
/* The information field and next TWT of info into out (room for 9
 * octets): the octets written. */
uint32_t twt_build_info_field(const twt_info *info, uint8_t *out);
