/*
 * Peer parameters: wal_peer_set_param_active applies one parameter id with
 * a 32-bit value to the peer's records.  The WLAN layer's association and
 * peer commands, the offloads, peer creation and deletion and the
 * multi-link code call it, on the thread of the host's peer commands or
 * on their own.
 *
 * Most ids set one bit or field of the queue-cache entry (type_flags, the
 * location word, the feature word, qpeer_flags), of the handle (peer_flgs
 * and the parameter words) or of the peer data block (wal_peer_mgmt.h
 * names the offsets); a few run a small procedure: QoS capability (0x00,
 * which rebuilds the default TID, on a multi-link link after TIDs 31 and
 * 17 and only on its primary link), association state (0x07, which
 * unblocks an association-blocked peer and is traced and logged), the
 * TIDs' flags (0x17), four-address headers (0x30), the operating-mode
 * indication fields (0x44-0x46, 0x4E), the 4-way handshake's M4 mark
 * (0x4F), the PHY parameters (0x1F, 0x20, 0x26, 0x3F, 0x71: the
 * baseband's current values, the PHY layer's setter and, for 0x20, 0x3F
 * and 0x71, the key parameters) and the address entry's receive
 * attributes (0x40, from the value's low six bits), and the transmit-header
 * update after a key change that a key pending on a QoS vdev (0x19) and a
 * QoS station's option word (0x41) start (wal_peer_tid_hdr_update).
 * Parameter 0 runs on the pdev's peer thread: a call from another
 * thread is posted there, so that its assertion cannot be reached from
 * outside.
 *
 * Every id and value is host input: ids above 125 and ids without a case
 * change nothing, and no value selects an index.  What the procedures do
 * not do: the header update from the key parameter (0x15, which the key
 * installation sets with its key record; that installation's own TQM
 * confirmation recomputes the headers), key re-derivation and the TIDs'
 * key and queue state (0x18, 0x1D, 0x6C's TID walk), the address entry's
 * MAC (0x0E), statistics clearing (0x2C), rate control and TWT (0x1E's
 * rate update, 0x49, 0x58), the multi-link peer's shared flow in 0x00,
 * the multi-link part of 0x7C, the
 * 6 GHz condition of 0x0A and the platform override of 0x01: those ids
 * write the fields the tables give them, or nothing when they give none.
 * 0x00 ends with the hardware peer record's flow slots that point at no
 * flow losing their enable bits.
 */
#include <cstring>

#include "phy/phyrf_bb.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"
#include "platform/platform_init.h"
#include "wal/wal_ast.h"
#include "wal/wal_ml_peer_control.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_peer_key.h"
#include "wal/wal_peer_mgmt.h"
#include "wal/wal_rx_ul.h"
#include "wal/wal_tx.h"
#include "wal/wal_vdev.h"
#include "whal/whal_dev.h"

#define WAL_PARAM_LOG_MODULE 5u
#define WAL_PARAM_LOG_ERR 1u
#define WAL_PARAM_LOG_INFO 3u

