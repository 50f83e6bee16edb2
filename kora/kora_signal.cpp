/*
 * K4 signal objects of the Kora user library (32-bit, the second 32-bit
 * kind, and 64-bit).
 *
 * A signal object is a set of sticky bits: any thread, an interrupt
 * binding, an RTOS timer or a host signal handler sets bits, and service
 * threads wait for any bit of a mask, then clear what they handled.
 *
 * On the target the kernel keeps the waiters; here the object is its own
 * futex.  Bit 0 of `seq` says "someone sleeps": a waiter that finds none
 * of its bits raises it, looks at the bits once more and only then sleeps
 * on `seq`; a set raises its bits, then reads `seq`, and only when the bit
 * is up moves `seq` on (dropping the bit) and makes the wake system call.
 * Both sides write, then read the other's word, so either the waiter's last
 * look sees the bits or the set sees the sleeper; a set with nobody asleep
 * costs one atomic or and one read.  A cancel always moves `seq` on.  Set
 * is async-signal-safe: atomics and a futex wake only.
 *
 * A cancellation is pending until one cancellable wait consumes it; it wins
 * over matching bits, because it asks the waiter to stop.
 */
#include <climits>
#include <cstdint>

#include "kora/kora.h"
#include "kora/kora_wait.h"

namespace {

constexpr uint32_t SIG_MAGIC = 0x5349474e; /* "SIGN" */
constexpr uint32_t SEQ_SLEEPER = 1;
constexpr uint32_t SEQ_STEP = 2;

/*
 * 64-bit words: i386 aligns them to only 4 bytes, so the compiler hands
 * their atomics to the atomic library, whose 8-byte steps are loops of one
 * 8-byte compare-and-exchange.  A word that lies on 8 bytes (the thread
 * blocks' do) takes the same step first in line (kora_signal64_try_step,
 * kora.h), the library only when another writer came between; a word off
 * 8 bytes goes to the library.
 */
template <typename S>
constexpr bool is64 = sizeof(S::bits) == 8;

__attribute__((noinline)) uint64_t or64_library(volatile uint64_t *p, uint64_t v)
{
    return __atomic_fetch_or(p, v, __ATOMIC_SEQ_CST);
}

__attribute__((noinline)) uint64_t and64_library(volatile uint64_t *p, uint64_t v)
{
    return __atomic_fetch_and(p, v, __ATOMIC_SEQ_CST);
}

/* The bits before; bits |= v in one atomic step. */
template <typename S, typename T>
T bits_or(S *sig, T v)
{
    if constexpr (is64<S>) {
        uint64_t old;
        if (kora_signal64_try_step(sig, ~0ULL, v, &old))
            return old;
        return or64_library(&sig->bits, v);
    } else {
        return __atomic_fetch_or(&sig->bits, v, __ATOMIC_SEQ_CST);
    }
}

/* The bits before; bits &= v in one atomic step. */
template <typename S, typename T>
T bits_and(S *sig, T v)
{
    if constexpr (is64<S>) {
        uint64_t old;
        if (kora_signal64_try_step(sig, v, 0, &old))
            return old;
        return and64_library(&sig->bits, v);
    } else {
        return __atomic_fetch_and(&sig->bits, v, __ATOMIC_SEQ_CST);
    }
}

/* The bits, read in one piece (for 64 bits a step that changes nothing,
 * as i386 has no plain 8-byte atomic read of a word on 4 bytes). */
template <typename S>
auto bits_load(S *sig)
{
    if constexpr (is64<S>)
        return bits_or(sig, (uint64_t)0);
    else
        return __atomic_load_n(&sig->bits, __ATOMIC_SEQ_CST);
}

/* Moves seq on, dropping the sleeper bit; wakes the sleepers if it was up
 * (always when forced). */
void seq_bump(volatile uint32_t *seq, bool force_wake)
{
    uint32_t old = __atomic_load_n(seq, __ATOMIC_SEQ_CST);
    while (!__atomic_compare_exchange_n(seq, &old, (old + SEQ_STEP) & ~SEQ_SLEEPER, true,
                                        __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if ((old & SEQ_SLEEPER) || force_wake)
        kora_wait::futex_wake(seq, INT_MAX);
}

/* Takes one pending cancellation, if any. */
bool cancel_take(volatile uint32_t *cancel)
{
    uint32_t c = __atomic_load_n(cancel, __ATOMIC_SEQ_CST);
    while (c != 0) {
        if (__atomic_compare_exchange_n(cancel, &c, c - 1, true, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            return true;
    }
    return false;
}

template <typename S, typename T>
int set_bits(S *sig, T mask)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    bits_or(sig, mask);
    if (__atomic_load_n(&sig->seq, __ATOMIC_SEQ_CST) & SEQ_SLEEPER)
        seq_bump(&sig->seq, false);
    return KORA_EOK;
}

template <typename S, typename T>
int clear_bits(S *sig, T mask)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    bits_and(sig, (T)~mask);
    return KORA_EOK;
}

/* The one wait loop of every kind: returns KORA_EOK with *out set,
 * KORA_ETIMEDOUT or KORA_ECANCELED. */
template <typename S, typename T>
int wait_bits(S *sig, T mask, uint64_t deadline, bool cancellable, T *out)
{
    for (;;) {
        uint32_t s = __atomic_load_n(&sig->seq, __ATOMIC_SEQ_CST);
        if (cancellable && cancel_take(&sig->cancel))
            return KORA_ECANCELED;
        T b = bits_load(sig);
        if (b & mask) {
            *out = b;
            return KORA_EOK;
        }
        if (!(s & SEQ_SLEEPER)) {
            /* Announce the sleeper, then look at the bits once more before
             * sleeping: a set that read seq before the announcement wakes
             * nobody, and its bits are what that look finds. */
            __atomic_compare_exchange_n(&sig->seq, &s, s | SEQ_SLEEPER, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
            continue;
        }
        if (kora_wait::wait_word(&sig->seq, s, deadline) == KORA_ETIMEDOUT)
            return KORA_ETIMEDOUT;
    }
}

template <typename S>
int cancel_waits(S *sig)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    __atomic_fetch_add(&sig->cancel, 1u, __ATOMIC_SEQ_CST);
    seq_bump(&sig->seq, true);
    return KORA_EOK;
}

}  // namespace

/* ---- 32-bit ---------------------------------------------------------------- */

int kora_signal_init(kora_signal_t *sig)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    sig->bits = 0;
    sig->seq = 0;
    sig->cancel = 0;
    sig->magic = SIG_MAGIC;
    return KORA_EOK;
}

int kora_signal_destroy(kora_signal_t *sig)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    sig->magic = 0;
    return KORA_EOK;
}

