/*
 * Kora user library, as the image sees it.
 *
 * On the target these calls are the system-call stubs and wrappers of the
 * Kora user runtime; the kernel, the root protection domain and its drivers
 * sit behind them.  Here the same calls are served by a stand-in on Linux:
 * threads are host threads, signal objects and locks are futex words,
 * time is the monotonic clock (or a virtual clock that tests advance), and
 * KVI reaches the root-domain driver stand-ins of rootpd/.  Everything the
 * firmware folders need of the outside world goes through this header.
 *
 * Results: 0 (KORA_EOK) on success, a negative KORA_E* code otherwise,
 * unless a call says other.  Handles and ids are small non-negative ints.
 */
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void *) == 4, "the image is built for a 32-bit target");

enum {
    KORA_EOK = 0,
    KORA_EFAILED = -1,
    KORA_EINVAL = -2,
    KORA_ENOMEM = -3,
    KORA_ENOTFOUND = -4,
    KORA_EBUSY = -5,
    KORA_ETIMEDOUT = -6,
    KORA_ECANCELED = -7,
    KORA_ENOTSUP = -8,
};

/* ---- K1 threads --------------------------------------------------------- */

#define KORA_THREAD_NAME_LEN 16 /* up to 15 characters and the terminator */

typedef int32_t kora_thread_t;

struct kora_thread_attr {
    char name[KORA_THREAD_NAME_LEN];
    int32_t priority;   /* lower is more urgent, 0..255 */
    void *stack_addr;   /* the firmware's stack block, 8-byte aligned */
    uint32_t stack_size;
};

void kora_thread_attr_init(kora_thread_attr *attr);
void kora_thread_attr_set_name(kora_thread_attr *attr, const char *name);
void kora_thread_attr_set_priority(kora_thread_attr *attr, int32_t prio);
void kora_thread_attr_set_stack(kora_thread_attr *attr, void *addr, uint32_t size);

/* Starts entry(arg) on a new thread.  The stack block must be given and
 * 8-byte aligned (KORA_EINVAL otherwise).  On the target the thread runs on
 * that block; here it runs on a host stack of its own and the block is kept
 * as the firmware's (filled and checked by the firmware). */
int kora_thread_create(kora_thread_t *tid, const kora_thread_attr *attr,
                       void (*entry)(void *), void *arg);
/* Waits for the thread to end; *status gets the value given to
 * kora_thread_exit (0 when the entry returned). */
int kora_thread_join(kora_thread_t tid, int *status);
[[noreturn]] void kora_thread_exit(int status);
kora_thread_t kora_thread_get_id(void);
/* Copies the calling thread's name (bounded, terminated). */
int kora_thread_get_name(char *buf, size_t size);
int kora_thread_name_by_id(kora_thread_t tid, char *buf, size_t size);
int kora_thread_set_priority(kora_thread_t tid, int32_t prio);
int kora_thread_get_priority(kora_thread_t tid);

/* The user control block of the calling thread: KORA_UCB_WORDS words the
 * kernel keeps for the image.  Every thread of one image sees the same
 * values; word KORA_UCB_BAND is the band of the radio the image runs for
 * (2: the host chip's own 2.4 GHz radio; the image's start sets it from its
 * build, tests set others).  Words never set read 0. */
#define KORA_UCB_WORDS 8u
#define KORA_UCB_BAND 5u
/* Word 6: the PHY log mask the image starts with (0: none). */
#define KORA_UCB_PHY_LOG 6u
const uint32_t *kora_thread_ucb(void);
/* Sets one word of the image's block (a word past the block is ignored). */
void kora_ucb_set(uint32_t word, uint32_t value);

/* ---- K2 thread-local keys ----------------------------------------------- */

typedef int32_t kora_tls_key_t;
int kora_tls_create_key(kora_tls_key_t *key, void (*destructor)(void *));
int kora_tls_set_specific(kora_tls_key_t key, const void *value);
int kora_tls_delete_key(kora_tls_key_t key);

