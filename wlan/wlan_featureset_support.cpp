/*
 * The supported feature set.
 *
 * The device dispatcher calls wlan_send_supported_feature_set_event on
 * "WLAN RT0" for command 0x404d with the host's feature bitmap.  The
 * answer is one fixed-size vendor data event (0x27007, 100 bytes): a
 * header structure, a byte array that holds the vendor tag and the
 * records below, and a byte array naming the data.
 *
 * The host's bitmap may be any length: it is copied into a zeroed array of
 * the four words the records read, so a short bitmap reads as zeros beyond
 * its end and a long one is cut.  Nothing here locks: it runs on the
 * command thread and touches only the event buffer.
 */
#include "wlan/wlan_featureset_support.h"

#include "hostif/wmi/wmi.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_dev.h"
#include "wlan/wlan_dev_local.h"

/* Event buffers of the answer come from event class 2. */
#define WLAN_FEATURESET_EVT_CLASS 2u
/* The header structure: its tag, the data length and a zero word. */
#define WLAN_FEATURESET_HDR_TAG 0x34Fu
#define WLAN_FEATURESET_HDR_LEN 8u
#define WLAN_FEATURESET_DATA_LEN 71u
/* The data array (72 bytes: the 71 data bytes and one pad byte) from byte
 * 12, the name array (8 bytes) from byte 88. */
#define WLAN_FEATURESET_DATA_ARR_OFF 12u
#define WLAN_FEATURESET_DATA_ARR_LEN 72u
#define WLAN_FEATURESET_NAME_ARR_OFF 88u
#define WLAN_FEATURESET_NAME_ARR_LEN 8u
/* Byte 17: the capped 16-bit field at bit 86; 18-20 the vendor tag. */
#define WLAN_FEATURESET_LEVEL_OFF 17u
#define WLAN_FEATURESET_LEVEL_BIT 86u
#define WLAN_FEATURESET_LEVEL_BITS 16u
#define WLAN_FEATURESET_LEVEL_MAX 7u
#define WLAN_FEATURESET_VENDOR_OFF 18u
#define WLAN_FEATURESET_RECS_OFF 21u
#define WLAN_FEATURESET_RECS_END 87u

static const char wlan_featureset_vendor[3] = {'W', 'J', 'X'};
static const char wlan_featureset_name[7] = {'f', 'e', 'a', 't', 'u', 'r', 'e'};

/* ---- bit-array reads ----------------------------------------------------------- */

static uint32_t fs_bit(const uint32_t *bits, uint32_t n) { return (bits[n / 32u] >> (n % 32u)) & 1u; }

/* n bits (at most 16) from bit offset off, bit off in bit 0. */
static uint32_t fs_field(const uint32_t *bits, uint32_t off, uint32_t n)
{
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; i++)
        v |= fs_bit(bits, off + i) << i;
    return v;
}

static uint8_t *fs_put(uint8_t *pos, uint8_t type, uint8_t len)
{
    pos[0] = type;
    pos[1] = len;
    return pos + 2;
}

/* ---- the record writers -------------------------------------------------------- */

/* One-bit records of word 0: selector 0 type 1 (bit 7), 1 type 6 (bit 14),
 * 2 type 3 (bit 13).  Another selector writes nothing. */
uint8_t *wlan_feature_set_tlv_fill(const uint32_t *bits, uint8_t *pos, uint32_t selector)
{
    static const uint8_t type_of[3] = {1, 6, 3};
    static const uint8_t bit_of[3] = {7, 14, 13};
    if (bits == nullptr || pos == nullptr || selector >= 3u)
        return pos;
    uint8_t *p = fs_put(pos, type_of[selector], 1);
    *p = (uint8_t)fs_bit(bits, bit_of[selector]);
    return p + 1;
}

uint8_t *wlan_feature_set_fill_type2(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint8_t *p = fs_put(pos, 2, 2);
    p[0] = 0;
    p[1] = (uint8_t)fs_bit(bits, 9);
    return p + 2;
}

/* Type 4 without a length byte.  Bits 3-5 carry a stream count, so the
 * limit is also kept to what three bits hold. */