namespace {

/* How a table row writes its word. */
enum param_kind : uint8_t {
    PK_NONE,
    PK_TYPE,  /* type_flags */
    PK_LOC,   /* location word */
    PK_FEAT,  /* feature word */
    PK_PFLGS, /* peer_flgs, atomic */
    PK_QFLGS, /* qpeer_flags, atomic */
    PK_D8,    /* data block byte */
    PK_D16,   /* data block halfword */
    PK_D32,   /* data block word */
};
/* How the value becomes the field. */
enum param_mode : uint8_t {
    PM_BIT, /* field := value's low bits */
    PM_NZ,  /* field := value != 0 */
    PM_SET, /* the bit is set whatever the value */
};

struct param_row {
    uint8_t kind;
    uint8_t mode;
    uint8_t shift;
    uint8_t width;
    uint16_t off; /* data block offset */
};

constexpr param_row R(param_kind k, uint8_t shift, param_mode m = PM_BIT, uint8_t width = 1, uint16_t off = 0)
{
    return {k, m, shift, width, off};
}

/* The store families, by id; ids with a procedure or no case are PK_NONE. */
const param_row *param_row_of(uint32_t id)
{
    static const struct {
        uint8_t id;
        param_row row;
    } rows[] = {
        /* type_flags */
        {0x03, R(PK_TYPE, 2)},
        {0x0A, R(PK_TYPE, 5)},
        {0x0B, R(PK_TYPE, 6)},
        {0x1A, R(PK_TYPE, 15)},
        {0x1B, R(PK_TYPE, 13)},
        {0x24, R(PK_TYPE, 0)},
        {0x48, R(PK_TYPE, 23)},
        {0x4C, R(PK_TYPE, 20, PM_NZ)},
        {0x52, R(PK_TYPE, 26)},
        {0x5A, R(PK_TYPE, 3, PM_NZ)},
        {0x63, R(PK_TYPE, 25)},
        {0x64, R(PK_TYPE, 24)},
        {0x6B, R(PK_TYPE, 27)},
        /* location word */
        {0x22, R(PK_LOC, 26)},
        {0x3B, R(PK_LOC, 9)},
        {0x3C, R(PK_LOC, 10)},
        {0x53, R(PK_LOC, 27)},
        {0x54, R(PK_LOC, 28)},
        {0x56, R(PK_LOC, 30)},
        {0x57, R(PK_LOC, 29)},
        {0x59, R(PK_LOC, 12)},
        {0x5B, R(PK_LOC, 31)},
        {0x60, R(PK_LOC, 5, PM_NZ)},
        /* feature word */
        {0x6D, R(PK_FEAT, 1)},
        {0x6E, R(PK_FEAT, 2)},
        {0x67, R(PK_FEAT, 3)},
        {0x66, R(PK_FEAT, 4)},
        {0x68, R(PK_FEAT, 5)},
        {0x6A, R(PK_FEAT, 6)},
        {0x69, R(PK_FEAT, 7)},
        {0x77, R(PK_FEAT, 8, PM_BIT, 8)},
        {0x78, R(PK_FEAT, 16)},
        {0x79, R(PK_FEAT, 20, PM_BIT, 4)},
        {0x7B, R(PK_FEAT, 30)},
        {0x7C, R(PK_FEAT, 31)},
        /* peer_flgs */
        {0x13, R(PK_PFLGS, 0, PM_NZ)},
        {0x14, R(PK_PFLGS, 1, PM_NZ)},
        {0x38, R(PK_PFLGS, 14, PM_NZ)},
        {0x50, R(PK_PFLGS, 25, PM_NZ)},
        {0x51, R(PK_PFLGS, 26, PM_NZ)},
        {0x39, R(PK_PFLGS, 15, PM_SET)},
        {0x3A, R(PK_PFLGS, 16, PM_SET)},
        {0x31, R(PK_PFLGS, 11, PM_NZ)},
        /* qpeer_flags */
        {0x27, R(PK_QFLGS, 25, PM_NZ)},
        {0x28, R(PK_QFLGS, 26, PM_NZ)},
        {0x29, R(PK_QFLGS, 27, PM_NZ)},
        {0x2A, R(PK_QFLGS, 28, PM_NZ)},
        /* data block */
        {0x01, R(PK_D8, 0, PM_BIT, 8, WAL_PEER_DATA_P01_OFF)},
        {0x02, R(PK_D8, 0, PM_BIT, 8, WAL_PEER_DATA_P02_OFF)},
        {0x04, R(PK_D16, 0, PM_BIT, 16, WAL_PEER_DATA_P04_OFF)},
        {0x06, R(PK_D16, 0, PM_BIT, 16, WAL_PEER_DATA_P06_OFF)},
        {0x1E, R(PK_D16, 0, PM_BIT, 16, WAL_PEER_DATA_P1E_OFF)},
        {0x2B, R(PK_D8, 0, PM_BIT, 8, WAL_PEER_DATA_P2B_OFF)},
        {0x42, R(PK_D32, 0, PM_BIT, 32, WAL_PEER_DATA_P42_OFF)},
        {0x4A, R(PK_D32, 0, PM_BIT, 32, WAL_PEER_DATA_P4A_OFF)},
        {0x55, R(PK_D8, 0, PM_BIT, 8, WAL_PEER_DATA_P55_OFF)},
        {0x5E, R(PK_D8, 0, PM_BIT, 8, WAL_PEER_DATA_P5E_OFF)},
        {0x5F, R(PK_D16, 0, PM_BIT, 16, WAL_PEER_DATA_P5F_OFF)},
        {0x62, R(PK_D32, 19, PM_BIT, 1, WAL_PEER_DATA_P62_OFF)},
        {0x65, R(PK_D16, 1, PM_BIT, 1, WAL_PEER_DATA_P65_OFF)},
        {0x6F, R(PK_D8, 0, PM_BIT, 3, WAL_PEER_DATA_P6F_OFF)},
        {0x70, R(PK_D8, 3, PM_BIT, 3, WAL_PEER_DATA_P6F_OFF)},
        {0x47, R(PK_D32, 19, PM_BIT, 1, WAL_PEER_DATA_PMODE_OFF)},
        {0x21, R(PK_D32, 3, PM_BIT, 3, WAL_PEER_DATA_PPHY_OFF)},
        {0x3D, R(PK_D32, 6, PM_BIT, 3, WAL_PEER_DATA_PPHY_OFF)},
        {0x3E, R(PK_D32, 9, PM_BIT, 3, WAL_PEER_DATA_PPHY_OFF)},
        {0x26, R(PK_D32, 0, PM_BIT, 3, WAL_PEER_DATA_PPHY_OFF)},
        {0x41, R(PK_D32, 0, PM_BIT, 32, WAL_PEER_DATA_POPT_OFF)},
    };
    for (const auto &r : rows)
        if (r.id == id)
            return &r.row;
    return nullptr;
}

uint32_t field_mask(uint32_t shift, uint32_t width)
{
    return (width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u)) << shift;
}

