/*
 * The writer's side of a binary log (source binlog_ring), which every
 * image's log uses: a ring of buffers of records in the one format
 * (types/wlan_binlog.h), written from any thread without a lock on the
 * usual path, and handed to the host buffer by buffer.
 *
 * An image keeps its buffers as records that start with a binlog_buf and
 * describes them in a binlog_ring: where the records are, the index of the
 * current one, and its own switch (which buffer comes next, and what the
 * image counts when it closes one).  Which buffer goes to the host when is
 * the image's too; what is the same for every image is here:
 *  - a writer counts itself in its buffer's writers word before it looks
 *    at the buffer and out once its words are copied, and a buffer goes to
 *    the host only when that count is 0 (binlog_buf_idle), so a record
 *    reserved just before the buffer closed is never sent half-written,
 *    and it goes with the same two transfer headers (binlog_buf_seal);
 *  - a writer reserves its words with a compare-and-swap on the fill word
 *    of the buffer it found current (a buffer it found current while
 *    counted in cannot go to the host until it leaves);
 *  - a record with no room asks the image's switch for the next buffer;
 *    with none free it is dropped and counted in the current buffer, whose
 *    drop count reaches the host with it;
 *  - a record is stamped with its time since its buffer's base, and a time
 *    before the base (the buffer was switched after the time was read) is
 *    the base.
 */
#pragma once

#include <cstdint>

#include "types/wlan_binlog.h"

/* One buffer of a ring: the words and what its writers share. */
struct binlog_buf {
    uint32_t *buf;             /* WLAN_BINLOG_BUF_WORDS words */
    volatile uint32_t fill;    /* next free word */
    volatile uint32_t writers; /* writers between look and copy */
    volatile uint32_t dropped; /* records refused */
    volatile uint32_t closed;  /* 0: takes records; else the image's state of a closed buffer */
    uint64_t base;             /* ticks the records' times count from */
};

/* The image's switch: closes cur (when it is still current) and makes the
 * next free buffer current, a new one starting at now; returns the buffer
 * to go on in: cur when none is free, the current one when cur was no
 * longer current.  Called with no lock held; it takes the image's lock. */
typedef binlog_buf *(*binlog_next_fn)(binlog_buf *cur, uint32_t need, uint64_t now);

/* An image's ring of buffers. */
struct binlog_ring {
    binlog_buf *bufs;           /* buffer record 0 */
    uint32_t stride;            /* bytes from one buffer record to the next */
    volatile uint32_t *current; /* index of the buffer records go in */
    binlog_next_fn next;
};

inline binlog_buf *binlog_buf_at(const binlog_ring *r, uint32_t i)
{
    return reinterpret_cast<binlog_buf *>(reinterpret_cast<uint8_t *>(r->bufs) + i * r->stride);
}

inline binlog_buf *binlog_current(const binlog_ring *r)
{
    return binlog_buf_at(r, __atomic_load_n(r->current, __ATOMIC_ACQUIRE));
}

/* Writers of a buffer (see the top of this file). */
inline void binlog_writer_in(binlog_buf *d) { __atomic_add_fetch(&d->writers, 1u, __ATOMIC_SEQ_CST); }
inline void binlog_writer_out(binlog_buf *d) { __atomic_sub_fetch(&d->writers, 1u, __ATOMIC_SEQ_CST); }

/* The writer counted in d finds d still the current buffer.  A writer
 * that read the current index and was held up before it counted itself in
 * may find its buffer closed, uploaded and handed back meanwhile: open
 * again and empty, but not current, so a record reserved there would never
 * be sent.  Once counted in, the buffer cannot go to the host, so a buffer
 * found current here stays where it is until the writer leaves. */
inline __attribute__((always_inline)) bool binlog_still_current(const binlog_ring *r, const binlog_buf *d)
{
    return d == binlog_buf_at(r, __atomic_load_n(r->current, __ATOMIC_SEQ_CST));
}

