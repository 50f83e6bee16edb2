/*
 * Frame builders: null and QoS-null data frames, CTS-to-self and CF-End,
 * the block-ack, SA Query, SM power-save, operating-mode, TWT and
 * fine-timing-measurement action frames (the probe request is in
 * wlan_framegen_probe.cpp, the finders in wlan_framegen_ie.cpp).
 *
 * Every builder follows the same steps: allocate a management buffer with
 * room for the whole frame, move the frame's start back by the header's
 * length into the headroom (kbf_headroom_take), write the header and the
 * body, set the frame length, and return the buffer; when a step after the
 * allocation fails the buffer goes back and nothing is returned.
 *
 * Addressing of action frames: addr1 the peer, addr2 the vdev (the MLD
 * address in the block-ack frames between a multi-link vdev and peer),
 * addr3 the vdev's own address on an access point, the peer's on a
 * station (the BSSID instead in a station's block-ack frames to a
 * multi-link peer) and the BSSID of the vdev's BSS otherwise.
 *
 * Protection: a peer whose management frames are protected (the WAL
 * peer's PMF flag) with a pairwise key (attribute 21) and a non-zero
 * attribute 50 gets its robust action frames with Protected set, the IV
 * of its cipher between header and body, and attribute 50 more bytes of
 * length behind the body; the MAC encrypts them.
 *
 * The builders run on their caller's thread and keep no state but the
 * vdev's sequence counter (shared with the transmit path's non-QoS and
 * group-addressed data, so taken atomically), the per-MAC QoS-header
 * alignment and the TWT element buffer, which that thread owns.
 */
#include "wlan/frames/wlan_framegen.h"

#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wlan_buf_internal.h"
#include "wlan/frames/wlan_framegen_internal.h"
#include "wlan/resmgr/resmgr_mlo_mgr.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_vdev.h"
#include "wlan/wlan_vdev_mlo.h"
#include "wlan/wmi/wlan_wmi_evt.h"

