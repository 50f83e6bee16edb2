/*
 * "/dev/timers": the root domain's timer driver, as the image's timer
 * client reaches it through KVI.
 *
 * The real driver keeps the timers of every domain on a timer wheel and
 * queues expiry notifications to the owner; this stand-in keeps this
 * process's timers in a table ordered by id and finds the due ones on the
 * 19.2 MHz counter when the worker asks (method 300).  Nothing is queued
 * ahead of time except injected notifications, so a timer cleared or
 * undefined before the worker asks is never delivered.  The worker's wait
 * sleeps on one kora RTOS timer set for the earliest expiry; every call
 * that changes a timer wakes it so that it looks again (result 1, "ask
 * again").  Deferrable groups are recorded; as this processor never
 * sleeps, their timers expire on time like the others.
 *
 * The worker's wait is a signal wait and nothing else here blocks, so a
 * method runs as its caller's own in the virtual clock's settle: the
 * caller counts as running but while it waits for an expiry.
 *
 * Called from any image thread and from tests.  g_lock guards the table,
 * the log and the wake timer; it is never held while the worker sleeps.
 * Malformed calls (short argument lists, null out addresses) get 6, never
 * a crash.
 */
#include "rootpd/timers.h"

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "kora/kora.h"
#include "kora/kora_sim.h"

namespace {

struct wtimer {
    uint32_t group = 0;
    uint32_t note[TIMERS_NOTE_WORDS] = {};
    bool armed = false;
    bool paused = false;
    uint64_t expiry = 0;   /* absolute tick while armed */
    uint64_t period = 0;   /* 0: one-shot */
    uint64_t start = 0;    /* tick of the last set */
    uint64_t paused_left = 0;
};

/* The driver's state is never destroyed: image threads may still call in
 * while the process exits. */
std::mutex &g_lock = *new std::mutex;
/* Methods a test makes the driver refuse, with the result they answer. */
std::map<uint32_t, int> &g_refused = *new std::map<uint32_t, int>;
std::map<uint32_t, wtimer> &g_timers = *new std::map<uint32_t, wtimer>;
uint32_t g_next_id = 1;
std::deque<std::array<uint32_t, TIMERS_NOTE_WORDS>> &g_injected = *new std::deque<std::array<uint32_t, TIMERS_NOTE_WORDS>>;
std::vector<rootpd_timers_call> &g_log = *new std::vector<rootpd_timers_call>;
std::map<uint32_t, int> &g_groups = *new std::map<uint32_t, int>;
uint32_t g_waits;
int64_t g_sys_offset;
kora_signal_t g_wake;
kora_timer_t g_wake_timer;
bool g_wake_made;

constexpr uint32_t k_wake_bit = 1;
constexpr size_t k_log_max = 4096;

uint64_t now_ticks() { return kora_timer_get_ticks(); }

uint64_t join64(uint32_t hi, uint32_t lo) { return (uint64_t)hi << 32 | lo; }

void put64(uint32_t addr, uint64_t v)
{
    if (addr != 0)
        std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(addr)), &v, sizeof v);
}

uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > ~0ULL / b ? ~0ULL : a * b; }

/* Units: 0 ticks, 1 us, 2 ms, 3 s. */
bool to_ticks(uint64_t t, uint32_t unit, uint64_t *ticks)
{
    switch (unit) {
    case 0: *ticks = t; return true;
    case 1: *ticks = t > ~0ULL / 96 ? ~0ULL : kora_us_to_ticks(t); return true;
    case 2: *ticks = mul_sat(t, 19200); return true;
    case 3: *ticks = mul_sat(t, KORA_TICKS_PER_SEC); return true;
    default: return false;
    }
}

uint64_t from_ticks(uint64_t ticks, uint32_t unit)
{
    switch (unit) {
    case 0: return ticks;
    case 1: return kora_ticks_to_us(ticks);
    case 2: return ticks / 19200;
    default: return ticks / KORA_TICKS_PER_SEC;
    }
}

/* Caller holds g_lock.  The timer the caller's word names, or null. */
wtimer *find(uint32_t word_addr)
{
    if (word_addr == 0)
        return nullptr;
    uint32_t id = *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(word_addr));
    auto it = g_timers.find(id);
    return it == g_timers.end() ? nullptr : &it->second;
}

uint64_t left_of(const wtimer &t, uint64_t now)
{
    if (t.paused)
        return t.paused_left;
    if (!t.armed)
        return 0;
    return t.expiry > now ? t.expiry - now : 0;
}

