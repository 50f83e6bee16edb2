/*
 * Receive status TLV helpers.
 *
 * The receive thread calls these on status buffers it owns, once or several
 * times per received PPDU; none takes a lock.  The MAC writes the stream
 * from frames received over the air, so every length, tag, user number and
 * container index read here is untrusted: no walk reads outside the
 * buffer's WHAL_RECV_STATUS_BUF_LEN bytes, and a container index is used
 * only when it lands inside its container with the length sought.
 */
#include "whal/whal_recv_tlv.h"

#include <cstddef>
#include <cstring>

#include "chips/int/regs.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "types/le_bytes.h"
#include "whal/whal_dev.h"
#include "whal/whal_recv.h"
#include "whal/whal_sring.h"

#define WHAL_RECV_LOG_MODULE 12u
#define WHAL_RECV_LOG_INFO 2u

#define WHAL_RECV_CTRL_REG REO_BASE
#define WHAL_RECV_RING_STATUS_REG(r) (REO_RING_STATUS_BASE + 0x78u * ((r)-1u))
#define WHAL_RECV_RING_HP_REG(r) (REO_RING_HP_BASE + 8u * ((r)-1u))
#define WHAL_RECV_RING_TP_REG(r) (WHAL_RECV_RING_HP_REG(r) + 4u)
#define WHAL_RECV_CAPTURE_REG RXDMA_RECV_CAPTURE_REG
/* The receive DMA's buffer source-ring head and tail of MAC 0; the other
 * MAC's pair follows. */
#define WHAL_RECV_SRC_RING_HP_REG LRING_RECV_SRC_RING_HP_REG

namespace {

/* Largest payload length a search accepts. */
constexpr uint32_t kMaxPayload = 0x800u;
/* The index TLV sits in the last 112 bytes of its container. */
constexpr uint32_t kIndexSpan = 112u;

using le::rd32;
using le::rd64;
uint32_t tlv_tag(uint32_t hdr) { return (hdr >> RX_TLV_HDR_TAG_SHIFT) & RX_TLV_HDR_TAG_MASK; }
uint32_t tlv_len(uint32_t hdr) { return (hdr >> RX_TLV_HDR_LEN_SHIFT) & RX_TLV_HDR_LEN_MASK; }
uint32_t tlv_user(uint32_t hdr) { return (hdr >> RX_TLV_HDR_USER_SHIFT) & RX_TLV_HDR_USER_MASK; }

/* Offset of the next TLV after one at pos with payload length l. */
uint32_t tlv_next(uint32_t pos, uint32_t l) { return (pos + l + 15u) & ~7u; }

struct index_field {
    uint16_t tag;
    uint8_t offset; /* byte offset in the index TLV's payload */
    uint8_t shift;
    uint8_t mask;
    uint8_t width; /* 4: a word; 1: a byte */
};

/* Where the index TLV records the position of each indexed tag (a tag no
 * reader of this firmware looks up is kept as its number). */
constexpr index_field kIndex[] = {
    {RX_TLV_RSSI, 0x40, 0, 0x03, 4},
    {RX_TLV_RSSI_RANGING, 0x44, 24, 0x7F, 4},
    {RX_TLV_PHY_WORDS, 0x5C, 8, 0xFF, 4},
    {104, 0x54, 7, 0xFF, 4},
    {RX_TLV_LSIG, 0x40, 2, 0x3F, 4},
    {RX_TLV_CCK, 0x40, 8, 0x3F, 4},
    {RX_TLV_HT_SIG, 0x40, 14, 0x3F, 4},
    {RX_TLV_VHT_SIG_A, 0x40, 20, 0x3F, 4},
    {111, 0x48, 0, 0x7F, 4},
    {112, 0x48, 7, 0x7F, 4},
    {113, 0x48, 14, 0x7F, 4},
    {114, 0x48, 21, 0x7F, 4},
    {RX_TLV_VHT_SIG_B20, 0x4C, 0, 0x7F, 4},
    {RX_TLV_VHT_SIG_B20 + 1u, 0x4C, 7, 0x7F, 4},
    {RX_TLV_VHT_SIG_B20 + 2u, 0x4C, 14, 0x7F, 4},
    {RX_TLV_VHT_SIG_B20 + 3u, 0x4C, 21, 0x7F, 4},
    {RX_TLV_HE_SIG_A, 0x44, 0, 0x3F, 4},
    {120, 0x44, 6, 0x3F, 4},
    {121, 0x44, 12, 0x3F, 4},
    {RX_TLV_HE_SIG_B_COMMON, 0x50, 0, 0x7F, 4},
    {RX_TLV_HE_SIG_B_MU, 0x50, 7, 0x7F, 4},
    {RX_TLV_HE_SIG_B_USER, 0x50, 14, 0x7F, 4},
    {RX_TLV_REPORTS, 0x54, 16, 0xFF, 4},
    {RX_TLV_UL_COMMON, 0x54, 0, 0x7F, 4},
    {127, 0x58, 0, 0xFF, 4},
    {RX_TLV_LOCATION, 0x5B, 0, 0xFF, 1},
    {456, 0x58, 16, 0xFF, 4},
    {471, 0x50, 21, 0x7F, 4},
};

/* The index field of tag in the index payload at idx, or 0 (no entry). */
uint32_t index_lookup(const uint8_t *idx, uint32_t tag)
{
    for (const index_field &f : kIndex) {
        if (f.tag != tag)
            continue;
        const uint32_t raw = f.width == 1 ? idx[f.offset] : rd32(idx + f.offset);
        return (raw >> f.shift) & f.mask;
    }
    return 0;
}

/* Power sum table: 16 x 10 log10(1 + 10^(-d/10)) for d = 0..10 dB. */
constexpr uint8_t kPowerSum[11] = {48, 41, 34, 28, 23, 19, 16, 13, 10, 8, 7};

uint8_t g_last_reclaimed[24];

}  // namespace

