/*
 * The diag buffer: a ring in memory shared with the root domain's diag
 * driver, through which F3 messages and logs leave the protection domain.
 *
 * Writers on any thread reserve a record with diagbuf_mpd_alloc (a
 * compare-and-swap on iHead, no lock), fill its payload and commit it.  The
 * driver reads committed records from iTail and advances it; it stops at a
 * record still being written, so a record belongs to its writer until the
 * commit stores state "committed".  A record never straddles the end of the
 * data area: the rest of the lap becomes a wrap marker.  iHead and iTail
 * run over two laps (0 to 2 * iSize - 1) so that a full ring differs from
 * an empty one.
 *
 * Commits count payload bytes; at the threshold the driver is asked to
 * drain (method 265), below it the drain timer makes sure a quiet writer's
 * records still leave.  In circular mode the driver keeps what is there and
 * a full ring is emptied instead of refusing writers for ever.
 *
 * The control block and both indexes are also written by the driver: a
 * broken index or guard stops the domain through the error-fatal path
 * rather than letting a writer scribble outside its record.
 */
#include "core/diag/diagbuf_mpd.h"

#include <cstring>

#include "core/diag/diag_lsm.h"
#include "core/diag/diag_msg.h"
#include "core/err/err.h"
#include "core/fw_src.h"
#include "core/ulog/ulog_core.h"
#include "kora/kora.h"

diagbuf_mpd_type *diagmpd_buf;

namespace {

constexpr uint16_t DIAG_MSG_SSID = 18;
constexpr uint32_t MSG_ERROR = 0x8;

uint8_t masks_enabled_last;

const msg_const msg_too_much = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                "diagbuf_mpd:Attempt to alloc too much: %d"};
const msg_const msg_name_fail = {__LINE__, DIAG_MSG_SSID, MSG_ERROR,
                                 "diagbuf_mpd:ULogCore_NameGet returned fail"};

uint8_t *data_area(void) { return (uint8_t *)(uintptr_t)diagmpd_buf->base; }

/* Payload bytes plus header, guard and pad: a multiple of 4. */
uint32_t record_total(uint32_t length) { return (length + 9) & ~3u; }

uint16_t hdr_load(const uint8_t *rec)
{
    return __atomic_load_n((const uint16_t *)rec, __ATOMIC_ACQUIRE);
}

void hdr_store(uint8_t *rec, uint16_t hdr) { __atomic_store_n((uint16_t *)rec, hdr, __ATOMIC_RELEASE); }

uint16_t len_load(const uint8_t *rec) { return (uint16_t)(rec[2] | rec[3] << 8); }

void len_store(uint8_t *rec, uint16_t len)
{
    rec[2] = (uint8_t)len;
    rec[3] = (uint8_t)(len >> 8);
}