void kick() { kora_signal_set(&g_wake, k_wake_bit); }

/* Caller holds g_lock.  Defines (or redefines, keeping the id) the timer
 * named by the word at word_addr with the given notification. */
int define(uint32_t word_addr, uint32_t group, const uint32_t note[TIMERS_NOTE_WORDS])
{
    if (word_addr == 0)
        return TIMERS_INVALID;
    wtimer *t = find(word_addr);
    uint32_t id;
    if (t == nullptr) {
        id = g_next_id++;
        if (g_next_id == 0)
            g_next_id = 1;
        t = &g_timers[id];
    } else {
        id = t->note[TIMERS_NOTE_TIMER];
        *t = wtimer{};
    }
    t->group = group;
    std::memcpy(t->note, note, sizeof t->note);
    t->note[TIMERS_NOTE_TIMER] = id;
    *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(word_addr)) = id;
    kick();
    return TIMERS_OK;
}

/* Caller holds g_lock.  Fills note with the next due notification. */
bool take_due(uint32_t *note)
{
    if (!g_injected.empty()) {
        std::memcpy(note, g_injected.front().data(), TIMERS_NOTE_WORDS * 4);
        g_injected.pop_front();
        return true;
    }
    uint64_t now = now_ticks();
    wtimer *due = nullptr;
    for (auto &kv : g_timers) {
        wtimer &t = kv.second;
        if (t.armed && (int64_t)(t.expiry - now) <= 0 && (due == nullptr || (int64_t)(t.expiry - due->expiry) < 0))
            due = &t;
    }
    if (due == nullptr)
        return false;
    if (due->period != 0)
        due->expiry += ((now - due->expiry) / due->period + 1) * due->period;
    else
        due->armed = false;
    std::memcpy(note, due->note, sizeof due->note);
    return true;
}

/* Caller holds g_lock.  Sets the wake timer for the earliest expiry. */
void program_wake()
{
    if (!g_wake_made) {
        kora_signal_init(&g_wake);
        if (kora_timer_create(&g_wake_timer, &g_wake, k_wake_bit) != KORA_EOK)
            return;
        g_wake_made = true;
    }
    bool any = false;
    uint64_t first = 0;
    for (auto &kv : g_timers) {
        const wtimer &t = kv.second;
        if (t.armed && (!any || (int64_t)(t.expiry - first) < 0)) {
            first = t.expiry;
            any = true;
        }
    }
    if (!any) {
        kora_timer_stop(g_wake_timer);
        return;
    }
    /* The kernel timer is relative: if the clock moved between reading it
     * and starting the timer (a test advancing the virtual clock), the wake
     * would come late by that step, so start it again from the new time.
     * The real clock moves on its own and never by whole steps. */
    for (;;) {
        uint64_t now = now_ticks();
        if ((int64_t)(first - now) <= 0) {
            /* Already due (the clock moved since the caller looked): wake
             * the waiter now; a virtual clock would not move on by itself. */
            kora_timer_stop(g_wake_timer);
            kora_signal_set(&g_wake, k_wake_bit);
            return;
        }
        kora_timer_start(g_wake_timer, first - now, 0);
        if (!kora_sim::virtual_clock() || now_ticks() == now)
            return;
    }
}

/* Run on the waiter as a wait begins (rootpd_timers_on_wait) and after it
 * took a notification (rootpd_timers_on_take). */
void (*volatile g_on_wait)(void);
void (*volatile g_on_take)(const uint32_t *note);

int wait_note(const uint32_t *a, uint32_t n)
{
    if (n < 1 || a[0] == 0)
        return TIMERS_INVALID;
    uint32_t note[TIMERS_NOTE_WORDS];
    bool taken = false;
    void (*begin)(void) = g_on_wait;
    if (begin != nullptr)
        begin();
    {
        std::lock_guard<std::mutex> g(g_lock);
        g_waits++;
        taken = take_due(note);
        if (taken)
            std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(a[0])), note, sizeof note);
        else
            program_wake();
    }
    if (taken) {
        void (*hook)(const uint32_t *) = g_on_take;
        if (hook != nullptr)
            hook(note);
        return TIMERS_OK;
    }
    kora_signal_wait(&g_wake, k_wake_bit);
    kora_signal_clear(&g_wake, k_wake_bit);
    return TIMERS_AGAIN;
}

