/*
 * The image's allocation front end on the default heap.
 *
 * Image code allocates through these names; the process's own malloc stays
 * the C library's, so the stand-ins, the C++ library and the sanitizers keep
 * theirs.  The default heap grows from the image's heap region (sys_sbrk).
 */
#pragma once

#include <cstddef>

void *fw_malloc(size_t size);
void *fw_calloc(size_t n, size_t size);
void *fw_realloc(void *ptr, size_t size);
void fw_free(void *ptr);
void *fw_memalign(size_t align, size_t size);