namespace {

const uint8_t k_bcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

/* The MACs whose QoS headers are padded to four bytes. */
uint8_t g_qos_align[WLAN_NUM_MACS];

/* The TWT element the TWT module leaves for the next TWT Setup frame. */
uint8_t g_twt_ie[WLAN_FRMGEN_TWT_IE_BUF];

qcache_peer *qpeer_of(const wlan_peer *peer)
{
    const wal_peer *wp = peer != nullptr ? peer->wal_peer_ptr : nullptr;
    return wp != nullptr ? _wal_get_qcache_peer(wp->sw_peer_id) : nullptr;
}

bool peer_type_flag(const wlan_peer *peer, uint32_t flag)
{
    const qcache_peer *q = qpeer_of(peer);
    return q != nullptr && (q->type_flags & flag) != 0;
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void put48(uint8_t *p, uint64_t v)
{
    for (uint32_t i = 0; i < 6; i++)
        p[i] = (uint8_t)(v >> (8 * i));
}

/* An address in the two-word form the logs print (zeros for none). */
void addr_words(const uint8_t *a, uint32_t w[2])
{
    w[0] = w[1] = 0;
    if (a != nullptr)
        wlan_wmi_mac_addr_to_wmi(a, w);
}

/* addr3 of the action frames of the vdev to peer (see the opening block). */
const uint8_t *action_addr3(const wlan_vdev *vdev, const wlan_peer *peer, bool ml_bssid)
{
    if (vdev->ic_opmode == WLAN_IC_OPMODE_AP)
        return vdev->mac_addr;
    if (vdev->ic_opmode == WLAN_IC_OPMODE_STA && !ml_bssid)
        return peer->mac;
    return wlan_frmgen_vdev_bssid(vdev);
}

/* The start of a frame of body_len bytes behind a hdr-byte header with
 * trailer bytes behind it, its length set; null (buffer freed) when the
 * buffer cannot hold it. */
uint8_t *frame_place(kbf *b, uint32_t hdr, uint32_t body_len, uint32_t trailer)
{
    if (!kbf_len_set(b, hdr + body_len + trailer)) {
        wlan_mgmt_buf_free(b);
        return nullptr;
    }
    return kbf_frame(b);
}

}  // namespace

/* ---- shared helpers ------------------------------------------------------------------- */

const uint8_t *wlan_frmgen_vdev_bssid(const wlan_vdev *vdev)
{
    if (vdev->bss_peer != nullptr)
        return vdev->bss_peer->mac;
    if (vdev->bss_info != nullptr)
        return vdev->bss_info->bssid;
    return vdev->mac_addr;
}

kbf *wlan_frmgen_frame_alloc(uint32_t flags, uint32_t hdr, uint32_t room, uint32_t small)
{
    kbf *b = nullptr;
    if (small == 2 || (small == 1 && room <= KBF_SMGMT_BYTES - KBF_HEADROOM))
        b = wlan_mgmt_buf_alloc(flags, 1);
    if (b == nullptr && small != 2)
        b = wlan_mgmt_buf_alloc(flags, 0);
    if (b == nullptr)
        return nullptr;
    if (!kbf_headroom_take(b, hdr)) {
        wlan_mgmt_buf_free(b);
        return nullptr;
    }
    const uint32_t clear = hdr + room < b->payload_len ? hdr + room : b->payload_len;
    memset(kbf_frame(b), 0, clear);
    return b;
}

void wlan_frmgen_buf_meta_set(kbf *buf, uint32_t tid, const wlan_peer *peer)
{
    kbf_cb *cb = kbf_cb_get(buf);
    cb->st8 = (uint8_t)tid;
    cb->word = (uint32_t)(uintptr_t)peer;
}

uint32_t wlan_frmgen_buf_tid(const kbf *buf)
{
    const kbf_cb *cb = kbf_cb_get(buf);
    return cb != nullptr ? cb->st8 : 0u;
}

wlan_peer *wlan_frmgen_buf_peer(const kbf *buf)
{
    const kbf_cb *cb = kbf_cb_get(buf);
    return cb != nullptr ? (wlan_peer *)(uintptr_t)cb->word : nullptr;
}

void wlan_frmgen_build_hdr(uint8_t *frame, uint16_t seq_ctrl, uint8_t fc0, uint8_t fc1, const uint8_t *addr1,
                           const uint8_t *addr2, const uint8_t *addr3)
{
    frame[0] = fc0;
    frame[1] = fc1;
    frame[2] = 0;
    frame[3] = 0;
    if (addr1 != nullptr)
        memcpy(frame + 4, addr1, 6);
    if (addr2 != nullptr)
        memcpy(frame + 10, addr2, 6);
    if (addr3 != nullptr)
        memcpy(frame + 16, addr3, 6);
    put16(frame + 22, seq_ctrl);
}

uint16_t wlan_frmgen_next_seq_ctrl(wlan_vdev *vdev, uint16_t *counter, kbf *buf)
{
    uint16_t *c = counter != nullptr ? counter : &vdev->mgmt_seq;
    /* The vdev's counter also numbers its non-QoS and group-addressed data
     * frames, on the transmit threads: taken atomically. */
    uint16_t seq = 0;
    (void)tx_send_mgmt_seq_take(c, -1, &seq);
    if (counter != nullptr && buf != nullptr)
        kbf_cb_get(buf)->cb_flags |= WLAN_FRMGEN_BUF_F_SEQ_SET;
    return (uint16_t)(seq << 4);
}

void wlan_frmgen_seq_ctrl_unused(wlan_vdev *vdev, uint16_t seq_ctrl)
{
    if (vdev == nullptr)
        return;
    const uint16_t sn = (uint16_t)(seq_ctrl >> 4);
    uint16_t next = (uint16_t)((sn + 1u) & WAL_TID_SN_MASK);
    /* The transmit threads take from the same counter: only the number
     * just taken, and not yet followed by another, goes back. */
    (void)__atomic_compare_exchange_n(&vdev->mgmt_seq, &next, sn, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

kbf *wlan_frmgen_alloc_mgmt_buf(void) { return wlan_mgmt_buf_alloc(0, 1); }

uint32_t wlan_frmgen_get_peer_param_21(const wlan_peer *peer)
{
    uint32_t v = 0;
    if (peer == nullptr || wal_peer_lookup_tid_info(peer->wal_peer_ptr, WAL_PEER_INFO_UCAST_KEY, &v) != 0)
        return 0;
    return v;
}

uint32_t wlan_frmgen_get_peer_param_50(const wlan_peer *peer)
{
    uint32_t v = 0;
    if (peer == nullptr || wal_peer_lookup_tid_info(peer->wal_peer_ptr, WAL_PEER_INFO_CIPHER, &v) != 0)
        return 0;
    return v;
}

bool wlan_frmgen_peer_pmf(const wlan_peer *peer) { return peer_type_flag(peer, QPEER_T_MFP); }

wlan_frmgen_prot wlan_frmgen_protection(const wlan_peer *peer)
{
    wlan_frmgen_prot p = {};
    if (!wlan_frmgen_peer_pmf(peer))
        return p;
    const uint32_t key = wlan_frmgen_get_peer_param_21(peer);
    const uint32_t grow = wlan_frmgen_get_peer_param_50(peer);
    if (key == 0 || grow == 0)
        return p;
    p.on = 1;
    p.iv = wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id);
    p.trailer = grow;
    return p;
}

/* ---- null and QoS-null frames ----------------------------------------------------------- */

void wlan_frmgen_qos_hdr_align_set(uint32_t mac_id, uint32_t on)
{
    if (mac_id < WLAN_NUM_MACS)
        g_qos_align[mac_id] = on != 0 ? 1 : 0;
}

kbf *wlan_frmgen_build_null_frame(wlan_vdev *vdev, uint32_t ac, uint32_t flags, wlan_peer *peer, const uint8_t *addr1,
                                  const uint8_t *addr2, const uint8_t *addr3, uint32_t ht_control,
                                  uint16_t *seq_counter)
{
    if (vdev == nullptr)
        return nullptr;
    if (peer == nullptr) {
        if (addr1 == nullptr || addr3 == nullptr)
            return nullptr;
        if (vdev->ic_opmode == WLAN_IC_OPMODE_IBSS)
            peer = vdev->bss_peer;
    }
    const uint8_t *a1 = peer != nullptr ? peer->mac : addr1;
    const uint8_t *a3 = addr3;
    uint8_t fc1 = 0;
    switch (vdev->ic_opmode) {
    case WLAN_IC_OPMODE_STA:
        a3 = a1;
        fc1 = WLAN_FC1_TO_DS;
        break;
    case WLAN_IC_OPMODE_AP:
        a3 = vdev->mac_addr;
        fc1 = WLAN_FC1_FROM_DS;
        break;
    case WLAN_IC_OPMODE_IBSS:
        a1 = addr1 != nullptr ? addr1 : k_bcast;
        a3 = wlan_frmgen_vdev_bssid(vdev);
        break;
    default: break;
    }
    if ((flags & WLAN_FRMGEN_NULL_F_ADDR3) && addr3 != nullptr)
        a3 = addr3;
    if (flags & WLAN_FRMGEN_NULL_F_PWR_MGT)
        fc1 |= WLAN_FC1_PWR_MGT;
    const bool qos_peer = peer_type_flag(peer, QPEER_T_QOS);
    const bool qos = (qos_peer && !(flags & WLAN_FRMGEN_NULL_F_ADDR3)) || (flags & WLAN_FRMGEN_NULL_F_QOS);
    const bool ht = qos && qos_peer && ht_control != 0;
    uint32_t hdr = WLAN_FRMGEN_HDR_LEN;
    if (qos) {
        hdr += 2 + (ht ? 4u : 0u);
        if (vdev->mac_id < WLAN_NUM_MACS && g_qos_align[vdev->mac_id])
            hdr = (hdr + 3u) & ~3u;
    }
    kbf *b = wlan_frmgen_frame_alloc(flags | WLAN_FRMGEN_BUF_F_NULL, hdr, 0, 1);
    if (b == nullptr)
        return nullptr;
    uint8_t *f = frame_place(b, hdr, 0, 0);
    if (f == nullptr)
        return nullptr;
    static const uint8_t k_ac_tid[5] = {0, 1, 5, 6, 6};
    const uint32_t tid = ac < 5 ? k_ac_tid[ac] : 0u;
    wlan_frmgen_buf_meta_set(b, ht ? tid : ac, peer);
    if (ht)
        fc1 |= WLAN_FC1_ORDER;
    const uint16_t sc = wlan_frmgen_next_seq_ctrl(vdev, seq_counter, b);
    wlan_frmgen_build_hdr(f, sc, qos ? WLAN_FC0_QOS_NULL : WLAN_FC0_NULL, fc1, a1, addr2, a3);
    if (qos)
        f[24] = (uint8_t)tid;
    if (ht)
        for (uint32_t i = 0; i < 4; i++)
            f[26 + i] = (uint8_t)(ht_control >> (8 * i));
    return b;
}

/* ---- control frames ---------------------------------------------------------------------- */

kbf *wlan_frmgen_get_cts_to_self(wlan_vdev *vdev, uint32_t flags, uint32_t duration)
{
    if (vdev == nullptr)
        return nullptr;
    kbf *b = wlan_frmgen_frame_alloc(flags, 10, 0, 1);
    uint8_t *f = b != nullptr ? frame_place(b, 10, 0, 0) : nullptr;
    if (f == nullptr)
        return nullptr;
    f[0] = WLAN_FC0_CTS;
    put16(f + 2, duration);
    memcpy(f + 4, vdev->mac_addr, 6);
    return b;
}

kbf *wlan_frmgen_get_cf_end(wlan_vdev *vdev, uint32_t flags)
{
    if (vdev == nullptr)
        return nullptr;
    kbf *b = wlan_frmgen_frame_alloc(flags, 16, 0, 1);
    uint8_t *f = b != nullptr ? frame_place(b, 16, 0, 0) : nullptr;
    if (f == nullptr)
        return nullptr;
    f[0] = WLAN_FC0_CF_END;
    memcpy(f + 4, k_bcast, 6);
    memcpy(f + 10, vdev->mac_addr, 6);
    return b;
}

/* ---- action frames ----------------------------------------------------------------------- */

namespace {

/* An action frame being built: its buffer, header room and protection. */
struct action {
    kbf *b;
    wlan_frmgen_prot prot;
    uint32_t hdr;
};

/* Allocates an action frame of up to body_max bytes of body to peer,
 * protected by prot. */
bool action_alloc(action &a, uint32_t flags, const wlan_frmgen_prot &prot, uint32_t body_max)
{
    a.prot = prot;
    a.hdr = WLAN_FRMGEN_HDR_LEN + prot.iv;
    a.b = wlan_frmgen_frame_alloc(flags | WLAN_FRMGEN_BUF_F_MGMT, a.hdr, body_max + prot.trailer, 1);
    return a.b != nullptr;
}

/* The header and body_len bytes of body; the buffer, or null (freed). */
kbf *action_finish(action &a, wlan_vdev *vdev, const wlan_peer *peer, const uint8_t *a1, const uint8_t *a2,
                   const uint8_t *a3, const uint8_t *body, uint32_t body_len)
{
    uint8_t *f = frame_place(a.b, a.hdr, body_len, a.prot.trailer);
    if (f == nullptr)
        return nullptr;
    wlan_frmgen_buf_meta_set(a.b, 0, peer);
    const uint16_t sc = wlan_frmgen_next_seq_ctrl(vdev, nullptr, a.b);
    wlan_frmgen_build_hdr(f, sc, WLAN_FC0_ACTION, a.prot.on ? WLAN_FC1_PROTECTED : 0u, a1, a2, a3);
    memcpy(f + a.hdr, body, body_len);
    return a.b;
}

void action_drop(action &a)
{
    wlan_mgmt_buf_free(a.b);
    a.b = nullptr;
}

}  // namespace

kbf *wlan_frmgen_get_action_ba(wlan_vdev *vdev, wlan_peer *peer, uint32_t flags, uint32_t action_code,
                               uint32_t dialog_token, const wlan_frmgen_ba_params *params)
{
    if (vdev == nullptr || peer == nullptr || params == nullptr)
        return nullptr;
    action a;
    if (!action_alloc(a, flags, wlan_frmgen_protection(peer), 12))
        return nullptr;
    uint8_t body[12] = {WLAN_FRMGEN_CAT_BA, (uint8_t)action_code, (uint8_t)dialog_token};
    uint32_t len = 9;
    /* The ADDBA Extension element: a request takes no-fragmentation, HE
     * fragmentation and the extended buffer size from the capabilities,
     * a response only the extended buffer size. */
    const uint8_t ext_caps = (uint8_t)(params->caps & (action_code == WLAN_FRMGEN_BA_ADDBA_REQ ? 0xE7u : 0xE0u));
    switch (action_code) {
    case WLAN_FRMGEN_BA_ADDBA_REQ:
        put16(body + 3, params->param_set);
        put16(body + 7, params->ssc & ~0xFu);
        break;
    case WLAN_FRMGEN_BA_ADDBA_RESP:
        put16(body + 3, params->ssc);
        put16(body + 5, params->param_set);
        break;
    case WLAN_FRMGEN_BA_DELBA:
        put16(body + 2, params->param_set);
        put16(body + 4, params->ssc);
        len = 6;
        break;
    default: action_drop(a); return nullptr;
    }
    if (action_code != WLAN_FRMGEN_BA_DELBA && (params->options & WLAN_FRMGEN_BA_OPT_ADDBA_EXT)) {
        body[9] = WLAN_EID_ADDBA_EXT;
        body[10] = 1;
        body[11] = ext_caps;
        len = 12;
    }
    const bool ml = peer->ml_peer != nullptr;
    const uint8_t *a2 = vdev->mac_addr;
    const mlomgr_vdev_mlo_info *mlo = wlan_vdev_mlo_ctx(vdev);
    if (ml && wlan_vdev_is_mlo(vdev) && mlo != nullptr) {
        a2 = mlo->mld_addr;
        WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
                 WLAN_FRMGEN_LOG_INFO,
                 "frmgen action_ba : pAddr2[4:5]: %x %x",
                 (uint32_t)a2[4],
                 (uint32_t)a2[5]);
    }
    return action_finish(a, vdev, peer, peer->mac, a2, action_addr3(vdev, peer, ml), body, len);
}

kbf *wlan_frmgen_get_action_sa_query(const wlan_frmgen_sa_query_req *req)
{
    if (req == nullptr || req->vdev == nullptr || req->peer == nullptr || wlan_frmgen_get_peer_param_21(req->peer) == 0)
        return nullptr;
    wlan_frmgen_prot prot = {};
    prot.on = 1;
    prot.iv = wal_peer_get_iv_len(req->peer->wal_peer_ptr->sw_peer_id);
    prot.trailer = wlan_frmgen_get_peer_param_50(req->peer);
    action a;
    if (!action_alloc(a, 0, prot, 4))
        return nullptr;
    uint8_t body[4] = {WLAN_FRMGEN_CAT_SA_QUERY, req->action};
    put16(body + 2, req->trans_id);
    return action_finish(a, req->vdev, req->peer, req->addr1, req->addr2, req->addr3, body, sizeof(body));
}

kbf *wlan_frmgen_get_action_smps(wlan_vdev *vdev, wlan_peer *peer, uint32_t sm_power_control)
{
    if (vdev == nullptr || peer == nullptr)
        return nullptr;
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_protection(peer), 3))
        return nullptr;
    if (sm_power_control != 0 && sm_power_control != 1 && sm_power_control != 3) {
        WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
                 WLAN_FRMGEN_LOG_ERR,
                 "WLAN_FRMGEN_GET_ACTION_SMPS incorrect sm_power_control:0x%x",
                 sm_power_control);
        action_drop(a);
        return nullptr;
    }
    const uint8_t body[3] = {WLAN_FRMGEN_CAT_HT, WLAN_FRMGEN_HT_ACTION_SMPS, (uint8_t)sm_power_control};
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, action_addr3(vdev, peer, false), body, 3);
}