/* Caller holds g_lock.  Everything but the wait. */
int invoke_locked(uint32_t method, const uint32_t *a, uint32_t n)
{
    uint64_t now = now_ticks();
    auto need = [n](uint32_t k) { return n >= k; };
    switch (method) {
    case TIMERS_GROUP_SET_DEFERRABLE:
        if (!need(2) || a[0] == 0)
            return TIMERS_INVALID;
        g_groups[a[0]] = (int)a[1];
        return TIMERS_OK;
    case TIMERS_GROUP_ENABLE:
        return need(1) && a[0] != 0 ? TIMERS_OK : TIMERS_INVALID;
    case TIMERS_GET_FIRST_EXPIRY: {
        if (!need(2) || a[0] == 0)
            return TIMERS_INVALID;
        uint64_t first = ~0ULL;
        for (auto &kv : g_timers)
            if (kv.second.armed && (a[1] == 0 || kv.second.group == a[1]) && kv.second.expiry < first)
                first = kv.second.expiry;
        put64(a[0], first);
        return TIMERS_OK;
    }
    case TIMERS_GET_TIME:
        if (!need(1) || a[0] == 0)
            return TIMERS_INVALID;
        put64(a[0], now);
        return TIMERS_OK;
    case TIMERS_DEF2: {
        if (!need(7) || a[6] > 1)
            return TIMERS_INVALID;
        /* A function wins over a signal; neither means nothing is delivered. */
        uint32_t type = a[4] != 0 ? 5 : (a[2] != 0 ? 1 : 0);
        uint32_t note[TIMERS_NOTE_WORDS] = {0, type, a[2], a[3], a[4], a[5]};
        return define(a[0], a[1], note);
    }
    case TIMERS_DEF_GROUP: {
        if (!need(3) || a[2] > 1)
            return TIMERS_INVALID;
        uint32_t note[TIMERS_NOTE_WORDS] = {};
        return define(a[0], a[1], note);
    }
    case TIMERS_DEF: {
        if (!need(6))
            return TIMERS_INVALID;
        /* One pair serves both: a signal kind reads object and mask, a
         * function kind function and data. */
        uint32_t note[TIMERS_NOTE_WORDS] = {0, a[2], a[3], a[4], a[3], a[4]};
        return define(a[0], a[1], note);
    }
    case TIMERS_SET: {
        wtimer *t = need(6) ? find(a[0]) : nullptr;
        uint64_t ticks = 0, reload = 0;
        if (t == nullptr || !to_ticks(join64(a[1], a[2]), a[5], &ticks) ||
            !to_ticks(join64(a[3], a[4]), a[5], &reload))
            return TIMERS_INVALID;
        t->start = now;
        t->expiry = ticks > ~0ULL - now ? ~0ULL : now + ticks;
        t->period = reload;
        t->armed = true;
        t->paused = false;
        kick();
        return TIMERS_OK;
    }
    case TIMERS_SET_ABSOLUTE: {
        wtimer *t = need(3) ? find(a[0]) : nullptr;
        if (t == nullptr)
            return TIMERS_INVALID;
        t->start = now;
        t->expiry = join64(a[1], a[2]);
        t->period = 0;
        t->armed = true;
        t->paused = false;
        kick();
        return TIMERS_OK;
    }
    case TIMERS_GET: {
        wtimer *t = need(3) ? find(a[0]) : nullptr;
        if (t == nullptr || a[1] > 3)
            return TIMERS_INVALID;
        put64(a[2], from_ticks(left_of(*t, now), a[1]));
        return TIMERS_OK;
    }
    case TIMERS_IS_ACTIVE: {
        wtimer *t = need(1) ? find(a[0]) : nullptr;
        return t != nullptr && t->armed ? 1 : 0;
    }
    case TIMERS_EXPIRES_AT:
    case TIMERS_GET_START: {
        wtimer *t = need(2) ? find(a[0]) : nullptr;
        if (t == nullptr)
            return TIMERS_INVALID;
        put64(a[1], method == TIMERS_GET_START ? t->start : (t->armed ? t->expiry : 0));
        return TIMERS_OK;
    }
    case TIMERS_UNDEF: {
        wtimer *t = need(1) ? find(a[0]) : nullptr;
        if (t == nullptr)
            return TIMERS_INVALID;
        g_timers.erase(t->note[TIMERS_NOTE_TIMER]);
        *reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(a[0])) = 0;
        kick();
        return TIMERS_OK;
    }
    case TIMERS_PAUSE: {
        wtimer *t = need(1) ? find(a[0]) : nullptr;
        if (t == nullptr)
            return TIMERS_INVALID;
        if (t->armed) {
            t->paused_left = left_of(*t, now);
            t->armed = false;
            t->paused = true;
        }
        kick();
        return TIMERS_OK;
    }
    case TIMERS_RESUME: {
        wtimer *t = need(1) ? find(a[0]) : nullptr;
        if (t == nullptr)
            return TIMERS_INVALID;
        if (t->paused) {
            t->expiry = now + t->paused_left;
            t->armed = true;
            t->paused = false;
        }
        kick();
        return TIMERS_OK;
    }
    case TIMERS_GET_SYS_TIME:
        if (!need(1) || a[0] == 0)
            return TIMERS_INVALID;
        put64(a[0], now + (uint64_t)g_sys_offset);
        return TIMERS_OK;
    case TIMERS_SET_SYS_TIME:
        if (!need(2))
            return TIMERS_INVALID;
        g_sys_offset = (int64_t)(join64(a[0], a[1]) - now);
        return TIMERS_OK;
    case TIMERS_CLR: {
        wtimer *t = need(3) ? find(a[0]) : nullptr;
        if (t == nullptr || a[1] > 3) {
            put64(need(3) ? a[2] : 0, 0);
            return TIMERS_INVALID;
        }
        put64(a[2], from_ticks(left_of(*t, now), a[1]));
        t->armed = false;
        t->paused = false;
        t->period = 0;
        kick();
        return TIMERS_OK;
    }
    default:
        /* The remaining methods are served by the real driver and relied on
         * by nobody here. */
        return TIMERS_OK;
    }
}