/*
 * A key's value is read in line, as the target reads it through its
 * thread pointer register: the calling thread's own value slot and the
 * key's generation (odd while the key exists; a value counts only when it
 * was stored under the key's present generation).  kora_tls.cpp keeps both;
 * only the read below uses them outside it.
 */
#define KORA_TLS_MAX_KEYS 128
struct kora_tls_value_t {
    const void *value;
    uint32_t gen; /* the key's generation when the value was stored */
};
extern __thread kora_tls_value_t kora_tls_values[KORA_TLS_MAX_KEYS];
extern uint32_t kora_tls_key_gen[KORA_TLS_MAX_KEYS];

/* The calling thread's value of key, or null (no value, or no such key). */
inline void *kora_tls_get_specific(kora_tls_key_t key)
{
    if ((uint32_t)key >= KORA_TLS_MAX_KEYS)
        return nullptr;
    uint32_t gen = __atomic_load_n(&kora_tls_key_gen[key], __ATOMIC_ACQUIRE);
    const kora_tls_value_t *v = &kora_tls_values[key];
    if (!(gen & 1) || v->gen != gen)
        return nullptr;
    return const_cast<void *>(v->value);
}

/* ---- K3 process ---------------------------------------------------------- */

/* The protection domain's id: 2 for the integrated-radio image. */
int kora_process_get_id(void);
/* Ends the protection domain with a status word.  Never returns. */
[[noreturn]] void kora_process_exit(uint32_t status);
/* Stops the protection domain at once, as the kernel's fatal stop does. */
[[noreturn]] void kora_fatal_stop(uint32_t code);
/* 1 while the processor runs in island (low-power) mode; never here. */
int kora_island_mode_active(void);

#define KORA_EXCEPTION_WORDS 9
/* Blocks until the kernel reports an exception of this protection domain
 * and fills nine words describing it; returns the exception's cause. */
int kora_exception_wait(uint32_t words[KORA_EXCEPTION_WORDS]);

/* ---- K4 signal objects ---------------------------------------------------- */

/* A signal object holds bits that stay set until cleared.  Setting bits from
 * any thread (or a host signal handler) wakes waiters whose mask matches. */
struct kora_signal_t {
    volatile uint32_t bits;
    volatile uint32_t seq;      /* futex word: bumped on every set/cancel */
    volatile uint32_t cancel;   /* pending cancellation of cancellable waits */
    uint32_t magic;
};
static_assert(sizeof(kora_signal_t) == 16, "signal object layout");

struct kora_signal64_t {
    volatile uint64_t bits;
    volatile uint32_t seq;
    volatile uint32_t cancel;
};
static_assert(sizeof(kora_signal64_t) == 16, "64-bit signal object layout");

/* The second kind of 32-bit signal the kernel offers; same behaviour. */
typedef kora_signal_t kora_signal2_t;

int kora_signal_init(kora_signal_t *sig);
int kora_signal_destroy(kora_signal_t *sig);
int kora_signal_set(kora_signal_t *sig, uint32_t mask);      /* async-signal-safe */
int kora_signal_clear(kora_signal_t *sig, uint32_t mask);
uint32_t kora_signal_get(kora_signal_t *sig);
/* Waits until any bit of mask is set; returns all bits set at that moment. */
uint32_t kora_signal_wait(kora_signal_t *sig, uint32_t mask);
/* As kora_signal_wait; *out gets the bits; KORA_ETIMEDOUT after ticks
 * (19.2 MHz) without a match. */
int kora_signal_wait_timeout(kora_signal_t *sig, uint32_t mask, uint64_t ticks, uint32_t *out);
/* As kora_signal_wait, but kora_signal_cancel() ends it with KORA_ECANCELED.
 * A cancellation stays pending until one cancellable wait takes it, and it
 * wins over matching bits; plain waits ignore it. */
int kora_signal_wait_cancellable(kora_signal_t *sig, uint32_t mask, uint32_t *out);
int kora_signal_cancel(kora_signal_t *sig);

int kora_signal2_init(kora_signal2_t *sig);
int kora_signal2_set(kora_signal2_t *sig, uint32_t mask);
uint32_t kora_signal2_wait(kora_signal2_t *sig, uint32_t mask);

