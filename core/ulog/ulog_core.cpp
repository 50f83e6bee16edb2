/*
 * ULog core: named in-memory binary logs.
 *
 * A log is a power-of-two byte ring of variable-length records that any
 * thread writes without formatting (a type word, the 64-bit timestamp and
 * the raw payload); readers copy whole records out and format them later
 * (ulog_fmt).  Logs are created once, found by name, and live for the
 * image's life; a handle is the address of the log's record and is always
 * looked up in ulog_list before use, so a stale or forged handle gets 9
 * (bad handle), never a stray access.  Sizes and handles reach these calls
 * from the host through the ULog diag commands and are checked here.
 *
 * Locks: the global lock (a CoreMutex made on first use) guards the list and
 * state changes; a log's own lock (kind 1 or 3) is held from making room to
 * filling in the record's length, so records of different writers never
 * interleave.  With lock kind 0 the caller guarantees a single writer.
 *
 * Ring indexes run freely over 32 bits and address the ring ANDed with
 * buf_mask; `oldest` is the first valid record, `write` the next free byte.
 * A record's length word is written last, so a reader that meets a zero
 * length stops at a record still being written.
 */
#include "core/ulog/ulog_core.h"
#include "core/ulog/ulog_core_testing.h"

#include <cstdarg>
#include <cstring>

#include "core/dal/dalsys.h"
#include "core/err/err.h"
#include "core/mutex/core_mutex.h"
#include "kora/kora.h"

ulog_log *ulog_list;