uint32_t field_value(const param_row *r, uint32_t value)
{
    if (r->mode == PM_SET)
        return 1u;
    if (r->mode == PM_NZ)
        return value != 0 ? 1u : 0u;
    return r->width >= 32 ? value : value & ((1u << r->width) - 1u);
}

void word_store(uint32_t *w, uint32_t shift, uint32_t width, uint32_t v)
{
    const uint32_t m = field_mask(shift, width);
    *w = (*w & ~m) | ((v << shift) & m);
}

void atomic_store_bit(volatile uint32_t *w, uint32_t shift, uint32_t v)
{
    if (v != 0)
        __atomic_fetch_or(w, 1u << shift, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(w, ~(1u << shift), __ATOMIC_SEQ_CST);
}

void data_store(qcache_peer *e, uint32_t off, uint32_t bytes, uint32_t shift, uint32_t width, uint32_t v)
{
    if (e->data == nullptr)
        return;
    uint32_t w = 0;
    memcpy(&w, e->data + off, bytes);
    word_store(&w, shift, width, v);
    memcpy(e->data + off, &w, bytes);
}

void row_apply(qcache_peer *e, wal_peer *peer, const param_row *r, uint32_t value)
{
    const uint32_t v = field_value(r, value);
    switch (r->kind) {
    case PK_TYPE:
        qpeer_type_update(e, field_mask(r->shift, r->width), (v << r->shift) & field_mask(r->shift, r->width));
        break;
    case PK_LOC: word_store(&e->location, r->shift, r->width, v); break;
    case PK_FEAT: word_store(&e->feature_word, r->shift, r->width, v); break;
    case PK_PFLGS:
        if (r->mode == PM_SET)
            __atomic_fetch_or(&peer->peer_flgs, 1u << r->shift, __ATOMIC_SEQ_CST);
        else
            atomic_store_bit(&peer->peer_flgs, r->shift, v);
        break;
    case PK_QFLGS: atomic_store_bit(&e->qpeer_flags, r->shift, v); break;
    case PK_D8: data_store(e, r->off, 1, r->shift, r->width, v); break;
    case PK_D16: data_store(e, r->off, 2, r->shift, r->width, v); break;
    case PK_D32: data_store(e, r->off, 4, r->shift, r->width, v); break;
    default: break;
    }
}

/* The parameters the host sends often: no-ops the tables list. */
bool param_is_noop(uint32_t id)
{
    static const uint8_t noop[] = {0x05, 0x08, 0x0C, 0x0F, 0x10, 0x11, 0x12, 0x16, 0x1C, 0x25, 0x2D,
                                   0x2E, 0x2F, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x43, 0x4B};
    for (uint8_t n : noop)
        if (n == id)
            return true;
    return false;
}

/* ---- procedures ------------------------------------------------------------------------------ */

#define QPEER_F_HDR_KEY_PENDING (1u << 24)
#define WAL_PARAM_ML_TID_LOCAL 31u
#define WAL_PARAM_ML_TID_MGMT 17u

void qos_tid_alloc(wal_peer *peer, uint32_t tidno)
{
    wal_tid *tid = nullptr;
    const uint32_t st = ar_wal_peer_alloc_tid_with_flags(peer, tidno, &tid, 0);
    if (st != WAL_TID_ALLOC_OK)
        WLAN_LOG(WAL_PARAM_LOG_MODULE,
                 WAL_PARAM_LOG_ERR,
                 "wal_peer_qos_update: peer %d tid %d status %d",
                 peer->sw_peer_id,
                 tidno,
                 st);
}

/* 0x00: QoS capability, on the pdev's peer thread.  A station's BSS peer
 * (type 1 on a station vdev) is its access point, which data is sent to:
 * it takes the QoS mode like any associated peer.  Only the own-address
 * peer of any other vdev keeps none. */
void param_qos(wal_peer *peer, qcache_peer *e, uint32_t value)
{
    A_ASSERT(cmnos_thread_get_current_id() == WAL_PEER_PARAM_THREAD);
    const uint32_t qos = value & 1u;
    const bool sta_bss = peer->vdev != nullptr && peer->vdev->vdev_type == WAL_VDEV_TYPE_STA;
    if ((e->type_flags & QPEER_T_TYPE1) && !sta_bss)
        return;
    if ((peer->sec_word & WAL_PEER_SEC_QOS_SET) && ((e->type_flags & QPEER_T_QOS) != 0) == (qos != 0))
        return;
    peer->sec_word |= WAL_PEER_SEC_QOS_SET;
    qpeer_type_update(e, QPEER_T_QOS, qos != 0 ? QPEER_T_QOS : 0u);
    wal_peer_key_tid_slots_qos(peer->pdev, peer, peer->sw_peer_key, qos);
    /* A multi-link link first has the multi-link management TIDs; only the
     * primary link goes on to the default TID. */
    const wal_ml_peer *ml = (e->qpeer_flags & QPEER_F_ML_LINK) ? e->ml_peer : nullptr;
    if (ml != nullptr) {
        qos_tid_alloc(peer, WAL_PARAM_ML_TID_LOCAL);
        qos_tid_alloc(peer, WAL_PARAM_ML_TID_MGMT);
        if (!wal_ml_peer_is_primary_link(ml, (e->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u))
            return;
    }
    /* The default TID of the new mode. */
    qos_tid_alloc(peer, qos ? 0u : WAL_NON_QOS_TID);
    __atomic_fetch_or(&e->qpeer_flags, (1u << 21) | (1u << 24), __ATOMIC_SEQ_CST);
    /* The new mode's default TID has its flows; a slot of the hardware
     * peer record that points at none must not look ready to the MAC. */
    wal_peer_key_empty_slots_unready(peer->sw_peer_key);
}

/* 0x07: association state. */
void param_assoc_state(wal_peer *peer, qcache_peer *e, uint32_t value, uint32_t info[4])
{
    info[0] = (e->type_flags >> QPEER_T_ASSOC_SHIFT) & 3u;
    qpeer_type_update(e, 3u << QPEER_T_ASSOC_SHIFT, (value & 3u) << QPEER_T_ASSOC_SHIFT);
    /* An authorised peer may send data (an open network installs no key,
     * whose transmit half would allow it); any other state stops it. */
    if ((value & 3u) == 2u) {
        qpeer_type_update(e, 0, QPEER_T_AUTHORIZED);
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
    } else {
        __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_DATA_ALLOWED, __ATOMIC_SEQ_CST);
    }
    info[1] = (e->type_flags >> QPEER_T_ASSOC_SHIFT) & 3u;
    if ((value & 3u) == 2u && wal_peer_needs_assoc_block(peer->sw_peer_id) &&
        platform_get_fw_mode() == PLAT_FW_MODE_MISSION) {
        wal_peer_assoc_tx_block(peer, 0);
        info[2] = 1;
    }
}

/* 0x17: TID flags 0x10-0x80 from value bits 0-3, on every TID. */
void param_tid_flags(wal_peer *peer, uint32_t value)
{
    kora_rmutex_lock(&peer->lock);
    for (wal_tid *tid = peer->tid_head; tid != nullptr; tid = tid->next)
        for (uint32_t b = 0; b < 4; b++)
            atomic_store_bit(&tid->flags, 4 + b, (value >> b) & 1u);
    kora_rmutex_unlock(&peer->lock);
}

/* 0x30: four-address headers on (non-zero) or restored (0).  peer_flgs
 * bit 29 marks a peer that turned them on and stays: its deletion applies
 * the restore on each of its threads.  The handle's flag byte bit 0 says
 * the vdev's QoS byte is saved, so only one restore puts it back. */
#define WAL_PEER_PFB_QOS_SAVED 0x1u

void param_4addr(wal_peer *peer, uint32_t value)
{
    wal_vdev *vdev = peer->vdev;
    if (value != 0) {
        if (vdev != nullptr &&
            !(__atomic_fetch_or(&peer->param_flag_byte, (uint8_t)WAL_PEER_PFB_QOS_SAVED, __ATOMIC_SEQ_CST) &
              WAL_PEER_PFB_QOS_SAVED)) {
            peer->saved_vdev_qos = vdev->qos;
            vdev->qos = 0;
        }
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_DEL_PARAM30, __ATOMIC_SEQ_CST);
        wal_peer_tids_hdr_4addr(peer);
        return;
    }
    if (__atomic_fetch_and(&peer->param_flag_byte, (uint8_t)~WAL_PEER_PFB_QOS_SAVED, __ATOMIC_SEQ_CST) &
        WAL_PEER_PFB_QOS_SAVED) {
        if (vdev != nullptr)
            vdev->qos = peer->saved_vdev_qos;
    }
    wal_peer_tids_hdr_restore(peer);
}