void count_up(uint32_t *counter)
{
    uint32_t v = __atomic_load_n(counter, __ATOMIC_RELAXED);
    while (v != 0xFFFFFFFFu &&
           !__atomic_compare_exchange_n(counter, &v, v + 1, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
}

uint32_t *alloc_counter(uint8_t priority)
{
    return priority == 2 ? &diagmpd_buf->alloc_count_p2 : &diagmpd_buf->alloc_count_p1;
}

uint32_t *drop_counter(uint8_t priority)
{
    return priority == 2 ? &diagmpd_buf->drop_count_p2 : &diagmpd_buf->drop_count_p1;
}

void write_guard(uint8_t *payload, uint32_t length)
{
    payload[length] = DIAGBUF_MPD_GUARD0;
    payload[length + 1] = DIAGBUF_MPD_GUARD1;
}

uint16_t pad_bits(uint32_t length, uint32_t total)
{
    return (uint16_t)(((total - (DIAGBUF_MPD_HDR_SIZE + length + 2)) << DIAGBUF_MPD_PAD_SHIFT) &
                      DIAGBUF_MPD_PAD_MASK);
}

/* The record of a payload pointer inside the data area, else null. */
uint8_t *record_of(const void *ptr)
{
    if (diagmpd_buf == nullptr || ptr == nullptr)
        return nullptr;
    uintptr_t p = (uintptr_t)ptr;
    uintptr_t base = (uintptr_t)data_area();
    uint32_t size = diagmpd_buf->iSize;
    if (base == 0 || p < base + DIAGBUF_MPD_HDR_SIZE || p >= base + size || ((p - base) & 3) != 0)
        return nullptr;
    return (uint8_t *)ptr - DIAGBUF_MPD_HDR_SIZE;
}

/*
 * Takes total bytes of the ring (plus the rest of the lap when the record
 * would cross the end) with reserve and the headroom still free afterwards.
 * Returns where the record starts, or null when the ring is full.
 */
uint8_t *ring_reserve(uint32_t total, uint32_t reserve, uint8_t priority)
{
    diagbuf_mpd_type *cb = diagmpd_buf;
    const uint32_t size = cb->iSize;
    const uint32_t laps = 2 * size;
    uint8_t *data = data_area();
    for (;;) {
        uint32_t head = __atomic_load_n(&cb->iHead, __ATOMIC_ACQUIRE);
        uint32_t tail = __atomic_load_n(&cb->iTail, __ATOMIC_ACQUIRE);
        if (!(head < laps))
            ERR_FATAL("Assertion iHead < 2 * iSize failed", head, size, 0);
        if (!(tail < laps))
            ERR_FATAL("Assertion iTail < 2 * iSize failed", tail, size, 0);
        uint32_t hpos = head >= size ? head - size : head;
        uint32_t tpos = tail >= size ? tail - size : tail;
        if (!(hpos < size))
            ERR_FATAL("Assertion head position < iSize failed", head, size, 0);
        if (!(tpos < size))
            ERR_FATAL("Assertion tail position < iSize failed", tail, size, 0);

        uint32_t used = (head + laps - tail) % laps;
        int64_t free_space = (int64_t)size - used;
        /* The unused rest of the lap is taken too, so it counts against
         * the free space: a wrap never runs into unread records. */
        uint32_t skip = hpos + total > size ? size - hpos : 0;
        if (free_space <= (int64_t)total + reserve + DIAGBUF_MPD_HEADROOM + skip) {
            if (cb->mode == DIAGBUF_MPD_MODE_CIRCULAR) {
                __atomic_store_n(&cb->iTail, 0u, __ATOMIC_RELEASE);
                __atomic_store_n(&cb->iHead, 0u, __ATOMIC_RELEASE);
                count_up(&cb->reset_count);
            }
            count_up(drop_counter(priority));
            return nullptr;
        }
        uint32_t lap_start = (head + skip) % laps;
        if (skip != 0 && !(lap_start == 0 || lap_start == size))
            ERR_FATAL("Assertion (iHead == 0) || (iHead == iSize) failed", lap_start, size, 0);
        uint32_t new_head = (head + skip + total) % laps;
        uint32_t expected = head;
        if (!__atomic_compare_exchange_n(&cb->iHead, &expected, new_head, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            continue;
        uint8_t *rec = data + hpos;
        if (skip != 0) {
            len_store(rec, (uint16_t)(skip - DIAGBUF_MPD_HDR_SIZE));
            hdr_store(rec, DIAGBUF_MPD_WRAP);
            rec = data;
        }
        count_up(alloc_counter(priority));
        if ((new_head + laps - tail) % laps > size)
            ERR_FATAL("diagbuf_mpd_alloc: Possible Ring buffer corrupt iHead = %d, iTail = %d, iSize = %d!",
                      new_head, tail, size);
        return rec;
    }
}

/* The checks of a new record's length; 0 when it may not be reserved. */
bool length_ok(uint32_t length)
{
    if (length > DIAGBUF_MPD_MAX_ALLOC || length > diagmpd_buf->iSize) {
        diag_msg_send1(&msg_too_much, length);
        return false;
    }
    return true;
}

void drain_timer_cb(osal_timer_param_type)
{
    if (diagmpd_buf == nullptr)
        return;
    osal_reset_timer(&diagmpd_buf->drain_timer);
    diagbuf_mpd_drain();
}

/* Bytes a chained log's prefix record takes in front of it. */
uint32_t prefix_total(uint32_t prefix_kind)
{
    if (prefix_kind == DIAGBUF_MPD_PREFIX_ID)
        return record_total(DIAGBUF_MPD_ID_PREFIX_LEN);
    if (prefix_kind == DIAGBUF_MPD_PREFIX_NAME)
        return record_total(DIAGBUF_MPD_NAME_PREFIX_LEN);
    return 0;
}

}  // namespace

void diagbuf_mpd_init(diagbuf_mpd_type *cb)
{
    diagmpd_buf = cb;
    if (cb != nullptr)
        osal_init_mutex(&cb->lock);
}

void *diagbuf_mpd_alloc(uint8_t code, uint32_t length, uint32_t reserve, uint8_t priority,
                        uint8_t chain, uint8_t prefix_kind)
{
    if (diagmpd_buf == nullptr || !length_ok(length))
        return nullptr;
    uint32_t total = record_total(length);
    if (total > diagmpd_buf->iSize)
        ERR_FATAL("diagbuf_mpd_alloc: buffer_used (%d) > diagmpd_buf->diagbuf_size (%d)", total,
                  diagmpd_buf->iSize, 0);
    uint8_t *rec = ring_reserve(total, reserve, priority);
    if (rec == nullptr)
        return nullptr;
    uint16_t hdr = (uint16_t)(DIAGBUF_MPD_RESERVED | pad_bits(length, total) |
                              ((chain << DIAGBUF_MPD_CHAIN_SHIFT) & DIAGBUF_MPD_CHAIN_MASK) |
                              ((prefix_kind << DIAGBUF_MPD_PREFIX_SHIFT) & DIAGBUF_MPD_PREFIX_MASK) |
                              DIAGBUF_MPD_STREAM1 | DIAGBUF_MPD_FLAG);
    len_store(rec, (uint16_t)length);
    hdr_store(rec, hdr);
    uint8_t *payload = rec + DIAGBUF_MPD_HDR_SIZE;
    write_guard(payload, length);
    if (length != 0)
        payload[0] = code;
    return payload;
}

void *diagbuf_mpd_alloc_chain(uint8_t code, uint32_t length, uint32_t reserve, uint8_t priority,
                              uint8_t stream, uint8_t prefix_kind, void *param)
{
    if (diagmpd_buf == nullptr || stream > 2 || prefix_kind > DIAGBUF_MPD_PREFIX_NAME)
        return nullptr;
    if (prefix_kind != DIAGBUF_MPD_PREFIX_NONE && param == nullptr)
        return nullptr;
    if (prefix_kind == DIAGBUF_MPD_PREFIX_NONE)
        return diagbuf_mpd_alloc(code, length, reserve, priority, 0, 0);
    if (!length_ok(length))
        return nullptr;

    uint8_t prefix[DIAGBUF_MPD_NAME_PREFIX_LEN] = {};
    uint32_t plen;
    prefix[0] = DIAGBUF_LOG_F;
    prefix[1] = prefix_kind;
    prefix[2] = 4;
    if (prefix_kind == DIAGBUF_MPD_PREFIX_ID) {
        plen = DIAGBUF_MPD_ID_PREFIX_LEN;
        memcpy(prefix + 4, param, 4);
    } else {
        char name[ULOG_ERR_NAME_LEN];
        if (ULogCore_NameGet((ULogHandle)param, name) != 0) {
            diag_msg_send0(&msg_name_fail);
            return nullptr;
        }
        size_t n = strnlen(name, sizeof(name));
        if (n > ULOG_ERR_NAME_LEN - 1)
            ERR_FATAL("Invalid ULog ", n, 0, 0);
        plen = DIAGBUF_MPD_NAME_PREFIX_LEN;
        prefix[4] = (uint8_t)n;
        memcpy(prefix + 14, name, n);
    }

    uint32_t total1 = record_total(plen);
    uint32_t total2 = record_total(length);
    uint32_t pad_len1 = total1 - (DIAGBUF_MPD_HDR_SIZE + plen + 2);
    uint32_t pad_len2 = total2 - (DIAGBUF_MPD_HDR_SIZE + length + 2);
    if (!(pad_len1 < 4))
        ERR_FATAL("Assertion pad_len1 < 4 failed", pad_len1, 0, 0);
    if (!(pad_len2 < 4))
        ERR_FATAL("Assertion pad_len2 < 4 failed", pad_len2, 0, 0);
    if (total1 + total2 > diagmpd_buf->iSize)
        ERR_FATAL("diagbuf_mpd_alloc: buffer_used (%d) > diagmpd_buf->diagbuf_size (%d)",
                  total1 + total2, diagmpd_buf->iSize, 0);
    uint8_t *rec = ring_reserve(total1 + total2, reserve, priority);
    if (rec == nullptr)
        return nullptr;

    uint8_t *prec = rec;
    len_store(prec, (uint16_t)plen);
    hdr_store(prec, (uint16_t)(DIAGBUF_MPD_RESERVED | pad_bits(plen, total1) | DIAGBUF_MPD_STREAM1));
    memcpy(prec + DIAGBUF_MPD_HDR_SIZE, prefix, plen);
    write_guard(prec + DIAGBUF_MPD_HDR_SIZE, plen);

    uint8_t *lrec = rec + total1;
    len_store(lrec, (uint16_t)length);
    hdr_store(lrec, (uint16_t)(DIAGBUF_MPD_RESERVED | pad_bits(length, total2) |
                               (DIAGBUF_MPD_CHAIN_FOLLOWS << DIAGBUF_MPD_CHAIN_SHIFT) |
                               (prefix_kind << DIAGBUF_MPD_PREFIX_SHIFT) | DIAGBUF_MPD_STREAM1 |
                               DIAGBUF_MPD_FLAG));
    uint8_t *payload = lrec + DIAGBUF_MPD_HDR_SIZE;
    write_guard(payload, length);
    if (length != 0)
        payload[0] = code;
    return payload;
}

void *diagbuf_mpd_prefix_of(void *log_payload)
{
    uint8_t *rec = record_of(log_payload);
    if (rec == nullptr)
        return nullptr;
    uint16_t hdr = hdr_load(rec);
    uint32_t kind = (hdr & DIAGBUF_MPD_PREFIX_MASK) >> DIAGBUF_MPD_PREFIX_SHIFT;
    if ((hdr & DIAGBUF_MPD_CHAIN_MASK) >> DIAGBUF_MPD_CHAIN_SHIFT != DIAGBUF_MPD_CHAIN_FOLLOWS ||
        prefix_total(kind) == 0)
        return nullptr;
    uint8_t *prefix = rec - prefix_total(kind) + DIAGBUF_MPD_HDR_SIZE;
    return record_of(prefix) != nullptr ? prefix : nullptr;
}

void diagbuf_mpd_commit(void *ptr)
{
    uint8_t *rec = record_of(ptr);
    if (rec == nullptr)
        return;
    uint16_t hdr = hdr_load(rec);
    if ((hdr & DIAGBUF_MPD_STATE_MASK) == DIAGBUF_MPD_HOLE)
        return;
    uint16_t length = len_load(rec);
    uint8_t *payload = (uint8_t *)ptr;
    if ((uint32_t)(payload - data_area()) + length + 2 > diagmpd_buf->iSize ||
        payload[length] != DIAGBUF_MPD_GUARD0 || payload[length + 1] != DIAGBUF_MPD_GUARD1) {
        if (length >= 8 && payload[0] == DIAGBUF_LOG_F)
            ERR_FATAL("diagbuf_mpd_check_overrun_pattern: Log %04X : pri %d",
                      payload[6] | payload[7] << 8, 1, 0);
        ERR_FATAL("error fatal in diagbuf_mpd_check_overrun_pattern hdr = %p, mpf_head = %d, mpd_tail = %d",
                  (uintptr_t)rec, diagmpd_buf->iHead, diagmpd_buf->iTail);
    }
    hdr_store(rec, (uint16_t)((hdr & ~DIAGBUF_MPD_STATE_MASK) | DIAGBUF_MPD_COMMITTED));
    uint32_t used = __atomic_add_fetch(&diagmpd_buf->used, length, __ATOMIC_ACQ_REL);
    if (diagmpd_buf->mode != DIAGBUF_MPD_MODE_NORMAL)
        return;
    if (used >= diagmpd_buf->threshold) {
        __atomic_store_n(&diagmpd_buf->used, 0u, __ATOMIC_RELEASE);
        diagbuf_mpd_drain();
    } else if (diagmpd_buf->drain_period != 0 && osal_get_remaining(&diagmpd_buf->drain_timer) == 0) {
        int return_val = osal_set_timer(&diagmpd_buf->drain_timer, diagmpd_buf->drain_period);
        if (OSAL_SUCCESS != return_val)
            ERR_FATAL("Assertion OSAL_SUCCESS == return_val failed", return_val, 0, 0);
    }
}

void diagbuf_mpd_shorten(void *ptr, uint32_t new_length)
{
    uint8_t *rec = record_of(ptr);
    if (rec == nullptr)
        return;
    osal_lock(&diagmpd_buf->lock);
    uint16_t hdr = hdr_load(rec);
    uint32_t old_length = len_load(rec);
    if ((hdr & DIAGBUF_MPD_STATE_MASK) != DIAGBUF_MPD_RESERVED || new_length >= old_length) {
        osal_unlock(&diagmpd_buf->lock);
        return;
    }
    if (new_length == 0) {
        uint32_t temp_length = (old_length + 5) & ~3u;
        if (temp_length > DIAGBUF_MPD_SIZE)
            ERR_FATAL("diagbuf_mpd_shorten: temp_length (%d) > DIAGBUF_MPD_SIZE (%d)", temp_length,
                      DIAGBUF_MPD_SIZE, 0);
        uint8_t *hole = rec;
        uint32_t kind = (hdr & DIAGBUF_MPD_PREFIX_MASK) >> DIAGBUF_MPD_PREFIX_SHIFT;
        if ((hdr & DIAGBUF_MPD_CHAIN_MASK) >> DIAGBUF_MPD_CHAIN_SHIFT == DIAGBUF_MPD_CHAIN_FOLLOWS &&
            prefix_total(kind) != 0) {
            /* The prefix goes with its log. */
            hole = rec - prefix_total(kind);
            temp_length += prefix_total(kind);
        }
        len_store(hole, (uint16_t)temp_length);
        hdr_store(hole, DIAGBUF_MPD_HOLE);
        osal_unlock(&diagmpd_buf->lock);
        diagbuf_mpd_drain();
        return;
    }
    uint32_t old_total = record_total(old_length);
    uint32_t curr_length = record_total(new_length);
    if (!(curr_length < diagmpd_buf->iSize))
        ERR_FATAL("Assertion curr_length < diagmpd_buf->diagbuf_size failed", curr_length,
                  diagmpd_buf->iSize, 0);
    len_store(rec, (uint16_t)new_length);
    hdr_store(rec, (uint16_t)((hdr & ~DIAGBUF_MPD_PAD_MASK) | pad_bits(new_length, curr_length)));
    uint32_t freed = old_total - curr_length;
    if (freed > 3) {
        uint8_t *hole = rec + curr_length;
        len_store(hole, (uint16_t)(freed - DIAGBUF_MPD_HDR_SIZE));
        hdr_store(hole, DIAGBUF_MPD_HOLE);
    }
    write_guard((uint8_t *)ptr, new_length);
    osal_unlock(&diagmpd_buf->lock);
}

void diagbuf_mpd_set_stream(void *ptr, uint8_t mask)
{
    uint8_t *rec = record_of(ptr);
    if (rec == nullptr)
        return;
    uint16_t hdr = hdr_load(rec);
    hdr_store(rec, (uint16_t)((hdr & ~DIAGBUF_MPD_STREAM_MASK) |
                              (((uint32_t)mask << DIAGBUF_MPD_STREAM_SHIFT) & DIAGBUF_MPD_STREAM_MASK)));
}

void diagbuf_mpd_set_flag(void *ptr)
{
    uint8_t *rec = record_of(ptr);
    if (rec != nullptr)
        hdr_store(rec, (uint16_t)(hdr_load(rec) | DIAGBUF_MPD_FLAG));
}

uint16_t diagbuf_mpd_get_length(const void *ptr)
{
    uint8_t *rec = record_of(ptr);
    return rec != nullptr ? len_load(rec) : 0;
}

uint16_t diagbuf_mpd_get_header(const void *ptr)
{
    uint8_t *rec = record_of(ptr);
    return rec != nullptr ? hdr_load(rec) : 0;
}

void diagbuf_mpd_drain(void)
{
    if (diag_kvi_handle >= 0)
        kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_DRAIN, nullptr, 0);
}

void diagbuf_mpd_flush(void)
{
    if (diag_kvi_handle >= 0)
        kora_kvi_handle_invoke(diag_kvi_handle, DIAG_KVI_FLUSH, nullptr, 0);
}

int diagbuf_mpd_create_drain_timer(void)
{
    if (diagmpd_buf == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return osal_create_cb_timer(&diagmpd_buf->drain_timer, drain_timer_cb, 0);
}

int diagbuf_mpd_delete_drain_timer(void)
{
    if (diagmpd_buf == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return osal_delete_timer(&diagmpd_buf->drain_timer);
}

int diagbuf_mpd_start_drain_timer(void)
{
    if (diagmpd_buf == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return osal_set_timer(&diagmpd_buf->drain_timer, diagmpd_buf->drain_period);
}

int diagbuf_mpd_stop_drain_timer(void)
{
    if (diagmpd_buf == nullptr)
        return OSAL_NULL_PTR_RECVD;
    return osal_reset_timer(&diagmpd_buf->drain_timer);
}

uint8_t diagbuf_mpd_masks_enabled(void)
{
    if (diagmpd_buf != nullptr)
        masks_enabled_last = diagmpd_buf->masks_enabled;
    return masks_enabled_last;
}
