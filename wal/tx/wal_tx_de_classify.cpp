/*
 * Frame classification of the transmit data engine: between the decode of
 * a ring-2 entry and its hand-off, tx_de_input_tx_classify decodes the
 * host's per-frame parameters, checks the peer and the vdev, recognises
 * the frames that need special treatment (ARP, DHCP, EAPOL and WAPI, QoS
 * Null, group frames), chooses the TID and the queue kind, follows the
 * EAPOL-Key handshake of the peer and gives the verdict: enqueue, discard,
 * exception to the host or release with an error code.
 *
 * It runs inline in ar_wal_tx_de_input on "WLAN_TX_DE" and keeps no state
 * of its own between frames.  The frame copy is the host's: every read of
 * it is bounded by the copy length (the MSDU length, at most the bytes the
 * entry carries); a frame too short for a field is treated as one without
 * that field.  Peer state words change with atomic operations.
 *
 * It does not look up the source's address-search entry of group frames
 * (intra-BSS and four-address storm checks), does not map service classes
 * to MSDU queues and does not refuse EAPOL frames against the peer's key
 * state.
 */
#include <cstring>

#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_ml_connection_pause.h"
#include "wal/wal_pdev.h"
#include "wal/wal_peer.h"
#include "wal/wal_tx_de.h"
#include "wal/wal_vdev.h"

#define WAL_TX_DE_LOG_MODULE 7u
#define WAL_TX_DE_LOG_ERR 1u
#define WAL_TX_DE_LOG_INFO 2u

namespace {

/* Queue-cache state bits the classification reads. */
constexpr uint32_t k_q_deleting = (1u << 0) | (1u << 9);
constexpr uint32_t k_q_data = 1u << 3;
constexpr uint32_t k_q_assoc = 1u << 21;
constexpr uint32_t k_q_ml = 1u << 29;

constexpr uint32_t k_eth_ipv4 = 0x0800, k_eth_arp = 0x0806, k_eth_ipv6 = 0x86DD, k_eth_eapol = 0x888E,
                   k_eth_wapi = 0x88B4, k_eth_vlan = 0x8100;

/* EAPOL flags by message code. */
constexpr uint8_t k_eapol_flag[7] = {0, 0, 2, 3, 4, 0, 1};

uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }

/* Special-frame priority class to TID. */
uint32_t class_tid(uint32_t cls)
{
    static const uint8_t k_tid[5] = {0, 1, 5, 6, 6};
    return cls < 5 ? k_tid[cls] : 0u;
}

void count(const wal_tx_de_frame *f, uint32_t *c)
{
    (void)f;
    if (wal_tx_de_get()->stats_hold == 0)
        (*c)++;
}

wal_tx_de_pdev *pdev_of(const wal_tx_de_frame *f)
{
    return wal_tx_de_pdev_get(f->vdev->pdev != nullptr ? f->vdev->pdev->mac_id : 0xFFu);
}

void fail(wal_tx_de_frame *f, uint32_t verdict, uint32_t reason, wal_tx_de_fail which)
{
    f->verdict = verdict;
    f->reason = reason;
    wal_tx_de_pdev *p = pdev_of(f);
    if (p != nullptr)
        count(f, &p->cnt.fail[which]);
}

#define CLS_FAIL(f, verdict, reason, which, text)                                                                      \
    do {                                                                                                               \
        WLAN_LOG(WAL_TX_DE_LOG_MODULE, WAL_TX_DE_LOG_ERR, text);                                                       \
        fail((f), (verdict), (reason), (which));                                                                       \
    } while (0)

bool is_eapol(uint32_t et) { return et == k_eth_eapol || et == k_eth_wapi; }

/* EAPOL reason of a refused EAPOL or WAPI frame, 9 for other frames. */
uint32_t eapol_reason(const wal_tx_de_frame *f, uint32_t r) { return is_eapol(f->ethertype) ? r : WAL_TX_DE_EXC_OTHER; }

/* The 802.11 header length of the frame copy (0 when too short). */
uint32_t wifi_hdr_len(const uint8_t *fr, uint32_t len)
{
    if (len < 2)
        return 0;
    uint32_t h = 24;
    if ((fr[1] & 3u) == 3u)
        h += 6;
    if ((fr[0] & 0x8Cu) == 0x88u) {
        h += 2;
        if (fr[1] & 0x80u)
            h += 4;
    }
    return h;
}