void param_omi(qcache_peer *e, uint32_t id, uint32_t value)
{
    if (e->data == nullptr)
        return;
    uint16_t omi = 0;
    memcpy(&omi, e->data + WAL_PEER_DATA_POMI_OFF, 2);
    if (id == WAL_PEER_PARAM_OMI_BW) {
        WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "OMI: Set new bw = 0x%lx\n", value);
        omi = (uint16_t)((omi & ~0x18u) | (value & 3u) << 3);
    } else if (id == WAL_PEER_PARAM_OMI_NSS) {
        WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "OMI: Set new nss = 0x%lx\n", value);
        omi = (uint16_t)((omi & ~0x1C7u) | (value & 7u) | (value & 7u) << 6);
    } else {
        WLAN_LOG(WAL_PARAM_LOG_MODULE, WAL_PARAM_LOG_INFO, "OMI: Set new a_ctrl = 0x%lx\n", value);
        memcpy(e->data + WAL_PEER_DATA_PACTRL_OFF, &value, 4);
    }
    memcpy(e->data + WAL_PEER_DATA_POMI_OFF, &omi, 2);
    e->feature_word |= QPEER_FEAT_OMI;
}

/* 0x1F, 0x20, 0x26, 0x3F, 0x71: a per-peer PHY parameter over the
 * baseband's current values; 0x20, 0x3F and 0x71 also move the key
 * parameters. */
