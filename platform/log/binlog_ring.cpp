/*
 * The writer's reservation of a binary log ring (see binlog_ring.h): the
 * way round when the current buffer has no room, is closed, or stopped
 * being current while the writer looked at it.
 */
#include "platform/log/binlog_ring.h"

#include "kora/kora.h"

__attribute__((noinline)) uint32_t *binlog_reserve(const binlog_ring *r, uint32_t need, const uint64_t *at,
                                                   binlog_buf **dp)
{
    binlog_buf *d = binlog_current(r);
    for (;;) {
        binlog_writer_in(d);
        if (!binlog_still_current(r, d)) {
            binlog_writer_out(d);
            d = binlog_current(r);
            continue;
        }
        const bool closed = __atomic_load_n(&d->closed, __ATOMIC_SEQ_CST) != 0;
        uint32_t fill = __atomic_load_n(&d->fill, __ATOMIC_ACQUIRE);
        if (closed || fill + need > WLAN_BINLOG_BUF_WORDS) {
            /* Closed but still current: a switch is between the two under
             * the image's lock, and its switch waits for it to end. */
            binlog_writer_out(d);
            binlog_buf *next = r->next(d, need, at != nullptr ? *at : kora_timer_get_ticks());
            if (next != d) {
                d = next;
                continue;
            }
            /* No buffer to go on with: the record is dropped and counted in
             * the current one, which cannot go to the host while this
             * writer is in it. */
            binlog_writer_in(d);
            if (!binlog_still_current(r, d)) {
                binlog_writer_out(d);
                d = binlog_current(r);
                continue;
            }
            __atomic_add_fetch(&d->dropped, 1u, __ATOMIC_RELAXED);
            binlog_writer_out(d);
            return nullptr;
        }
        if (!__atomic_compare_exchange_n(&d->fill, &fill, fill + need, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
            binlog_writer_out(d);
            continue;
        }
        *dp = d;
        return &d->buf[fill];
    }
}
