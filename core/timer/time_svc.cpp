/*
 * Time reads of the diag services and the local time-of-day bases.
 *
 * The root domain keeps the time bases; this domain holds a local record of
 * each public base (its offset from uptime, in milliseconds) that the time
 * client's update loop stores when the driver reports a change.  Reads are
 * computed locally from the record and the system counter (19.2 MHz); sets
 * go to the driver "/dev/time_genoff".  This image never starts the update
 * loop, so the bases keep a zero offset and time_get reads base 2, which is
 * then the time since start.  Reads take the record's values without a
 * lock; a store publishes the offset before advancing the sequence word.
 */
#include "core/timer/time_svc.h"

#include "core/diag/diag_msg.h"
#include "core/timer/time_conv.h"
#include "core/timer/time_genoff_client.h"
#include "core/timer/timetick_sclk64_user.h"
#include "kora/kora.h"

namespace {

constexpr uint64_t TICKS_PER_UNIT = 24000;   /* 1.25 ms of the 19.2 MHz counter */
constexpr uint64_t TICKS_PER_MS = 19200;
constexpr uint32_t TOD_MAX_CBS = 8;

time_genoff_struct g_bases[TIME_GENOFF_PUBLIC_BASES];
int g_kvi = -1;

time_type g_cached;
uint64_t g_cache_expiry;
uint8_t g_cache_valid;

struct tod_cb {
    time_genoff_tod_cb cb;
    void *arg;
};
tod_cb g_tod[TOD_MAX_CBS];
uint32_t g_tod_count;
uint8_t g_tod_attached;

const msg_const k_not_impl = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                              "time_set_ms(): Not implemented"};
const msg_const k_bad_unit = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH, "Invalid time unit %d"};

time_type ticks_to_stamp(uint64_t t)
{
    uint64_t units = t / TICKS_PER_UNIT;
    uint64_t sub = (t % TICKS_PER_UNIT) * TIME_SUBUNITS_PER_UNIT / TICKS_PER_UNIT;
    return (units << 16) | sub;
}

/* The base's time in ticks: its offset plus the uptime. */
uint64_t base_ticks(uint32_t base)
{
    uint64_t off = base < TIME_GENOFF_PUBLIC_BASES ? g_bases[base].offset_ms : 0;
    return off * TICKS_PER_MS + kora_timer_get_ticks();
}

uint32_t tod_base(void)
{
    return g_bases[1].offset_ms != 0 ? 1 : 2;
}

void tod_dispatch(uint32_t base, uint64_t offset_ms, void *)
{
    if (base != tod_base())
        return;
    for (uint32_t i = 0; i < g_tod_count; i++)
        g_tod[i].cb(g_tod[i].arg, offset_ms);
}

}  // namespace

void time_get(time_type *ts)
{
    if (ts == nullptr)
        return;
    time_genoff_args_struct_type a = {tod_base(), ts, TIME_UNIT_STAMP, TIME_GENOFF_OPR_GET};
    time_genoff_opr(&a);
}

/* Zero unless the time client's tick service runs; then the counter now. */
void time_get_sclk(time_type *ts)
{
    if (ts == nullptr)
        return;
    *ts = 0;
    if (time_genoff_client_initialized() == 1)
        *ts = timestamp_add_sclk(*ts, timetick_convert_now(~0ull));
}

void time_get_cached(time_type *ts)
{
    if (ts == nullptr)
        return;
    uint64_t now = kora_timer_get_ticks();
    if (!g_cache_valid || now >= g_cache_expiry) {
        time_get(&g_cached);
        g_cache_expiry = (now / TICKS_PER_MS + 1) * TICKS_PER_MS;
        g_cache_valid = 1;
    }
    *ts = g_cached;
}

void time_get_ms(uint64_t *ms)
{
    if (ms == nullptr)
        return;
    time_type t;
    time_get(&t);
    *ms = timestamp_to_ms(t);
}

void time_get_us(uint64_t *us)
{
    if (us == nullptr)
        return;
    time_type t;
    time_get(&t);
    *us = timestamp_to_us(t);
}

uint32_t time_get_secs(void)
{
    return (uint32_t)(base_ticks(tod_base()) / (TICKS_PER_MS * 1000));
}

void time_get_julian(time_julian_type *date)
{
    secs_to_julian(time_get_secs(), date);
}

uint64_t time_get_uptime_ms(void)
{
    return kora_timer_get_ticks() / TICKS_PER_MS;
}

void time_set_ms(void)
{
    diag_msg_send0(&k_not_impl);
}

void time_genoff_opr(time_genoff_args_struct_type *args)
{
    if (args == nullptr || args->ts_val == nullptr)
        return;
    if (args->unit > TIME_UNIT_TICKS) {
        diag_msg_send1(&k_bad_unit, args->unit);
        return;
    }
    if (args->operation & TIME_GENOFF_OPR_GET) {
        uint64_t t = base_ticks(args->base);
        uint64_t v;
        switch (args->unit) {
        case TIME_UNIT_STAMP: v = ticks_to_stamp(t); break;
        case TIME_UNIT_MSEC: v = t / TICKS_PER_MS; break;
        case TIME_UNIT_SECS: v = t / (TICKS_PER_MS * 1000); break;
        case TIME_UNIT_USEC: v = t * 5 / 96; break;   /* 19.2 ticks per us */
        default: v = t; break;
        }
        *(uint64_t *)args->ts_val = v;
    } else if (args->operation & TIME_GENOFF_OPR_SET) {
        if (g_kvi < 0)
            g_kvi = kora_kvi_open("/dev/time_genoff", nullptr, 0);
        if (g_kvi < 0)
            return;
        uint64_t v = *(const uint64_t *)args->ts_val;
        uint32_t a[4] = {args->base, args->unit, (uint32_t)v, (uint32_t)(v >> 32)};
        kora_kvi_handle_invoke(g_kvi, TIME_GENOFF_KVI_SET, a, 4);
    }
}

uint64_t time_genoff_get_sum(uint32_t base)
{
    return base < TIME_GENOFF_PUBLIC_BASES ? g_bases[base].offset_ms : 0;
}

time_genoff_struct *time_genoff_get_base(uint32_t handle)
{
    return handle < TIME_GENOFF_PUBLIC_BASES ? &g_bases[handle] : nullptr;
}

void time_genoff_store(uint32_t base, uint64_t offset_ms)
{
    if (base >= TIME_GENOFF_PUBLIC_BASES)
        return;
    time_genoff_struct *b = &g_bases[base];
    b->offset_ms = offset_ms;
    b->last_value = offset_ms;
    __atomic_thread_fence(__ATOMIC_RELEASE);
    uint32_t seq = __atomic_load_n(&b->seq, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(&b->seq, &seq, seq + 1, false, __ATOMIC_RELEASE,
                                        __ATOMIC_RELAXED)) {
    }
    g_cache_valid = 0;
}

int time_genoff_register_cb(time_genoff_tod_cb cb, void *arg)
{
    if (cb == nullptr || g_tod_count >= TOD_MAX_CBS)
        return 1;
    g_tod[g_tod_count].cb = cb;
    g_tod[g_tod_count].arg = arg;
    g_tod_count++;
    /* Refused (9) while the time client is not started; the list still
     * keeps the callback and attaching is retried on the next call. */
    for (uint32_t b = 1; b <= 2; b++)
        if (!(g_tod_attached & (1u << b)) && time_genoff_attach_cb(b, tod_dispatch, nullptr) == 0)
            g_tod_attached |= (uint8_t)(1u << b);
    return 0;
}