const uint8_t *whal_recv_tlv_find(const uint8_t *buf, uint32_t tag, uint32_t len)
{
    if (buf == nullptr)
        return nullptr;
    uint32_t pos = 0;
    while (pos + 8u <= WHAL_RECV_STATUS_BUF_LEN) {
        const uint32_t hdr = rd32(buf + pos);
        const uint32_t t = tlv_tag(hdr);
        const uint32_t l = tlv_len(hdr);
        const bool fits = pos + 8u + l <= WHAL_RECV_STATUS_BUF_LEN;
        if (t == tag && l <= kMaxPayload && (l == len || len == WHAL_RECV_TLV_ANY_LEN))
            return fits ? buf + pos + 8u : nullptr;
        if (t == RX_TLV_PPDU_END_CONT && l >= kIndexSpan && fits) {
            const uint8_t *ih = buf + pos + l - kIndexSpan;
            if (tlv_tag(rd32(ih)) == RX_TLV_PPDU_END_INFO) {
                /* The located TLV, and the length sought of it, must lie
                 * inside the container. */
                const uint32_t at = 16u + 4u * index_lookup(ih + 8, tag);
                const uint32_t need = len == WHAL_RECV_TLV_ANY_LEN ? 0u : len;
                if (at > 16u && at < l && at + need <= 8u + l)
                    return buf + pos + at;
            }
        }
        if (t == RX_TLV_FILLER || t == RX_TLV_PPDU_END || rd64(buf + pos) == 0)
            return nullptr;
        pos = tlv_next(pos, l);
    }
    return nullptr;
}

const uint8_t *whal_recv_find_rssi_tlv(const uint8_t *buf)
{
    return whal_recv_tlv_find(buf, RX_TLV_RSSI, WHAL_RECV_TLV_RSSI_LEN);
}

const uint8_t *whal_recv_rssi_block(const uint8_t *buf)
{
    const uint8_t *p = whal_recv_find_rssi_tlv(buf);
    return p != nullptr ? p + (RX_RSSI_CHAIN_OFS - RX_TLV_HDR_BYTES) : nullptr;
}

const uint8_t *whal_recv_find_user_tlv(const uint8_t *buf, uint32_t user)
{
    if (buf == nullptr)
        return nullptr;
    const uint8_t *found = nullptr;
    uint32_t pos = 0;
    while (pos + 8u <= WHAL_RECV_STATUS_BUF_LEN) {
        const uint32_t hdr = rd32(buf + pos);
        const uint32_t t = tlv_tag(hdr);
        const uint32_t l = tlv_len(hdr);
        if (t == 0)
            return nullptr;
        if (t == RX_TLV_PPDU_END)
            return found;
        if (t == RX_TLV_USER_STATS && tlv_user(hdr) == user && pos + 8u + l <= WHAL_RECV_STATUS_BUF_LEN)
            found = buf + pos + 8u;
        pos = tlv_next(pos, l);
    }
    return nullptr;
}