namespace {

constexpr uint32_t LOG_NAME_OFF = 4;
constexpr uint32_t LOG_SELF_OFF = LOG_NAME_OFF + ULOG_ERR_NAME_LEN;
static_assert(offsetof(ulog_log, name) == LOG_NAME_OFF, "name follows the list link");
static_assert(offsetof(ulog_log, self) == LOG_SELF_OFF, "self follows the name");

constexpr uint32_t MAX_DROPS = 2020;
constexpr uint32_t STATIC_MIN = 128;
constexpr uint32_t STATIC_MAX = 65536;
constexpr uint32_t HDR_TS = 12;   /* type word + timestamp */

CoreMutex *g_lock;
uint32_t g_created;

struct out_node {
    out_node *next;
    uint32_t id;
    ulog_call_fn fn;
};
out_node *g_outputs;

const char k_unused[] = "unused";
const char k_switched[] = "**** Switched lock to %d ****";

void glock(void)
{
    if (g_lock == nullptr)
        g_lock = CoreMutex_Create(CORE_MUTEX_TYPE_MUTEX, 0);
    if (g_lock != nullptr)
        CoreMutex_Lock(g_lock);
}

void gunlock(void)
{
    if (g_lock != nullptr)
        CoreMutex_Unlock(g_lock);
}

void llock(ulog_log *l)
{
    if ((l->lock_kind == ULOG_LOCK_OS || l->lock_kind == ULOG_LOCK_INT) && l->lock != nullptr)
        CoreMutex_Lock(l->lock);
}

void lunlock(ulog_log *l)
{
    if ((l->lock_kind == ULOG_LOCK_OS || l->lock_kind == ULOG_LOCK_INT) && l->lock != nullptr)
        CoreMutex_Unlock(l->lock);
}

uint32_t pow2_floor(uint32_t v)
{
    uint32_t p = ULOG_MIN_BUF;
    while (p <= v / 2)
        p <<= 1;
    return p;
}

inline uint32_t round4(uint32_t v) { return (v + 3) & ~3u; }

void *dal_alloc(uint32_t size)
{
    void *p = nullptr;
    if (DALSYS_Malloc(size, &p) != DAL_SUCCESS)
        return nullptr;
    return p;
}

/* Byte-wise ring copies; indexes wrap through buf_mask. */
void ring_put(ulog_log *l, uint32_t idx, const void *src, uint32_t n)
{
    uint32_t off = idx & l->buf_mask;
    uint32_t first = l->buf_size - off < n ? l->buf_size - off : n;
    memcpy(l->buf + off, src, first);
    memcpy(l->buf, (const uint8_t *)src + first, n - first);
}

void ring_get(const ulog_log *l, uint32_t idx, void *dst, uint32_t n)
{
    uint32_t off = idx & l->buf_mask;
    uint32_t first = l->buf_size - off < n ? l->buf_size - off : n;
    memcpy(dst, l->buf + off, first);
    memcpy((uint8_t *)dst + first, l->buf, n - first);
}

uint32_t ring_word(const ulog_log *l, uint32_t idx)
{
    uint8_t b[4];
    ring_get(l, idx, b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

void ring_or_len(ulog_log *l, uint32_t idx, uint32_t len)
{
    uint32_t w = ring_word(l, idx) | len << 16;
    uint8_t b[4] = {(uint8_t)w, (uint8_t)(w >> 8), (uint8_t)(w >> 16), (uint8_t)(w >> 24)};
    ring_put(l, idx, b, 4);
}

void ring_reset(ulog_log *l)
{
    l->write_ctl->write = 0;
    l->write_ctl->oldest = 0;
    l->read_ctl->read = 0;
    l->read_ctl->spare = 0;
    l->read_ctl->flags = ULOG_RD_RESET;
    l->reset_count++;
}

uint32_t min_record(const ulog_log *l)
{
    return l->timestamp_mode == ULOG_TS_NONE ? 4 : 8;
}

/* Drops the oldest records until len more bytes fit; false when that
 * would drop an open multipart message.  Caller holds the log's lock. */
bool make_room(ulog_log *l, uint32_t len)
{
    uint32_t dropped = 0;
    while (l->write_ctl->write - l->write_ctl->oldest + len > l->buf_size) {
        if (l->mp_open && l->write_ctl->oldest == l->mp_start)
            return false;
        uint32_t rlen = ring_word(l, l->write_ctl->oldest) >> 16;
        if (rlen < min_record(l) || rlen > ULOG_MAX_RECORD || ++dropped > MAX_DROPS) {
            ring_reset(l);
            return true;
        }
        if (l->read_ctl->read == l->write_ctl->oldest)
            l->read_ctl->flags |= ULOG_RD_CAUGHT_UP;
        l->write_ctl->oldest += round4(rlen);
    }
    return true;
}

struct part {
    const void *p;
    uint32_t n;
};

bool writable(const ulog_log *l)
{
    return (l->attributes & ULOG_ATTR_WRITABLE) && !(l->status2 & 0x2) && l->read_ctl != nullptr &&
           l->write_ctl != nullptr && l->buf != nullptr;
}

/* Writes one record; with `open` the length word is left zero and the
 * start index is kept for ulog_multipart_end.  Caller holds the lock. */
ULogResult write_locked(ulog_log *l, uint32_t type, const part *parts, uint32_t nparts, bool open)
{
    if (!writable(l))
        return -1;
    uint32_t hdr = l->timestamp_mode == ULOG_TS_NONE ? 4 : HDR_TS;
    uint32_t len = hdr;
    for (uint32_t i = 0; i < nparts; i++)
        len += parts[i].n;
    if (len > ULOG_MAX_RECORD || round4(len) > l->buf_size) {
        l->read_ctl->flags |= ULOG_RD_WRITE_REFUSED;
        return -1;
    }
    uint8_t head[HDR_TS];
    head[0] = (uint8_t)type;
    head[1] = (uint8_t)(type >> 8);
    head[2] = head[3] = 0;
    if (hdr == HDR_TS) {
        uint64_t ts = l->timestamp_fn != nullptr ? l->timestamp_fn() : kora_timer_get_ticks();
        for (int i = 0; i < 8; i++)
            head[4 + i] = (uint8_t)(ts >> (8 * i));
    }
    if (l->output_mode == ULOG_OUT_HANDLER && l->output_handler != nullptr) {
        /* Handed on whole: the payload pieces are gathered first. */
        uint8_t tmp[ULOG_MAX_RECORD];
        uint32_t pos = 0;
        for (uint32_t i = 0; i < nparts; i++) {
            memcpy(tmp + pos, parts[i].p, parts[i].n);
            pos += parts[i].n;
        }
        head[2] = (uint8_t)len;
        head[3] = (uint8_t)(len >> 8);
        return l->output_handler(l, len, head, hdr, tmp, pos) == 0 ? 0 : -1;
    }
    uint32_t padded = round4(len);
    if (!make_room(l, padded)) {
        l->read_ctl->flags |= ULOG_RD_WRITE_REFUSED;
        return -1;
    }
    uint32_t start = l->write_ctl->write;
    l->in_progress_start = start;
    l->in_progress_len = padded;
    uint32_t w = start;
    ring_put(l, w, head, hdr);
    w += hdr;
    for (uint32_t i = 0; i < nparts; i++) {
        ring_put(l, w, parts[i].p, parts[i].n);
        w += parts[i].n;
    }
    static const uint8_t zeros[4] = {};
    ring_put(l, w, zeros, padded - len);
    l->write_ctl->write = start + padded;
    if (open) {
        l->mp_open = 1;
        l->mp_start = start;
    } else {
        ring_or_len(l, start, len);
    }
    l->in_progress_len = 0;
    return 0;
}

ULogResult write_rec(ULogHandle h, uint32_t type, const part *parts, uint32_t nparts)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    llock(l);
    ULogResult rc = write_locked(l, type, parts, nparts, false);
    lunlock(l);
    return rc;
}

/* Gives the log a ring of `size` (a power of two) and its two control
 * records, each allocated unless already given.  Caller holds the global
 * lock. */
ULogResult alloc_ring(ulog_log *l, uint32_t size)
{
    if (l->buf == nullptr) {
        l->buf = (uint8_t *)dal_alloc(size);
        if (l->buf == nullptr) {
            l->state |= ULOG_STATE_ALLOC_FAILED;
            return ULOG_ERR_MALLOC;
        }
        l->owns_buf = 1;
        l->buf_size = size;
        l->buf_mask = size - 1;
        l->mem_kind = 1;
        l->fifth_of_size = size / 5;
    }
    if (l->write_ctl == nullptr)
        l->write_ctl = (ulog_write_ctl *)dal_alloc(sizeof(ulog_write_ctl));
    if (l->read_ctl == nullptr)
        l->read_ctl = (ulog_read_ctl *)dal_alloc(sizeof(ulog_read_ctl));
    if (l->write_ctl == nullptr || l->read_ctl == nullptr)
        return ULOG_ERR_CTL_MALLOC;
    memset(l->write_ctl, 0, sizeof(*l->write_ctl));
    memset(l->read_ctl, 0, sizeof(*l->read_ctl));
    l->state |= ULOG_STATE_BUF;
    return 0;
}

ULogResult new_log(ulog_log **out, const char *name, uint32_t size, uint32_t flags, uint32_t lock_kind)
{
    ulog_log *l = (ulog_log *)dal_alloc(sizeof(ulog_log));
    if (l == nullptr)
        return ULOG_ERR_MALLOC;
    memset(l, 0, sizeof(*l));
    strncpy(l->name, name, ULOG_ERR_NAME_LEN - 1);
    l->self = l;
    l->flags = flags;
    l->lock_kind = lock_kind;
    if (lock_kind == ULOG_LOCK_OS || lock_kind == ULOG_LOCK_INT) {
        l->lock = CoreMutex_Create(lock_kind == ULOG_LOCK_OS ? CORE_MUTEX_TYPE_MUTEX : CORE_MUTEX_TYPE_INTLOCK, 0);
        if (l->lock == nullptr) {
            DALSYS_Free(l);
            return ULOG_ERR_LOCK;
        }
    }
    l->buf_size = pow2_floor(size);
    l->buf_mask = l->buf_size - 1;
    l->fifth_of_size = l->buf_size / 5;
    l->setting_hi = 80;
    l->setting_lo = 10;
    l->buffer_threshold_pct = 80;
    l->buffer_low_pct = 10;
    l->create_seq = ++g_created;
    l->state = ULOG_STATE_CREATED;
    *out = l;
    return 0;
}

void link_log(ulog_log *l)
{
    l->next = ulog_list;
    __atomic_store_n(&ulog_list, l, __ATOMIC_RELEASE);
}

ulog_log *find_locked(const char *name)
{
    for (ulog_log *l = ulog_list; l != nullptr; l = l->next)
        if (strncmp(l->name, name, ULOG_ERR_NAME_LEN) == 0)
            return l;
    return nullptr;
}

ULogResult check_create(ULogHandle *h, const char *name, uint32_t flags, uint32_t lock_kind)
{
    if (h == nullptr)
        return ULOG_ERR_BAD_ARG;
    if (ulog_name_invalid(name))
        return ULOG_ERR_NAME;
    if (!(flags & (ULOG_FLAG_LOCAL | ULOG_FLAG_ALT)))
        return ULOG_ERR_BAD_ARG;
    if (lock_kind == 2)
        return ULOG_ERR_NOT_SUPPORTED;
    if (lock_kind > ULOG_LOCK_INT)
        return ULOG_ERR_BAD_ARG;
    return 0;
}

void enable_locked(ulog_log *l)
{
    l->state |= ULOG_STATE_ENABLED;
    l->attributes |= ULOG_ATTR_WRITABLE;
}

/* One static slot: a printf record of 56 bytes (format and ten words). */
void write_slot(ulog_log *l, uint32_t slot, const char *fmt, const uint32_t *args, uint32_t n)
{
    uint8_t rec[ULOG_STATIC_SLOT] = {};
    uint32_t len = ULOG_STATIC_SLOT;
    rec[0] = ULOG_REC_PRINTF;
    rec[2] = (uint8_t)len;
    uint64_t ts = l->timestamp_fn != nullptr ? l->timestamp_fn() : kora_timer_get_ticks();
    for (int i = 0; i < 8; i++)
        rec[4 + i] = (uint8_t)(ts >> (8 * i));
    uint32_t f = (uint32_t)(uintptr_t)fmt;
    memcpy(rec + 12, &f, 4);
    for (uint32_t i = 0; i < n && i < ULOG_MAX_PRINTF_ARGS; i++)
        memcpy(rec + 16 + 4 * i, &args[i], 4);
    ring_put(l, slot * ULOG_STATIC_SLOT, rec, len);
}

}  // namespace

/* ---------------------------------------------------------------- lookup */

ulog_log *ulog_from_handle(ULogHandle h)
{
    if (h == nullptr)
        return nullptr;
    for (ulog_log *l = __atomic_load_n(&ulog_list, __ATOMIC_ACQUIRE); l != nullptr; l = l->next)
        if (l == h)
            return l->self == l ? l : nullptr;
    return nullptr;
}

/* Reads the name of the log whose self pointer matches the handle. */
ULogResult ULogCore_NameGet(ULogHandle h, char *name)
{
    if (h == nullptr || name == nullptr)
        return ULOG_ERR_NOT_FOUND;
    const uint8_t *log = (const uint8_t *)h;
    void *self;
    memcpy(&self, log + LOG_SELF_OFF, sizeof(self));
    if (self != h)
        return ULOG_ERR_NOT_FOUND;
    memcpy(name, log + LOG_NAME_OFF, ULOG_ERR_NAME_LEN);
    return 0;
}

uint32_t ulog_name_invalid(const char *name)
{
    if (name == nullptr)
        return 1;
    size_t n = strnlen(name, ULOG_ERR_NAME_LEN);
    return (n < 1 || n > ULOG_ERR_NAME_LEN - 1) ? 1 : 0;
}

ULogHandle ulog_find(const char *name)
{
    if (ulog_name_invalid(name))
        return nullptr;
    glock();
    ulog_log *l = find_locked(name);
    gunlock();
    return l;
}

uint32_t ulog_is_enabled(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    return (l != nullptr && (l->state & ULOG_STATE_ENABLED)) ? 1 : 0;
}

/* ---------------------------------------------------------------- create */

ULogResult ulog_create(ULogHandle *h, const char *name, uint32_t size, uint32_t flags, uint32_t lock_kind)
{
    ULogResult rc = check_create(h, name, flags, lock_kind);
    if (rc != 0)
        return rc;
    if (flags & ULOG_FLAG_DIAGBUF) {
        /* Logs in the diag driver's shared buffer need the driver's log
         * records, which this image's driver does not give. */
        return ULOG_ERR_NOT_SUPPORTED;
    }
    if (!(flags & ULOG_FLAG_NORMAL))
        return ULOG_ERR_BAD_ARG;
    glock();
    ulog_log *l = find_locked(name);
    if (l != nullptr) {
        gunlock();
        *h = l;
        return ULOG_ERR_ALREADY_EXISTS;
    }
    rc = new_log(&l, name, size, flags, lock_kind);
    if (rc == 0 && (flags & ULOG_ALLOC_NOW))
        rc = alloc_ring(l, l->buf_size);
    if (rc == ULOG_ERR_LOCK || (rc != 0 && l == nullptr)) {
        gunlock();
        return rc;
    }
    /* A log whose ring failed still exists (state bit 3) so that it can be
     * resized later; it only refuses writes. */
    link_log(l);
    if (rc == 0)
        enable_locked(l);
    gunlock();
    *h = l;
    return rc;
}

ULogResult ulog_static_create(ULogHandle *h, const char *name, uint32_t slots, uint32_t flags,
                              uint32_t lock_kind)
{
    ULogResult rc = check_create(h, name, flags, lock_kind);
    if (rc != 0)
        return rc;
    if (slots < 1 || slots > ULOG_STATIC_MAX_SLOTS)
        return ULOG_ERR_BAD_ARG;
    uint32_t size = STATIC_MIN;
    while (size < slots * ULOG_STATIC_SLOT && size < STATIC_MAX)
        size <<= 1;
    glock();
    ulog_log *l = find_locked(name);
    if (l != nullptr) {
        gunlock();
        *h = l;
        return ULOG_ERR_ALREADY_EXISTS;
    }
    rc = new_log(&l, name, size, flags, lock_kind);
    if (rc == 0) {
        l->buf_size = size;
        l->buf_mask = size - 1;
        rc = alloc_ring(l, size);
    }
    if (rc != 0) {
        gunlock();
        return rc;
    }
    l->static_slots = slots;
    memset(l->buf, 0, size);
    for (uint32_t s = 0; s < slots; s++)
        write_slot(l, s, k_unused, nullptr, 0);
    l->write_ctl->write = slots * ULOG_STATIC_SLOT;
    link_log(l);
    enable_locked(l);
    gunlock();
    *h = l;
    return 0;
}

ULogResult ulog_static_write(ULogHandle h, uint32_t slot, uint32_t count, const char *format, ...)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (slot >= l->static_slots)
        ERR_FATAL("ulog static slot %d of %d", slot, l->static_slots, 0);
    if (count > ULOG_MAX_PRINTF_ARGS)
        return -1;
    uint32_t args[ULOG_MAX_PRINTF_ARGS] = {};
    va_list ap;
    va_start(ap, format);
    for (uint32_t i = 0; i < count; i++)
        args[i] = va_arg(ap, uint32_t);
    va_end(ap);
    llock(l);
    if (writable(l))
        write_slot(l, slot, format, args, count);
    lunlock(l);
    return 0;
}