/* Offset of the L3 header in the frame copy (after LLC/SNAP for 802.11,
 * after an 802.1Q tag for Ethernet). */
uint32_t l3_offset(const wal_tx_de_frame *f, uint32_t encap, bool *vlan)
{
    *vlan = false;
    if (encap == 0) {
        const uint32_t h = wifi_hdr_len(f->frame, f->copy_len);
        return h == 0 ? 0xFFFFu : h + 8;
    }
    if (f->copy_len >= 14 && be16(f->frame + 12) == k_eth_vlan) {
        *vlan = true;
        return 18;
    }
    return 14;
}

/* Host transmit-parameter block: the override and the flags it carries.
 * Returns the firmware-path request (word bit 31, or byte 20 bit 2 with an
 * IP ethertype). */
bool host_params(wal_tx_de_frame *f, fr_prm *fr, const uint8_t *hp, uint32_t ethertype)
{
    const uint32_t w = (uint32_t)hp[0] | (uint32_t)hp[1] << 8 | (uint32_t)hp[2] << 16 | (uint32_t)hp[3] << 24;
    wal_tx_de_pdev *p = pdev_of(f);
    if (p != nullptr) {
        count(f, &p->cnt.param_blocks);
        for (uint32_t b = 0; b < 32; b++)
            if (w & (1u << b))
                count(f, &p->cnt.param_fields[b]);
    }
    if (w & 0xFFu) {
        uint64_t o = 0;
        uint32_t fl = 0;
        auto lowest = [](uint32_t m, uint32_t width) -> uint32_t {
            for (uint32_t i = 0; i < width; i++)
                if (m & (1u << i))
                    return i;
            return 64;
        };
        if (w & (1u << 1)) {
            o |= lowest((uint32_t)hp[5] | ((uint32_t)hp[6] & 0xFu) << 8, 12) & 0x1Fu;
            fl |= 4;
        }
        if (w & (1u << 2)) {
            o |= (uint64_t)(lowest(((uint32_t)hp[6] | (uint32_t)hp[7] << 8) >> 4 & 0xFFu, 8) & 0x7u) << 5;
            fl |= 8;
        }
        if (w & (1u << 3)) {
            o |= (uint64_t)((hp[7] >> 4) & 0x7u) << 8;
            fl |= 0x10;
        }
        if (w & (1u << 7)) {
            o |= (uint64_t)hp[8] << 11;
            fl |= 0x100;
        }
        if (w & (1u << 6)) {
            o |= (uint64_t)((w >> 13) & 3u) << 22;
            fl |= 0x80;
        }
        if (w & (1u << 4)) {
            o |= (uint64_t)((w >> 17) & 0xFu) << 27;
            fl |= 0x20;
        }
        if (w & (1u << 5)) {
            if (w & (1u << 24))
                fr->msdu_flags |= WAL_TX_DE_MF_OVERRIDE;
            else
                o |= (uint64_t)(lowest((w >> 25) & 0x3Fu, 6) & 0x7u) << 19;
            fl |= 0x40;
        }
        if (w & 1u)
            fl |= 2u | (uint32_t)hp[4] << 15;
        fr->override_lo = (uint32_t)o;
        fr->override_hi = fl;
        fr->msdu_flags |= WAL_TX_DE_MF_OVERRIDE;
    }
    if (w & (1u << 9))
        fr->host_field9 = (uint32_t)hp[9] | (uint32_t)hp[10] << 8 | (uint32_t)hp[11] << 16;
    if ((w & (1u << 8)) && !(w & ((1u << 15) | (1u << 16))))
        f->flags |= WAL_TX_DE_IF_PARAM;
    if (hp[20] & 2u)
        fr->msdu_flags |= WAL_TX_DE_MF_OVERRIDE;
    const bool ip = ethertype == k_eth_ipv4 || ethertype == k_eth_ipv6;
    return (w & (1u << 31)) != 0 || ((hp[20] & 4u) && ip);
}

