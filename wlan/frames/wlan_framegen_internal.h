/*
 * What the frame builders' sources share (wlan_framegen*.cpp): the log
 * module, the action categories, the buffer and protection helpers.  Not
 * for callers of the builders.
 */
#pragma once

#include <cstdint>

struct kbf;
struct wlan_vdev;
struct wlan_peer;

#define WLAN_FRMGEN_LOG_MODULE 6u
#define WLAN_FRMGEN_LOG_INFO 3u
#define WLAN_FRMGEN_LOG_ERR 5u

/* Action categories and codes. */
#define WLAN_FRMGEN_CAT_BA 3u
#define WLAN_FRMGEN_CAT_PUBLIC 4u
#define WLAN_FRMGEN_CAT_HT 7u
#define WLAN_FRMGEN_CAT_SA_QUERY 8u
#define WLAN_FRMGEN_CAT_VHT 21u
#define WLAN_FRMGEN_CAT_S1G 22u
#define WLAN_FRMGEN_CAT_PROT_DUAL 34u
#define WLAN_FRMGEN_CAT_PROT_EHT 37u
#define WLAN_FRMGEN_EHT_ACTION_EML_OMN 6u
#define WLAN_FRMGEN_HT_ACTION_SMPS 1u
#define WLAN_FRMGEN_VHT_ACTION_OMN 2u
#define WLAN_FRMGEN_S1G_TWT_SETUP 6u
#define WLAN_FRMGEN_S1G_TWT_TEARDOWN 7u
#define WLAN_FRMGEN_S1G_TWT_INFO 11u
#define WLAN_FRMGEN_PUBLIC_FTM_REQ 32u
#define WLAN_FRMGEN_PUBLIC_FTM 33u
#define WLAN_FRMGEN_PROT_FTM_REQ 1u
#define WLAN_FRMGEN_PROT_FTM 2u
#define WLAN_EID_ADDBA_EXT 159u

/* The TWT element buffer (id, length, body). */
#define WLAN_FRMGEN_TWT_IE_BUF 260u
uint8_t *wlan_frmgen_twt_ie_buf(void);

/* How a frame to a peer is protected: on, the IV bytes between header and
 * body, and the bytes behind the body. */
struct wlan_frmgen_prot {
    uint32_t on;
    uint32_t iv;
    uint32_t trailer;
};
/* The protection of a robust action frame to peer (see wlan_framegen.cpp). */
wlan_frmgen_prot wlan_frmgen_protection(const wlan_peer *peer);

/* A buffer for a frame whose first hdr bytes lie in the headroom, with
 * room more bytes behind them (zeroed): small 0 the normal pool, 1 the
 * small pool when room fits it (else the normal one), 2 the small pool
 * only.  Null when no buffer is free or the headroom is too short. */
kbf *wlan_frmgen_frame_alloc(uint32_t flags, uint32_t hdr, uint32_t room, uint32_t small);
/* The TID or queue and the peer of the descriptor. */
void wlan_frmgen_buf_meta_set(kbf *buf, uint32_t tid, const wlan_peer *peer);
/* The BSSID of the vdev's BSS: its BSS peer's address, else the BSSID of
 * its start, else its own address. */
const uint8_t *wlan_frmgen_vdev_bssid(const wlan_vdev *vdev);