/* ------------------------------------------------------------- settings */

ULogResult ulog_enable(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    glock();
    ULogResult rc = 0;
    if (l->buf == nullptr || l->read_ctl == nullptr)
        rc = alloc_ring(l, l->buf_size);
    if (rc == 0)
        enable_locked(l);
    gunlock();
    return rc;
}

ULogResult ulog_disable(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    glock();
    l->state &= ~ULOG_STATE_ENABLED;
    l->attributes &= ~ULOG_ATTR_WRITABLE;
    gunlock();
    return 0;
}

ULogResult ulog_resize(ULogHandle h, uint32_t size)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (l->static_slots != 0)
        return ULOG_ERR_NOT_SUPPORTED;
    uint32_t want = pow2_floor(size);
    glock();
    llock(l);
    ULogResult rc = 0;
    if (want != l->buf_size || l->buf == nullptr) {
        uint8_t *nb = (uint8_t *)dal_alloc(want);
        if (nb == nullptr) {
            rc = ULOG_ERR_MALLOC;
        } else {
            if (l->owns_buf && l->buf != nullptr)
                DALSYS_Free(l->buf);
            l->buf = nb;
            l->owns_buf = 1;
            l->buf_size = want;
            l->buf_mask = want - 1;
            l->fifth_of_size = want / 5;
            l->state &= ~ULOG_STATE_ALLOC_FAILED;
            rc = alloc_ring(l, want);
        }
    }
    lunlock(l);
    gunlock();
    return rc;
}

