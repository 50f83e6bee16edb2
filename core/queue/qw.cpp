/*
 * Quad-word arithmetic (see qw.h).
 *
 * Callers: the time-conversion code, on any thread; no shared state, no
 * lock.  Every operation loads its operands into native 64-bit values,
 * computes, and stores the result, so an output may alias an input.  Loads
 * and stores go word-wise when the address is word-aligned and byte by byte
 * otherwise: the target faults on a misaligned word access.
 *
 * Must never fail except on a null pointer (or a zero divisor), which stops
 * the protection domain with the descriptors below.
 */
#include "core/queue/qw.h"

#include "core/err/err.h"

#define QW_ASSERT(cond, text)                                                                                          \
    do {                                                                                                               \
        if (!(cond))                                                                                                   \
            ERR_FATAL(text, 0, 0, 0);                                                                                  \
    } while (0)

static bool qw_aligned(const void *p) { return ((uintptr_t)p & 3u) == 0; }

static uint64_t qw_load(const uint32_t *qw)
{
    if (qw_aligned(qw))
        return (uint64_t)qw[1] << 32 | qw[0];
    const volatile uint8_t *b = (const volatile uint8_t *)qw;
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--)
        v = v << 8 | b[i];
    return v;
}

static void qw_store(uint32_t *qw, uint64_t v)
{
    if (qw_aligned(qw)) {
        qw[0] = (uint32_t)v;
        qw[1] = (uint32_t)(v >> 32);
        return;
    }
    volatile uint8_t *b = (volatile uint8_t *)qw;
    for (int i = 0; i < 8; i++, v >>= 8)
        b[i] = (uint8_t)v;
}

void qw_set(uint32_t *qw, uint32_t hi, uint32_t lo)
{
    QW_ASSERT(qw != nullptr, "Assertion (uint32*)qw != NULL failed");
    qw_store(qw, (uint64_t)hi << 32 | lo);
}

uint32_t qw_hi(const uint32_t *qw)
{
    QW_ASSERT(qw != nullptr, "Assertion (uint32*)qw != NULL failed");
    return (uint32_t)(qw_load(qw) >> 32);
}

uint32_t qw_lo(const uint32_t *qw)
{
    QW_ASSERT(qw != nullptr, "Assertion (uint32*)qw != NULL failed");
    return (uint32_t)qw_load(qw);
}

void qw_equ(uint32_t *qw1, const uint32_t *qw2)
{
    QW_ASSERT(qw1 != nullptr, "Assertion (uint32*)qw1 != NULL failed");
    QW_ASSERT(qw2 != nullptr, "Assertion (uint32*)qw2 != NULL failed");
    qw_store(qw1, qw_load(qw2));
}

void qw_inc(uint32_t *qw, uint32_t addend)
{
    QW_ASSERT(qw != nullptr, "Assertion (uint32*)qw != NULL failed");
    qw_store(qw, qw_load(qw) + addend);
}

void qw_dec(uint32_t *qw, uint32_t decrement)
{
    QW_ASSERT(qw != nullptr, "Assertion (uint32*)qw != NULL failed");
    qw_store(qw, qw_load(qw) - decrement);
}

void qw_add(uint32_t *sum, const uint32_t *addend, const uint32_t *adder)
{
    QW_ASSERT(sum != nullptr, "Assertion (uint32*)sum != NULL failed");
    QW_ASSERT(addend != nullptr, "Assertion (uint32*)addend != NULL failed");
    QW_ASSERT(adder != nullptr, "Assertion (uint32*)adder != NULL failed");
    qw_store(sum, qw_load(addend) + qw_load(adder));
}

void qw_sub(uint32_t *difference, const uint32_t *subtrahend, const uint32_t *subtractor)
{
    QW_ASSERT(difference != nullptr, "Assertion (uint32*)difference != NULL failed");
    QW_ASSERT(subtrahend != nullptr, "Assertion (uint32*)subtrahend != NULL failed");
    QW_ASSERT(subtractor != nullptr, "Assertion (uint32*)subtractor != NULL failed");
    qw_store(difference, qw_load(subtrahend) - qw_load(subtractor));
}

void qw_mul(uint32_t *product, const uint32_t *multiplicand, uint32_t multiplier)
{
    QW_ASSERT(product != nullptr, "Assertion (uint32*)product != NULL failed");
    QW_ASSERT(multiplicand != nullptr, "Assertion (uint32*)multiplicand != NULL failed");
    qw_store(product, qw_load(multiplicand) * multiplier);
}

uint16_t qw_div(uint32_t *quotient, const uint32_t *dividend, uint32_t divisor)
{
    QW_ASSERT(quotient != nullptr, "Assertion (uint32*)quotient != NULL failed");
    QW_ASSERT(dividend != nullptr, "Assertion (uint32*)dividend != NULL failed");
    /* The target's divide would trap; stop with a record that says why. */
    QW_ASSERT(divisor != 0, "Assertion divisor != 0 failed");
    uint64_t v = qw_load(dividend);
    qw_store(quotient, v / divisor);
    return (uint16_t)(v % divisor);
}

uint16_t qw_div_by_power_of_2(uint32_t *quotient, const uint32_t *dividend, unsigned short n)
{
    QW_ASSERT(quotient != nullptr, "Assertion (uint32*)quotient != NULL failed");
    QW_ASSERT(dividend != nullptr, "Assertion (uint32*)dividend != NULL failed");
    uint64_t v = qw_load(dividend);
    uint32_t lo = (uint32_t)v;
    uint32_t rem = n >= 32 ? lo : lo & ((1u << n) - 1u);
    qw_store(quotient, n >= 64 ? 0 : v >> n);
    return (uint16_t)rem;
}

int32_t qw_cmp(const uint32_t *qw1, const uint32_t *qw2)
{
    QW_ASSERT(qw1 != nullptr, "Assertion (uint32*)qw1 != NULL failed");
    QW_ASSERT(qw2 != nullptr, "Assertion (uint32*)qw2 != NULL failed");
    uint64_t a = qw_load(qw1);
    uint64_t b = qw_load(qw2);
    return a > b ? 1 : (a < b ? -1 : 0);
}

void qw_shift(uint32_t *shifticand, int32_t n)
{
    QW_ASSERT(shifticand != nullptr, "Assertion (uint32*)shifticand != NULL failed");
    uint64_t v = qw_load(shifticand);
    if (n >= 64 || n <= -64)
        v = 0;
    else if (n > 0)
        v <<= n;
    else if (n < 0)
        v >>= -n;
    qw_store(shifticand, v);
}
