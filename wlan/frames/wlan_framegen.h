/*
 * Frame builders: the 802.11 frames the firmware sends by itself, and the
 * element finders every receive and beacon path uses.
 *
 * A builder takes a vdev, usually a peer, and the frame's variable fields,
 * allocates a management buffer (wal/wlan_buf_internal.h), reserves the
 * 802.11 header in the buffer's headroom, writes header and body and
 * returns the buffer, or null.  Sending is the caller's business (the
 * local sends of wlan/wlan_mgmt_local_txrx.h, or the ranging, power-save
 * and scan code that called it); a builder that fails after allocating
 * gives the buffer back.  The builders run on their caller's thread
 * ("WLAN BE", "WLAN RT0" or an offload thread) and touch only the new
 * buffer, the vdev's 12-bit management sequence counter (or the caller's
 * counter) and, for the probe-request application elements, the table
 * of wlan_frmgen_set_probe_req_app_ie: the vdev's owner thread owns all
 * of them, so nothing here takes a lock.
 *
 * The finders, the Reduced Neighbor Report parser and the receive-body
 * locator read frames from the air: they never read past the length they
 * are given, and an element whose length runs past it ends the walk with
 * nothing found.
 *
 * What a built buffer carries besides its bytes (its descriptor): the
 * frame length and start (kbf_len / kbf_frame), the buffer flags in the
 * control block's cb_flags (WLAN_FRMGEN_BUF_F_*, with the caller's
 * allocation flags), the TID or queue number (wlan_frmgen_buf_tid) and the
 * peer the frame is for (wlan_frmgen_buf_peer).
 */
#pragma once

#include <cstdint>

struct kbf;
struct wlan_vdev;
struct wlan_peer;
struct wlan_chan_rec;

/* ---- buffer flags (kbf_cb.cb_flags) ------------------------------------------------- */

#define WLAN_FRMGEN_BUF_F_MGMT 0x1u           /* a management or action frame */
#define WLAN_FRMGEN_BUF_F_NULL 0x4u           /* a null data frame */
#define WLAN_FRMGEN_BUF_F_RANGING 0x10u       /* the fine-timing-measurement request */
#define WLAN_FRMGEN_BUF_F_SEQ_SET 0x20000000u /* the sequence number came from the caller's counter */

/* The TID or queue number, and the peer, a builder left in the buffer. */
uint32_t wlan_frmgen_buf_tid(const kbf *buf);
wlan_peer *wlan_frmgen_buf_peer(const kbf *buf);

/* ---- the header ------------------------------------------------------------------------ */

#define WLAN_FRMGEN_HDR_LEN 24u
#define WLAN_FC0_ACTION 0xD0u
#define WLAN_FC0_PROBE_REQ 0x40u
#define WLAN_FC0_NULL 0x48u
#define WLAN_FC0_QOS_NULL 0xC8u
#define WLAN_FC0_CTS 0xC4u
#define WLAN_FC0_CF_END 0xE4u
#define WLAN_FC1_TO_DS 0x01u
#define WLAN_FC1_FROM_DS 0x02u
#define WLAN_FC1_PWR_MGT 0x10u
#define WLAN_FC1_PROTECTED 0x40u
#define WLAN_FC1_ORDER 0x80u

/* Frame control bytes 0 and 1, a zero Duration, the three addresses
 * (each only when given) and Sequence Control, little-endian, into the
 * first 24 bytes of frame. */
void wlan_frmgen_build_hdr(uint8_t *frame, uint16_t seq_ctrl, uint8_t fc0, uint8_t fc1, const uint8_t *addr1,
                           const uint8_t *addr2, const uint8_t *addr3);
/* Sequence Control of the next frame: the caller's counter when given
 * (the buffer, when given, then gets WLAN_FRMGEN_BUF_F_SEQ_SET), else the
 * vdev's; the counter is used shifted left by four and advances modulo
 * 4096. */
uint16_t wlan_frmgen_next_seq_ctrl(wlan_vdev *vdev, uint16_t *counter, kbf *buf);
/* Gives the vdev's counter back the sequence number of seq_ctrl (from
 * wlan_frmgen_next_seq_ctrl without a counter) of a frame that never went
 * out, when no frame has taken a number since; otherwise the number stays
 * skipped. */
