/*
 * The platform's side of the park sequence.
 *
 * A requester (the WAL, or the host interface with park mode 2) sets the
 * park mode byte of the cmnos park record and raises platform signal 12.
 * The platform thread then parks WLAN thread 1 (12), the other threads
 * once thread 1 has arrived (13, raised by the WAL), releases them when
 * all have arrived (14, raised by the rendezvous) and closes the sequence
 * when all have left (15).  All four handlers run on the platform thread,
 * one at a time; they write the park progress word after each step.
 *
 * The WAL calls plat_park_rate_check on its own thread before it asks for
 * a sequence; the check's state is written by that one caller and read by
 * the signal-15 handler only after the sequence it started has ended, so
 * it takes no lock.  The cmnos park record is guarded by its own lock.
 */
#include "platform/platform_park.h"

#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/debug/latency_profile.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"

#define PLAT_PARK_LOG_MODULE 0u
#define PLAT_PARK_LOG_LEVEL 1u
#define PLAT_PARK_LATENCY_POINT 84u

namespace {
plat_park_state g_plat_park;

void park_progress(uint32_t step)
{
    plat_progress_set(&plat_ctx.progress.park_word, step);
}
}  // namespace

plat_park_state *plat_park_state_get(void)
{
    return &g_plat_park;
}

void plat_park_init(void)
{
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    kora_sem_init(&p->sem, 0);
    kora_sem_init(&g_plat_park.rt_sem, 0);
    cmnos_mutex_init(&p->lock);
    g_plat_park.rate_word = PLAT_PARK_RATE_WORD;
    g_plat_park.rate_count = 0;
    g_plat_park.rate_last_ms = 0;
    g_plat_park.mean_ms = 0;
    g_plat_park.mean_count = 0;
}

uint32_t plat_park_rate_check(void)
{
    uint64_t now = cmnos_time_ms();
    uint32_t limit = g_plat_park.rate_word & 0xFFFFu;
    uint32_t window = g_plat_park.rate_word >> 16;
    uint32_t res = 0;
    if (now - g_plat_park.rate_last_ms >= window) {
        g_plat_park.rate_count = 0;
    } else {
        g_plat_park.rate_count++;
        res = g_plat_park.rate_count > limit ? 1u : 0u;
    }
    g_plat_park.rate_last_ms = now;
    return res;
}

void plat_park_tag_set(uint8_t tag)
{
    g_plat_park.tag = tag;
}

uint32_t plat_park_link_id(uint8_t tag)
{
    switch (tag) {
    case PLAT_PARK_TAG_LINK0: return 0;
    case PLAT_PARK_TAG_LINK1: return 1;
    case PLAT_PARK_TAG_LINK2: return 2;
    default: return 0xFF;
    }
}

uint32_t plat_park_mean_fold(uint32_t mean, uint32_t count, uint32_t duration)
{
    uint64_t sum = (uint64_t)count * mean + duration;
    return (uint32_t)(sum / ((uint64_t)count + 1));
}

uint32_t plat_park_start_handler(void *arg)
{
    (void)arg;
    park_progress(1);
    latency_profile_enter(PLAT_PARK_LATENCY_POINT);
    /* Keeps the requester's mode; clears counts, once-flags and the
     * one-shot hook's called flag. */
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    cmnos_thread_park_reset(p->mode);
    cmnos_thread_park_rt();
    park_progress(2);
    return 0;
}

uint32_t plat_park_others_handler(void *arg)
{
    (void)arg;
    park_progress(3);
    cmnos_thread_park_all();
    park_progress(4);
    return 0;
}

uint32_t plat_park_arrived_handler(void *arg)
{
    (void)arg;
    park_progress(5);
    park_progress(6);
    cmnos_thread_park_rec *p = cmnos_thread_park_record();
    uint8_t mode = p->mode;
    if (plat_ctx.kind == PLAT_KIND_2 || mode == PLAT_PARK_MODE_HOST)
        cmnos_assert_hook_call(0, 0);
    park_progress(7);
    if (mode == PLAT_PARK_MODE_HOST)
        cmnos_thread_park_release();
    else
        kora_sem_up(&g_plat_park.rt_sem);
    park_progress(8);
    return 0;
}

uint32_t plat_park_departed_handler(void *arg)
{
    (void)arg;
    park_progress(9);
    uint64_t now = cmnos_time_ms();
    if (g_plat_park.tag == PLAT_PARK_TAG_LINK0) {
        uint32_t duration = (uint32_t)(now - g_plat_park.rate_last_ms);
        g_plat_park.mean_ms = plat_park_mean_fold(g_plat_park.mean_ms, g_plat_park.mean_count, duration);
        g_plat_park.mean_count++;
    }
    cmnos_thread_park_record()->mode = PLAT_PARK_MODE_DONE;
    g_plat_park.link_id = plat_park_link_id(g_plat_park.tag);
    WLAN_LOG(PLAT_PARK_LOG_MODULE, PLAT_PARK_LOG_LEVEL, "M3SSR recipe complete mac_id:%x  ts:%x",
             g_plat_park.link_id, (uint32_t)now);
    park_progress(10);
    return 0;
}