void param_phy(wal_peer *peer, uint32_t id, uint32_t value)
{
    phyrf_phy_ctx *phy = peer->pdev != nullptr && peer->pdev->whal != nullptr ? peer->pdev->whal->phy_ctx : nullptr;
    uint32_t cur[PHYRF_PEER_PARAM_WORDS] = {};
    hcaBbCmd_phy_908(phy, cur);
    phyrf_SetPeerParam(phy, cur, peer->sw_peer_id, id, value);
    if (id == WAL_PEER_PARAM_PHY_KEY_20 || id == WAL_PEER_PARAM_PHY_KEY_3F || id == WAL_PEER_PARAM_PHY_KEY_71)
        wal_peer_set_key_params(peer);
}

/* 0x19: a key pending on a vdev with the QoS option marks the entry,
 * keeps the value's two bits in the feature word and, on a primary link
 * (which blocks for every link), starts the transmit-header update. */
void param_key_pending(wal_peer *peer, qcache_peer *e, uint32_t value)
{
    if (peer->vdev == nullptr || peer->vdev->qos == 0)
        return;
    __atomic_fetch_or(&e->qpeer_flags, QPEER_F_HDR_KEY_PENDING, __ATOMIC_SEQ_CST);
    word_store(&e->feature_word, 16, 2, value & 3u);
    if (wal_peer_is_primary_link(peer))
        (void)wal_peer_tid_hdr_update(peer, WAL_HDR_REASON_KEY_PENDING);
}

/* 0x41: the option word is stored (table row); a QoS station entry of a
 * pdev with transmit control starts the header update for bit 0. */
void param_option(wal_peer *peer, const qcache_peer *e, uint32_t value)
{
    const uint32_t need = QPEER_T_QOS | QPEER_T_TYPE1;
    if (!(value & 1u) || peer->vdev == nullptr || peer->vdev->vdev_type != WAL_VDEV_TYPE_STA ||
        (e->type_flags & need) != need || peer->pdev == nullptr || !wal_txctl_mask_bit_get(peer->pdev))
        return;
    (void)wal_peer_tid_hdr_update(peer, WAL_HDR_REASON_OPTION);
}

