/*
 * Event history recorder (see cmnos_hist.h).
 *
 * Writers are the WLAN threads (timer runs, interrupt dispatch, message
 * passing) on their own threads; a history written from several threads is
 * written through cmnos_hist_record_locked.  Recording must never fail and
 * never allocate: everything a history needs comes with it at creation.
 * One entry of the ring always stays empty, so that full and empty differ:
 * a history of n entries holds at most n - 1 records.
 */
#include "platform/cmnos/cmnos_hist.h"

#include <cstring>

#include "platform/cmnos/cmnos_allocram.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"

/* Arena 3 (the soc arena), with one level of caller record. */
#define CMNOS_HIST_ARENA_FLAGS 259u
#define CMNOS_HIST_INTERVALS 6u
#define CMNOS_HIST_INTERVAL_MS 10000u

cmnos_hist *cmnos_hist_list;

namespace {

uint32_t round8(uint32_t n)
{
    return (n + 7u) & ~7u;
}

void countdown(cmnos_hist *h)
{
    if (!(h->flags & CMNOS_HIST_COUNTDOWN))
        return;
    uint64_t now = cmnos_time_ms();
    if (h->last_interval_ms == 0) {
        h->last_interval_ms = now;
        return;
    }
    if (now - h->last_interval_ms <= h->interval_ms)
        return;
    h->last_interval_ms = now;
    if (h->intervals_left != 0 && --h->intervals_left == 0)
        h->flags &= ~CMNOS_HIST_COUNTDOWN;
}

bool store(cmnos_hist *h, uint32_t id, uint64_t value)
{
    if ((h->rec_flags & CMNOS_HIST_REC_NONE) || h->entries == 0)
        return false;
    uint32_t at = h->write;
    uint32_t next = at + 1 == h->entries ? 0 : at + 1;
    if (next == h->oldest && !(h->rec_flags & CMNOS_HIST_REC_OVERWRITE))
        return false;
    h->write = next;
    h->ids[at] = id;
    h->values[at] = value;
    h->stamps[at] = kora_timer_get_ticks();
    if (h->oldest == h->write)
        h->oldest = h->oldest + 1 == h->entries ? 0 : h->oldest + 1;
    return true;
}

void update_stats(cmnos_hist *h, uint32_t slot, uint64_t value)
{
    cmnos_hist_stats *s = &h->slots[slot];
    if (s->count == 0) {
        s->min = s->max = s->avg = s->sum = value;
        s->sum_sq = value * value;
    } else {
        if (value < s->min)
            s->min = value;
        else if (value > s->max)
            s->max = value;
        s->avg = (h->avg_weight * value + (1024 - h->avg_weight) * s->avg + 512) / 1024;
        s->sum += value;
        s->sum_sq += value * value;
    }
    s->count++;
}

}  // namespace

cmnos_hist *cmnos_hist_create(uint32_t entries, uint32_t id_capacity, uint32_t n_slots, const char *name)
{
    (void)id_capacity;
    uint32_t head = round8(sizeof(cmnos_hist));
    uint32_t bytes = head + round8(entries * 8) * 2 + round8(entries * 4) + n_slots * sizeof(cmnos_hist_stats);
    uint8_t *p = static_cast<uint8_t *>(cmnos_allocram(CMNOS_HIST_ARENA_FLAGS, bytes, 8));
    if (p == nullptr)
        return nullptr;
    memset(p, 0, bytes);
    cmnos_hist *h = reinterpret_cast<cmnos_hist *>(p);
    uint32_t off = head;
    h->stamps = reinterpret_cast<uint64_t *>(p + off);
    off += round8(entries * 8);
    h->values = reinterpret_cast<uint64_t *>(p + off);
    off += round8(entries * 8);
    h->ids = reinterpret_cast<uint32_t *>(p + off);
    off += round8(entries * 4);
    h->slots = n_slots != 0 ? reinterpret_cast<cmnos_hist_stats *>(p + off) : nullptr;
    h->name = name;
    h->n_slots = n_slots;
    cmnos_mutex_init(&h->lock);
    h->flags = 5;
    h->intervals_left = CMNOS_HIST_INTERVALS;
    h->interval_ms = CMNOS_HIST_INTERVAL_MS;
    h->entries = entries;
    h->next = cmnos_hist_list;
    cmnos_hist_list = h;
    return h;
}

void cmnos_hist_enable(cmnos_hist *h)
{
    h->rec_flags |= CMNOS_HIST_REC_OVERWRITE;
    h->avg_weight = CMNOS_HIST_AVG_WEIGHT;
    h->stat_flags &= ~CMNOS_HIST_STAT_RECORDED_ONLY;
}

void cmnos_hist_record(cmnos_hist *h, uint32_t id, uint32_t slot, uint64_t value)
{
    countdown(h);
    bool recorded = store(h, id, value);
    if (h->slots == nullptr || slot >= h->n_slots)
        return;
    if ((h->stat_flags & CMNOS_HIST_STAT_RECORDED_ONLY) && !recorded)
        return;
    update_stats(h, slot, value);
}

void cmnos_hist_record_locked(cmnos_hist *h, uint32_t id, uint32_t slot, uint64_t value)
{
    kora_mutex_lock(&h->lock);
    cmnos_hist_record(h, id, slot, value);
    kora_mutex_unlock(&h->lock);
}

uint32_t cmnos_hist_count(const cmnos_hist *h)
{
    return h->write >= h->oldest ? h->write - h->oldest : h->entries - h->oldest + h->write;
}

uint32_t cmnos_hist_index(const cmnos_hist *h, uint32_t k)
{
    return (h->oldest + k) % h->entries;
}
