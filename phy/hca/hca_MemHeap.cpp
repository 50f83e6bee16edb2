/*
 * The heap of the heap-allocated hardware component objects
 * (hca_MemUtils.h): the default heap, whose allocation answers null when it
 * is spent.  Used during the creation walk and by a failed walk's release.
 */
#include "core/memheap/malloc.h"
#include "phy/hca_MemUtils.h"

void *(*hcaHeapAlloc)(size_t bytes) = fw_malloc;

void hcaHeapFree(void *p) { fw_free(p); }