/* The waits with a result code, for both widths: *out gets the bits that
 * matched, or on a time-out or cancellation the bits set now. */
template <typename Sig, typename Bits>
static int wait_with_result(Sig *sig, Bits mask, uint64_t deadline, bool cancellable, Bits *out)
{
    if (sig == nullptr || mask == 0)
        return KORA_EINVAL;
    Bits got = 0;
    int rc = wait_bits(sig, mask, deadline, cancellable, &got);
    if (out != nullptr)
        *out = rc == KORA_EOK ? got : bits_load(sig);
    return rc;
}

int kora_signal_set(kora_signal_t *sig, uint32_t mask) { return set_bits(sig, mask); }
int kora_signal_clear(kora_signal_t *sig, uint32_t mask) { return clear_bits(sig, mask); }

uint32_t kora_signal_get(kora_signal_t *sig) { return sig == nullptr ? 0 : bits_load(sig); }

uint32_t kora_signal_wait(kora_signal_t *sig, uint32_t mask)
{
    uint32_t out = 0;
    if (sig == nullptr || mask == 0)
        return 0;
    wait_bits(sig, mask, kora_wait::NO_DEADLINE, false, &out);
    return out;
}

int kora_signal_wait_timeout(kora_signal_t *sig, uint32_t mask, uint64_t ticks, uint32_t *out)
{
    return wait_with_result(sig, mask, kora_wait::deadline_after(ticks), false, out);
}

