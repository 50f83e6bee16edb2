/*
 * The park rendezvous of the WLAN threads (signal 59).
 *
 * The platform thread starts a park sequence (cmnos_thread_park_reset,
 * then cmnos_thread_park_all or _rt); every parked thread's bit-59 row
 * arrives here.  The last arrival raises platform signal 14 once; the
 * threads then wait on the park semaphore until the platform posts the
 * first release, and each leaver passes the release on to the next, the
 * last raising platform signal 15 once.  The record is also read by the
 * assertion path's one-shot hook (mode byte and called flag).
 *
 * Locking: the park lock guards counts, lists and once-flags; nobody holds
 * it while waiting on the semaphore.
 */
/* One module split by concern: its records name the module. */
#undef FW_SRC_NAME
#define FW_SRC_NAME "cmnos_thread"

#include "kora/kora.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/cmnos/cmnos_timer.h"
#include "platform/platform_thread.h"

static cmnos_thread_park_rec cmnos_thread_park;

cmnos_thread_park_rec *cmnos_thread_park_record(void)
{
    return &cmnos_thread_park;
}

void cmnos_thread_park_reset(uint8_t mode)
{
    cmnos_thread_park_rec *p = &cmnos_thread_park;
    kora_mutex_lock(&p->lock);
    p->mode = mode;
    p->hook_called = 0;
    p->arrived_once = 0;
    p->left_once = 0;
    p->arrivals = 0;
    p->departures = 0;
    p->to_park = cmnos_thread_count();
    kora_mutex_unlock(&p->lock);
}

void cmnos_thread_park_release(void)
{
    kora_sem_up(&cmnos_thread_park.sem);
}

void cmnos_thread_park_all(void)
{
    for (cmnos_thread_blk *b = cmnos_thread_list_head(); b; b = b->next) {
        if (b->thread_id != 1)
            cmnos_thread_signal_raise(b->sig, CMNOS_THREAD_SIG_PARK);
    }
}

void cmnos_thread_park_rt(void)
{
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(1);
    if (rt)
        cmnos_thread_signal_raise(rt->sig, CMNOS_THREAD_SIG_PARK);
}

static void cmnos_thread_park_note(cmnos_thread_park_ent *list, uint32_t n)
{
    if (n >= CMNOS_THREAD_MAX_IDS)
        return;
    list[n].thread_id = cmnos_thread_get_current_id();
    list[n].tick = kora_timer_get_ticks();
    list[n].ms = cmnos_time_ms();
}

uint32_t cmnos_thread_park_handler(void *unused)
{
    (void)unused;
    cmnos_thread_park_rec *p = &cmnos_thread_park;

    kora_mutex_lock(&p->lock);
    cmnos_thread_park_note(p->arrived, p->arrivals);
    p->arrivals++;
    if (p->arrivals == p->to_park && !p->arrived_once) {
        p->arrived_once = 1;
        cmnos_thread_signal_raise32(CMNOS_THREAD_PARK_PLAT_SIG_ARRIVED);
    }
    kora_mutex_unlock(&p->lock);

    kora_sem_down(&p->sem);

    kora_mutex_lock(&p->lock);
    cmnos_thread_park_note(p->left, p->departures);
    p->departures++;
    if (p->departures < p->arrivals) {
        kora_sem_up(&p->sem);
    } else if (!p->left_once) {
        p->left_once = 1;
        cmnos_thread_signal_raise32(CMNOS_THREAD_PARK_PLAT_SIG_LEFT);
        if (p->mode == '%' && p->mode_flag)
            *p->mode_flag = 0;
    }
    kora_mutex_unlock(&p->lock);
    return CMNOS_SIG_RES_CONTINUE;
}