int kora_signal64_init(kora_signal64_t *sig);
int kora_signal64_destroy(kora_signal64_t *sig);
inline int kora_signal64_set(kora_signal64_t *sig, uint64_t mask); /* async-signal-safe */
int kora_signal64_clear(kora_signal64_t *sig, uint64_t mask);
uint64_t kora_signal64_get(kora_signal64_t *sig);
uint64_t kora_signal64_wait(kora_signal64_t *sig, uint64_t mask);
/* Waits for any bit of mask (when block is 0 and none is up, returns 0 at
 * once), then clears the bits of mask in one atomic step; returns the bits
 * that were up at that step.  *waited (when given) says whether the call
 * slept. */
inline uint64_t kora_signal64_take(kora_signal64_t *sig, uint64_t mask, int block, int *waited);
int kora_signal64_wait_timeout(kora_signal64_t *sig, uint64_t mask, uint64_t ticks, uint64_t *out);
int kora_signal64_wait_cancellable(kora_signal64_t *sig, uint64_t mask, uint64_t *out);
int kora_signal64_cancel(kora_signal64_t *sig);

/*
 * The set and the take run in line in the caller when the bits word lies on
 * 8 bytes and no other writer comes between: one 8-byte compare-and-exchange
 * from a first guess read in two halves, then (set) one read of seq to see
 * whether anybody sleeps.  Everything else (a word off 8 bytes, a race, a
 * sleeper to wake, a take that must wait) calls kora_signal.cpp, which does
 * the whole operation.
 */
int kora_signal64_set_slow(kora_signal64_t *sig, uint64_t mask);
uint64_t kora_signal64_take_slow(kora_signal64_t *sig, uint64_t mask, int block, int *waited);
/* Moves seq on and wakes the sleepers (a set found the sleeper bit up). */
void kora_signal64_wake(kora_signal64_t *sig);

/* *old = the bits, and the bits = (bits & keep) | add, in one step; false
 * (nothing changed) when the word is off 8 bytes or another writer came
 * between.  (The legacy builtin: it takes the word's alignment from the
 * check above, where the typed atomics would go by the type's 4 bytes.) */
inline bool kora_signal64_try_step(kora_signal64_t *sig, uint64_t keep, uint64_t add, uint64_t *old)
{
    if (((uintptr_t)&sig->bits & 7) != 0)
        return false;
    const volatile uint32_t *h = reinterpret_cast<const volatile uint32_t *>(&sig->bits);
    uint64_t o = (uint64_t)__atomic_load_n(&h[1], __ATOMIC_RELAXED) << 32 | __atomic_load_n(&h[0], __ATOMIC_RELAXED);
    if (__sync_val_compare_and_swap(&sig->bits, o, (o & keep) | add) != o)
        return false;
    *old = o;
    return true;
}

inline int kora_signal64_set(kora_signal64_t *sig, uint64_t mask)
{
    uint64_t old;
    if (__builtin_expect(sig == nullptr || !kora_signal64_try_step(sig, ~0ULL, mask, &old), 0))
        return kora_signal64_set_slow(sig, mask);
    if (__builtin_expect(__atomic_load_n(&sig->seq, __ATOMIC_SEQ_CST) & 1u, 0))
        kora_signal64_wake(sig);
    return KORA_EOK;
}

inline uint64_t kora_signal64_take(kora_signal64_t *sig, uint64_t mask, int block, int *waited)
{
    uint64_t old;
    if (__builtin_expect(sig != nullptr && mask != 0 && kora_signal64_try_step(sig, ~mask, 0, &old) && (old & mask),
                         1)) {
        if (waited != nullptr)
            *waited = 0;
        return old;
    }
    return kora_signal64_take_slow(sig, mask, block, waited);
}

/* ---- K5 locks ----------------------------------------------------------------- */

/* Plain mutex.  Fits the 16 bytes that records embedding it reserve.
 * As on the target, every kind is recursive for its holder: the holder may
 * lock again (and try_lock succeeds for it) and must unlock as often; other
 * threads block, or get KORA_EBUSY from try_lock.  A zero-filled record is
 * a free plain mutex, initialised or not.  Unlock by a thread that does not
 * hold the mutex fails (KORA_EFAILED). */