void whal_recv_get_chain_rssi(const uint8_t *payload, uint8_t out[16], uint32_t chain_bit)
{
    uint32_t chain;
    switch (chain_bit) {
    case 1: chain = 0; break;
    case 2: chain = 1; break;
    case 4: chain = 2; break;
    case 8: chain = 3; break;
    default: return;
    }
    memcpy(out, payload + (RX_RSSI_CHAIN_OFS - RX_TLV_HDR_BYTES) + RX_RSSI_CHAIN_BYTES * chain, RX_RSSI_CHAIN_BYTES);
}

uint16_t whal_recv_db_add(uint16_t a, uint16_t b)
{
    const uint16_t m = a > b ? a : b;
    const uint16_t d = static_cast<uint16_t>(a > b ? a - b : b - a);
    if (d > 160)
        return m;
    uint32_t i = (d + 8u) / 16u;
    if (i > 10)
        i = 10;
    return static_cast<uint16_t>(m + kPowerSum[i]);
}

uint32_t whal_recv_combine_subband_rssi(uint32_t word, const uint8_t bytes[16])
{
    uint32_t n;
    switch ((word >> 5) & 7u) {
    case 1: n = 2; break;
    case 2: n = 4; break;
    case 3: n = 8; break;
    case 4: n = 16; break;
    default: return 0;
    }
    uint16_t sum = static_cast<uint16_t>(bytes[0] * 16u);
    for (uint32_t i = 1; i < n; ++i)
        sum = whal_recv_db_add(sum, static_cast<uint16_t>(bytes[i] * 16u));
    return (sum + 8u) / 16u;
}

void whal_recv_combine_fd_rssi(const whal_recv_fd_rssi_rec *rec, uint32_t idx, uint8_t *out)
{
    if (rec == nullptr || out == nullptr || idx >= WHAL_RECV_FD_RSSI_SLOTS)
        return;
    uint32_t valid[4];
    uint32_t nvalid = 0;
    for (uint32_t k = 0; k < 4; ++k)
        if (rec->chain[k] != 0 && ((rec->ctrl >> (16 + 4 * k)) & 0xFu) != 0xFu)
            valid[nvalid++] = rec->chain[k];
    if (nvalid == 0)
        return;
    uint32_t last = (rec->ctrl >> 8) & 7u;
    if (last > 3)
        last = 3;
    uint32_t value[4] = {0, 0, 0, 0};
    for (uint32_t s = 0; s <= last; ++s)
        value[s] = (valid[0] >> (8 * s)) & 0xFFu;
    for (uint32_t c = 1; c < nvalid; ++c) {
        for (uint32_t s = 0; s <= last; ++s) {
            const uint32_t b = (valid[c] >> (8 * s)) & 0xFFu;
            if (b == 0)
                return;
            value[s] = (whal_recv_db_add(static_cast<uint16_t>((value[s] * 16u) & 0xFF0u),
                                         static_cast<uint16_t>((b * 16u) & 0xFF0u)) +
                        8u) /
                       16u;
        }
    }
    for (uint32_t s = 0; s <= last; ++s)
        out[WHAL_RECV_FD_RSSI_OUT_OFS + 4 * idx + s] = static_cast<uint8_t>(value[s]);
    WLAN_LOG(WHAL_RECV_LOG_MODULE,
             WHAL_RECV_LOG_INFO,
             "Combined FD-RSSI (bw:%d): stream0 = %x, stream1 = %x, stream2 = %x, stream3 = %x\n",
             (rec->info >> 16) & 7u,
             value[0],
             value[1],
             value[2],
             value[3]);
}

int whal_recv_check_tlv_294(const uint8_t *tlv, whal_recv_tlv_rec *rec)
{
    if (tlv_tag(rd32(tlv)) != RX_TLV_BUF_HEADER)
        return -1;
    if (rec != nullptr) {
        rec->flags |= 1u;
        const uint16_t b11 =
            static_cast<uint16_t>(((rd32(tlv + RX_BUF_HDR_ERR_OFS) >> RX_BUF_HDR_ERR_SHIFT) & 1u) << 11);
        rec->status = static_cast<uint16_t>((rec->status & ~(1u << 11)) | b11);
        /* A filler (tag 129) from offset 48 that runs to the end of the
         * 2048-byte buffer: 8 header bytes and 1992 value bytes, the
         * length counting the value alone as in every TLV. */
        if ((rd32(tlv + RX_BUF_HDR_FILLER_OFS) & RX_BUF_HDR_FILLER_MASK) == RX_BUF_HDR_FILLER_HDR)
            rec->flags |= 1u << 6;
    }
    return 0;
}