void param_ptk_m4(wal_peer *peer, uint32_t value)
{
    if (value == 1) {
        __atomic_fetch_or(&peer->peer_flgs, WAL_PEER_FLGS_PTK_M4_SENT, __ATOMIC_SEQ_CST);
        WLAN_LOG(WAL_PARAM_LOG_MODULE,
                 WAL_PARAM_LOG_INFO,
                 "wal_peer_set_ptk_m4_sent, peer:%x, peer-flags=%x",
                 (uint32_t)(uintptr_t)peer,
                 peer->peer_flgs);
    } else if (value == 0) {
        __atomic_fetch_and(&peer->peer_flgs, ~WAL_PEER_FLGS_PTK_M4_SENT, __ATOMIC_SEQ_CST);
    }
}

}  // namespace

void wal_peer_set_ptk_m4_sent(wal_peer *peer)
{
    if (peer != nullptr)
        param_ptk_m4(peer, 1);
}

void wal_peer_set_param_msg_hdlr(void *arg, uint64_t p1, uint32_t p2, uint32_t p3)
{
    (void)arg;
    auto *peer = (wal_peer *)(uintptr_t)p1;
    /* The peer may have gone between the post and now. */
    if (peer == nullptr || _wal_get_qcache_peer(peer->sw_peer_id) == nullptr ||
        _wal_get_qcache_peer(peer->sw_peer_id)->peer != peer)
        return;
    wal_peer_set_param_active(peer, p2, p3);
}

void wal_peer_param_msg_register(void)
{
    cmnos_thread_msg_handler_set(WAL_PEER_PARAM_MSG, wal_peer_set_param_msg_hdlr, nullptr);
}

void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value)
{
    wal_peer_set_param_active(peer, id, value, 0);
}

