/*
 * Diag logs: binary records with a 16-bit log code, carried in the diag
 * buffer.
 *
 * A writer reserves a log (log_alloc / log_alloc_ext), fills its body and
 * commits it (log_commit), or hands over a finished packet at once
 * (log_submit).  A log may follow a prefix record that names its source (an
 * id or a ULog name); the diag buffer reserves both as one, and the log
 * commits the pair.  Any thread writes logs; the receive thread of the diag
 * client is the only writer of the masks.  While the channel is closed
 * every call returns none or 0.
 *
 * The log mask of a stream is one bit per (equipment id, item); each
 * equipment id owns (last item / 8) + 1 bytes, in id order.
 *
 * Record payload: {0x10, 0, u16 length} then the log: {u16 length, u16
 * code, 8-byte timestamp, body}.  The caller's pointer is the log.
 */
#include "core/diag/log.h"

#include <array>
#include <cstring>

#include "core/diag/diag_bytes.h"
#include "core/diag/diag_msg.h"
#include "core/diag/diagbuf_mpd.h"
#include "core/diag/diagpkt.h"
#include "core/memheap/malloc.h"
#include "core/timer/time_svc.h"

uint8_t diag_log_mask[2][LOG_MASK_SIZE];
void *last_log;
diag_log_ts_hook_type diag_log_ts_hook;

namespace {

constexpr uint32_t REC_HDR = 4;          /* {0x10, 0, u16 length} before the log */
constexpr uint8_t LOG_PRIORITY = 1;
constexpr uint32_t TS_HOOK_BITS = 0x3FF;

constexpr uint32_t log_last_item(uint32_t equip)
{
    switch (equip) {
    case 1: return 3255;
    case 10: return 906;
    case 11: return 2561;
    case 13: return 511;
    default: return 0;
    }
}

constexpr std::array<uint16_t, LOG_EQUIP_ID_COUNT> make_offsets()
{
    std::array<uint16_t, LOG_EQUIP_ID_COUNT> o{};
    uint32_t at = 0;
    for (uint32_t k = 0; k < LOG_EQUIP_ID_COUNT; k++) {
        o[k] = (uint16_t)at;
        at += log_last_item(k) / 8 + 1;
    }
    return o;
}

/* Byte offset of each equipment id's area in a mask. */
std::array<uint16_t, LOG_EQUIP_ID_COUNT> log_equip_offset = make_offsets();
static_assert(make_offsets()[13] + log_last_item(13) / 8 + 1 <= LOG_MASK_SIZE,
              "every equipment id fits the mask");

uint32_t log_summary; /* bit 0 stream 1, bit 1 stream 2 */

const msg_const bad_len_msg = {(uint16_t)__LINE__, 18, MSG_LEGACY_HIGH,
                               "log:Alloc invalid length %d"};
const msg_const too_long_msg = {(uint16_t)__LINE__, 18, MSG_LEGACY_HIGH,
    "log:Attempt to allocate %d but Max Length of a log packet supported is %d"};

uint8_t stream_mask(uint16_t code)
{
    uint32_t equip = code >> 12, item = code & 0xFFF;
    return (uint8_t)((log_mask_test(diag_log_mask[0], equip, item) ? 1 : 0) |
                     (log_mask_test(diag_log_mask[1], equip, item) ? 2 : 0));
}

/* Checks the length and the masks; 0 when the log is not to be made. */
uint8_t admit(uint16_t code, uint32_t length, uint32_t max_len)
{
    if (diag_kvi_handle < 0)
        return 0;
    if (length < LOG_MIN_LEN) {
        diag_msg_send1(&bad_len_msg, length);
        return 0;
    }
    if (length > max_len) {
        diag_msg_send2(&too_long_msg, length + REC_HDR, LOG_MAX_RECORD);
        return 0;
    }
    return stream_mask(code);
}

void stamp(uint8_t *log, uint32_t prefix_kind, const void *param)
{
    time_type ts = 0;
    time_get(&ts);
    if (prefix_kind == DIAGBUF_MPD_PREFIX_ID && param != nullptr && diag_log_ts_hook != nullptr) {
        uint32_t id;
        memcpy(&id, param, sizeof id);
        ts = (ts & ~(uint64_t)TS_HOOK_BITS) | (diag_log_ts_hook(id) & TS_HOOK_BITS);
    } else if (diag_ts_hook != nullptr) {
        ts = (ts & ~(uint64_t)TS_HOOK_BITS) | (diag_ts_hook() & TS_HOOK_BITS);
    }
    for (int i = 0; i < 8; i++)
        log[4 + i] = (uint8_t)(ts >> (8 * i));
}

/* Reserves the record (and its prefix) for a log of length bytes and fills
 * the record and log headers; returns the log. */
uint8_t *reserve(uint16_t code, uint32_t length, uint8_t streams, uint32_t prefix_kind, void *param)
{
    uint8_t *rec = (uint8_t *)diagbuf_mpd_alloc_chain(DIAGBUF_LOG_F, length + REC_HDR, 0,
                                                      LOG_PRIORITY, 0, (uint8_t)prefix_kind, param);
    if (rec == nullptr)
        return nullptr;
    /* Stream bits 11-12 and the fresh-record flag (bit 15). */
    diagbuf_mpd_set_stream(rec, (uint8_t)(streams | 0x10));
    rec[0] = DIAGBUF_LOG_F;
    rec[1] = 0;
    diag_put_u16(rec + 2, (uint16_t)length);
    uint8_t *log = rec + REC_HDR;
    diag_put_u16(log + 0, (uint16_t)length);
    diag_put_u16(log + 2, code);
    stamp(log, prefix_kind, param);
    return log;
}

}  // namespace