kbf *wlan_frmgen_get_action_omn(wlan_vdev *vdev, wlan_peer *peer, uint32_t channel_width, uint32_t rx_nss,
                                uint32_t rx_nss_type)
{
    if (vdev == nullptr || peer == nullptr)
        return nullptr;
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_prot{}, 3))
        return nullptr;
    const uint8_t mode = (uint8_t)((channel_width & 3u) | ((rx_nss << 4) & 0x70u) | (rx_nss_type << 7));
    const uint8_t body[3] = {WLAN_FRMGEN_CAT_VHT, WLAN_FRMGEN_VHT_ACTION_OMN, mode};
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, wlan_frmgen_vdev_bssid(vdev), body, 3);
}

kbf *wlan_frmgen_get_eml_omn_setup_v2(wlan_vdev *vdev, wlan_peer *peer, uint32_t dialog_token, uint32_t eml_control,
                                      uint32_t link_bitmap, uint32_t param_update, uint32_t padding_delay,
                                      uint32_t transition_delay)
{
    if (vdev == nullptr || peer == nullptr)
        return nullptr;
    uint8_t body[7] = {
        WLAN_FRMGEN_CAT_PROT_EHT, WLAN_FRMGEN_EHT_ACTION_EML_OMN, (uint8_t)dialog_token, (uint8_t)eml_control};
    uint32_t len = 4;
    if (eml_control & 0x01u) {
        put16(body + len, (uint16_t)link_bitmap);
        len += 2;
    }
    const uint8_t delays = (uint8_t)((padding_delay & 7u) | (transition_delay & 7u) << 3);
    if (param_update != 0)
        body[len++] = delays;
    WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
             WLAN_FRMGEN_LOG_INFO,
             "wlan_frmgen_get_eml_omn_setup_v2: emlsr_control: 0x%x, emlsr_param_update: 0x%x, eml_omn_len: %d "
             "padding_delay %d transition_delay %d u8 %d",
             eml_control & 0xFFu,
             param_update,
             len,
             padding_delay,
             transition_delay,
             (uint32_t)delays);
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_prot{}, len))
        return nullptr;
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, wlan_frmgen_vdev_bssid(vdev), body, len);
}

