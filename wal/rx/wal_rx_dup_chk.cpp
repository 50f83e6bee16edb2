/*
 * The duplicate check of received non-data frames (see the header).
 *
 * A frame is a duplicate when it carries the retry bit, has the kind and
 * sequence number of the recorded frame and arrives no more than 99 ms
 * after it.  The record keeps the time of the first copy, so a burst of
 * retries is dropped for 99 ms after the original.  Group-addressed frames
 * are never duplicates.
 */
#include "wal/wal_rx_dup_chk.h"

#include "platform/cmnos/cmnos_timer.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"

#define WLAN_RX_DUP_LOG_MODULE 5u
#define WLAN_RX_DUP_LOG_ERR 1u
#define WLAN_RX_DUP_LOG_INFO 2u

#define FC0_SUBTYPE_MASK 0xFCu
#define FC0_ACTION 0xD0u
#define FC0_QOS_NULL 0xC8u
#define FC1_TO_DS 0x01u
#define FC1_FROM_DS 0x02u
#define FC1_RETRY 0x08u
#define FC1_PROTECTED 0x40u
#define FC1_ORDER 0x80u
#define ADDR4_LEN 6u
#define HT_CONTROL_LEN 4u

namespace {

/* Each word is compared from its low byte up; a byte 0xFF matches it and
 * everything above. */
const uint32_t k_checked_kinds[] = {
    0xFFFFFF50u, /* any probe response */
    0xFF0616D0u, /* action, category 0x16, action 6 */
    0xFF0716D0u, /* category 0x16, action 7 */
    0xFF0B16D0u, /* category 0x16, action 11 */
    0xFFFFFFC0u, /* any deauthentication */
    0xFFFFFFA0u, /* any disassociation */
    0xFF0904D0u, /* action, category 4, action 9 */
};

bool word_matches(uint32_t word, uint32_t kind)
{
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t w = (word >> (8 * k)) & 0xFFu;
        if (w == 0xFFu)
            return true;
        if (w != ((kind >> (8 * k)) & 0xFFu))
            return false;
    }
    return true;
}

}  // namespace

uint32_t wlan_rx_dup_chk_kind_listed(uint32_t kind)
{
    for (uint32_t w : k_checked_kinds)
        if (word_matches(w, kind))
            return 1;
    return 0;
}

uint32_t wlan_rx_frame_body(const wal_peer *peer, const uint8_t *frame, uint32_t len)
{
    if (frame == nullptr || len < WLAN_RX_DUP_HDR_LEN)
        return 0;
    uint32_t off = WLAN_RX_DUP_HDR_LEN;
    if ((frame[1] & FC1_PROTECTED) && peer != nullptr)
        off += wal_peer_sec_hdr_len(peer->sw_peer_id);
    if (frame[1] & FC1_ORDER)
        off += HT_CONTROL_LEN;
    return off < len ? off : 0u;
}

uint32_t wlan_rx_frame_kind(const wal_peer *peer, const uint8_t *frame, uint32_t len, uint32_t *kind)
{
    if (frame == nullptr || kind == nullptr || len < WLAN_RX_DUP_HDR_LEN)
        return 0;
    const uint32_t sub = frame[0] & FC0_SUBTYPE_MASK;
    uint32_t info = 0;
    if (sub == FC0_ACTION) {
        const uint32_t body = wlan_rx_frame_body(peer, frame, len);
        /* category and action: two bytes of body */
        if (body == 0 || len - body < 2)
            return 0;
        info = frame[body] | (uint32_t)frame[body + 1] << 8;
    } else if (sub == FC0_QOS_NULL) {
        uint32_t qos = WLAN_RX_DUP_HDR_LEN;
        if ((frame[1] & (FC1_TO_DS | FC1_FROM_DS)) == (FC1_TO_DS | FC1_FROM_DS))
            qos += ADDR4_LEN;
        if (len <= qos)
            return 0;
        info = frame[qos] & 0xFu;
    }
    *kind = sub + 256u * info;
    return 1;
}

uint32_t wlan_rx_dup_chk_fail(wal_peer *peer, const uint8_t *frame, uint32_t len, wlan_rx_dup_chk_rec *rec,
                              uint32_t use_index)
{
    if (peer == nullptr || frame == nullptr || rec == nullptr) {
        WLAN_LOG(WLAN_RX_DUP_LOG_MODULE,
                 WLAN_RX_DUP_LOG_ERR,
                 "wlan_rx_dup_chk_fail: NULL pointer passed 0x%x 0x%x 0x%x %d\n",
                 peer,
                 frame,
                 rec,
                 use_index);
        return WLAN_RX_DUP_KEEP;
    }
    uint32_t kind = 0;
    if (wlan_rx_frame_kind(peer, frame, len, &kind) == 0)
        return WLAN_RX_DUP_KEEP;
    const uint32_t seq = (uint32_t)(frame[22] | frame[23] << 8) >> 4;
    const bool retry = (frame[1] & FC1_RETRY) != 0;
    const uint32_t now = (uint32_t)cmnos_time_ms();
    if (frame[4] & 0x01u)
        return WLAN_RX_DUP_KEEP;
    if (use_index != 0 && wlan_rx_dup_chk_kind_listed(kind) == 0)
        return WLAN_RX_DUP_KEEP;
    if (!retry || kind != rec->kind || seq != rec->seq || now - rec->time_ms > WLAN_RX_DUP_WINDOW_MS) {
        rec->kind = kind;
        rec->time_ms = now;
        rec->seq = seq;
        return WLAN_RX_DUP_KEEP;
    }
    WLAN_LOG(WLAN_RX_DUP_LOG_MODULE,
             WLAN_RX_DUP_LOG_INFO,
             "wlan_rx_dup_chk_fail(%d): Dropping Duplicate Frame_info:%x Seq:%x Time:%x Last_Time:%x\n",
             use_index,
             kind,
             seq,
             now,
             rec->time_ms);
    return WLAN_RX_DUP_DROP;
}