uint8_t *wlan_feature_set_fill_streams(const uint32_t *bits, uint8_t *pos, uint16_t dflt, uint32_t max_streams)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint32_t chains = fs_field(bits, 4, 3);
    if (chains > (dflt & 7u))
        chains = dflt & 7u;
    uint32_t limit = max_streams < 7u ? max_streams : 7u;
    uint32_t streams = fs_field(bits, 102, 4);
    if (streams > limit)
        streams = limit;
    uint32_t bw = fs_field(bits, 0, 4);
    if (bw > ((dflt >> 8) & 0xFu))
        bw = (dflt >> 8) & 0xFu;
    const uint32_t v = chains | streams << 3 | (dflt & 0xF0C0u) | bw << 8;
    pos[0] = 4;
    pos[1] = (uint8_t)v;
    pos[2] = (uint8_t)(v >> 8);
    return pos + 3;
}

uint8_t *wlan_feature_set_fill_type5(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint8_t *p = fs_put(pos, 5, 1);
    *p = 0;
    return p + 1;
}

uint8_t *wlan_feature_set_fill_type7(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint8_t *p = fs_put(pos, 7, 2);
    p[0] = (uint8_t)(fs_bit(bits, 26) | (fs_field(bits, 27, 4) > 1u ? 2u : 0u) | fs_bit(bits, 31) << 2);
    p[1] = (uint8_t)(fs_field(bits, 15, 2) << 1 | fs_field(bits, 17, 4) << 3 | fs_bit(bits, 25) << 7);
    return p + 2;
}

uint8_t *wlan_feature_set_fill_type8(const uint32_t *bits, uint8_t *pos)
{
    static const uint8_t head[6][2] = {{3, 0}, {3, 0}, {3, 2}, {3, 3}, {3, 4}, {4, 0}};
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint32_t k = fs_field(bits, 32, 8);
    if (k > 5u)
        k = 5u;
    const uint32_t w = (bits[1] >> 8) & 0xE80u;
    uint8_t *p = fs_put(pos, 8, 4);
    p[0] = head[k][0];
    p[1] = head[k][1];
    p[2] = (uint8_t)w;
    p[3] = (uint8_t)(w >> 8);
    return p + 4;
}

uint8_t *wlan_feature_set_fill_type9(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    const uint32_t f = fs_field(bits, 52, 8);
    uint8_t *p = fs_put(pos, 9, 2);
    p[0] = 3;
    p[1] = f <= 1u ? 0u : (f == 2u ? 2u : 5u);
    return p + 2;
}

uint8_t *wlan_feature_set_fill_type11(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint8_t *p = fs_put(pos, 11, 1);
    *p = (uint8_t)(bits[1] >> 29);
    return p + 1;
}

uint8_t *wlan_feature_set_fill_type13(const uint32_t *bits, uint8_t *pos)
{
    if (bits == nullptr || pos == nullptr)
        return pos;
    uint8_t *p = fs_put(pos, 13, 6);
    for (int i = 0; i < 5; i++)
        p[i] = 0;
    p[5] = (uint8_t)((bits[2] >> 9) & 3u);
    return p + 6;
}

/* ---- the event ------------------------------------------------------------------ */

/* A record of one value byte {type, 1, v} or of two zero bytes. */
static uint8_t *fs_one(uint8_t *pos, uint8_t type, uint32_t v)
{
    uint8_t *p = fs_put(pos, type, 1);
    *p = (uint8_t)v;
    return p + 1;
}

static uint8_t *fs_zero2(uint8_t *pos, uint8_t type)
{
    uint8_t *p = fs_put(pos, type, 2);
    p[0] = p[1] = 0;
    return p + 2;
}