uint8_t *wlan_frmgen_twt_ie_buf(void) { return g_twt_ie; }

namespace {

/* addr3 of the TWT frames: the peer's on a station vdev, else the vdev's own. */
const uint8_t *twt_addr3(const wlan_vdev *vdev, const wlan_peer *peer)
{
    return vdev->ic_opmode == WLAN_IC_OPMODE_STA ? peer->mac : vdev->mac_addr;
}

}  // namespace

kbf *wlan_frmgen_get_action_twt_setup(wlan_vdev *vdev, wlan_peer *peer, uint32_t dialog_token)
{
    if (vdev == nullptr || peer == nullptr)
        return nullptr;
    const uint32_t ie_len = 2u + g_twt_ie[1];
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_prot{}, 3 + ie_len))
        return nullptr;
    uint8_t body[3 + 2 + 255] = {WLAN_FRMGEN_CAT_S1G, WLAN_FRMGEN_S1G_TWT_SETUP, (uint8_t)dialog_token};
    memcpy(body + 3, g_twt_ie, ie_len);
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, twt_addr3(vdev, peer), body, 3 + ie_len);
}

kbf *wlan_frmgen_get_action_twt_teardown(wlan_vdev *vdev, wlan_peer *peer, uint32_t broadcast, uint32_t flow_id,
                                         uint32_t teardown_all)
{
    if (vdev == nullptr || peer == nullptr)
        return nullptr;
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_prot{}, 3))
        return nullptr;
    const uint32_t all = (teardown_all & 1u) << 7;
    const uint8_t flow = (uint8_t)(broadcast != 0 ? (flow_id & 31u) | 0x60u | all : (flow_id & 7u) | all);
    const uint8_t body[3] = {WLAN_FRMGEN_CAT_S1G, WLAN_FRMGEN_S1G_TWT_TEARDOWN, flow};
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, twt_addr3(vdev, peer), body, 3);
}