void wlan_frmgen_seq_ctrl_unused(wlan_vdev *vdev, uint16_t seq_ctrl);

/* A small-pool buffer with no flags, or null. */
kbf *wlan_frmgen_alloc_mgmt_buf(void);

/* ---- protection of robust action frames -------------------------------------------- */

/* WAL peer attributes 21 (a pairwise key is installed) and 50 (the bytes
 * a protected frame grows by behind its body); 0 for a peer without WAL
 * peer. */
uint32_t wlan_frmgen_get_peer_param_21(const wlan_peer *peer);
uint32_t wlan_frmgen_get_peer_param_50(const wlan_peer *peer);
/* Whether the peer's connection uses protected management frames. */
bool wlan_frmgen_peer_pmf(const wlan_peer *peer);

/* ---- null, control and action frames ---------------------------------------------- */

/* Caller flags of wlan_frmgen_build_null_frame beside the allocation's. */
#define WLAN_FRMGEN_NULL_F_PWR_MGT 0x200u /* Power Management set */
#define WLAN_FRMGEN_NULL_F_ADDR3 0x1000u  /* the given addr3 wins; no QoS Null for a QoS peer */
#define WLAN_FRMGEN_NULL_F_QOS 0x40000u   /* a QoS Null whatever the peer */

/* A Null or QoS Null from addr2: to peer (a station vdev's frames go to
 * the distribution system, an access point's come from it); without a
 * peer addr1 and addr3 must be given, and a vdev of operating mode 0 sends
 * through its BSS peer (addr1 the given one or broadcast, addr3 the BSS's
 * BSSID).  A QoS Null for a QoS peer (unless WLAN_FRMGEN_NULL_F_ADDR3) or
 * with WLAN_FRMGEN_NULL_F_QOS; its QoS control carries the TID of access
 * category ac (0-4: TIDs 0, 1, 5, 6, 6; others 0), and to a QoS peer a
 * non-zero ht_control follows it with Order set.  The header is padded to
 * four bytes on a MAC that aligns QoS headers.  The access category is
 * the buffer's queue (the TID with an HT control). */
kbf *wlan_frmgen_build_null_frame(wlan_vdev *vdev, uint32_t ac, uint32_t flags, wlan_peer *peer, const uint8_t *addr1,
                                  const uint8_t *addr2, const uint8_t *addr3, uint32_t ht_control,
                                  uint16_t *seq_counter);
/* Whether the MAC's QoS headers are padded to four bytes (off by default). */
void wlan_frmgen_qos_hdr_align_set(uint32_t mac_id, uint32_t on);

/* A CTS to the vdev's own address with the given Duration (10 bytes), and
 * a CF-End to broadcast from it (16 bytes); flags are the allocation's. */
kbf *wlan_frmgen_get_cts_to_self(wlan_vdev *vdev, uint32_t flags, uint32_t duration);
kbf *wlan_frmgen_get_cf_end(wlan_vdev *vdev, uint32_t flags);

/* Block-ack action frames (category 3). */
#define WLAN_FRMGEN_BA_ADDBA_REQ 0u
#define WLAN_FRMGEN_BA_ADDBA_RESP 1u
#define WLAN_FRMGEN_BA_DELBA 2u
#define WLAN_FRMGEN_BA_OPT_ADDBA_EXT 0x1u /* add the ADDBA Extension element */
struct wlan_frmgen_ba_params {
    uint16_t param_set; /* block-ack parameter set (DELBA: its parameter set) */
    uint16_t ssc;       /* starting sequence control, status code, or DELBA's reason code */
    uint8_t caps;       /* ADDBA capabilities of the extension element */
    uint8_t options;    /* WLAN_FRMGEN_BA_OPT_* */
};
/* ADDBA Request, ADDBA Response or DELBA (action) to peer, protected when
 * the peer's management frames are; another action builds nothing. */
kbf *wlan_frmgen_get_action_ba(wlan_vdev *vdev, wlan_peer *peer, uint32_t flags, uint32_t action, uint32_t dialog_token,
                               const wlan_frmgen_ba_params *params);