ULogResult ulog_set_lock_kind(ULogHandle h, uint32_t kind)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (kind == l->lock_kind)
        return 0;
    glock();
    if (kind == ULOG_LOCK_OS || kind == ULOG_LOCK_INT) {
        if (l->lock == nullptr) {
            l->lock = CoreMutex_Create(kind == ULOG_LOCK_OS ? CORE_MUTEX_TYPE_MUTEX : CORE_MUTEX_TYPE_INTLOCK, 0);
            if (l->lock == nullptr && kind == ULOG_LOCK_INT)
                ERR_FATAL("ulog lock create failed", kind, 0, 0);
            if (l->lock == nullptr) {
                gunlock();
                return ULOG_ERR_LOCK;
            }
        }
    } else if (kind != ULOG_LOCK_NONE) {
        ERR_FATAL("ulog lock kind %d", kind, 0, 0);
    }
    l->lock_kind = kind;
    gunlock();
    ulog_printf(h, 1, k_switched, kind);
    return 0;
}

ULogResult ulog_set_timestamp_fn(ULogHandle h, ulog_timestamp_fn fn)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    l->timestamp_fn = fn;
    return 0;
}

ULogResult ulog_set_output_handler(ULogHandle h, ulog_output_fn fn)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr || fn == nullptr)
        return l == nullptr ? ULOG_ERR_BAD_HANDLE : ULOG_ERR_BAD_ARG;
    l->output_handler = fn;
    l->output_mode = ULOG_OUT_HANDLER;
    return 0;
}