int kora_signal_wait_cancellable(kora_signal_t *sig, uint32_t mask, uint32_t *out)
{
    return wait_with_result(sig, mask, kora_wait::NO_DEADLINE, true, out);
}

int kora_signal_cancel(kora_signal_t *sig) { return cancel_waits(sig); }

/* ---- the second 32-bit kind: the same object ---------------------------------- */

int kora_signal2_init(kora_signal2_t *sig) { return kora_signal_init(sig); }
int kora_signal2_set(kora_signal2_t *sig, uint32_t mask) { return kora_signal_set(sig, mask); }
uint32_t kora_signal2_wait(kora_signal2_t *sig, uint32_t mask) { return kora_signal_wait(sig, mask); }

/* ---- 64-bit ------------------------------------------------------------------ */

int kora_signal64_init(kora_signal64_t *sig)
{
    if (sig == nullptr)
        return KORA_EINVAL;
    __atomic_store_n(&sig->bits, 0, __ATOMIC_SEQ_CST);
    sig->seq = 0;
    sig->cancel = 0;
    return KORA_EOK;
}

int kora_signal64_destroy(kora_signal64_t *sig)
{
    return sig == nullptr ? KORA_EINVAL : KORA_EOK;
}

int kora_signal64_set_slow(kora_signal64_t *sig, uint64_t mask) { return set_bits(sig, mask); }

void kora_signal64_wake(kora_signal64_t *sig) { seq_bump(&sig->seq, false); }
int kora_signal64_clear(kora_signal64_t *sig, uint64_t mask) { return clear_bits(sig, mask); }

uint64_t kora_signal64_get(kora_signal64_t *sig) { return sig == nullptr ? 0 : bits_load(sig); }

uint64_t kora_signal64_wait(kora_signal64_t *sig, uint64_t mask)
{
    uint64_t out = 0;
    if (sig == nullptr || mask == 0)
        return 0;
    /* Bits already up: what the wait loop's first look would return. */
    out = bits_load(sig);
    if (out & mask)
        return out;
    wait_bits(sig, mask, kora_wait::NO_DEADLINE, false, &out);
    return out;
}

/* The take that found none of its bits up: sleeps until one is, then
 * takes again. */
static __attribute__((noinline)) uint64_t signal64_take_waiting(kora_signal64_t *sig, uint64_t mask)
{
    for (;;) {
        uint64_t b = 0;
        wait_bits(sig, mask, kora_wait::NO_DEADLINE, false, &b);
        b = bits_and(sig, ~mask);
        if (b & mask)
            return b;
    }
}

uint64_t kora_signal64_take_slow(kora_signal64_t *sig, uint64_t mask, int block, int *waited)
{
    if (waited != nullptr)
        *waited = 0;
    if (sig == nullptr || mask == 0)
        return 0;
    /* Clearing bits that are not up changes nothing, so one exchange both
     * looks and takes. */
    uint64_t b = bits_and(sig, ~mask);
    if (b & mask)
        return b;
    if (!block)
        return 0;
    if (waited != nullptr)
        *waited = 1;
    return signal64_take_waiting(sig, mask);
}

int kora_signal64_wait_timeout(kora_signal64_t *sig, uint64_t mask, uint64_t ticks, uint64_t *out)
{
    return wait_with_result(sig, mask, kora_wait::deadline_after(ticks), false, out);
}

int kora_signal64_wait_cancellable(kora_signal64_t *sig, uint64_t mask, uint64_t *out)
{
    return wait_with_result(sig, mask, kora_wait::NO_DEADLINE, true, out);
}

int kora_signal64_cancel(kora_signal64_t *sig) { return cancel_waits(sig); }