/* An SA Query request (action 0) or response (1), always protected: no
 * frame without a pairwise key for the peer. */
struct wlan_frmgen_sa_query_req {
    wlan_vdev *vdev;
    wlan_peer *peer;
    const uint8_t *addr1;
    const uint8_t *addr2;
    const uint8_t *addr3;
    uint8_t action;
    uint16_t trans_id;
};
kbf *wlan_frmgen_get_action_sa_query(const wlan_frmgen_sa_query_req *req);

/* An HT SM Power Save action frame; SM Power Control must be 0, 1 or 3. */
kbf *wlan_frmgen_get_action_smps(wlan_vdev *vdev, wlan_peer *peer, uint32_t sm_power_control);
/* A VHT Operating Mode Notification. */
kbf *wlan_frmgen_get_action_omn(wlan_vdev *vdev, wlan_peer *peer, uint32_t channel_width, uint32_t rx_nss,
                                uint32_t rx_nss_type);
/* An EML Operating Mode Notification (protected EHT action 6): the EML
 * Control byte, the 16-bit link bitmap when its EMLSR bit is set, the
 * delays byte (padding bits 0-2, transition bits 3-5) when param_update. */
kbf *wlan_frmgen_get_eml_omn_setup_v2(wlan_vdev *vdev, wlan_peer *peer, uint32_t dialog_token, uint32_t eml_control,
                                      uint32_t link_bitmap, uint32_t param_update, uint32_t padding_delay,
                                      uint32_t transition_delay);
/* TWT Setup with the element the TWT module prepared, and TWT Teardown. */
kbf *wlan_frmgen_get_action_twt_setup(wlan_vdev *vdev, wlan_peer *peer, uint32_t dialog_token);
kbf *wlan_frmgen_get_action_twt_teardown(wlan_vdev *vdev, wlan_peer *peer, uint32_t broadcast, uint32_t flow_id,
                                         uint32_t teardown_all);
/* TWT Information with its information field and next TWT (len octets,
 * 1 to 9) as the TWT module wrote them. */
#define WLAN_FRMGEN_TWT_INFO_MAX 9u
kbf *wlan_frmgen_get_action_twt_info(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *field, uint32_t len);

/* ---- fine timing measurement --------------------------------------------------------- */

/* The optional elements of a ranging frame: ten (pointer, length) slots
 * the ranging code fills, copied in the order 0, 5, 1, 2, 3, 4, 6, 7, 8, 9
 * (slot 5 follows slot 1 when slot 0 is empty). */
#define WLAN_FRMGEN_FTM_SLOTS 10u
struct wlan_frmgen_ftm_ies {
    const uint8_t *ptr[WLAN_FRMGEN_FTM_SLOTS];
    uint32_t len[WLAN_FRMGEN_FTM_SLOTS];
};
/* The variable fields of a Fine Timing Measurement frame. */
struct wlan_frmgen_ftm_fields {
    uint8_t dialog_token;
    uint8_t follow_up;
    uint64_t tod; /* 48 bits */
    uint64_t toa; /* 48 bits */
    uint16_t tod_err;
    uint16_t toa_err;
};
/* A Fine Timing Measurement Request (Public action 32; protected action 1
 * of category 34 for secure ranging, which needs a PMF peer with a key)
 * from addr2 to addr1. */
kbf *wlan_frmgen_get_action_tmr(wlan_vdev *vdev, wlan_peer *peer, uint32_t trigger, const uint8_t *addr1,
                                const uint8_t *addr2, uint16_t *seq_counter, uint32_t secure,
                                const wlan_frmgen_ftm_ies *elements);
/* A Fine Timing Measurement frame (Public action 33; protected action 2). */
kbf *wlan_frmgen_get_action_tm(wlan_vdev *vdev, wlan_peer *peer, uint32_t flags, const wlan_frmgen_ftm_fields *fields,
                               const uint8_t *addr1, uint32_t secure, const wlan_frmgen_ftm_ies *elements);

/* ---- the probe request --------------------------------------------------------------- */

