/*
 * Stream copies, the quotient-and-remainder division and the 8-byte copy
 * (see io_copy.h).
 *
 * Callers: the time conversion and diag, any thread; no shared state, no
 * lock.  The port side is volatile so that no access is merged, widened or
 * dropped: each element is exactly one access of its width.  Buffers of the
 * halfword and word forms may be unaligned; they are moved through memcpy,
 * which the compiler turns into plain loads and stores where alignment
 * allows.
 */
#include "core/queue/io_copy.h"

#include <cstring>

#include "core/err/err.h"

void io_read_bytes(const volatile void *port, void *buffer, uint32_t n)
{
    const volatile uint8_t *p = (const volatile uint8_t *)port;
    uint8_t *b = (uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++)
        b[i] = *p;
}

void io_read_halfwords(const volatile void *port, void *buffer, uint32_t n)
{
    const volatile uint16_t *p = (const volatile uint16_t *)port;
    uint8_t *b = (uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t v = *p;
        memcpy(b + 2 * i, &v, sizeof v);
    }
}

void io_read_words(const volatile void *port, void *buffer, uint32_t n)
{
    const volatile uint32_t *p = (const volatile uint32_t *)port;
    uint8_t *b = (uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v = *p;
        memcpy(b + 4 * i, &v, sizeof v);
    }
}

void io_write_bytes(volatile void *port, const void *buffer, uint32_t n)
{
    volatile uint8_t *p = (volatile uint8_t *)port;
    const uint8_t *b = (const uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++)
        *p = b[i];
}

void io_write_halfwords(volatile void *port, const void *buffer, uint32_t n)
{
    volatile uint16_t *p = (volatile uint16_t *)port;
    const uint8_t *b = (const uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++) {
        uint16_t v;
        memcpy(&v, b + 2 * i, sizeof v);
        *p = v;
    }
}

void io_write_words(volatile void *port, const void *buffer, uint32_t n)
{
    volatile uint32_t *p = (volatile uint32_t *)port;
    const uint8_t *b = (const uint8_t *)buffer;
    for (uint32_t i = 0; i < n; i++) {
        uint32_t v;
        memcpy(&v, b + 4 * i, sizeof v);
        *p = v;
    }
}

void io_read_halfwords_to_bytes(const volatile void *port, uint8_t *buffer, uint32_t n)
{
    const volatile uint16_t *p = (const volatile uint16_t *)port;
    uint32_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint16_t v = *p;
        buffer[i] = (uint8_t)(v >> 8);
        buffer[i + 1] = (uint8_t)v;
    }
    if (i < n)
        buffer[i] = (uint8_t)(*p >> 8);
}

void io_write_bytes_to_halfwords(volatile void *port, const uint8_t *buffer, uint32_t n)
{
    volatile uint16_t *p = (volatile uint16_t *)port;
    uint32_t i = 0;
    for (; i + 1 < n; i += 2)
        *p = (uint16_t)(buffer[i] | buffer[i + 1] << 8);
    if (i < n)
        *p = buffer[i];
}

uint32_t util_div_rem(uint32_t dividend, uint32_t divisor, uint16_t *remainder)
{
    if (divisor == 0)
        ERR_FATAL("Assertion divisor != 0 failed", 0, 0, 0);
    uint32_t quotient = dividend / divisor;
    if (remainder != nullptr)
        *remainder = (uint16_t)(dividend - quotient * divisor);
    return quotient;
}

void util_copy8(void *destination, const void *source)
{
    uint8_t *d = (uint8_t *)destination;
    const uint8_t *s = (const uint8_t *)source;
    for (int i = 0; i < 8; i++)
        d[i] = s[i];
}