/* The EAPOL step: the message code, the peer's key state, the M3 block. */
void eapol_step(wal_tx_de_frame *f, fr_prm *fr, uint32_t encap)
{
    bool vlan = false;
    const uint32_t off = l3_offset(f, encap, &vlan);
    const uint32_t avail = off < f->copy_len ? f->copy_len - off : 0u;
    const uint8_t *h = f->frame + (off < f->copy_len ? off : 0u);
    const uint32_t pkt_type = avail >= 2 ? h[1] : 0xFFu;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "security: WAL_DBGID_TX_EAPOL_PKT typeorlen:0x%x sw_peer_id:%d peer_mac:0x%x encap_type:%d hdr_len:%d "
             "msdu_ethertype:0x%x eapol_pkt_type:%d len:%d is_vlan_tagged:%d",
             f->ethertype,
             f->sw_peer_id,
             0,
             encap,
             off,
             f->ethertype,
             pkt_type,
             fr->msdu_len,
             vlan ? 1 : 0);
    wal_tx_de_pdev *p = pdev_of(f);
    if (f->ethertype == k_eth_wapi) {
        if (avail >= 4 && h[2] == 1 && (h[3] == 0x0C || h[3] == 0x09))
            fr->eapol = (uint16_t)(fr->eapol | 0x40u << 8);
        return;
    }
    if (p != nullptr && pkt_type < 5)
        count(f, &p->cnt.eapol_type[pkt_type]);
    const uint32_t code = wal_tx_de_eapol_key_msg(h, avail);
    if (code == 0) {
        uint8_t mac[6] = {};
        const uint32_t da = encap == 0 ? 4u : 0u;
        if (f->peer != nullptr && f->copy_len >= da + 6)
            (void)wal_peer_get_mac_addr_dbg(f->peer, mac);
        if (f->peer != nullptr && f->copy_len >= da + 6 && memcmp(mac, f->frame + da, 6) != 0)
            WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                     WAL_TX_DE_LOG_ERR,
                     "security: sw_peer_id=%d WAL_DBGID_TX_EAPOL_PKT PEER_MISMATCH Non-key EAPOL packet type=%d",
                     f->sw_peer_id,
                     pkt_type);
        return;
    }
    f->eapol_code = code;
    fr->eapol = (uint16_t)(code | (uint32_t)k_eapol_flag[code] << 8);
    if (p != nullptr)
        count(f, &p->cnt.eapol_msg[code]);
    const uint32_t key_info = be16(h + 5);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "security: WAL_DBGID_TX_EAPOL_PKT sw_peer_id:%d  M%d or G%d  key_type:%d key_val:0x%x packet type %d, "
             "eapol_type %d",
             f->sw_peer_id,
             code <= 4 ? code : 0u,
             code > 4 ? code - 4 : 0u,
             (key_info >> 3) & 1u,
             key_info,
             pkt_type,
             h[4]);
    if (f->peer == nullptr)
        return;
    __atomic_store_n(&f->peer->de_key_state, (uint8_t)(code & 7u), __ATOMIC_SEQ_CST);
    if (code == 1)
        __atomic_fetch_or(&f->peer->de_key_xchg, 1u, __ATOMIC_SEQ_CST);
    if (code == 2)
        __atomic_fetch_or(&f->peer->de_key_xchg, 2u, __ATOMIC_SEQ_CST);
    if (code != 3)
        return;
    fr->msdu_flags |= WAL_TX_DE_MF_M3;
    if (f->qpeer != nullptr && (f->qpeer->qpeer_flags & k_q_data) &&
        !(f->vdev->de.txcfg_opts & WAL_VDEV_DE_TXCFG_NO_M3_BLOCK)) {
        (void)wal_ml_peer_tx_block(f->peer, 20, 0x101FFFFu, 0, wal_tx_de_eapol_block_done, 0);
    }
}

