/*
 * Bounded memory copy of the core services.
 */
#pragma once

#include <cstddef>

/* Copies the smaller of dst_size and src_size bytes from src to dst and
 * returns how many it copied; nothing (0) when either pointer is null. */
size_t memscpy(void *dst, size_t dst_size, const void *src, size_t src_size);
