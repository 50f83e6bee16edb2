/*
 * Per-user MPDU fill of a posted PPDU (see wal_tx_send_ppdu.h).
 *
 * whal_xmit_user_data_fill serves TIDs whose frames wait on the firmware's
 * frame queue: under the TID's mutex it takes up to n MPDUs from the head
 * of the queue (n from the window credit, the aggregation bit, the send-N
 * allowance, the rate's subframe limit and 7), writes one MPDU-details
 * entry and one buffer entry per MPDU into the descriptor, cuts them off
 * the queue onto the tx_ppdu's list and returns their count.  The repost
 * merge of block-ack bitmaps is not made here (a repost record is not
 * read), nor the MU-EDCA fix-up and the firmware-generated frame's
 * descriptor options.  A firmware frame opens a PPDU and goes alone; with
 * the TID's large-MPDU marker and the user's matching option, a frame of
 * 4096 bytes or more is the user's last.
 *
 * Sequence numbers: a host frame gets its 802.11 sequence number from its
 * TID's counter (the TID's sequence base, the next number, modulo 4096)
 * the first time a fill takes it, and keeps it for every retry; so the
 * numbers of a TID count up in the order its frames first go out, each
 * peer's TIDs on their own, and the counter is also the start sequence
 * number an ADDBA request of the TID offers.  Frames of the non-QoS TID
 * (non-QoS data and the access point's group-addressed data) share one
 * counter with the management frames of their vdev instead, as 802.11
 * numbers them: the WLAN vdev's management sequence counter, taken
 * atomically because the WLAN thread builds management frames from it
 * meanwhile (the TID's own counter when the vdev has no WLAN vdev).
 * Firmware frames and frames that keep their own sequence fields are not
 * numbered here.  The user's record carries the first MPDU's number, and
 * the MAC numbers the MPDUs after it by position, so the walk stops
 * before a frame whose number does not follow.
 *
 * wal_tx_mpdu_scheduler_setup serves TIDs the queue manager holds: it
 * computes the subframe limit (window credit, aggregation, send-N, the rate
 * limit, at most 511), has the queue manager build its MPDU-scheduler
 * image and the WHAL write its parts 0 and 2 into the descriptor, and
 * closes the descriptor's wait TLV on the sequence's last user slot.  The
 * multi-link scaling of the count, the per-category bit 11 of the user's
 * word and the partner chip's debug trace are not made.
 *
 * Frames come from the host: a frame longer than the 14-bit length fields
 * is not taken (an error trace; alone, the user is dropped), and an
 * encrypted frame is refused once its TID's 64-bit packet-number counter
 * no longer fits the 48 bits the MPDU-details entry carries, so that no
 * packet number repeats on the air.  An MPDU is enciphered when it asks
 * for a packet number and its peer has a transmit key or the enqueue
 * numbered it; one whose peer has no key entry for it (tx_send_frame_key_desc)
 * is cut from the head of the queue and completed as dropped, never sent
 * in the clear.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_soc.h"
#include "wal/wal_tqm.h"
#include "wal/wal_tx_enque.h"
#include "wal/wal_tx_flush.h"
#include "wal/wal_tx_frame_svc.h"
#include "wal/wal_tx_pn.h"
#include "wal/wal_tx_send.h"
#include "wal/wal_tx_send_ppdu.h"
#include "wal/wal_tx_tid_acct.h"
#include "wal/wal_vdev.h"
#include "wal/wal_wlan_ops.h"
#include "whal/whal_xmit.h"
#include "whal/whal_xmit_desc.h"
#include "whal/whal_xmit_tlv.h"

#define TX_FILL_MAX_MPDUS 7u
#define TX_FILL_LEN_MAX 0x3FFFu
#define TX_FILL_FCS_LEN 4u
#define TX_SUBFRM_MAX 511u
#define TX_PN_MAX 0xFFFFFFFFFFFFull /* the 48 bits of an MPDU-details entry */
#define TX_FILL_LOG_MODULE 7u
#define TX_FILL_LOG_INFO 3u
#define TX_WAIT_TLV_TAG 141u
#define TX_WAIT_TLV_VALUE 80u