/* Flags of wlan_frmgen_get_probe_req. */
#define WLAN_FRMGEN_PRQ_RATES_11B 0x1u  /* Supported Rates 1, 2, 5.5, 11 Mb/s */
#define WLAN_FRMGEN_PRQ_RATES_11AG 0x2u /* the eight OFDM rates (Extended with 0x1) */
#define WLAN_FRMGEN_PRQ_HT 0x4u
#define WLAN_FRMGEN_PRQ_VHT 0x8u
#define WLAN_FRMGEN_PRQ_WPS_VENDOR 0x10u /* the scan module's vendor element */
#define WLAN_FRMGEN_PRQ_CHAN_IES 0x20u   /* the scan's element block of the channel */
#define WLAN_FRMGEN_PRQ_SMALL_BUF 0x40u  /* the small pool */
#define WLAN_FRMGEN_PRQ_EXT_CAP 0x80u
#define WLAN_FRMGEN_PRQ_NO_APP_IES 0x100u
#define WLAN_FRMGEN_PRQ_SSID 0x200u
#define WLAN_FRMGEN_PRQ_SEQ 0x400u  /* the scan request's counter */
#define WLAN_FRMGEN_PRQ_FILS 0x800u /* FILS Request Parameters */
#define WLAN_FRMGEN_PRQ_HE 0x1000u
#define WLAN_FRMGEN_PRQ_SHORT_SSID 0x4000u
#define WLAN_FRMGEN_PRQ_KNOWN_BSSID 0x8000u
#define WLAN_FRMGEN_PRQ_DIRECTED 0x20000u /* to the BSSID */
#define WLAN_FRMGEN_PRQ_ML 0x40000u       /* Multi-Link element with the links */
#define WLAN_FRMGEN_PRQ_EHT 0x80000u
#define WLAN_FRMGEN_PRQ_ML_NO_LINKS 0x100000u

/* The longest body of a probe request. */
#define WLAN_FRMGEN_PRQ_BODY_MAX 3500u

/* What the scan gives a probe request beside its elements. */
struct wlan_frmgen_probe_req_params {
    uint32_t freq;              /* MHz */
    uint32_t max_chan_time;     /* FILS Request Parameters; 1-254, else 255 */
    uint16_t *seq_counter;      /* with WLAN_FRMGEN_PRQ_SEQ; null: the vdev's */
    const uint8_t *random_addr; /* the transmitter address; null: the vdev's */
    const uint8_t *known_bssid; /* the Known BSSID element's body */
    uint32_t known_bssid_len;
    uint16_t link_bitmap;    /* links 0-14 of the Multi-Link element */
    uint8_t mld_id;          /* 255: none */
    uint8_t vendor_seq;      /* written into the vendor block's first byte */
    uint8_t *vendor_block;   /* the scan module's two bytes behind the vendor header */
    const uint8_t *chan_ies; /* the scan's element block of the channel */
    uint32_t chan_ies_len;
    int32_t max_time_off; /* the host elements' byte that carries the channel time; -1 none */
};
/* A probe request from the vdev (or the random address) to broadcast, or
 * to bssid with WLAN_FRMGEN_PRQ_DIRECTED, carrying the elements the flags
 * name, then the host's elements (host_ies; extension elements and, in
 * 6 GHz, some vendor elements left out, see the source), then the vdev's
 * application elements.  The body ends at the first element that would
 * take it past WLAN_FRMGEN_PRQ_BODY_MAX bytes or past the buffer; the
 * frame is returned with what was written.  Null without vdev or
 * request, or without a buffer. */
kbf *wlan_frmgen_get_probe_req(wlan_vdev *vdev, const uint8_t *bssid, const uint8_t *host_ies, uint32_t host_ies_len,
                               const uint8_t *ssid, uint32_t ssid_len, uint32_t short_ssid, uint32_t flags,
                               const wlan_frmgen_probe_req_params *scan_request);
/* Writes the probe-request Multi-Link element at pos: type 1, the MLD ID
 * when below 255, and one complete Per-STA Profile per link 0-14 of the
 * bitmap.  Returns the bytes written (at most 2 + 5 + 15 * 4). */
#define WLAN_ML_PROBE_REQ_IE_MAX 67u
uint32_t wlan_ml_probe_req_ie_add(uint8_t *pos, uint32_t link_bitmap, uint32_t mld_id);