kbf *wlan_frmgen_get_action_twt_info(wlan_vdev *vdev, wlan_peer *peer, const uint8_t *field, uint32_t len)
{
    if (vdev == nullptr || peer == nullptr || field == nullptr || len == 0 || len > WLAN_FRMGEN_TWT_INFO_MAX)
        return nullptr;
    action a;
    if (!action_alloc(a, 0, wlan_frmgen_prot{}, 2 + WLAN_FRMGEN_TWT_INFO_MAX))
        return nullptr;
    uint8_t body[2 + WLAN_FRMGEN_TWT_INFO_MAX] = {WLAN_FRMGEN_CAT_S1G, WLAN_FRMGEN_S1G_TWT_INFO};
    memcpy(body + 2, field, len);
    return action_finish(a, vdev, peer, peer->mac, vdev->mac_addr, twt_addr3(vdev, peer), body, 2 + len);
}

/* ---- fine timing measurement ------------------------------------------------------------ */

namespace {

/* The slots in their copy order. */
uint32_t ftm_order(const wlan_frmgen_ftm_ies *e, uint32_t out[WLAN_FRMGEN_FTM_SLOTS])
{
    uint32_t n = 0;
    const bool slot0 = e->len[0] != 0;
    out[n++] = 0;
    if (slot0)
        out[n++] = 5;
    out[n++] = 1;
    if (!slot0)
        out[n++] = 5;
    for (uint32_t s : {2u, 3u, 4u, 6u, 7u, 8u, 9u})
        out[n++] = s;
    return n;
}

/* The total length of the slots; false for a slot with a length but no
 * memory behind it. */
bool ftm_ies_len(const wlan_frmgen_ftm_ies *e, uint32_t *total)
{
    uint32_t sum = 0;
    for (uint32_t s = 0; e != nullptr && s < WLAN_FRMGEN_FTM_SLOTS; s++) {
        if (e->len[s] != 0 && e->ptr[s] == nullptr)
            return false;
        sum += e->len[s] > 0xFFFFu ? 0xFFFFu : e->len[s];
    }
    *total = sum;
    return true;
}

/* A ranging frame's checks: true with the protection set, else false
 * with the refusal logged. */
bool ftm_admit(const wlan_vdev *vdev, const wlan_peer *peer, uint32_t secure, wlan_frmgen_prot *prot)
{
    if (vdev == nullptr) {
        WLAN_LOG(WLAN_FRMGEN_LOG_MODULE, WLAN_FRMGEN_LOG_ERR, "wlan_frmgen_get_action_tmr: ERR: null vdev");
        return false;
    }
    if (peer != nullptr && peer->wal_peer_ptr == nullptr) {
        WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
                 WLAN_FRMGEN_LOG_ERR,
                 "wlan_frmgen_get_action_tmr: ERR: wal_peer:%p",
                 (uint32_t)(uintptr_t)peer->wal_peer_ptr);
        return false;
    }
    *prot = wlan_frmgen_prot{};
    if (secure == 0)
        return true;
    /* PMF with the peer: its MFP flag, or the protected-frames flag its
     * association or its ranging key gave the WAL peer. */
    const bool pmf = wlan_frmgen_peer_pmf(peer) || peer_type_flag(peer, QPEER_T_PROT_FRAMES);
    const bool ok = peer != nullptr && pmf && wlan_frmgen_get_peer_param_21(peer) != 0;
    const uint32_t iv = ok ? wal_peer_get_iv_len(peer->wal_peer_ptr->sw_peer_id) : 0u;
    if (!ok) {
        WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
                 WLAN_FRMGEN_LOG_ERR,
                 "wlan_frmgen_get_action_tmr: ERR: is_secure_measurement:%d, iv_len:%d",
                 secure,
                 iv);
        return false;
    }
    prot->on = 1;
    prot->iv = iv;
    prot->trailer = wlan_frmgen_get_peer_param_50(peer);
    return true;
}