int timers_open(void **ctx, const uint32_t *, uint32_t)
{
    *ctx = nullptr;
    kora_sim::trace("/dev/timers opened");
    std::lock_guard<std::mutex> g(g_lock);
    if (!g_wake_made) {
        kora_signal_init(&g_wake);
        g_wake_made = kora_timer_create(&g_wake_timer, &g_wake, k_wake_bit) == KORA_EOK;
    }
    return 0;
}

int timers_invoke(void *, uint32_t method, const uint32_t *args, uint32_t nargs)
{
    if (nargs > 0 && args == nullptr)
        return TIMERS_INVALID;
    if (method == TIMERS_WAIT)
        return wait_note(args, nargs);
    std::lock_guard<std::mutex> g(g_lock);
    /* Bounded: the thread timers re-program their wake-up on every arm. */
    if (g_log.size() >= k_log_max)
        g_log.erase(g_log.begin(), g_log.begin() + k_log_max / 2);
    g_log.push_back({method, std::vector<uint32_t>(args, args + nargs)});
    auto refused = g_refused.find(method);
    if (refused != g_refused.end())
        return refused->second;
    return invoke_locked(method, args, nargs);
}

void timers_close(void *) {}

}  // namespace

/* Every wait here is a signal wait: the caller stays the image's
 * thread in the settle, running but for that wait. */
const rootpd_driver rootpd_timers = {"/dev/timers", timers_open, timers_invoke, timers_close, true};

void rootpd_timers_refuse(uint32_t method, int result)
{
    std::lock_guard<std::mutex> g(g_lock);
    if (result == TIMERS_OK)
        g_refused.erase(method);
    else
        g_refused[method] = result;
}

std::vector<rootpd_timers_call> rootpd_timers_log(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_log;
}

void rootpd_timers_log_clear(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_log.clear();
}

uint32_t rootpd_timers_waits(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return g_waits;
}

int rootpd_timers_group_deferrable(uint32_t group)
{
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_groups.find(group);
    return it == g_groups.end() ? -1 : it->second;
}

void rootpd_timers_inject(const uint32_t note[TIMERS_NOTE_WORDS])
{
    std::lock_guard<std::mutex> g(g_lock);
    std::array<uint32_t, TIMERS_NOTE_WORDS> n;
    std::memcpy(n.data(), note, sizeof(uint32_t) * TIMERS_NOTE_WORDS);
    g_injected.push_back(n);
    if (g_wake_made)
        kick();
}

void rootpd_timers_on_wait(void (*hook)(void)) { g_on_wait = hook; }

void rootpd_timers_on_take(void (*hook)(const uint32_t *note)) { g_on_take = hook; }

uint32_t rootpd_timers_defined(void)
{
    std::lock_guard<std::mutex> g(g_lock);
    return (uint32_t)g_timers.size();
}