ULogResult ulog_set_output_ram(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    l->output_mode = ULOG_OUT_RAM;
    return 0;
}

ULogResult ulog_set_buffering(ULogHandle h, uint32_t on)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    l->buffering = on ? 1 : 0;
    l->buffer_threshold = on ? (uint32_t)((uint64_t)l->buf_size * (100 - l->buffer_threshold_pct) / 100)
                             : (uint32_t)((uint64_t)l->buf_size * 65 / 100);
    return 0;
}

ULogResult ulog_set_buffer_thresholds(ULogHandle h, uint32_t high_pct, uint32_t low_pct)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (high_pct > 100 || low_pct > 100 || low_pct >= high_pct)
        return ULOG_ERR_BAD_ARG;
    l->buffer_threshold_pct = (uint16_t)high_pct;
    l->buffer_low_pct = (uint16_t)low_pct;
    return 0;
}

ULogResult ulog_set_transport_all(uint32_t mode, uint32_t)
{
    if (mode > 1)
        return ULOG_ERR_BAD_ARG;
    uint32_t failures = 0;
    for (ulog_log *l = __atomic_load_n(&ulog_list, __ATOMIC_ACQUIRE); l != nullptr; l = l->next)
        if (ulog_set_buffering(l, mode) != 0)
            failures++;
    return failures == 0 ? 0 : ULOG_ERR_BAD_ARG;
}