/* The records from byte 21 in their order; returns the position after. */
static uint8_t *fs_records(const uint32_t *bits, uint8_t *p)
{
    const wlan_ctx *dev = g_pdev_p;
    const uint16_t dflt = dev != nullptr ? wlan_dev_feature_set_streams_default(dev) : 0u;
    const uint32_t max_streams = dev != nullptr ? wlan_dev_feature_set_max_streams(dev) : 0u;
    p = wlan_feature_set_fill_streams(bits, p, dflt, max_streams);
    *p++ = 0;
    *p++ = 122;
    p = wlan_feature_set_tlv_fill(bits, p, 0);
    p = wlan_feature_set_fill_type2(bits, p);
    p = wlan_feature_set_tlv_fill(bits, p, 2);
    p = fs_one(p, 4, 0);
    p = wlan_feature_set_fill_type5(bits, p);
    p = wlan_feature_set_tlv_fill(bits, p, 1);
    p = wlan_feature_set_fill_type7(bits, p);
    p = wlan_feature_set_fill_type8(bits, p);
    p = wlan_feature_set_fill_type9(bits, p);
    p = fs_one(p, 10, (bits[1] >> 28) & 1u);
    p = wlan_feature_set_fill_type11(bits, p);
    p = fs_zero2(p, 12);
    p = wlan_feature_set_fill_type13(bits, p);
    p = fs_one(p, 14, (bits[2] >> 19) & 7u);
    p = fs_one(p, 15, (bits[3] >> 16) & 1u);
    return fs_zero2(p, 16);
}

void wlan_send_supported_feature_set_event(const uint32_t *bitmap, uint32_t words)
{
    if (bitmap == nullptr) {
        WLAN_LOG(WLAN_DEV_LOG_MODULE,
                 WLAN_DEV_LOG_ERR,
                 "wlan_send_supported_feature_set_event: feature_set_bitmap TLV is not passed");
        return;
    }
    uint32_t bits[WLAN_FEATURESET_BITMAP_WORDS] = {};
    for (uint32_t i = 0; i < words && i < WLAN_FEATURESET_BITMAP_WORDS; i++)
        bits[i] = bitmap[i];

    /* Built whole before a buffer is taken, then copied into it. */
    uint8_t b[WLAN_FEATURESET_EVT_LEN] = {};
    wmi_le32_put(b, WLAN_FEATURESET_HDR_TAG << 16 | WLAN_FEATURESET_HDR_LEN);
    wmi_le32_put(b + 4, WLAN_FEATURESET_DATA_LEN);
    wmi_le32_put(b + WLAN_FEATURESET_DATA_ARR_OFF, WMI_TLV_TAG_ARRAY_BYTE << 16 | WLAN_FEATURESET_DATA_ARR_LEN);
    const uint32_t level = fs_field(bits, WLAN_FEATURESET_LEVEL_BIT, WLAN_FEATURESET_LEVEL_BITS);
    b[WLAN_FEATURESET_LEVEL_OFF] = (uint8_t)(level < WLAN_FEATURESET_LEVEL_MAX ? level : WLAN_FEATURESET_LEVEL_MAX);
    for (uint32_t i = 0; i < sizeof(wlan_featureset_vendor); i++)
        b[WLAN_FEATURESET_VENDOR_OFF + i] = (uint8_t)wlan_featureset_vendor[i];
    const uint8_t *end = fs_records(bits, b + WLAN_FEATURESET_RECS_OFF);
    A_ASSERT(end == b + WLAN_FEATURESET_RECS_END);
    wmi_le32_put(b + WLAN_FEATURESET_NAME_ARR_OFF, WMI_TLV_TAG_ARRAY_BYTE << 16 | WLAN_FEATURESET_NAME_ARR_LEN);
    for (uint32_t i = 0; i < sizeof(wlan_featureset_name); i++)
        b[WLAN_FEATURESET_NAME_ARR_OFF + 4 + i] = (uint8_t)wlan_featureset_name[i];

    if (!wmi_event_send_bytes(WLAN_FEATURESET_EVT_CLASS, WMI_OEM_DATA_EVENTID, b, WLAN_FEATURESET_EVT_LEN)) {
        WLAN_LOG(WLAN_DEV_LOG_MODULE,
                 WLAN_DEV_LOG_ERR,
                 "wlan_send_supported_feature_set_event: memory allocation failed, %d",
                 WLAN_FEATURESET_EVT_LEN);
        return;
    }
    WLAN_LOG(WLAN_DEV_LOG_MODULE,
             WLAN_DEV_LOG_INFO,
             "wlan_send_supported_feature_set_event:sending OEM data event, buffer_size=%d evt_size=%d",
             WLAN_FEATURESET_EVT_LEN,
             WLAN_FEATURESET_EVT_LEN);
}