/* Sequence Control of a ranging frame: the peer's link counter of the WAL
 * for a protected frame, else the caller's or the vdev's. */
uint16_t ftm_seq_ctrl(wlan_vdev *vdev, const wlan_peer *peer, uint16_t *counter, bool secure, kbf *b)
{
    if (!secure)
        return wlan_frmgen_next_seq_ctrl(vdev, counter, b);
    wal_peer *wp = peer->wal_peer_ptr;
    const uint32_t seq = wp->local_seq & 0xFFFu;
    wp->local_seq = (uint16_t)(wp->local_seq + 1u);
    kbf_cb_get(b)->cb_flags |= WLAN_FRMGEN_BUF_F_SEQ_SET;
    return (uint16_t)(seq << 4);
}

/* Builds a ranging frame of fixed bytes of body and the slots: the buffer
 * reserved reserve bytes of header, or null (freed). */
kbf *ftm_build(wlan_vdev *vdev, const wlan_peer *peer, uint32_t flags, uint32_t reserve, const wlan_frmgen_prot &prot,
               const uint8_t *fixed, uint32_t fixed_len, const wlan_frmgen_ftm_ies *e, uint32_t *frame_len)
{
    const uint32_t hdr = WLAN_FRMGEN_HDR_LEN + prot.iv;
    uint32_t ies = 0;
    const bool ies_ok = ftm_ies_len(e, &ies);
    const uint32_t len = hdr + fixed_len + ies + prot.trailer;
    kbf *b = wlan_frmgen_frame_alloc(flags, reserve, len > reserve ? len - reserve : 0u, 1);
    if (b == nullptr)
        return nullptr;
    /* The length is the fixed part and every slot: a frame the buffer
     * cannot hold is not built. */
    if (!ies_ok || !kbf_len_set(b, len)) {
        if (ies_ok)
            cmnos_error_trace_record();
        wlan_mgmt_buf_free(b);
        return nullptr;
    }
    uint8_t *f = kbf_frame(b);
    uint8_t *p = f + hdr;
    memcpy(p, fixed, fixed_len);
    p += fixed_len;
    uint32_t order[WLAN_FRMGEN_FTM_SLOTS];
    const uint32_t n = e != nullptr ? ftm_order(e, order) : 0u;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t s = order[i];
        if (e->len[s] == 0)
            continue;
        memcpy(p, e->ptr[s], e->len[s]);
        p += e->len[s];
    }
    wlan_frmgen_buf_meta_set(b, 0, peer);
    *frame_len = len;
    return b;
}

}  // namespace