ULogResult ulog_list_names(uint32_t start, uint32_t *count, char *names, uint32_t cap, uint32_t *size)
{
    if (count == nullptr || size == nullptr || (names == nullptr && cap != 0))
        return ULOG_ERR_BAD_ARG;
    *count = 0;
    *size = 0;
    uint32_t idx = 0;
    for (ulog_log *l = __atomic_load_n(&ulog_list, __ATOMIC_ACQUIRE); l != nullptr; l = l->next, idx++) {
        if (idx < start)
            continue;
        if (*size + ULOG_ERR_NAME_LEN > cap)
            break;
        memcpy(names + *size, l->name, ULOG_ERR_NAME_LEN);
        *size += ULOG_ERR_NAME_LEN;
        (*count)++;
    }
    return 0;
}

ULogResult ulog_register_output(uint32_t id, ulog_call_fn fn)
{
    if (fn == nullptr)
        return ULOG_ERR_BAD_ARG;
    glock();
    for (out_node *n = g_outputs; n != nullptr; n = n->next)
        if (n->id == id) {
            gunlock();
            return ULOG_ERR_ALREADY_REGISTERED;
        }
    out_node *n = (out_node *)dal_alloc(sizeof(out_node));
    if (n == nullptr) {
        gunlock();
        return ULOG_ERR_MALLOC;
    }
    n->id = id;
    n->fn = fn;
    n->next = g_outputs;
    g_outputs = n;
    gunlock();
    return 0;
}

ULogResult ulog_call_output(uint32_t id, uint32_t arg)
{
    glock();
    ulog_call_fn fn = nullptr;
    for (out_node *n = g_outputs; n != nullptr; n = n->next)
        if (n->id == id)
            fn = n->fn;
    gunlock();
    if (fn == nullptr)
        return ULOG_ERR_NOT_FOUND_LOG;
    return fn(arg);
}

int32_t ulog_set_memory(ULogHandle h, uint32_t kind, void *mem, uint32_t size)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (mem == nullptr)
        return -1;
    switch (kind) {
    case 0:
        if ((l->buf != nullptr && !(l->state & ULOG_STATE_ALLOC_FAILED)) || size < ULOG_MIN_BUF)
            return -1;
        l->buf = (uint8_t *)mem;
        l->owns_buf = 0;
        l->buf_size = pow2_floor(size);
        l->buf_mask = l->buf_size - 1;
        l->fifth_of_size = l->buf_size / 5;
        return 0;
    case 1:
        /* The record itself is already in place here; the memory is
         * accepted once and left to the caller. */
        return size < sizeof(ulog_log) ? -1 : 0;
    case 2:
        if (l->write_ctl != nullptr || size < sizeof(ulog_write_ctl))
            return -1;
        l->write_ctl = (ulog_write_ctl *)mem;
        memset(mem, 0, sizeof(ulog_write_ctl));
        return 0;
    case 3:
        if (l->read_ctl != nullptr || size < sizeof(ulog_read_ctl))
            return -1;
        l->read_ctl = (ulog_read_ctl *)mem;
        memset(mem, 0, sizeof(ulog_read_ctl));
        return 0;
    case 4:
        return 0;
    default:
        return -1;
    }
}