/* No writer is in the buffer: it may go to the host. */
inline bool binlog_buf_idle(binlog_buf *d) { return __atomic_load_n(&d->writers, __ATOMIC_SEQ_CST) == 0; }

/* The transfer headers of a buffer going to the host, in the two words
 * before its meta records (h: the word they start at): the log TLV's
 * header for the bytes - 4h bytes of records behind it and its drop word,
 * in whole words, then the drop count. */
inline void binlog_buf_seal(uint32_t *w, uint32_t h, uint32_t bytes, uint32_t dropped)
{
    const uint32_t n = bytes - 4 * h;
    w[h - 2] = WLAN_BINLOG_TLV_TAG << 16 | ((n + 7) & 0xFFFCu);
    w[h - 1] = dropped;
}

/* A buffer starts afresh at now with dropped records counted: the base
 * time in words first - 2 and first - 1 (the meta record that carries it),
 * records from word first on.  The image's lock is held, and the buffer is
 * not current. */
inline void binlog_buf_start(binlog_buf *d, uint32_t first, uint64_t now, uint32_t dropped)
{
    d->base = now;
    d->buf[first - 2] = (uint32_t)now;
    d->buf[first - 1] = (uint32_t)(now >> 32);
    d->dropped = dropped;
    __atomic_store_n(&d->fill, first, __ATOMIC_RELEASE);
}

/* Closes cur in the given state and makes buffer next current; the
 * image's lock is held and next has started (binlog_buf_start). */
inline void binlog_switch_to(const binlog_ring *r, binlog_buf *cur, uint32_t next, uint32_t closed_state)
{
    if (cur != nullptr)
        __atomic_store_n(&cur->closed, closed_state, __ATOMIC_SEQ_CST);
    __atomic_store_n(&binlog_buf_at(r, next)->closed, 0u, __ATOMIC_RELEASE);
    __atomic_store_n(r->current, next, __ATOMIC_SEQ_CST);
}

/* Reserves need words for a record: the record's words with the writer
 * counted in *dp (the caller writes them, then counts itself out), or
 * nullptr when the record is dropped and counted.  A new buffer starts at
 * *at, or at the clock's value now when at is null. */
uint32_t *binlog_reserve(const binlog_ring *r, uint32_t need, const uint64_t *at, binlog_buf **dp);

/* binlog_reserve with the usual case (room in the current buffer, no other
 * writer in between) straight through in line. */
inline __attribute__((always_inline)) uint32_t *binlog_reserve_fast(const binlog_ring *r, uint32_t need,
                                                                    const uint64_t *at, binlog_buf **dp)
{
    const uint32_t cur = __atomic_load_n(r->current, __ATOMIC_ACQUIRE);
    binlog_buf *d = binlog_buf_at(r, cur);
    binlog_writer_in(d);
    uint32_t fill = __atomic_load_n(&d->fill, __ATOMIC_ACQUIRE);
    if (__builtin_expect(
            fill + need <= WLAN_BINLOG_BUF_WORDS && __atomic_load_n(r->current, __ATOMIC_SEQ_CST) == cur &&
                __atomic_load_n(&d->closed, __ATOMIC_SEQ_CST) == 0 &&
                __atomic_compare_exchange_n(&d->fill, &fill, fill + need, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE),
            1)) {
        *dp = d;
        return &d->buf[fill];
    }
    binlog_writer_out(d);
    return binlog_reserve(r, need, at, dp);
}

/* The record's three header words at w, its time counted from d's base. */
inline __attribute__((always_inline)) void binlog_put_header(uint32_t *w, const binlog_buf *d, uint64_t now,
                                                             uint32_t desc_index, uint32_t tid, uint32_t level,
                                                             uint32_t nargs)
{
    uint64_t ts = now - d->base;
    if ((int64_t)ts < 0)
        ts = 0;
    wlan_binlog_rec_header(w, ts, desc_index, tid, level, nargs);
}
