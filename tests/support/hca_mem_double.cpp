// The component allocator of the hardware component objects, for test
// executables: the image carves them off the soc arena, which the test
// fixtures lay afresh again and again under objects still in use; here
// they come from a ring of static memory no fixture lays, large enough
// that the objects of the latest creation walks are never written over.
#include <cstddef>
#include <cstdint>

namespace {

constexpr size_t k_ring_bytes = 512u * 1024u;
constexpr size_t k_align = 8;
alignas(k_align) uint8_t g_ring[k_ring_bytes];
size_t g_next;

void *take(size_t bytes)
{
    const size_t need = (bytes + k_align - 1) & ~(k_align - 1);
    if (need > k_ring_bytes)
        return nullptr;
    if (g_next + need > k_ring_bytes)
        g_next = 0;
    uint8_t *p = g_ring + g_next;
    g_next += need;
    for (size_t i = 0; i < need; i++)
        p[i] = 0;
    return p;
}

}  // namespace

void *hcaMemAlloc(size_t bytes) { return take(bytes); }
void *hcaMemAllocEx(size_t bytes) { return take(bytes); }
void *hcaMemTryAlloc(size_t bytes) { return take(bytes); }
/* The ring hands every byte out again in turn, so nothing taken by one
 * creation walk is kept for the next. */
bool hcaMemHolds(const void *, size_t) { return false; }