struct kora_mutex_t {
    volatile uint32_t state;   /* futex word: 0 free, 1 locked, 2 contended */
    volatile int32_t owner;    /* kora thread id of the holder, 0 when free */
    volatile uint32_t count;   /* recursion depth (recursive kinds) */
    uint32_t kind;             /* 0 plain, 1 recursive, 2 priority-inheritance */
};
static_assert(sizeof(kora_mutex_t) == 16, "mutex must fit 16 bytes");
typedef kora_mutex_t kora_rmutex_t;   /* recursive: the holder may lock again */
typedef kora_mutex_t kora_pimutex_t;  /* priority inheritance (recorded only) */

int kora_mutex_init(kora_mutex_t *m);
int kora_mutex_destroy(kora_mutex_t *m);
/* KORA_EOK when taken, KORA_EBUSY when held by another thread. */
int kora_mutex_try_lock(kora_mutex_t *m);

int kora_rmutex_init(kora_rmutex_t *m);
int kora_rmutex_try_lock(kora_rmutex_t *m);

int kora_pimutex_init(kora_pimutex_t *m);
int kora_pimutex_try_lock(kora_pimutex_t *m);

/*
 * Lock and unlock run in line in the caller when nothing else is going on:
 * a free mutex taken by one compare-and-exchange, a holder's last unlock of
 * a mutex nobody waits for by one atomic subtraction.  Everything else (the
 * holder locking again, a mutex held by another thread, a waiter to wake,
 * an unlock by a thread that does not hold it, a thread's first lock) calls
 * kora_lock.cpp, which does the whole operation.  kora_lock_self is the
 * calling thread's kora id as the locks keep it, 0 until its first call
 * into kora_lock.cpp.
 */
extern __thread kora_thread_t kora_lock_self;
int kora_mutex_lock_slow(kora_mutex_t *m);
int kora_mutex_unlock_slow(kora_mutex_t *m);
/* The rest of an unlock that found a waiter: frees the word, wakes one. */
void kora_mutex_unlock_wake(kora_mutex_t *m);

inline int kora_mutex_lock(kora_mutex_t *m)
{
    kora_thread_t me = kora_lock_self;
    uint32_t expected = 0;
    if (__builtin_expect(
            m != nullptr && me != 0 && __atomic_load_n(&m->owner, __ATOMIC_RELAXED) != me &&
                __atomic_compare_exchange_n(&m->state, &expected, 1u, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST),
            1)) {
        __atomic_store_n(&m->owner, me, __ATOMIC_RELAXED);
        m->count = 1;
        return KORA_EOK;
    }
    return kora_mutex_lock_slow(m);
}

inline int kora_mutex_unlock(kora_mutex_t *m)
{
    kora_thread_t me = kora_lock_self;
    if (__builtin_expect(m == nullptr || me == 0 || __atomic_load_n(&m->owner, __ATOMIC_RELAXED) != me || m->count != 1,
                         0))
        return kora_mutex_unlock_slow(m);
    m->count = 0;
    __atomic_store_n(&m->owner, 0, __ATOMIC_RELAXED);
    if (__builtin_expect(__atomic_fetch_sub(&m->state, 1u, __ATOMIC_SEQ_CST) != 1u, 0))
        kora_mutex_unlock_wake(m);
    return KORA_EOK;
}

inline int kora_rmutex_lock(kora_rmutex_t *m) { return kora_mutex_lock(m); }
inline int kora_rmutex_unlock(kora_rmutex_t *m) { return kora_mutex_unlock(m); }
inline int kora_pimutex_lock(kora_pimutex_t *m) { return kora_mutex_lock(m); }
inline int kora_pimutex_unlock(kora_pimutex_t *m) { return kora_mutex_unlock(m); }

struct kora_sem_t {
    volatile uint32_t count;
    volatile uint32_t waiters;
};
int kora_sem_init(kora_sem_t *s, uint32_t count);
int kora_sem_up(kora_sem_t *s);
int kora_sem_down(kora_sem_t *s);
int kora_sem_try_down(kora_sem_t *s);  /* KORA_EBUSY when the count is 0 */
int kora_sem_down_timeout(kora_sem_t *s, uint64_t ticks);