int32_t ulog_query(ULogHandle h, uint32_t item, uint32_t *out)
{
    if (out == nullptr)
        return -1;
    switch (item) {
    case 0:
    case 4: *out = 0; return 0;
    case 1: *out = sizeof(ulog_log); return 0;
    case 2: *out = sizeof(ulog_write_ctl); return 0;
    case 3: *out = sizeof(ulog_read_ctl); return 0;
    case 256: {
        ulog_log *l = ulog_from_handle(h);
        if (l == nullptr || l->read_ctl == nullptr)
            return -1;
        *out = l->read_ctl->spare;
        l->read_ctl->spare = 0;
        return 0;
    }
    default: return -1;
    }
}

void ulog_set_user_word(ULogHandle h, uint32_t value)
{
    ulog_log *l = ulog_from_handle(h);
    if (l != nullptr)
        l->user_word = value;
}

uint32_t ulog_get_user_word(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    return l != nullptr ? l->user_word : 0;
}

void ulog_reader_reset(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr || l->read_ctl == nullptr)
        return;
    llock(l);
    l->read_ctl->read = l->write_ctl->oldest;
    l->read_ctl->flags = 0;
    l->state &= ~ULOG_STATE_OVERRUN_REPORTED;
    lunlock(l);
}

/* ---------------------------------------------------------------- writers */

ULogResult ulog_write_raw(ULogHandle h, const void *data, uint32_t count)
{
    if (data == nullptr && count != 0)
        return ULOG_ERR_BAD_ARG;
    part p[1] = {{data, count}};
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    /* A raw record has no timestamp: the type word, then the bytes. */
    llock(l);
    uint8_t mode = l->timestamp_mode;
    l->timestamp_mode = ULOG_TS_NONE;
    ULogResult rc = write_locked(l, ULOG_REC_RAW, p, 1, false);
    l->timestamp_mode = mode;
    lunlock(l);
    return rc;
}

ULogResult ulog_printf_words(ULogHandle h, const char *format, const uint32_t *args, uint32_t nargs)
{
    if (nargs > ULOG_MAX_PRINTF_ARGS || (args == nullptr && nargs != 0))
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    uint32_t f = (uint32_t)(uintptr_t)format;
    part p[2] = {{&f, 4}, {args, 4 * nargs}};
    return write_rec(h, ULOG_REC_PRINTF, p, 2);
}

ULogResult ulog_printf(ULogHandle h, uint32_t nargs, const char *format, ...)
{
    if (nargs > ULOG_MAX_PRINTF_ARGS)
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    uint32_t args[ULOG_MAX_PRINTF_ARGS];
    va_list ap;
    va_start(ap, format);
    for (uint32_t i = 0; i < nargs; i++)
        args[i] = va_arg(ap, uint32_t);
    va_end(ap);
    return ulog_printf_words(h, format, args, nargs);
}

ULogResult ulog_write_bytes(ULogHandle h, const void *data, uint32_t count)
{
    if (count < 1 || count > 1012 || data == nullptr)
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    part p[1] = {{data, count}};
    return write_rec(h, ULOG_REC_BYTES, p, 1);
}

ULogResult ulog_write_string(ULogHandle h, const char *s)
{
    if (s == nullptr)
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    uint32_t n = (uint32_t)strnlen(s, ULOG_MAX_RECORD) + 1;
    part p[1] = {{s, n}};
    return write_rec(h, ULOG_REC_STRING, p, 1);
}

ULogResult ulog_write_words(ULogHandle h, const uint32_t *words, uint32_t count)
{
    if (count < 1 || count > 10 || words == nullptr)
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    part p[1] = {{words, 4 * count}};
    return write_rec(h, ULOG_REC_WORDS, p, 1);
}

ULogResult ulog_write_vector(ULogHandle h, uint32_t kind, const uint32_t *words, uint32_t count)
{
    if (kind == ULOG_REC_WORDS)
        return ulog_write_words(h, words, count);
    if (kind != ULOG_REC_VECTOR || count < 1 || count > 200 || words == nullptr)
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    part p[1] = {{words, 4 * count}};
    return write_rec(h, ULOG_REC_VECTOR, p, 1);
}