/* Checks of a peer named by the metadata (steps of the unicast path). */
bool unicast_peer_ok(wal_tx_de_frame *f)
{
    qcache_peer *q = f->qpeer;
    if (q == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_QCACHE_INVALID,
                 "tx_de_input_tx_classify fail: qcache peer entry is invalid");
        return false;
    }
    if (q->qpeer_flags & k_q_deleting) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 eapol_reason(f, 5),
                 WAL_TX_DE_F_PEER_DELETING,
                 "tx_de_input_tx_classify fail: peer delete in progress");
        return false;
    }
    if (f->vdev->vdev_type == WAL_VDEV_TYPE_AP && f->peer == f->vdev->bss_peer) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_UCAST_BSS,
                 "tx_de_input_tx_classify fail: unicast on AP bss qcache peer");
        return false;
    }
    if (f->peer->vdev != f->vdev) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_AP_VDEV,
                 "tx_de_input_tx_classify fail: AP vdev is invalid");
        return false;
    }
    return true;
}

}  // namespace

uint32_t wal_tx_de_eapol_key_msg(const uint8_t *h, uint32_t len)
{
    /* version, type, length, descriptor type, key information */
    if (h == nullptr || len < 7 || h[1] != 3)
        return 0;
    const uint32_t ki = be16(h + 5);
    const bool pairwise = (ki & (1u << 3)) != 0;
    const bool ack = (ki & (1u << 7)) != 0;
    const bool mic = (ki & (1u << 8)) != 0;
    const bool secure = (ki & (1u << 9)) != 0;
    const bool enc = (ki & (1u << 12)) != 0;
    if (!pairwise) {
        if (!secure)
            return 0;
        return ack ? 5u : 6u;
    }
    if (ack)
        return (mic || enc) ? 3u : 1u;
    /* the nonce: bytes 17-48 of the EAPOL-Key frame */
    if (len < 49)
        return 0;
    for (uint32_t i = 17; i < 49; i++)
        if (h[i] != 0)
            return 2;
    return 4;
}

void wal_tx_de_eapol_block_done(const wal_tx_pause_rsp *rsp)
{
    if (rsp == nullptr || wal_tx_pause_rsp_refused(rsp) || rsp->u.peer.sw_peer_id >= WAL_SW_PEER_ID_NONE)
        return;
    qcache_peer *q = _wal_get_qcache_peer((sw_peer_id_t)rsp->u.peer.sw_peer_id);
    if (q == nullptr || q->peer == nullptr)
        return;
    __atomic_fetch_and(&q->qpeer_flags, ~k_q_data, __ATOMIC_SEQ_CST);
    (void)wal_ml_peer_tx_unblock(q->peer, 20, 0x101FFFFu, nullptr, 0);
}

namespace {

/* What the steps of one classification share. */
struct cls_run {
    wal_tx_de_frame *f;
    fr_prm *fr;
    const uint32_t *e; /* the ring entry */
    const uint8_t *eb; /* ... as bytes */
    wal_vdev *vdev;
    wal_tx_de_state *de;
    uint32_t encap;    /* encapsulation type of the entry */
    bool have_params;  /* the host gave a parameter block */
    bool fw_path_req;  /* ... asking for the firmware path */
    bool host_discard; /* ... asking for the frame's discard */
    bool dhcp;         /* the frame is DHCP */
};

/* A vdev without pdev, or an entry that names no ethertype, releases the
 * frame; false then. */
bool cls_entry_ok(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    if (r->vdev->pdev == nullptr) {
        f->verdict = WAL_TX_DE_V_RELEASE;
        f->reason = WAL_TX_DE_ERR_NO_PDEV;
        return false;
    }
    if (r->encap != 0 && (r->e[4] & (1u << 21)) && f->ethertype == 0) {
        f->verdict = WAL_TX_DE_V_RELEASE;
        f->reason = WAL_TX_DE_ERR_NO_ETHERTYPE;
        return false;
    }
    return true;
}

/* The host's parameter block (or the test override); a frame over the
 * vdev's field-9 limit is released.  False when released. */
bool cls_host_params(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    if (!r->de->test_override && !f->extra_flag)
        return true;
    const uint8_t *hp = r->de->test_override ? r->de->test_params : r->eb + WAL_TX_DE_HOST_PARAM_OFFSET;
    r->have_params = true;
    r->fw_path_req = host_params(f, r->fr, hp, f->ethertype);
    r->host_discard = (hp[20] & 1u) != 0;
    if ((vdev->de.txcfg_opts & WAL_VDEV_DE_TXCFG_LIMIT) && (r->eb[57] & 3u) && hp[9] >= vdev->de.field9_limit) {
        f->verdict = WAL_TX_DE_V_RELEASE;
        f->reason = WAL_TX_DE_ERR_FIELD9;
        return false;
    }
    return true;
}

/* The peer of the metadata; an id with no live peer is no peer, and a
 * peer must be associated (or, multi-link, on the entry's link).  False
 * when the frame is refused. */
bool cls_meta_peer(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    if (f->sw_peer_id == 0 || f->sw_peer_id == WAL_SW_PEER_ID_NONE)
        return true;
    f->qpeer = _wal_get_qcache_peer((sw_peer_id_t)f->sw_peer_id);
    f->peer = f->qpeer != nullptr ? f->qpeer->peer : nullptr;
    if (f->peer == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_AST_PEER,
                 "tx_de_input_tx_classify fail: ast peer entry is invalid");
        return false;
    }
    const uint32_t st = f->qpeer->qpeer_flags;
    if (st & k_q_ml) {
        uint32_t link = (r->e[14] >> 14) & 3u;
        link = link == 3 ? 0u : link;
        if (((f->qpeer->type_flags >> QPEER_T_ML_LINK_IDX_SHIFT) & 3u) != link) {
            f->verdict = WAL_TX_DE_V_RELEASE;
            f->reason = WAL_TX_DE_ERR_LINK;
            return false;
        }
    } else if (!(st & k_q_assoc)) {
        f->verdict = WAL_TX_DE_V_RELEASE;
        f->reason = WAL_TX_DE_ERR_PEER_STATE;
        return false;
    }
    return true;
}