struct kora_barrier_t {
    uint32_t threshold;
    volatile uint32_t count;
    volatile uint32_t generation;
    uint32_t reserved;
};
int kora_barrier_init(kora_barrier_t *b, uint32_t threshold);
/* Returns 1 in exactly one of the released threads, 0 in the others. */
int kora_barrier_wait(kora_barrier_t *b);

/* Wait while *addr == expected (KORA_EOK on wake, KORA_EBUSY when the word
 * already differs); wake up to n waiters (returns how many woke). */
int kora_futex_wait(volatile uint32_t *addr, uint32_t expected);
int kora_futex_wait_timeout(volatile uint32_t *addr, uint32_t expected, uint64_t ticks);
int kora_futex_wake(volatile uint32_t *addr, int n);

/* ---- K6 time -------------------------------------------------------------------- */

#define KORA_TICKS_PER_SEC 19200000ULL

/*
 * The running counter's line (kora_time.cpp keeps it): ticks =
 * ticks_hi:ticks_lo + ((tsc - tsc_hi:tsc_lo) * mult >> 32), valid while
 * the time-stamp counter lies less than 2^31 cycles past the line's start;
 * published under seq (odd while it is written).  kora_clock_max is the
 * largest value handed out, kora_clock_mode 0 once the running counter
 * rules (-1 not decided yet, 1 the virtual clock).  Only the read below
 * uses them outside kora_time.cpp.
 */
struct kora_clock_line_t {
    uint32_t seq;
    uint32_t tsc_lo;
    uint32_t tsc_hi;
    uint32_t ticks_lo;
    uint32_t ticks_hi;
    uint32_t mult;
};
extern kora_clock_line_t kora_clock_line;
extern uint64_t kora_clock_max;
extern int32_t kora_clock_mode;

/* Every read the line does not serve: the virtual clock, the mode not yet
 * decided, the end of a line's window, a line being written. */
uint64_t kora_timer_get_ticks_slow(void);

/* The line's value now, when off is 0, the line is published and the
 * time-stamp counter lies in its window; false otherwise.  Every condition
 * is folded into one test, so the usual read takes one branch. */