/* The vdev's probe-request application elements: replaces them (length 0
 * only clears).  0; 14 without vdev or data; 2 when all rows are taken or
 * the pool has no room. */
#define WLAN_FRMGEN_APP_IE_ROWS 6u
#define WLAN_FRMGEN_APP_IE_PROBE_REQ 16u
uint32_t wlan_frmgen_set_probe_req_app_ie(wlan_vdev *vdev, const uint8_t *data, uint32_t length);

/* The band's capability elements the probe request carries: band 0 up to
 * 2999 MHz, band 1 above.  Each starts as this radio's (two spatial
 * streams; 40 MHz at 2.4 GHz, 80 MHz above); a set replaces the element
 * (id, length, body; at most WLAN_FRMGEN_BAND_IE_MAX bytes), length 0
 * removes it.  0, or 14 for a bad band, kind or length. */
#define WLAN_FRMGEN_BAND_IE_HT 0u
#define WLAN_FRMGEN_BAND_IE_VHT 1u
#define WLAN_FRMGEN_BAND_IE_HE 2u
#define WLAN_FRMGEN_BAND_IE_EHT 3u
#define WLAN_FRMGEN_BAND_IE_KINDS 4u
#define WLAN_FRMGEN_BAND_IE_MAX 64u
uint32_t wlan_frmgen_band_ie_set(uint32_t band, uint32_t kind, const uint8_t *ie, uint32_t len);

/* What a vdev keeps for its probe requests: its Extended Capabilities
 * element, its HE 6 GHz Band Capabilities (two bytes) and its short SSID.
 * Null for a vdev id outside the table. */
#define WLAN_FRMGEN_EXT_CAP_MAX 16u
struct wlan_frmgen_vdev_ies {
    uint8_t ext_cap_len; /* 0: none */
    uint8_t ext_cap[WLAN_FRMGEN_EXT_CAP_MAX];
    uint8_t has_he_6g;
    uint8_t he_6g_cap[2];
    uint32_t short_ssid; /* 0: none */
};
wlan_frmgen_vdev_ies *wlan_frmgen_vdev_ies_get(uint32_t vdev_id);

/* ---- received frames ---------------------------------------------------------------- */

/* The body of a received management frame: behind the 24-byte header (28
 * with Order), and for a Protected frame from a PMF peer behind the IV of
 * the peer's cipher and without its trailer.  1 with *body_out and
 * *body_length_out set, 0 when the frame is too short for any body. */
uint32_t wlan_frmgen_get_rx_body(const wlan_peer *peer, const uint8_t *frame, uint32_t length, const uint8_t **body_out,
                                 uint32_t *body_length_out);

/* The first element of id (wlan_find_ext_ie: id 255 with the extension id
 * in its third byte) in an element buffer, entering a Channel Switch
 * Wrapper (196); null when none lies wholly in the buffer. */
#define WLAN_EID_CHAN_SWITCH_WRAPPER 196u
#define WLAN_EID_EXT 255u
const uint8_t *wlan_find_ie(const uint8_t *elements, uint32_t length, uint32_t id);
const uint8_t *wlan_find_ext_ie(const uint8_t *elements, uint32_t length, uint32_t ext_id);
/* The same in a management frame of subtype fc0: behind the header and
 * the subtype's fixed fields (only subtypes with elements; an action
 * frame's search starts at frame, or 4 bytes behind it for an extension
 * element).  wlan_frm_find_vendor_ie finds a vendor element (221) of at
 * least 4 bytes whose OUI and type, read little-endian, are oui_and_type,
 * in subtypes 0 to 8. */
const uint8_t *wlan_frm_find_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t id);
const uint8_t *wlan_frm_find_ext_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t ext_id);
const uint8_t *wlan_frm_find_vendor_ie(const uint8_t *frame, uint32_t fc0, uint32_t length, uint32_t oui_and_type);

/* The element-order table of a beacon body: rows {element id, 1 for an
 * extension id}, four rows of 255 at its head. */