/* The host's discard, and group frames of Ethernet encapsulations
 * without routing information.  False when the frame is discarded. */
bool cls_discards(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    if (r->host_discard) {
        f->verdict = WAL_TX_DE_V_DISCARD;
        f->reason = WAL_TX_DE_ERR_HOST_DISCARD;
        wal_tx_de_discard_log(r->vdev->pdev->mac_id, WAL_TX_DE_ERR_HOST_DISCARD);
        return false;
    }
    const bool group_da = f->copy_len >= 1 && (f->frame[0] & 1u);
    if ((r->encap == 2 || r->encap == 3) && group_da && (r->eb[57] & 3u) == 0) {
        CLS_FAIL(
            f, WAL_TX_DE_V_DISCARD, WAL_TX_DE_EXC_OTHER, WAL_TX_DE_F_BCAST_INVALID, "DE classify: invalid bcast mcast");
        return false;
    }
    return true;
}

/* Encapsulation: an 802.11 QoS data frame gives its TID (a QoS Null is
 * marked) and, after LLC/SNAP, its ethertype; the others are marked with
 * their encapsulation type. */
void cls_encap(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    if (r->encap != 0) {
        r->fr->msdu_flags |= r->encap;
    } else {
        const uint8_t *fc = f->frame;
        if (f->copy_len >= 2 && (fc[0] & 0x8Cu) == 0x88u) {
            const uint32_t qos_off = (fc[1] & 3u) == 3u ? 30u : 24u;
            const uint32_t hdr = wifi_hdr_len(fc, f->copy_len);
            if (f->copy_len > qos_off) {
                const uint8_t qc = fc[qos_off];
                if ((fc[0] & 0xF0u) == 0xC0u) {
                    r->fr->msdu_flags |= WAL_TX_DE_MF_QOS_NULL;
                    f->special = 2;
                    f->tid = qc & 7u;
                    f->ethertype = 0;
                } else if (!(qc & 0x80u)) {
                    f->tid = qc & 7u;
                    if (f->copy_len >= hdr + 8)
                        f->ethertype = be16(fc + hdr + 6);
                }
            }
        }
    }
    if (f->flags & WAL_TX_DE_IF_PARAM)
        r->fr->msdu_flags |= WAL_TX_DE_MF_FW_ROUTE;
}

