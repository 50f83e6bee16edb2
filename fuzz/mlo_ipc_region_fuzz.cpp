// libFuzzer target: a partner process that writes anything over its link's
// area of the group's IPC region (block rows, shadow words, ring indexes
// and entries, counts), against a chip of the same group that posts to it
// and takes from it.
//
// Input: a count n, n operations of one byte each (low nibble the slot,
// bit 4 post or take, bit 5 which chip), then the partner's area bytes.  The model must
// never crash or read or write outside the region (the sanitizers watch).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "hw/hw_mlo.h"
#include "hw/hw_mlo_ipc.h"

using namespace hw_mlo_ipc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static region *r = [] {
        hw_mlo::install();
        return region_open("");
    }();
    if (r == nullptr)
        abort();
    region_clear(r);
    chip own(r, 0), partner(r, 1);
    /* The own chip's slots are set up as its firmware would. */
    for (uint32_t s = 0; s < SLOTS; s++) {
        own.block_write(BLOCK_CTRL + 4 * s, 0x71u);
        own.block_write(BLOCK_LO + 4 * s, 0x00942870u);
        own.block_write(BLOCK_HI + 4 * s, 0x10u);
    }
    if (size == 0)
        return 0;
    const size_t n = data[0] < size - 1 ? data[0] : size - 1;
    const uint8_t *ops = data + 1;
    region_write_link(r, 1, ops + n, size - 1 - n);
    uint8_t e[ENTRY_BYTES], got[ENTRY_BYTES];
    for (size_t i = 0; i < n; i++) {
        const uint8_t op = ops[i];
        chip &c = (op & 0x20u) != 0 ? partner : own;
        const uint32_t slot = op & 0xFu;
        if ((op & 0x10u) != 0) {
            memset(e, op, sizeof e);
            (void)c.post(slot, e, sizeof e);
        } else {
            (void)c.take(slot, got);
        }
    }
    return 0;
}