kbf *wlan_frmgen_get_action_tmr(wlan_vdev *vdev, wlan_peer *peer, uint32_t trigger, const uint8_t *addr1,
                                const uint8_t *addr2, uint16_t *seq_counter, uint32_t secure,
                                const wlan_frmgen_ftm_ies *elements)
{
    wlan_frmgen_prot prot;
    if (!ftm_admit(vdev, peer, secure, &prot))
        return nullptr;
    const uint8_t body[3] = {(uint8_t)(prot.on ? WLAN_FRMGEN_CAT_PROT_DUAL : WLAN_FRMGEN_CAT_PUBLIC),
                             (uint8_t)(prot.on ? WLAN_FRMGEN_PROT_FTM_REQ : WLAN_FRMGEN_PUBLIC_FTM_REQ),
                             (uint8_t)trigger};
    uint32_t len = 0;
    kbf *b = ftm_build(vdev,
                       peer,
                       WLAN_FRMGEN_BUF_F_MGMT | WLAN_FRMGEN_BUF_F_RANGING,
                       (prot.iv + 30u) & ~3u,
                       prot,
                       body,
                       sizeof(body),
                       elements,
                       &len);
    if (b == nullptr)
        return nullptr;
    uint8_t *f = kbf_frame(b);
    const uint8_t fc1 = prot.on ? WLAN_FC1_PROTECTED : 0u;
    const uint16_t sc = ftm_seq_ctrl(vdev, peer, seq_counter, prot.on != 0, b);
    wlan_frmgen_build_hdr(f, sc, WLAN_FC0_ACTION, fc1, addr1, addr2, peer != nullptr ? addr1 : k_bcast);
    uint32_t w1[2], w2[2];
    addr_words(addr1, w1);
    addr_words(addr2, w2);
    WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
             WLAN_FRMGEN_LOG_INFO,
             "wlan_frmgen_get_action_tmr: addr1:%8x|%4x, addr2:%8x|%4x kbf:%p fc_1:0x%x",
             w1[0],
             w1[1],
             w2[0],
             w2[1],
             (uint32_t)(uintptr_t)b,
             (uint32_t)fc1);
    WLAN_LOG(WLAN_FRMGEN_LOG_MODULE,
             WLAN_FRMGEN_LOG_INFO,
             "wlan_frmgen_get_action_tmr: is_sec_ranging:%d iv_len:%d, ivmic_len:%d, seq_num:%d, fc_0:0x%x, "
             "fc_1:0x%x, frm_len:%d",
             (uint32_t)prot.on,
             prot.iv,
             prot.trailer,
             (uint32_t)(sc >> 4),
             (uint32_t)WLAN_FC0_ACTION,
             (uint32_t)fc1,
             len);
    return b;
}