/* An ARP frame: its class's TID, the counters and the two log lines. */
void cls_arp(cls_run *r, wal_tx_de_pdev *p)
{
    wal_tx_de_frame *f = r->f;
    f->tid = class_tid(r->vdev->de.arp_class);
    r->de->arp_count++;
    bool vlan = false;
    const uint32_t off = l3_offset(f, r->encap, &vlan);
    const uint32_t op = off + 8 <= f->copy_len ? be16(f->frame + off + 6) : 0u;
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "DE enq: ARP req|actual_tid_num = %d %d arp_debug_cnt = %d arp_type = %x",
             f->host_tid,
             f->tid,
             r->de->arp_count,
             op);
    uint32_t w[8] = {};
    memcpy(w, f->frame, f->copy_len < 32 ? f->copy_len : 32);
    WLAN_LOG(WAL_TX_DE_LOG_MODULE,
             WAL_TX_DE_LOG_INFO,
             "ARP packet details = %x %x %x %x %x %x %x %x \n",
             w[0],
             w[1],
             w[2],
             w[3],
             w[4],
             w[5],
             w[6],
             w[7]);
    r->fr->msdu_flags |= WAL_TX_DE_MF_ARP;
    if (p != nullptr)
        count(f, op == 2 ? &p->cnt.arp_rep : &p->cnt.arp_req);
    f->special = 2;
}

/* An IPv4 or IPv6 frame by its protocol: TCP, DHCP, ICMP, IGMP. */
void cls_ip(cls_run *r, wal_tx_de_pdev *p)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    const uint32_t proto = r->e[4] >> 24;
    if (proto == 6) {
        f->special += 8;
    } else if (proto == 17 && (r->e[7] == 0x00440043u || r->e[7] == 0x00430044u)) {
        r->dhcp = true;
        r->fr->msdu_flags |= WAL_TX_DE_MF_DHCP;
        WLAN_LOG(WAL_TX_DE_LOG_MODULE, WAL_TX_DE_LOG_INFO, "DE enq: DHCP|actual_tid_num = %d %d", f->host_tid, f->tid);
        if (p != nullptr)
            count(f, &p->cnt.dhcp);
        f->special = 2;
    } else if (proto == 1 || (r->e[7] & 0xFFu) == 58) {
        f->special += 8;
        if (r->eb[10] & 0x20u)
            r->fr->msdu_flags |= WAL_TX_DE_MF_ICMP_MARK;
    } else if (proto == 2) {
        f->tid = class_tid(vdev->de.igmp_class);
        if (vdev->de.igmp_class >= 1 && vdev->de.igmp_class <= 7 && vdev->de.igmp_class != 3)
            f->special = 2;
    }
}

/* By ethertype; DHCP that the vdev sends to the host for inspection
 * becomes an exception.  False then. */
bool cls_by_ethertype(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    wal_tx_de_pdev *p = pdev_of(f);
    if (f->ethertype == k_eth_arp) {
        cls_arp(r, p);
    } else if (is_eapol(f->ethertype)) {
        f->tid = class_tid(vdev->de.eapol_class);
        f->special = 2;
    } else if (f->ethertype == k_eth_ipv4 || f->ethertype == k_eth_ipv6) {
        cls_ip(r, p);
    }
    if (r->dhcp && (vdev->de.cls_opts & WAL_VDEV_DE_OPT_DHCP_HOST) && !(f->flags & WAL_TX_DE_IF_PEER) &&
        f->ethertype == k_eth_ipv4) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_EXCEPTION,
                 WAL_TX_DE_EXC_DHCP,
                 WAL_TX_DE_F_DHCP_HOST,
                 "tx_de_input_tx_classify status: DHCP frame needs host inspection");
        return false;
    }
    return true;
}

/* A group frame of an access point goes to its BSS peer, unless the host
 * inspects group frames or it is EAPOL.  False when refused; *to_bss
 * when the frame goes to the BSS peer. */