int whal_recv_match_tlv_294(const uint8_t *tlv, uint32_t id)
{
    if (tlv_tag(rd32(tlv)) != RX_TLV_BUF_HEADER)
        return -1;
    const uint32_t w = rd32(tlv + 16);
    const uint32_t kind = (w >> 1) & 0xFFu;
    uint16_t v;
    memcpy(&v, tlv + 26, sizeof(v));
    if ((w & (1u << 9)) != 0 && (kind == 23 || kind == 24 || kind == 242) && v == id)
        return 0;
    return -1;
}

int whal_recv_check_tlv_192(const uint8_t *tlv, whal_recv_tlv_rec *rec)
{
    if (rec != nullptr && tlv_tag(rd32(tlv)) == RX_TLV_BUF_HEADER)
        rec->flags |= 1u;
    if (tlv_tag(rd32(tlv + RX_PPDU_START_OFS)) != RX_TLV_PPDU_START)
        return -1;
    if (rec != nullptr) {
        rec->dst[0] = rd32(tlv + 24);
        rec->dst[1] = rd32(tlv + 32);
        rec->dst[2] = rd32(tlv + 36);
        rec->dst[3] = rd32(tlv + 40);
        rec->flags |= 2u;
    }
    return 0;
}

void whal_recv_status_reclaim(uint8_t *buf)
{
    memcpy(g_last_reclaimed, buf, sizeof(g_last_reclaimed));
    memset(buf, 0, 8);
    cmnos_cache_clean_range(buf, 8);
    memset(buf + 16, 0, 8);
    cmnos_cache_clean_range(buf + 16, 8);
}

const uint8_t *whal_recv_last_reclaimed(void) { return g_last_reclaimed; }

void whal_recv_ring_desc_init(uint8_t *desc, uint32_t n, uint32_t /*arg*/)
{
    const uint16_t marker = 0x1234;
    for (uint32_t i = 0; i < n && i < 5; ++i)
        memcpy(desc + 34 + 16 * i, &marker, sizeof(marker));
    desc[0] = 0x61;
    cmnos_cache_flush_inval_range(desc, 128);
}

void whal_recv_ring_desc_set(uint8_t *desc, uint32_t value)
{
    if (desc == nullptr)
        return;
    const uint32_t w0 = rd32(desc);
    const uint32_t w1 = rd32(desc + 4);
    const uint32_t v = (w1 & 0x1FFFF000u) | (value << 23) | ((w0 & 0x7FFu) << 12) | (w1 & 0xFFu) | 0xE0000400u;
    memcpy(desc + 4, &v, sizeof(v));
}

void whal_recv_ring_desc_get(const uint8_t *rec, uint32_t *word_out, uint16_t *half_out, uint32_t *flag_out)
{
    uint16_t h8, h10;
    memcpy(&h8, rec + 8, sizeof(h8));
    memcpy(&h10, rec + 10, sizeof(h10));
    *word_out = rd32(rec + 12);
    *half_out = h10;
    *flag_out = (h8 >> 15) & 1u;
}

uint32_t whal_recv_ring_desc_valid(const uint8_t *rec)
{
    if (rec == nullptr)
        return 0;
    const uint32_t w0 = rd32(rec);
    const uint32_t b01 = w0 & 3u;
    if (b01 != 0 && b01 != 3)
        return 0;
    if ((rec[6] & 0x08u) != 0)
        return 0;
    const uint32_t f = (w0 >> 2) & 0x7Fu;
    return f >= 4 && f <= 19 ? 1u : 0u;
}

uint32_t whal_recv_status_nibble(const uint8_t *rec)
{
    if (rec[0] == 0)
        return 255;
    return (rd32(rec + 16) >> 24) & 0xFu;
}

void whal_recv_status_invalidate(const void *addr) { cmnos_cache_inval_range(addr, 128); }