struct wlan_ie_order_row {
    uint8_t id;
    uint8_t ext;
};
extern const wlan_ie_order_row wlan_ie_order_tbl[];
extern const uint32_t wlan_ie_order_rows;
/* The row of an element id (ext: an extension id), or wlan_ie_order_rows. */
uint32_t wlan_ie_order_row_of(uint32_t id, uint32_t ext);
/* Walks the elements and the table's rows first_row to end_row - 1
 * together: each element is looked for from the current row on, and a
 * match moves the current row past the one it matched.  Returns the last
 * element that matched (behind which an element of a later row belongs),
 * or null; the first element not found ends the walk. */
const uint8_t *wlan_find_ordered_ie(const uint8_t *elements, uint32_t length, uint32_t first_row, uint32_t end_row);

/* Whether an Authentication body of more than 5 bytes has algorithm 7
 * (PASN); its transaction sequence number into *transaction_out. */
bool wlan_frm_is_pasn_auth(const uint8_t *body, uint32_t length, uint16_t *transaction_out);

/* ---- Reduced Neighbor Report ----------------------------------------------------------- */

#define WLAN_RNR_HAS_SHORT_SSID 0x1u
#define WLAN_RNR_HAS_BSSID 0x2u
#define WLAN_RNR_HAS_BSS_PARAMS 0x4u
#define WLAN_RNR_HAS_PSD 0x8u
#define WLAN_RNR_HAS_MLD_PARAMS 0x10u
/* One TBTT Information field as the parser hands it on. */
struct wlan_rnr_record {
    uint8_t present; /* WLAN_RNR_HAS_* */
    uint16_t freq;   /* MHz */
    uint8_t tbtt_offset;
    uint8_t bss_params;
    uint8_t short_ssid[4];
    uint8_t bssid[6];
    uint8_t psd;
    uint8_t mld_params[3];
};
/* (context, the Neighbor AP Information field, the TBTT Information's
 * index in it, the record): 0 stops the walk after this field. */
typedef uint32_t (*wlan_rnr_cb)(void *context, const uint8_t *neighbor_info, uint32_t index,
                                const wlan_rnr_record *record);
/* Walks a Reduced Neighbor Report element (id, length, body) and calls
 * callback for each TBTT Information field of type-0 fields whose
 * operating class and channel the global table has. */
void wlan_rnr_parse(const uint8_t *element, wlan_rnr_cb callback, void *context);

/* ---- operating classes ------------------------------------------------------------------ */

/* One row of an operating-class table (68 bytes); class 0 ends a table. */
#define WLAN_OP_CLASS_CHANS 60u
struct wlan_op_class {
    uint8_t op_class;
    uint8_t rsvd0;
    uint16_t spacing_mhz;
    uint8_t behaviour; /* WLAN_OP_BEH_* */
    uint8_t rsvd1;
    uint16_t start_mhz;
    uint8_t chans[WLAN_OP_CLASS_CHANS]; /* ending at the first 0 */
};
#define WLAN_OP_BEH_20 0u
#define WLAN_OP_BEH_40_LOWER 1u /* the primary channel is the lower half */
#define WLAN_OP_BEH_40_6G 2u
#define WLAN_OP_BEH_40_UPPER 3u
#define WLAN_OP_BEH_80 4u
#define WLAN_OP_BEH_160 5u
#define WLAN_OP_BEH_80P80 6u
#define WLAN_OP_BEH_320 7u
#define WLAN_OP_BEH_ANY 0xFFu
extern const wlan_op_class wlan_op_class_us[];
extern const wlan_op_class wlan_op_class_eu[];
extern const wlan_op_class wlan_op_class_jp[];
extern const wlan_op_class wlan_op_class_global[];
/* The table of a regulatory domain group code, and of a vdev's country
 * flags. */
const wlan_op_class *wlan_op_class_tbl_by_group(uint32_t group);
const wlan_op_class *wlan_op_class_tbl_by_country_flags(uint32_t flags);
/* The first row of table whose class, behaviour and channels hold chan
 * (its frequency and width); 0 when none does. */
uint32_t wlan_op_class_for_chan(const wlan_op_class *table, const wlan_chan_rec *chan);
/* The row of op_class in table, or null. */
const wlan_op_class *wlan_op_class_find(const wlan_op_class *table, uint32_t op_class);
