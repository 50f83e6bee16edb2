/*
 * Data-cache maintenance of the WLAN code on address ranges.
 */
#pragma once

#include <cstdint>

#define CMNOS_CACHE_LINE 32u

/* Each call widens [addr, addr + length) to the whole 32-byte lines it
 * touches: start = addr rounded down to 32, span = (length + addr % 32 + 31)
 * rounded down to 32.  A length of 0 touches nothing. */

/* Cleans the lines, then orders memory; returns the line-aligned start. */
uint32_t cmnos_cache_clean_range(const void *addr, uint32_t length);
/* Cleans and invalidates the lines. */
void cmnos_cache_flush_inval_range(const void *addr, uint32_t length);
/* Invalidates the lines, dropping what the cache held of them. */
void cmnos_cache_inval_range(const void *addr, uint32_t length);