void wal_peer_set_param_active(wal_peer *peer, uint32_t id, uint32_t value, uint32_t extra)
{
    wal_peer_param_handed(peer, id, value, extra);
    if (peer == nullptr || id > WAL_PEER_PARAM_MAX || param_is_noop(id))
        return;
    qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->peer != peer) {
        WLAN_LOG(WAL_PARAM_LOG_MODULE,
                 WAL_PARAM_LOG_ERR,
                 "wal_peer_set_param_active: peer %d has no entry, param %d",
                 peer->sw_peer_id,
                 id);
        return;
    }
    if (id == 0 && cmnos_thread_get_current_id() != WAL_PEER_PARAM_THREAD) {
        cmnos_thread_blk *t = cmnos_thread_get_by_id(WAL_PEER_PARAM_THREAD);
        if (t == nullptr ||
            cmnos_thread_msg_send(t, WAL_PEER_PARAM_MSG, 0, (uint64_t)(uintptr_t)peer, id, value) == 0) {
            WLAN_LOG(WAL_PARAM_LOG_MODULE,
                     WAL_PARAM_LOG_ERR,
                     "wal_peer_set_param_active: param %d of peer %d not posted",
                     id,
                     peer->sw_peer_id);
            cmnos_error_trace_record();
        }
        return;
    }
    uint32_t info[4] = {0, 0, 0, 0};
    bool record = false;
    const param_row *row = param_row_of(id);
    if (row != nullptr)
        row_apply(e, peer, row, value);
    switch (id) {
    case WAL_PEER_PARAM_QOS: param_qos(peer, e, value); break;
    case WAL_PEER_PARAM_ASSOC_STATE:
        param_assoc_state(peer, e, value, info);
        record = true;
        break;
    case WAL_PEER_PARAM_PMODE:
        data_store(e, WAL_PEER_DATA_PMODE_OFF, 4, 7, 1, value != 0 ? 1u : 0u);
        if (value <= 5)
            data_store(e, WAL_PEER_DATA_PMODE_OFF, 4, 0, 3, value);
        break;
    case WAL_PEER_PARAM_KEPT_0D: peer->param_0d = value; break;
    case WAL_PEER_PARAM_AID: wal_rx_ul_peer_aid_set(peer, value); break;
    case WAL_PEER_PARAM_TID_FLAGS: param_tid_flags(peer, value); break;
    case WAL_PEER_PARAM_KEY_PENDING: param_key_pending(peer, e, value); break;
    case WAL_PEER_PARAM_OPTION: param_option(peer, e, value); break;
    case WAL_PEER_PARAM_LOCATION_FLAG:
        word_store(&e->location, 25, 1, value & 1u);
        if (!(value & 1u))
            qpeer_type_update(e, 1u << 1, 0);
        break;
    case WAL_PEER_PARAM_PHY_1F:
    case WAL_PEER_PARAM_PHY_KEY_20:
    case WAL_PEER_PARAM_PHY_26:
    case WAL_PEER_PARAM_PHY_KEY_3F:
    case WAL_PEER_PARAM_PHY_KEY_71: param_phy(peer, id, value); break;
    case WAL_PEER_PARAM_USE_4ADDR: param_4addr(peer, value); break;
    case WAL_PEER_PARAM_RX_ATTR: wal_ast_set_rx_attr(peer, value & 0x1Fu, (value >> 5) & 1u, 0); break;
    case WAL_PEER_PARAM_OMI_BW:
    case WAL_PEER_PARAM_OMI_NSS:
    case WAL_PEER_PARAM_OMI_A_CTRL: param_omi(e, id, value); break;
    case WAL_PEER_PARAM_DATA_P4D: {
        const uint32_t v = (value & 0xFFFFu) == 0xFFFFu ? 0x200u : value & 0xFFFFu;
        data_store(e, WAL_PEER_DATA_P4D_OFF, 2, 0, 16, v);
        break;
    }
    case WAL_PEER_PARAM_OMI_CONFIG: wal_tx_omi_config(peer, peer->pdev, 3, (value >> 6) & 0xFFFu, value >> 18); break;
    case WAL_PEER_PARAM_PTK_M4: param_ptk_m4(peer, value); break;
    case WAL_PEER_PARAM_SEC_FLAG:
    case WAL_PEER_PARAM_SEC_FLAG_ALT: word_store(&peer->sec_word, 11, 1, value != 0 ? 1u : 0u); break;
    case WAL_PEER_PARAM_KEPT_61: peer->param_61 = value; break;
    case WAL_PEER_PARAM_QPEER_FLAG_14: __atomic_fetch_or(&e->qpeer_flags, 1u << 14, __ATOMIC_SEQ_CST); break;
    case WAL_PEER_PARAM_FLAG_BYTE_BIT3:
        peer->param_flag_byte = (uint8_t)((peer->param_flag_byte & ~0x8u) | (value & 1u) << 3);
        break;
    case WAL_PEER_PARAM_KEPT_73: peer->param_73 = value != 0 ? 1u : 0u; break;
    case WAL_PEER_PARAM_KEPT_74: peer->param_74 = value; break;
    case WAL_PEER_PARAM_KEPT_75: peer->param_75 = value; break;
    case WAL_PEER_PARAM_KEPT_76: peer->param_76 = value; break;
    case WAL_PEER_PARAM_KEPT_7A: peer->param_7a = value; break;
    case WAL_PEER_PARAM_KEPT_7D: peer->param_7d = (uint16_t)value; break;
    default: break;
    }
    if (!record)
        return;
    const uint32_t rec[9] = {
        peer->sw_peer_id, peer->peer_flgs, e->qpeer_flags, id, value, info[0], info[1], info[2], info[3]};
    wal_peer_trace(peer, WAL_PEER_TRACE_PARAM, rec, sizeof(rec));
    WLAN_LOG(WAL_PARAM_LOG_MODULE,
             WAL_PARAM_LOG_INFO,
             "wal_peer_set_param_active: peerId %d, param_type %d, val 0x%x info data 0x%x 0x%x 0x%x 0x%x",
             peer->sw_peer_id,
             id,
             value,
             info[0],
             info[1],
             info[2],
             info[3]);
}

/* ---- the host's authorisation --------------------------------------------------------------- */

