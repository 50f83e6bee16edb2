/*
 * Memory of the hardware component objects.
 *
 * The component allocator carves objects off the soc arena (arena 3) and
 * never takes them back: the objects live as long as the image, and a
 * release (a failed creation walk) leaves their memory in the arena.  It
 * has two forms, which differ in the request's flag word only (the top
 * objects and the init sub-component use the flagged one).  A request the
 * arena cannot serve stops the image.
 *
 * The other sub-components come from the default heap, whose allocation
 * may fail: their new-expression then yields null and no constructor runs,
 * so the creator checks it.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* The allocator flag of the flagged form. */
#define HCA_MEM_FLAGGED 0x100u

void *hcaMemAlloc(size_t bytes);
void *hcaMemAllocEx(size_t bytes);
/* As hcaMemAlloc, but null when no arena of the chain has room left. */
void *hcaMemTryAlloc(size_t bytes);
/* True while p's bytes lie in what the allocator has handed out and not
 * handed out again (an arena set up anew since has). */
bool hcaMemHolds(const void *p, size_t bytes);

/* The heap the heap-allocated sub-components use (the default heap). */
extern void *(*hcaHeapAlloc)(size_t bytes);
void hcaHeapFree(void *p);

/* Tag of the flagged placement form. */
struct hcaFlagged_t {};
inline constexpr hcaFlagged_t hcaFlagged{};

/* Mix-in of the classes that live in the component allocator: a virtual
 * table of its own (the two destructors) and a deletion that returns
 * nothing. */
class HcaMemAlloc {
public:
    virtual ~HcaMemAlloc() = default;
    static void *operator new(size_t bytes) { return hcaMemAlloc(bytes); }
    static void *operator new(size_t bytes, hcaFlagged_t) { return hcaMemAllocEx(bytes); }
    static void operator delete(void *) {}
    static void operator delete(void *, hcaFlagged_t) {}
};

/* Base of the classes that live on the heap: a failed allocation makes the
 * new-expression null. */
class HcaHeapObj {
public:
    static void *operator new(size_t bytes) noexcept { return hcaHeapAlloc(bytes); }
    static void operator delete(void *p) { hcaHeapFree(p); }
};
