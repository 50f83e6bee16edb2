/*
 * memscpy: a copy that never writes past the destination's size, whatever
 * the source's size says.  Callers copy records whose length comes from
 * outside (a driver, a file, the host) into buffers of their own; any
 * thread.
 */
#include "core/stringl/stringl.h"

#include <cstring>

size_t memscpy(void *dst, size_t dst_size, const void *src, size_t src_size)
{
    if (dst == nullptr || src == nullptr)
        return 0;
    size_t n = dst_size < src_size ? dst_size : src_size;
    memmove(dst, src, n);
    return n;
}