ULogResult ulog_write_array(ULogHandle h, uint32_t tag, uint32_t elem_size, uint32_t count,
                            const void *elems)
{
    if ((elem_size != 1 && elem_size != 2 && elem_size != 4) || count > 200 || (elems == nullptr && count))
        return ulog_from_handle(h) == nullptr ? ULOG_ERR_BAD_HANDLE : -1;
    uint32_t hdr[2] = {tag, elem_size << 16 | count};
    part p[2] = {{hdr, 8}, {elems, elem_size * count}};
    return write_rec(h, ULOG_REC_ARRAY, p, 2);
}

ULogResult ulog_multipart_begin(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    llock(l);
    ULogResult rc = write_locked(l, ULOG_REC_MULTIPART, nullptr, 0, true);
    if (rc != 0)
        lunlock(l);
    return rc;
}

ULogResult ulog_multipart_end(ULogHandle h)
{
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (!l->mp_open)
        return -1;
    uint32_t len = l->write_ctl->write - l->mp_start;
    /* A ring reset while the parts were written took the marker with it;
     * then there is nothing left to close. */
    bool marker = (int32_t)(l->mp_start - l->write_ctl->oldest) >= 0 &&
                  ring_word(l, l->mp_start) == ULOG_REC_MULTIPART;
    if (marker && len <= ULOG_MAX_RECORD && len <= l->buf_size)
        ring_or_len(l, l->mp_start, len);
    else if (marker)
        ring_reset(l);   /* the group cannot be described: drop the ring */
    l->mp_open = 0;
    lunlock(l);
    return 0;
}

/* ---------------------------------------------------------------- reader */

ULogResult ulog_read(ULogHandle h, uint32_t size, uint8_t *out, uint32_t *used, uint32_t mode)
{
    (void)mode;
    ulog_log *l = ulog_from_handle(h);
    if (l == nullptr)
        return ULOG_ERR_BAD_HANDLE;
    if (out == nullptr || used == nullptr)
        return ULOG_ERR_BAD_ARG;
    *used = 0;
    if (size < 4)
        return ULOG_ERR_OUT_TOO_SMALL;
    if (l->read_ctl == nullptr || l->buf == nullptr) {
        memset(out, 0, 4);
        *used = 4;
        return 0;
    }
    llock(l);
    ulog_read_ctl *rc_ = l->read_ctl;
    ULogResult rc = 0;
    if ((int32_t)(l->write_ctl->oldest - rc_->read) > 0 || (int32_t)(rc_->read - l->write_ctl->write) > 0) {
        rc_->read = l->write_ctl->oldest;
        rc_->flags |= ULOG_RD_CAUGHT_UP;
    }
    if (rc_->flags & ULOG_RD_CAUGHT_UP) {
        if (!(l->state & ULOG_STATE_OVERRUN_REPORTED)) {
            l->state |= ULOG_STATE_OVERRUN_REPORTED;
            rc = ULOG_ERR_OVERRUN;
        }
    } else {
        l->state &= ~ULOG_STATE_OVERRUN_REPORTED;
    }
    uint32_t pos = 4;
    uint32_t last_type = 0;
    while (rc_->read != l->write_ctl->write) {
        uint32_t w = ring_word(l, rc_->read);
        uint32_t rlen = w >> 16;
        if (rlen == 0)
            break;   /* being written */
        uint32_t padded = round4(rlen);
        if (padded > l->write_ctl->write - rc_->read)
            break;
        if (padded > size - 4) {
            rc_->flags |= ULOG_RD_TOO_BIG;
            break;
        }
        if (pos + padded > size)
            break;
        ring_get(l, rc_->read, out + pos, padded);
        pos += padded;
        last_type = w & 0xFFFF;
        rc_->read += padded;
    }
    uint32_t hdr = last_type << 16 | rc_->flags;
    out[0] = (uint8_t)hdr;
    out[1] = (uint8_t)(hdr >> 8);
    out[2] = (uint8_t)(hdr >> 16);
    out[3] = (uint8_t)(hdr >> 24);
    rc_->flags = 0;
    *used = pos;
    lunlock(l);
    return rc;
}

void ulog_reset_for_test(void)
{
    glock();
    ulog_list = nullptr;
    g_outputs = nullptr;
    gunlock();
}

ULogResult ULogCore_LogCreate(ULogHandle *h, const char *name, uint32_t size, uint32_t mem_config, uint32_t lock_kind)
{
    return ulog_create(h, name, size, mem_config, lock_kind);
}