void whal_recv_set_addr_slot0(whal_dev *dev, const uint8_t addr[6])
{
    if (dev == nullptr || addr == nullptr)
        return;
    const uint32_t lo = (uint32_t)addr[0] | (uint32_t)addr[1] << 8 | (uint32_t)addr[2] << 16 | (uint32_t)addr[3] << 24;
    const uint32_t hi_addr = (uint32_t)dev->regs + WHAL_STA_ADDR_HI_OFS(0);
    hwio_write((uint32_t)dev->regs + WHAL_STA_ADDR_LO_OFS(0), lo);
    const uint32_t kept = hwio_read(hi_addr) & 0x000F0000u;
    hwio_write(hi_addr, kept | (uint32_t)addr[4] | (uint32_t)addr[5] << 8);
}

void whal_recv_set_ctrl_bit(uint32_t v) { hwio_write_masked(WHAL_RECV_CTRL_REG, 1u, v & 1u); }

void whal_recv_ring_hp_tp(uint32_t ring, uint32_t *hp_out, uint32_t *tp_out)
{
    if (ring < 1 || ring > 4)
        return;
    if ((hwio_read(WHAL_RECV_RING_STATUS_REG(ring)) & 0x0FFFFF00u) == 0)
        return;
    *hp_out = hwio_read(WHAL_RECV_RING_HP_REG(ring)) & 0xFFFFFu;
    *tp_out = hwio_read(WHAL_RECV_RING_TP_REG(ring)) & 0xFFFFFu;
}

/* ---- receive state readers ----------------------------------------------------------- */

namespace {

/* Selector 0-6 of whal_recv_get_stats: the first counter word and the
 * count of contiguous words. */
struct stats_sel {
    uint32_t first;
    uint32_t words;
};
constexpr stats_sel kStatsSel[] = {
    {offsetof(whal_recv_stop_stats, start_count) / 4, 1},
    {offsetof(whal_recv_stop_stats, stop_count) / 4, 1},
    {offsetof(whal_recv_stop_stats, phy_off_timeouts) / 4, 1},
    {offsetof(whal_recv_stop_stats, start_ack_fail) / 4, 1},
    {offsetof(whal_recv_stop_stats, drain_timeouts) / 4, 1},
    {offsetof(whal_recv_stop_stats, flush_fail) / 4, 7},
    {offsetof(whal_recv_stop_stats, stop_by_reason) / 4, WHAL_RECV_REASONS},
};
static_assert(offsetof(whal_recv_stop_stats, rxdma_cmd_fail) + 8 == offsetof(whal_recv_stop_stats, stop_by_reason) &&
                  offsetof(whal_recv_stop_stats, rxdma_cmd_fail) - offsetof(whal_recv_stop_stats, flush_fail) == 20,
              "selector 5's seven words are contiguous");

constexpr uint32_t kStatsWords = sizeof(whal_recv_stop_stats) / 4;

}  // namespace

uint32_t whal_recv_get_stats(uint32_t mac, uint32_t *out, uint32_t sel)
{
    const whal_recv_state *s = whal_recv_state_get(mac);
    if (s == nullptr || out == nullptr || sel >= sizeof(kStatsSel) / sizeof(kStatsSel[0]))
        return 0;
    uint32_t words[kStatsWords];
    memcpy(words, &s->stats, sizeof(words));
    const stats_sel &k = kStatsSel[sel];
    memcpy(out, words + k.first, 4u * k.words);
    return k.words;
}

void whal_recv_copy_capture(uint32_t mac, uint8_t *out)
{
    const whal_recv_state *s = whal_recv_state_get(mac);
    if (s == nullptr || out == nullptr)
        return;
    const uint8_t *rec = reinterpret_cast<const uint8_t *>(s);
    memcpy(out, rec + offsetof(whal_recv_state, stats) + sizeof(whal_recv_stop_stats), WHAL_RECV_CAPTURE_COPY_BYTES);
    hwio_write(WHAL_RECV_CAPTURE_REG, 1);
    hwio_write(WHAL_RECV_CAPTURE_REG, 0);
}

void whal_recv_ring_touch(uint32_t mac, uint32_t ring_type)
{
    if (ring_type != 2 && ring_type != 5)
        return;
    const uint32_t i = ring_type + mac;
    if (mac > 1 || i >= WAL_RX_RING_ARR_LEN || wal_rx_ring_arr[i].ring_sz == 0)
        return;
    const uint32_t hp = WHAL_RECV_SRC_RING_HP_REG + (mac != 0 ? 8u : 0u);
    (void)hwio_read(hp);
    (void)hwio_read(hp + 4u);
}

whal_sring wal_rx_ring_arr[WAL_RX_RING_ARR_LEN];