bool cls_ap_group(cls_run *r, bool *to_bss)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    if (vdev->bss_peer == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NO_BSS_PEER,
                 "tx_de_input_tx_classify classify_failed : bcast_mcast, No peer for the vdev");
        return false;
    }
    if (r->e[14] & (1u << 9))
        r->fr->msdu_flags |= 1u << 12;
    if ((vdev->de.cls_opts & WAL_VDEV_DE_OPT_MCAST_HOST) && !(f->flags & WAL_TX_DE_IF_PEER)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_EXCEPTION,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_MCAST_HOST,
                 "tx_de_input_tx_classify MCAST frame needs host inspection");
        return false;
    }
    if (is_eapol(f->ethertype)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_MCAST_EAPOL,
                 "tx_de_input_tx_classify: invalid MC/BC EAPOL");
        return false;
    }
    *to_bss = true;
    return true;
}

/* Every frame of a station goes to its BSS peer, which must not be going
 * away; a peer without QoS takes the non-QoS TID. */
bool cls_sta(cls_run *r, bool *to_bss)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    if (vdev->bss_peer == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NO_BSS_PEER,
                 "tx_de_input_tx_classify: vdev bss_peer not found");
        return false;
    }
    qcache_peer *bq = _wal_get_qcache_peer(vdev->bss_peer->sw_peer_id);
    if (bq == nullptr || (bq->qpeer_flags & k_q_deleting)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 eapol_reason(f, 5),
                 WAL_TX_DE_F_PEER_DELETING,
                 "tx_de_input_tx_classify fail: peer delete in progress/deleted");
        return false;
    }
    *to_bss = true;
    if (((r->e[14] >> 8) & 3u) == 1u) {
        /* counted by the access category of the frame's TID; the TIDs
         * beyond the user priorities count as best effort */
        static const uint8_t k_ac[8] = {0, 1, 1, 0, 2, 2, 3, 3};
        count(f, &vdev->de.grp_ac[f->tid < 8 ? k_ac[f->tid] : 0u]);
    }
    if (!(bq->type_flags & QPEER_T_QOS))
        f->tid = WAL_NON_QOS_TID;
    return true;
}

/* By the vdev's type: which frames go to the BSS peer, and unicast
 * frames of a peer checked.  False when refused. */
bool cls_by_vdev_type(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    const bool group = (r->e[14] & (1u << 8)) != 0;
    bool to_bss = false;
    switch (vdev->vdev_type) {
    case WAL_VDEV_TYPE_AP:
        if (group && !cls_ap_group(r, &to_bss))
            return false;
        break;
    case WAL_VDEV_TYPE_STA:
        if (!cls_sta(r, &to_bss))
            return false;
        break;
    case WAL_VDEV_TYPE_IBSS:
        if (r->eb[57] & 1u) {
            if (vdev->bss_peer == nullptr) {
                CLS_FAIL(f,
                         WAL_TX_DE_V_DISCARD,
                         WAL_TX_DE_EXC_OTHER,
                         WAL_TX_DE_F_NO_BSS_PEER,
                         "tx_de_input_tx_classify bss peer does not exist");
                return false;
            }
            to_bss = true;
        }
        break;
    default:
        cmnos_error_trace_record();
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_VDEV_TYPE,
                 "tx_de_input_tx_classify_fail: invalid_vdev_type");
        return false;
    }
    if (to_bss) {
        f->peer = vdev->bss_peer;
        f->qpeer = _wal_get_qcache_peer(f->peer->sw_peer_id);
        f->sw_peer_id = f->peer->sw_peer_id;
        return true;
    }
    /* unicast frames with a peer */
    return f->peer == nullptr || unicast_peer_ok(f);
}

/* A peer being deleted, and vdevs that carry IP only (which need the
 * host's peer and a valid peer).  False when refused. */
bool cls_peer_and_ip_only(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    if (f->qpeer != nullptr && (f->qpeer->qpeer_flags & k_q_deleting)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 eapol_reason(f, 5),
                 WAL_TX_DE_F_PEER_DELETING,
                 "tx_de_input_tx_classify fail: peer delete in progress/deleted");
        return false;
    }
    if ((r->vdev->de.cls_opts & WAL_VDEV_DE_OPT_IP_ONLY) == 0)
        return true;
    if (f->ethertype != k_eth_ipv4) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NOT_IP,
                 "tx_de_input_tx_classify fail: ethertype is not ip");
        return false;
    }
    if (!(f->flags & WAL_TX_DE_IF_PEER)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_EXCEPTION,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NEEDS_HOST,
                 "tx_de_input_tx_classify stats: DE frame needs host inspection");
        return false;
    }
    if (f->peer == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_PEER_NOT_VALID,
                 "tx_de_input_tx_classify fail: peer entry is not valid");
        return false;
    }
    return true;
}