uint32_t log_mask_test(const uint8_t *mask, uint32_t equip_id, uint32_t item)
{
    if (mask == nullptr || equip_id >= LOG_EQUIP_ID_COUNT || item > log_last_item(equip_id))
        return 0;
    return (mask[log_equip_offset[equip_id] + item / 8] >> (item % 8)) & 1;
}

uint32_t log_status(uint16_t code)
{
    if (diag_kvi_handle < 0)
        return 0;
    return stream_mask(code) != 0 ? 1 : 0;
}

void *log_alloc_ext(uint16_t code, uint32_t length, uint32_t prefix_kind, void *param)
{
    if (prefix_kind > DIAGBUF_MPD_PREFIX_NAME || (prefix_kind != 0 && param == nullptr))
        return nullptr;
    uint8_t streams = admit(code, length, LOG_MAX_RECORD - REC_HDR);
    if (streams == 0)
        return nullptr;
    return reserve(code, length, streams, prefix_kind, param);
}

void *log_alloc(uint16_t code, uint32_t length)
{
    return log_alloc_ext(code, length, DIAGBUF_MPD_PREFIX_NONE, nullptr);
}

void log_commit(void *log)
{
    if (log == nullptr || diag_kvi_handle < 0)
        return;
    last_log = log;
    uint8_t *rec = (uint8_t *)log - REC_HDR;
    uint16_t hdr = diagbuf_mpd_get_header(rec);
    uint32_t prefix = (hdr & DIAGBUF_MPD_PREFIX_MASK) >> DIAGBUF_MPD_PREFIX_SHIFT;
    uint32_t chain = (hdr & DIAGBUF_MPD_CHAIN_MASK) >> DIAGBUF_MPD_CHAIN_SHIFT;
    if (prefix == DIAGBUF_MPD_PREFIX_NONE) {
        diagbuf_mpd_commit(rec);
        return;
    }
    if ((prefix != DIAGBUF_MPD_PREFIX_ID && prefix != DIAGBUF_MPD_PREFIX_NAME) ||
        chain != DIAGBUF_MPD_CHAIN_FOLLOWS)
        return;
    void *prefix_rec = diagbuf_mpd_prefix_of(rec);
    diagbuf_mpd_commit(rec);
    if (prefix_rec != nullptr)
        diagbuf_mpd_commit(prefix_rec);
}

