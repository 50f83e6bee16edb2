/*
 * Transmit status digest: the transmit completion's three kinds of
 * transmit-status TLV reduced to one 32-byte packet-log record (type 29,
 * subtype 5).
 *
 * Driven by: the transmit completion on its own thread, while packet
 * logging is on (see pktlog.h); no state of its own.  The TLV's status
 * block (26 bytes, bit n = bit n % 8 of byte n / 8) lies at byte 20 of a
 * kind-3 TLV, 22 of kind 10 and 30 of kind 14; each digest field copies
 * its source bits unchanged.  The digest is written once, into the room
 * the soc's packet-information post gives.  Only the bytes of the block
 * are read.
 */
#include <cstring>

#include "hostif/pktlog/pktlog.h"
#include "hostif/pktlog/pktlog_info.h"
#include "platform/log/wlan_log.h"

#define PKTLOG_DIGEST_LOG_MODULE 9u
#define PKTLOG_DIGEST_LOG_ERR 5u

namespace {

/* width (1 to 16) bits of the block from bit first. */
inline uint32_t bits(const uint8_t *blk, uint32_t first, uint32_t width)
{
    const uint32_t lo = first / 8u, hi = (first + width - 1u) / 8u;
    uint32_t v = blk[lo];
    if (hi > lo)
        v |= (uint32_t)blk[lo + 1] << 8;
    if (hi > lo + 1)
        v |= (uint32_t)blk[lo + 2] << 16;
    return (v >> (first % 8u)) & ((1u << width) - 1u);
}

inline void put32(uint8_t *p, uint32_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

void digest_pack(const uint8_t *b, uint32_t w[8])
{
    w[1] = bits(b, 0, 16) | bits(b, 32, 6) << 16;
    w[2] = bits(b, 48, 16) | bits(b, 128, 16) << 16;
    w[3] = bits(b, 80, 9) | bits(b, 160, 9) << 9 | bits(b, 16, 8) << 18;
    w[4] = bits(b, 99, 10) | bits(b, 179, 10) << 10;
    w[5] = bits(b, 89, 10) | bits(b, 74, 4) << 10 | bits(b, 169, 10) << 14 | bits(b, 154, 4) << 24;
    w[6] = bits(b, 112, 13) | bits(b, 192, 13) << 13;
    w[7] =
        bits(b, 64, 10) | bits(b, 78, 1) << 10 | bits(b, 144, 6) << 11 | bits(b, 150, 4) << 17 | bits(b, 158, 1) << 21;
}

}  // namespace

void pktlog_tx_status_digest(const uint8_t *tlv, uint32_t value, uint32_t mac_id, uint32_t kind)
{
    if (tlv == nullptr)
        return;
    uint32_t w[8] = {};
    switch (kind) {
    case 3: digest_pack(tlv + 20, w); break;
    case 10: digest_pack(tlv + 22, w); break;
    case 14: digest_pack(tlv + 30, w); break;
    default: WLAN_LOG(PKTLOG_DIGEST_LOG_MODULE, PKTLOG_DIGEST_LOG_ERR, "INVALID TLV TYPE \r\n"); break;
    }
    void *buf = nullptr;
    if (wal_soc_pkt_info_post(&buf, PKTLOG_DIGEST_TYPE, PKTLOG_DIGEST_BYTES) == 0 || buf == nullptr)
        return;
    w[0] = value - 1u;
    uint8_t *d = static_cast<uint8_t *>(buf);
    for (uint32_t i = 0; i < 8; i++)
        put32(d + 4 * i, w[i]);
    wal_soc_pkt_info_post_ext(&buf, PKTLOG_DIGEST_TYPE, PKTLOG_DIGEST_BYTES, 0, PKTLOG_DIGEST_SUBTYPE, mac_id);
}