namespace {

/* The window the user may fill: the credit, one without aggregation,
 * the send-N allowance. */
uint32_t window_of(const user_info *u)
{
    uint32_t w = u->win_credit;
    if (!(u->options & TX_USER_OPT_AGGR))
        w = u->win_credit != 0 ? 1u : 0u;
    if ((u->allow_n_flags & TX_USER_ALLOWN_SENDN) && u->sendn_frms_allowed < w)
        w = u->sendn_frms_allowed;
    return w;
}

/* The TID's 64-bit packet-number counter, or null. */
uint64_t *pn_counter(wal_tid *t)
{
    if (t == nullptr || t->tx == nullptr || t->tx->tidq == nullptr)
        return nullptr;
    return static_cast<uint64_t *>(t->tx->tidq->pn);
}

uint32_t g_pn_refused;
/* The round's largest MPDU-scheduler count (image word 11's high half). */
uint32_t g_round_max;

const wal_pdev *pdev_of_tid(const wal_tid *t)
{
    return t->owner != nullptr && t->owner->peer != nullptr ? t->owner->peer->pdev : nullptr;
}

/* Whether the MAC has a key entry to encipher frame f of t with: the
 * peer's pairwise entry, on a multi-link peer the entry of its link. */
bool key_entry_of(const wal_tid *t, const wal_tid_frame *f)
{
    qcache_peer *q = t->owner;
    if (q == nullptr || q->peer == nullptr)
        return false;
    wal_peer *peer = q->peer;
    const uint32_t link = (q->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u;
    const uint32_t flags = TX_KEY_F_ENCRYPT | link << TX_KEY_F_LINK_SHIFT | TX_KEY_F_LINK_BANK;
    const uint32_t mac = peer->pdev != nullptr ? peer->pdev->mac_id : 0u;
    /* An access point's BSS peer carries its group frames. */
    const uint32_t group =
        (q->type_flags & QPEER_T_BSS) && peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_AP ? 1u : 0u;
    return tx_send_frame_key_desc(wal_soc_get(), f, peer, WAL_KEY_SLOTS, group, group, flags, mac, 0) != nullptr;
}

/* Whether t belongs to an access point's BSS peer whose transmit entry
 * holds the group key in effect: the vdev's group-addressed frames are
 * enciphered with it and numbered by the TID's own counter. */
bool group_keyed(const wal_tid *t)
{
    const qcache_peer *q = t->owner;
    if (q == nullptr || q->peer == nullptr || q->data == nullptr || !(q->type_flags & QPEER_T_BSS) ||
        q->peer->vdev == nullptr || q->peer->vdev->vdev_type != WAL_VDEV_TYPE_AP)
        return false;
    uint32_t w;
    memcpy(&w, q->data + WAL_TXE_CIPHER_OFF, sizeof(w));
    const uint32_t code = (w & WAL_TXE_CIPHER_MASK) >> WAL_TXE_CIPHER_SHIFT;
    return code != WAL_CIPHER_CODE_NONE && (q->data[WAL_TXE_KEY_STATE_OFF + 1] & WAL_TXE_KEY_ACTIVE) != 0;
}

}  // namespace

bool tx_send_pn_take(uint64_t *ctr, uint64_t *out)
{
    if (*ctr > TX_PN_MAX)
        return false;
    *out = (*ctr)++;
    return true;
}

uint32_t tx_send_pn_refused(void) { return g_pn_refused; }

bool tx_send_frame_takes_tid_sn(const wal_tid_frame *f)
{
    return !(f->desc[0] & (WAL_MSDU_F_LOCAL | WAL_MSDU_F_OWN_SEQ));
}

uint16_t *tx_send_mgmt_seq_ctr(const wal_tid *t)
{
    if (t == nullptr || WAL_TID_NO(t) != WAL_NON_QOS_TID || t->owner == nullptr || t->owner->peer == nullptr)
        return nullptr;
    /* The counter is the WLAN vdev's. */
    return g_wal_wlan_ops.vdev_mgmt_seq(t->owner->peer->vdev);
}

bool tx_send_mgmt_seq_take(uint16_t *ctr, int32_t want, uint16_t *sn)
{
    uint16_t v = __atomic_load_n(ctr, __ATOMIC_SEQ_CST);
    do {
        if (want >= 0 && (v & WAL_TID_SN_MASK) != (uint32_t)want)
            return false;
    } while (!__atomic_compare_exchange_n(
        ctr, &v, (uint16_t)((v + 1u) & WAL_TID_SN_MASK), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
    *sn = (uint16_t)(v & WAL_TID_SN_MASK);
    return true;
}

uint16_t tx_send_mgmt_seq_take_n(uint16_t *ctr, uint32_t n)
{
    uint16_t v = __atomic_load_n(ctr, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(
        ctr, &v, (uint16_t)((v + n) & WAL_TID_SN_MASK), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    return (uint16_t)(v & WAL_TID_SN_MASK);
}

void tx_send_mgmt_seq_give_back(uint16_t *ctr, uint32_t first, uint32_t n)
{
    uint16_t v = (uint16_t)((first + n) & WAL_TID_SN_MASK);
    __atomic_compare_exchange_n(
        ctr, &v, (uint16_t)(first & WAL_TID_SN_MASK), false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

uint32_t tx_send_fill_limit(const user_info *u, uint32_t placed, uint32_t queued)
{
    uint32_t m = window_of(u);
    if (u->rc_subfrm_max < m)
        m = u->rc_subfrm_max;
    if (m > TX_FILL_MAX_MPDUS)
        m = TX_FILL_MAX_MPDUS;
    /* Never below zero when more are placed already than the limit. */
    uint32_t n = m > placed ? m - placed : 0u;
    if (n > queued)
        n = queued;
    return n;
}

uint32_t tx_send_fill_mpdus_max(const wal_tid *t)
{
    if (t == nullptr)
        return 0;
    uint32_t per = TX_SUBFRM_MAX;
    if (!(t->sched_flags & WAL_TID_SF_TQM_MSDUQ)) {
        /* The credit and the aggregation bit as the user's record takes
         * them (prepare_user, wal_tx_seq_build.cpp). */
        const uint32_t credit = t->tx != nullptr ? t->tx->win[0] : 1u;
        per = !(t->flags & WAL_TID_F_BIT2) || credit <= 1u ? 1u
              : credit < TX_FILL_MAX_MPDUS                 ? credit
                                                           : TX_FILL_MAX_MPDUS;
    }
    return per;
}

void tx_send_mpdu_link_entry(void *desc, const wal_tid_frame *f, uint32_t user, uint32_t idx, uint32_t len,
                             uint32_t flag)
{
    /* The buffer entry of the MPDU: the host buffer's 40-bit bus address
     * as the host gave it (host buffers are not translated), the buffer
     * id, the length, and bit 0 of the fourth word from the buffer's
     * type. */
    uint8_t *e = whal_xmit_get_buf_entry(desc, user, idx);
    whal_wr32(e, f->buf_addr[0]);
    whal_wr32(e + 4, (f->buf_addr[1] & 0xFFu) | ((uint32_t)f->index & 0x7FFFFu) << 12 | (flag != 0 ? 1u << 31 : 0u));
    whal_wr32(e + 12, (whal_rd32(e + 12) & ~((1u << 0) | (0x3FFFu << 3))) | (1u << 1) | (len & 0x3FFFu) << 3);
}

uint32_t whal_xmit_user_data_fill(tx_ppdu *p, user_info *u, void *repost, uint32_t slot)
{
    (void)repost;
    wal_tid *t = u->ptid;
    uint8_t *d = p->desc;
    tx_mpdu_list_init(&p->mpdus);
    if (t == nullptr || d == nullptr)
        return 0;
    const uint32_t type = d[WHAL_PPDU_DESC_TYPE_OFF];
    if (type > WHAL_PPDU_DESC_MAX_TYPE || slot >= whal_ppdu_desc_mpdu_lists[type] ||
        whal_ppdu_desc_tlv0a9_offset[type] == 0)
        return 0;
    uint32_t cap = whal_ppdu_desc_mpdu_entries[type];
    if (cap > WHAL_XMIT_BUF_ENTRIES)
        cap = WHAL_XMIT_BUF_ENTRIES;
    kora_mutex_lock(&t->mutex);
    const uint32_t queued = t->frq.num_mpdus > 0 ? (uint32_t)t->frq.num_mpdus : 0u;
    uint32_t n = tx_send_fill_limit(u, 0, queued);
    if (n > cap)
        n = cap;
    uint32_t taken = 0, bytes = 0;
    bool any_pending = false;
    wal_tid_frame *f = t->frq.head;
    uint64_t *pn = pn_counter(t);
    uint16_t *const mgmt_ctr = tx_send_mgmt_seq_ctr(t);
    /* An MPDU carries a packet number when it asks for one and its peer
     * has a pairwise key, or is the access point's BSS peer with a group
     * key in effect. */
    const bool keyed = t->owner != nullptr && (wal_peer_get_iv_len(t->owner->sw_peer_id) != 0 || group_keyed(t));
    const bool large_rule = (t->flags2 & TX_TID_F2_LARGE_MPDU) && (u->options & TX_USER_OPT_LARGE_MPDU);
    bool last = false;
    wal_tid_frame *dropped = nullptr;
    /* The key entry is the peer's, not the frame's: looked up once, at the
     * fill's first enciphered MPDU. */
    int key_ok = -1;
    while (f != nullptr && taken < n && !last) {
        /* A firmware frame opens a PPDU only, and goes alone. */
        if ((f->desc[0] & WAL_MSDU_F_LOCAL) && taken != 0)
            break;
        const uint32_t len = f->bytes;
        const uint32_t len_max = (f->desc[0] & WAL_MSDU_F_LOCAL) ? TX_FILL_LEN_MAX - TX_FILL_FCS_LEN : TX_FILL_LEN_MAX;
        if (len == 0 || len > len_max || f->buf_addr[0] == 0) {
            cmnos_error_trace_record();
            break;
        }
        uint64_t pnv = 0;
        /* A number the enqueue chose travels in the frame's PN slot; such
         * a frame is marked for encryption whatever the peer's transmit
         * half says. */
        const bool numbered = pn_alloc_slot_pn(f, &pnv);
        const bool enc = (f->desc[0] & WAL_MSDU_F_NEEDS_PN) != 0 && (keyed || numbered);
        if (enc && key_ok < 0)
            key_ok = key_entry_of(t, f) ? 1 : 0;
        if (enc && key_ok == 0) {
            /* No key to encipher it with: never sent in the clear.  Only the
             * head is cut here; a later frame becomes the next fill's head. */
            if (taken != 0)
                break;
            t->frq.head = f->next;
            f->next = dropped;
            dropped = f;
            t->frq.bytes = t->frq.bytes >= len ? t->frq.bytes - len : 0u;
            wal_tid_frq_removed(t, 1);
            f = t->frq.head;
            continue;
        }
        if (enc && !numbered && (pn == nullptr || !tx_send_pn_take(pn, &pnv))) {
            g_pn_refused++;
            cmnos_error_trace_record();
            break;
        }
        if (u->byte_limit != 0 && bytes + len > u->byte_limit && taken != 0)
            break;
        /* The MAC numbers a user's MPDUs from the record's start on: a
         * PPDU holds consecutive numbers only, and a retried MPDU whose
         * neighbour was acknowledged opens the next one. */
        const bool own_sn = (f->flags1 & WAL_TID_FRAME_F1_SN) || !tx_send_frame_takes_tid_sn(f);
        const uint32_t want = (u->ssn + taken) & WAL_TID_SN_MASK;
        uint16_t sn = (uint16_t)((own_sn ? f->seqno : t->seq_base) & WAL_TID_SN_MASK);
        /* The shared counter gives a following frame its number only when
         * no management frame took that number meanwhile. */
        if (!own_sn && mgmt_ctr != nullptr && !tx_send_mgmt_seq_take(mgmt_ctr, taken != 0 ? (int32_t)want : -1, &sn))
            break;
        if (taken != 0 && sn != want)
            break;
        if (!own_sn) {
            f->seqno = sn;
            f->flags1 |= WAL_TID_FRAME_F1_SN;
            if (mgmt_ctr == nullptr)
                t->seq_base = (uint16_t)((sn + 1u) & WAL_TID_SN_MASK);
        }
        /* The MPDU-details entry: its buffer list and entry, the length,
         * the packet number. */
        whal_xmit_set_mpdu_entry(d, taken, taken, slot);
        uint8_t *e = d + WHAL_PPDU_DESC_HDR_LEN + whal_ppdu_desc_tlv0a9_offset[type] +
                     (slot * whal_ppdu_desc_mpdu_entries[type] + taken) * WHAL_PPDU_DESC_MPDU_ENTRY_LEN;
        uint8_t *pl = e + WHAL_TLV_HDR_LEN;
        /* A firmware frame's buffer holds the whole 802.11 frame: its MPDU
         * is the buffer and the FCS the MAC appends. */
        const uint32_t mpdu_len = (f->desc[0] & WAL_MSDU_F_LOCAL) ? len + TX_FILL_FCS_LEN : len;
        whal_wr32(pl + 8, (whal_rd32(pl + 8) & ~(0x3FFFu << 4)) | (mpdu_len & 0x3FFFu) << 4);
        whal_wr32(pl + 12, (uint32_t)pnv);
        whal_wr32(pl + 16, ((uint32_t)(pnv >> 32) & 0xFFFFu) | 1u << 16 | ((f->desc[0] >> 15) & 0x3Fu) << 23);
        tx_send_mpdu_link_entry(d, f, slot, taken, len, 0);
        if (taken == 0) {
            u->ssn = sn;
            u->cipher = enc ? 1u : 0u;
        }
        if (f->desc[0] & WAL_MSDU_F_SENDN)
            any_pending = true;
        if ((f->desc[0] & WAL_MSDU_F_LOCAL) || (large_rule && len >= TX_FILL_LARGE_MPDU_LEN))
            last = true;
        bytes += len;
        taken++;
        f = f->next;
    }
    if (taken != 0) {
        if (any_pending)
            u->flags_word |= 1u;
        /* Cut the taken MPDUs off the queue onto the PPDU's list. */
        for (uint32_t i = 0; i < taken; i++) {
            wal_tid_frame *x = t->frq.head;
            t->frq.head = x->next;
            x->next = nullptr;
            tx_mpdu_list_append(&p->mpdus, x);
        }
        if (t->frq.head == nullptr)
            t->frq.tail = nullptr;
        t->frq.num_mpdus = (int16_t)(t->frq.num_mpdus - (int16_t)taken);
        wal_tid_count_changed(t);
        t->frq.bytes = t->frq.bytes >= bytes ? t->frq.bytes - bytes : 0u;
    }
    kora_mutex_unlock(&t->mutex);
    if (dropped != nullptr) {
        wal_pdev *pdev = t->owner != nullptr && t->owner->peer != nullptr ? t->owner->peer->pdev : nullptr;
        _dsr_hdlr(pdev, t, nullptr, 0, 255, dropped, nullptr, 1, 2, 0);
    }
    if (taken > TX_FILL_MAX_MPDUS)
        A_ASSERT(0);
    whal_xmit_trim_mpdu_list(d, taken, slot);
    return taken;
}

uint32_t wal_tx_mpdu_subframe_limit(const user_info *u, const seq_ctrl *seq)
{
    (void)seq;
    if (u->rc_subfrm_max == 0)
        cmnos_error_trace_record();
    uint32_t n = window_of(u);
    if (u->rc_subfrm_max < n)
        n = u->rc_subfrm_max;
    return n > TX_SUBFRM_MAX ? TX_SUBFRM_MAX : n;
}

uint32_t wal_tx_mpdu_scheduler_setup(user_info *u, tx_ppdu *p, void *setup, uint32_t slot, seq_ctrl *seq,
                                     uint32_t flags)
{
    (void)setup;
    const uint32_t n = wal_tx_mpdu_subframe_limit(u, seq);
    if (n == 0)
        return 0;
    /* The peer keeps no A-MSDU size: the image names none. */
    const uint32_t amsdu = 0;
    if (g_tx_send_post_cfg.tqm_dbg)
        WLAN_LOG(TX_FILL_LOG_MODULE,
                 TX_FILL_LOG_INFO,
                 "tqm_dbg: mpdu_scheduler rc_subfrm_max=%u, subfrms_max=%u, amsdu_size=%u, win_credit=%u",
                 u->rc_subfrm_max,
                 n,
                 amsdu,
                 u->win_credit);
    if (p == nullptr || p->desc == nullptr || u->ptid == nullptr)
        return n;
    const wal_pdev *pdev = pdev_of_tid(u->ptid);
    if (pdev == nullptr || pdev->whal == nullptr)
        return n;
    uint8_t *d = p->desc;
    uint8_t img[WHAL_MPDU_SCHED_REC_LEN] = {};
    wal_tqm_mpdu_sched_image_build(u->ptid, nullptr, n, n, amsdu, 0, img);
    const whal_xmit_user params{nullptr, 0};
    /* The WHAL's writer needs the type's 0x093 and 0x14A positions. */
    const bool has_marker = whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv14a_offset, whal_ppdu_desc_tlv14a_at0, 0, 0);
    if ((flags & (1u << 1)) && has_marker &&
        whal_ppdu_desc_pos(d, whal_ppdu_desc_tlv093_offset, whal_ppdu_desc_tlv093_at0, WHAL_PPDU_DESC_093_STRIDE, slot))
        whal_xmit_setup_mpdu_sched(pdev->whal, d, &params, slot, 0, img);
    if (!(flags & (1u << 2)))
        return n;
    if (g_tx_send_post_cfg.byte_double) {
        const uint32_t w = whal_rd32(img + 28), hi = 2u * (w >> 8);
        whal_wr32(img + 28, (w & 0xFFu) | (hi < 0xFFFFFFu ? hi : 0xFFFFFFu) << 8);
    }
    if (slot == 0)
        g_round_max = 0;
    const uint32_t hi16 = whal_rd32(img + 44) >> 16;
    if (hi16 > g_round_max)
        g_round_max = hi16;
    /* The last user slot closes the descriptor's wait TLV. */
    if (seq != nullptr && seq->num_users != 0 && slot == seq->num_users - 1u) {
        if (uint8_t *t = whal_desc_tlv(d, whal_ppdu_desc_tlv08d_offset, 0)) {
            const uint32_t tag =
                g_round_max != 0 && g_tx_send_post_cfg.wait_switch ? WHAL_TLV_TAG_PAD : TX_WAIT_TLV_TAG;
            whal_tlv_tag_len(t, tag, 8);
            whal_tlv_link(
                t,
                whal_get(whal_rd32(d + TX_DESC_SCHED_ID_OFF), TX_PPDU_DESC_ID_LINK_SHIFT, TX_PPDU_DESC_ID_LINK_WIDTH));
            whal_w_set(whal_pl(t, 0), TX_WAIT_VALUE_SHIFT, TX_WAIT_VALUE_WIDTH, TX_WAIT_TLV_VALUE);
        }
    }
    if (has_marker && whal_ppdu_desc_pos(
                          d, whal_ppdu_desc_tlv093_part2_offset, nullptr, WHAL_PPDU_DESC_093P2_STRIDE, slot) != nullptr)
        whal_xmit_setup_mpdu_sched(pdev->whal, d, &params, slot, 2, img);
    return n;
}