uint32_t log_submit_ext(const void *pkt, uint32_t prefix_kind, void *param)
{
    if (pkt == nullptr || prefix_kind > DIAGBUF_MPD_PREFIX_NAME ||
        (prefix_kind != 0 && param == nullptr))
        return 0;
    const uint8_t *src = (const uint8_t *)pkt;
    uint32_t length = diag_get_u16(src);
    uint16_t code = diag_get_u16(src + 2);
    uint8_t streams = admit(code, length, LOG_MAX_RECORD - REC_HDR);
    if (streams == 0)
        return 0;
    uint8_t *log = reserve(code, length, streams, prefix_kind, param);
    if (log == nullptr)
        return 0;
    memcpy(log, src, length);
    log_commit(log);
    return 1;
}

uint32_t log_submit(const void *pkt)
{
    return log_submit_ext(pkt, DIAGBUF_MPD_PREFIX_NONE, nullptr);
}

void log_shorten(void *log, uint32_t length)
{
    if (log == nullptr || diag_kvi_handle < 0)
        return;
    uint8_t *l = (uint8_t *)log;
    if (length >= diag_get_u16(l))
        return;
    uint8_t *rec = l - REC_HDR;
    diagbuf_mpd_shorten(rec, length + REC_HDR);
    diag_put_u16(rec + 2, (uint16_t)length);
    diag_put_u16(l, (uint16_t)length);
}

void log_free(void *log)
{
    if (log == nullptr || diag_kvi_handle < 0)
        return;
    diagbuf_mpd_shorten((uint8_t *)log - REC_HDR, 0);
}

void log_set_length(void *log, uint16_t length)
{
    if (log != nullptr)
        diag_put_u16((uint8_t *)log, length);
}

void log_set_code(void *log, uint16_t code)
{
    if (log != nullptr)
        diag_put_u16((uint8_t *)log + 2, code);
}

uint16_t log_get_length(const void *log)
{
    return log != nullptr ? diag_get_u16((const uint8_t *)log) : 0;
}

uint16_t log_get_code(const void *log)
{
    return log != nullptr ? diag_get_u16((const uint8_t *)log + 2) : 0;
}

void log_set_timestamp(void *log)
{
    if (log != nullptr)
        stamp((uint8_t *)log, DIAGBUF_MPD_PREFIX_NONE, nullptr);
}

/* ---- masks ------------------------------------------------------------------------ */

int diag_lsm_log_read_mask(uint8_t stream)
{
    if (diag_kvi_handle < 0 || stream < 1 || stream > 2)
        return 0;
    uint8_t in = stream;
    uint8_t *buf = (uint8_t *)fw_malloc(LOG_MASK_SIZE);
    if (buf == nullptr)
        return 0;
    uint32_t got = 0;
    int ok = diag_lsm_control(DIAG_CTRL_LOG_MASK, &in, 1, buf, LOG_MASK_SIZE, &got);
    if (ok && got == LOG_MASK_SIZE) {
        memcpy(diag_log_mask[stream - 1], buf, LOG_MASK_SIZE);
        __atomic_fetch_or(&diag_mask_change_flags, (uint8_t)DIAG_LOG_MASK_CHANGED,
                          __ATOMIC_RELAXED);
    } else {
        ok = 0;
    }
    fw_free(buf);
    return ok ? 1 : 0;
}

void diag_lsm_log_update_any(uint8_t stream)
{
    if (stream < 1 || stream > 2)
        return;
    uint32_t bit = 1u << (stream - 1);
    bool any = false;
    for (uint32_t i = 0; i < LOG_MASK_SIZE && !any; i++)
        any = diag_log_mask[stream - 1][i] != 0;
    if (any)
        __atomic_fetch_or(&log_summary, bit, __ATOMIC_RELAXED);
    else
        __atomic_fetch_and(&log_summary, ~bit, __ATOMIC_RELAXED);
}

uint32_t diag_lsm_log_summary(void)
{
    return __atomic_load_n(&log_summary, __ATOMIC_RELAXED);
}

int diag_lsm_log_init(void)
{
    log_equip_offset = make_offsets();
    return 1;
}

void diag_lsm_log_deinit(void)
{
    memset(diag_log_mask, 0, sizeof(diag_log_mask));
    __atomic_store_n(&log_summary, 0u, __ATOMIC_RELAXED);
    last_log = nullptr;
}