inline bool kora_clock_line_value_unless(uint32_t off, uint64_t *t)
{
    uint32_t s = __atomic_load_n(&kora_clock_line.seq, __ATOMIC_ACQUIRE);
    uint64_t tsc = __builtin_ia32_rdtsc();
    /* In 32-bit halves: the window is below 2^31 cycles.  The words are
     * read after the counter, each where it is needed; the sequence check
     * covers them all. */
    uint32_t start_lo = __atomic_load_n(&kora_clock_line.tsc_lo, __ATOMIC_RELAXED);
    uint32_t d = (uint32_t)tsc - start_lo;
    uint32_t d_hi =
        (uint32_t)(tsc >> 32) - __atomic_load_n(&kora_clock_line.tsc_hi, __ATOMIC_RELAXED) - ((uint32_t)tsc < start_lo);
    uint32_t mult = __atomic_load_n(&kora_clock_line.mult, __ATOMIC_RELAXED);
    uint32_t base_lo = __atomic_load_n(&kora_clock_line.ticks_lo, __ATOMIC_RELAXED);
    uint32_t base_hi = __atomic_load_n(&kora_clock_line.ticks_hi, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    off |= d_hi | (d >> 31) | (s & 1) | (__atomic_load_n(&kora_clock_line.seq, __ATOMIC_RELAXED) ^ s);
    if (__builtin_expect(off != 0, 0))
        return false;
    uint32_t inc = (uint32_t)(((uint64_t)d * mult) >> 32);
    uint32_t lo = base_lo + inc;
    *t = (uint64_t)(base_hi + (lo < inc)) << 32 | lo;
    return true;
}

/* The line's value now, when the line is published and the time-stamp
 * counter lies in its window; false otherwise. */
inline bool kora_clock_line_value(uint64_t *t) { return kora_clock_line_value_unless(0, t); }

/* kora_clock_hand_out when another thread moved the maximum between its
 * read and its exchange. */
uint64_t kora_clock_hand_out_raced(uint64_t t);

/* t, or the largest value handed out before when that is larger.  The
 * usual case (one exchange that finds the maximum it read) runs straight
 * through; a race retries out of line. */
inline uint64_t kora_clock_hand_out(uint64_t t)
{
    uint64_t m = __atomic_load_n(&kora_clock_max, __ATOMIC_RELAXED);
    if (t <= m)
        return m;
    if (__builtin_expect(__atomic_compare_exchange_n(&kora_clock_max, &m, t, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED),
                         1))
        return t;
    return kora_clock_hand_out_raced(t);
}

/* The 64-bit system counter at 19.2 MHz.  It never goes backwards, across
 * threads either: every value passes through kora_clock_max. */
inline uint64_t kora_timer_get_ticks(void)
{
    uint64_t t;
    if (__builtin_expect(
            kora_clock_line_value_unless((uint32_t)__atomic_load_n(&kora_clock_mode, __ATOMIC_RELAXED), &t), 1))
        return kora_clock_hand_out(t);
    return kora_timer_get_ticks_slow();
}
/* The counter as the line gives it, without passing through the shared
 * maximum: for stamps whose order is kept elsewhere (a log record's is its
 * place in its buffer).  A read the line serves may lie a little behind a
 * value kora_timer_get_ticks handed out before (across a recalibration);
 * every other read is kora_timer_get_ticks'. */
inline uint64_t kora_timer_get_ticks_stamp(void)
{
    uint64_t t;
    if (__builtin_expect(
            kora_clock_line_value_unless((uint32_t)__atomic_load_n(&kora_clock_mode, __ATOMIC_RELAXED), &t), 1))
        return t;
    return kora_timer_get_ticks_slow();
}
uint64_t kora_us_to_ticks(uint64_t us);
uint64_t kora_ticks_to_us(uint64_t ticks);
/* Busy-waits; under the virtual clock it advances the clock by us instead. */
void kora_busywait_us(uint32_t us);
/* Free-running processor cycle counter. */
uint64_t kora_cycles_get(void);
/* Sleeps the calling thread (follows the virtual clock when it runs). */
void kora_sleep_ticks(uint64_t ticks);

/* One-shot or periodic RTOS timer that sets mask bits on a signal object
 * when it expires.  A deleted or stopped timer never fires later. */
typedef int32_t kora_timer_t;
int kora_timer_create(kora_timer_t *t, kora_signal_t *sig, uint32_t mask);
int kora_timer_start(kora_timer_t t, uint64_t ticks, uint64_t period_ticks);
int kora_timer_stop(kora_timer_t t);
int kora_timer_delete(kora_timer_t t);

/* ---- K7 memory ---------------------------------------------------------------------- */

/* Grows the image's heap region by incr bytes (0 queries the current end);
 * returns the old end, or (void *)-1 when the region is exhausted.
 * sys_sbrk(1) on a region nothing has taken from yet is the runtime's
 * whole-region hand-out for the default heap: it takes the whole region
 * and stores the region's size in bytes in its first word. */
void *sys_sbrk(intptr_t incr);

typedef int32_t kora_pool_t;
typedef int32_t kora_region_t;
enum { KORA_REGION_PHYSICAL = 1, KORA_REGION_VIRTUAL = 4 };
enum { KORA_MEM_READ = 1, KORA_MEM_WRITE = 2, KORA_MEM_EXEC = 4 };

/* Attaches a named physical pool ("DEFAULT_PHYSPOOL", "WLAN_USER_POOL",
 * "HWIO_POOL", ...). */
int kora_physpool_attach(const char *name, kora_pool_t *pool);
/* Creates a region of size bytes from a pool: type 1 is backed by physical
 * memory, type 4 reserves virtual space only. */
int kora_mem_region_create(kora_region_t *region, uint32_t size, kora_pool_t pool, int type);
int kora_mem_region_delete(kora_region_t region);
int kora_mem_region_get_info(kora_region_t region, uint32_t *vaddr, uint32_t *paddr, uint32_t *size);
/* Virtual-to-physical query of a mapped address. */
int kora_mem_mapping_query(uint32_t vaddr, uint32_t *paddr, uint32_t *size);
/* The memory service's page mapping (driver-invocation method 211): maps
 * the 4 KB page at page_addr for protection domain pd_id. */
int kora_mem_map_page(uint32_t pd_id, uint32_t page_addr);
int kora_mem_mapping_create(uint32_t vaddr, uint32_t paddr, uint32_t size, uint32_t perm);
int kora_mem_mapping_delete(uint32_t vaddr, uint32_t size);
/* Looks up a named 1:1 window ("WLSX_BASE_ADDR", ...). */
int kora_mem_named_region(const char *name, uint32_t *vaddr, uint32_t *size);
/* Maps the shared-memory region called name, through which the images of
 * one system meet (size bytes at bus address paddr, cache attribute attr):
 * KORA_EOK with *vaddr.  Mapping a mapped name again with the same bus
 * address and a size that fits gives the same address; anything else about
 * a mapped name is KORA_EBUSY.  Images started with the same KORA_SHM_GROUP
 * share the region; without it the region is private to the process. */
int kora_mem_shm_map(const char *name, uint64_t paddr, uint32_t size, uint32_t attr, uint32_t *vaddr);

/* Maps bytes of the root domain's physical region called name, from the
 * 64-bit offset into it, at exactly vaddr, and returns vaddr; the attribute
 * and permission words are the platform's encodings and are kept, not
 * interpreted.  Returns 0xFFFFFFFF when the region is unknown, the range
 * runs past it, vaddr, bytes or offset is not page-aligned, or vaddr is
 * taken.  A register region stays inaccessible memory at vaddr, served
 * through hwio; a memory region is read-write memory there, shared with
 * whatever else maps that memory (the hardware model's DMA). */
uint32_t kora_mem_region_map_fixed(const char *name, uint32_t vaddr, uint32_t bytes, uint32_t attr, uint32_t perm,
                                   uint64_t offset);

enum { KORA_CACHE_INVALIDATE = 0, KORA_CACHE_CLEAN = 1, KORA_CACHE_FLUSH = 2 };
/* Data-cache maintenance on whole 32-byte lines.  Here memory is coherent:
 * the call succeeds and records the range for tests. */
int kora_mem_cache_clean(uint32_t addr, uint32_t size, int op);

/* ---- K7 bus map ----------------------------------------------------------------------- */

/* The ranges of the image's memory that DMA engines and the host reach by
 * bus address.  On the target a bus address is a physical address and the
 * bus needs no table; here image memory is process memory at other
 * addresses, so the image announces every range it hands to DMA (its
 * memory-region table does, row by row), and the hardware model resolves
 * bus addresses through these ranges only.  Ranges are searched in id
 * order; the first that holds an address wins. */
#define KORA_BUS_MAP_RANGES 32
/* Range id: bus addresses [bus, bus + size) are image addresses from vaddr
 * on.  Size 0 removes the range.  KORA_EINVAL for an id out of range or a
 * range that runs past the end of the bus or of the image's space. */
int kora_bus_map_set(uint32_t id, uint64_t bus, uint32_t vaddr, uint32_t size);

/* ---- K8 interrupts ------------------------------------------------------------------ */

/* Binds interrupt n to mask bits of a signal object of the calling thread. */
int kora_intr_register(uint32_t intr, kora_signal_t *sig, uint32_t mask);
int kora_intr_deregister(uint32_t intr);
int kora_intr_ack(uint32_t intr);
int kora_intr_clear(uint32_t intr);
/* Raises interrupt n (software trigger; the hardware model uses it too). */
int kora_intr_raise(uint32_t intr);
enum { KORA_INTR_LEVEL = 0, KORA_INTR_EDGE = 1 };
int kora_intr_set_trigger(uint32_t intr, int trigger);
int kora_intr_enable(uint32_t intr);
int kora_intr_disable(uint32_t intr);
/* *status = 1 while interrupt n is raised and not yet consumed, else 0. */
int kora_intr_status(uint32_t intr, int *status);
/* The trigger as (sensitivity, polarity): sensitivity KORA_INTR_LEVEL or
 * KORA_INTR_EDGE (the value kora_intr_set_trigger sets), polarity 0 active
 * high / rising, 1 active low / falling.  Other values: KORA_EINVAL. */
int kora_intr_set_trigger_config(uint32_t intr, uint32_t sensitivity, uint32_t polarity);
int kora_intr_get_trigger_config(uint32_t intr, uint32_t *sensitivity, uint32_t *polarity);
/* A user protection domain (process id with non-zero low 16 bits)
 * announces a signal object before binding interrupts to it. */
int kora_intr_signal_announce(kora_signal_t *sig, int pid);

/* ---- numbered RTOS services ------------------------------------------------------- */

/* The RTOS's numbered service call: function func of service svc with
 * four words.  On the target this traps into the kernel's service table;
 * here the runtime serves service KORA_SVC_TRACE_CFG alone: function 0
 * clears its four setting words, function 1 replaces them with a0..a3.
 * KORA_EOK, or KORA_EINVAL for another service or function. */
#define KORA_SVC_TRACE_CFG 0x61u
#define KORA_SVC_WORDS 4
int kora_os_service(uint32_t svc, uint32_t func, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3);

/* ---- K9 performance monitor ------------------------------------------------------- */

#define KORA_PMU_COUNTERS 8
int kora_pmu_config(uint32_t counter, uint32_t event);
int kora_pmu_enable(int on);
uint32_t kora_pmu_read(uint32_t counter);
int kora_pmu_reset(void);
/* Bus latency counters: average and maximum of the given bus master. */
int kora_bus_latency_read(uint32_t master, uint32_t *avg, uint32_t *max);
/* The PMU's configuration registers (0..KORA_PMU_CFG_REGS-1), written
 * whole; reads give back what was written. */
#define KORA_PMU_CFG_REGS 16
int kora_pmu_cfg_write(uint32_t reg, uint32_t value);
uint32_t kora_pmu_cfg_read(uint32_t reg);
/* The bus-latency-counter record the image applies: which bus masters the
 * counters watch, and whether they run. */
struct kora_blc_cfg {
    uint32_t enable;
    uint32_t master_mask;
};
int kora_bus_latency_config(const kora_blc_cfg *cfg);
int kora_bus_latency_config_get(kora_blc_cfg *cfg);

/* ---- K10 KVI: root-domain driver invocation ----------------------------------------- */

#define KORA_KVI_MAX_ARGS 10
/* Opens the root-domain driver named dev, handing it nargs words; returns a
 * handle (>= 0) or a negative error (KORA_ENOTFOUND for an unknown name). */
int kora_kvi_open(const char *dev, const uint32_t *args, uint32_t nargs);
/* Invokes a numbered method (driver methods count from 256) with up to ten
 * words; returns the driver's result unchanged. */
int kora_kvi_handle_invoke(int handle, uint32_t method, const uint32_t *args, uint32_t nargs);
int kora_kvi_close(int handle);

/* Methods of signal handles that drivers hand out. */
enum { KORA_KVI_SIG_CLEAR = 97, KORA_KVI_SIG_WAIT = 98, KORA_KVI_SIG_POLL = 99 };
/* The kernel's generic handle and its methods used by the image. */
enum {
    KORA_KVI_CALLER_HANDLE = 3,   /* the calling domain itself (copies only) */
    KORA_KVI_GENERIC_HANDLE = 4,
    KORA_KVI_COPY_FROM_CALLER = 82,
    KORA_KVI_COPY_TO_CALLER = 83,
    KORA_KVI_ERR_RUNNER_REGISTER = 0x8a,
};

/* ---- K11 console ---------------------------------------------------------------------- */

/* Prints a line of the image to the console, formatted as printf formats.
 * On the target this is the RTOS's debug console; here it is the process's
 * standard output, flushed before the call returns, so that a stop that
 * ends the process at once loses nothing printed.  Returns the number of
 * characters written, or a negative value when the console refused them. */
int kora_console_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