kbf *wlan_frmgen_get_action_tm(wlan_vdev *vdev, wlan_peer *peer, uint32_t flags, const wlan_frmgen_ftm_fields *fields,
                               const uint8_t *addr1, uint32_t secure, const wlan_frmgen_ftm_ies *elements)
{
    wlan_frmgen_prot prot;
    if (fields == nullptr || !ftm_admit(vdev, peer, secure, &prot))
        return nullptr;
    uint8_t body[20] = {(uint8_t)(prot.on ? WLAN_FRMGEN_CAT_PROT_DUAL : WLAN_FRMGEN_CAT_PUBLIC),
                        (uint8_t)(prot.on ? WLAN_FRMGEN_PROT_FTM : WLAN_FRMGEN_PUBLIC_FTM),
                        fields->dialog_token,
                        fields->follow_up};
    put48(body + 4, fields->tod);
    put48(body + 10, fields->toa);
    put16(body + 16, fields->tod_err);
    put16(body + 18, fields->toa_err);
    uint32_t len = 0;
    kbf *b = ftm_build(
        vdev, peer, flags | WLAN_FRMGEN_BUF_F_MGMT, (prot.iv + 47u) & ~3u, prot, body, sizeof(body), elements, &len);
    if (b == nullptr)
        return nullptr;
    const uint8_t *a3 = peer != nullptr && vdev->bss_peer != nullptr ? wlan_frmgen_vdev_bssid(vdev) : k_bcast;
    const uint16_t sc = ftm_seq_ctrl(vdev, peer, nullptr, prot.on != 0, b);
    wlan_frmgen_build_hdr(
        kbf_frame(b), sc, WLAN_FC0_ACTION, prot.on ? WLAN_FC1_PROTECTED : 0u, addr1, vdev->mac_addr, a3);
    return b;
}