void wal_peer_authorize(wal_peer *peer, uint32_t on)
{
    qcache_peer *e = peer != nullptr ? _wal_get_qcache_peer(peer->sw_peer_id) : nullptr;
    if (e == nullptr)
        return;
    if (on)
        __atomic_fetch_or(&e->qpeer_flags, QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
    else
        __atomic_fetch_and(&e->qpeer_flags, ~QPEER_F_AUTHORIZED, __ATOMIC_SEQ_CST);
}

/* ---- reading a parameter back ----------------------------------------------------------------- */

namespace {

/* Ids that have no value to read. */
bool param_has_no_value(uint32_t id)
{
    static const uint8_t none[] = {5,  8,  17, 18, 37, 44, 45,  52,  53,  56,  59,  60,  61,  62,  63, 64,
                                   67, 69, 73, 75, 79, 88, 109, 110, 111, 112, 113, 115, 122, 123, 124};
    for (uint8_t n : none)
        if (n == id)
            return true;
    return false;
}

uint32_t field_read(uint32_t w, uint32_t shift, uint32_t width) { return (w & field_mask(shift, width)) >> shift; }

uint32_t data_read(const qcache_peer *e, uint32_t off, uint32_t bytes, uint32_t shift, uint32_t width)
{
    if (e->data == nullptr)
        return 0;
    uint32_t w = 0;
    memcpy(&w, e->data + off, bytes);
    return field_read(w, shift, width);
}

uint32_t row_read(const qcache_peer *e, const wal_peer *peer, const param_row *r)
{
    switch (r->kind) {
    case PK_TYPE: return field_read(e->type_flags, r->shift, r->width);
    case PK_LOC: return field_read(e->location, r->shift, r->width);
    case PK_FEAT: return field_read(e->feature_word, r->shift, r->width);
    case PK_PFLGS: return field_read(peer->peer_flgs, r->shift, 1);
    case PK_QFLGS: return field_read(e->qpeer_flags, r->shift, 1);
    case PK_D8: return data_read(e, r->off, 1, r->shift, r->width);
    case PK_D16: return data_read(e, r->off, 2, r->shift, r->width);
    case PK_D32: return data_read(e, r->off, 4, r->shift, r->width);
    default: return 0;
    }
}

}  // namespace

uint32_t wal_peer_get_param(const wal_peer *peer, uint32_t id, uint32_t *out)
{
    if (peer == nullptr) {
        if (out != nullptr)
            *out = 0;
        return WAL_PEER_PARAM_E_BAD;
    }
    if (out == nullptr || id > WAL_PEER_PARAM_MAX || param_has_no_value(id))
        return WAL_PEER_PARAM_OK;
    const qcache_peer *e = _wal_get_qcache_peer(peer->sw_peer_id);
    if (e == nullptr || e->peer != peer) {
        *out = 0;
        return WAL_PEER_PARAM_E_BAD;
    }
    switch (id) {
    case WAL_PEER_PARAM_RX_STRIP_CTAG: {
        if (peer->sw_peer_key == nullptr)
            return WAL_PEER_PARAM_E_NO_KEY;
        uint32_t w;
        memcpy(&w, (const uint8_t *)peer->sw_peer_key + WAL_SW_PEER_KEY_RX_OPT, 4);
        *out = w & WAL_SW_PEER_KEY_RX_STRIP_CTAG;
        return WAL_PEER_PARAM_OK;
    }
    case WAL_PEER_PARAM_STATS_RATE0:
    case WAL_PEER_PARAM_STATS_RATE1: {
        if (e->stats == nullptr) {
            *out = 0;
            return WAL_PEER_PARAM_E_BAD;
        }
        const uint32_t *s = (const uint32_t *)e->stats;
        *out = (e->rate_opt & (1u << 28)) ? 0u : s[id == WAL_PEER_PARAM_STATS_RATE1 ? 144 : 0];
        return WAL_PEER_PARAM_OK;
    }
    case WAL_PEER_PARAM_PMODE: *out = data_read(e, WAL_PEER_DATA_PMODE_OFF, 4, 0, 3); return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_0D: *out = peer->param_0d; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_LOCATION_FLAG: *out = field_read(e->location, 25, 1); return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_DATA_P4D: *out = data_read(e, WAL_PEER_DATA_P4D_OFF, 2, 0, 16); return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_SEC_FLAG:
    case WAL_PEER_PARAM_SEC_FLAG_ALT: *out = field_read(peer->sec_word, 11, 1); return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_FLAG_BYTE_BIT3: *out = (peer->param_flag_byte >> 3) & 1u; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_61: *out = peer->param_61; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_74: *out = peer->param_74; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_75: *out = peer->param_75; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_76: *out = peer->param_76; return WAL_PEER_PARAM_OK;
    case WAL_PEER_PARAM_KEPT_7D: *out = peer->param_7d; return WAL_PEER_PARAM_OK;
    default: break;
    }
    const param_row *row = param_row_of(id);
    if (row != nullptr)
        *out = row_read(e, peer, row);
    return WAL_PEER_PARAM_OK;
}