/* Peer-state admission: a peer other than an access point's own must be
 * associated, and allowed data unless the frame is of the handshake.
 * False when refused. */
bool cls_admit(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    wal_vdev *vdev = r->vdev;
    if (f->peer == nullptr || f->peer->vdev == nullptr || f->qpeer == nullptr) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NO_WAL_PEER,
                 "_tx_de_input_tx_classify: pdev, vdev and peer are invalid");
        return false;
    }
    if (vdev->vdev_type == WAL_VDEV_TYPE_AP && f->peer == vdev->bss_peer)
        return true;
    if (!(f->qpeer->qpeer_flags & (k_q_assoc | k_q_ml))) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NOT_ASSOC,
                 "_tx_de_input_tx_classify: assoc flag is not set");
        return false;
    }
    /* The handshake itself runs before the peer is authorized. */
    if (!is_eapol(f->ethertype) && !(f->qpeer->qpeer_flags & k_q_data)) {
        CLS_FAIL(f,
                 WAL_TX_DE_V_DISCARD,
                 WAL_TX_DE_EXC_OTHER,
                 WAL_TX_DE_F_NO_DATA,
                 "_tx_de_input_tx_classify: allow data is not set");
        return false;
    }
    return true;
}

/* The queue kind, the no-drop mark and a classifier-engine rule match. */
void cls_queue_kind(cls_run *r)
{
    wal_tx_de_frame *f = r->f;
    const uint32_t *e = r->e;
    if (is_eapol(f->ethertype) || (r->fr->msdu_flags & WAL_TX_DE_MF_FW_ROUTE) ||
        (r->vdev->de.type_word & WAL_VDEV_DE_T_FW_PATH))
        f->qkind = WAL_TX_DE_QKIND_FW;
    if (r->have_params)
        f->qkind = r->fw_path_req ? WAL_TX_DE_QKIND_FW_PATH : WAL_TX_DE_QKIND_FW;
    if (f->qkind == WAL_TX_DE_QKIND_FW_PATH || (e[27] & (1u << 25)))
        f->flags |= WAL_TX_DE_IF_NO_DROP;
    if (r->de->cce_rules && (e[25] & 1u) && (e[22] & (1u << 31))) {
        WLAN_LOG(WAL_TX_DE_LOG_MODULE,
                 WAL_TX_DE_LOG_INFO,
                 "ar_wal_tx_de_input CCE classify match super rule : %d meta data : %d rule ind : %d",
                 1u,
                 e[23],
                 (e[22] >> 16) & 0xFFu);
        f->flags |= WAL_TX_DE_IF_NO_DROP;
        r->fr->msdu_flags |= WAL_TX_DE_MF_OVERRIDE;
    }
}

}  // namespace

void tx_de_input_tx_classify(wal_tx_de_frame *f, fr_prm *fr)
{
    cls_run r = {};
    r.f = f;
    r.fr = fr;
    r.e = f->entry;
    r.eb = reinterpret_cast<const uint8_t *>(f->entry);
    r.vdev = f->vdev;
    r.de = wal_tx_de_get();
    r.encap = (r.e[2] >> 17) & 3u;
    f->verdict = WAL_TX_DE_V_ENQ;
    f->reason = WAL_TX_DE_EXC_OTHER;
    f->tid = f->host_tid;
    f->qkind = WAL_TX_DE_QKIND_TQM;
    f->ethertype = r.e[4] & 0xFFFFu;

    if (!cls_entry_ok(&r) || !cls_host_params(&r) || !cls_meta_peer(&r) || !cls_discards(&r))
        return;
    cls_encap(&r);
    if (!cls_by_ethertype(&r) || !cls_by_vdev_type(&r) || !cls_peer_and_ip_only(&r) || !cls_admit(&r))
        return;
    if (is_eapol(f->ethertype))
        eapol_step(f, fr, r.encap);
    cls_queue_kind(&r);
}
