/*
 * Data-cache maintenance of the WLAN code on address ranges.
 */
#pragma once

#include <cstdint>

#define CMNOS_CACHE_LINE 32u

/* Cleans every 32-byte line that [addr, addr + length) touches, then
 * orders memory; returns the line-aligned start. */
uint32_t cmnos_cache_clean_range(const void *addr, uint32_t length);
