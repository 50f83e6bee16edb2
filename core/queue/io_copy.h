/*
 * Stream copies between memory and one fixed address (a data port that is
 * read or written repeatedly), a 32-bit division into quotient and
 * remainder, and an 8-byte copy.
 *
 * Callers: the time conversion (util_div_rem) and diag (util_copy8), any
 * thread; no shared state.  The port copies access the port once per
 * element, in buffer order, through volatile accesses, so that a device
 * FIFO behind the port sees every access.
 */
#pragma once

#include <cstdint>

/* Reads the port n times into buffer[0..n-1]. */
void io_read_bytes(const volatile void *port, void *buffer, uint32_t n);
void io_read_halfwords(const volatile void *port, void *buffer, uint32_t n);
void io_read_words(const volatile void *port, void *buffer, uint32_t n);
/* Writes buffer[0..n-1] to the port, one after the other. */
void io_write_bytes(volatile void *port, const void *buffer, uint32_t n);
void io_write_halfwords(volatile void *port, const void *buffer, uint32_t n);
void io_write_words(volatile void *port, const void *buffer, uint32_t n);
/* n bytes from a 16-bit port: each read gives the high byte, then the low
 * byte; an odd last byte is the high byte of one more read. */
void io_read_halfwords_to_bytes(const volatile void *port, uint8_t *buffer, uint32_t n);
/* n bytes to a 16-bit port: each pair as byte 0 + (byte 1 << 8); an odd
 * last byte is written alone. */
void io_write_bytes_to_halfwords(volatile void *port, const uint8_t *buffer, uint32_t n);

/* Returns dividend / divisor and stores the remainder, cut to 16 bits, in
 * *remainder.  A zero divisor stops the domain (the target would trap). */
uint32_t util_div_rem(uint32_t dividend, uint32_t divisor, uint16_t *remainder);
/* Copies 8 bytes one by one (either side may be unaligned). */
void util_copy8(void *destination, const void *source);
