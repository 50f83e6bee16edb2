/*
 * The chip layer's PCSS operations and the PHY-off check.
 *
 * Operation 78 programs the M3's frequency-offset words from a1: bytes
 * 0-1 into +0x10EC, byte 2 into bits 24-31 of +0x1208, bytes 3-6 into
 * +0x120C, and 4 into +0x123C.
 *
 * Operation 82 requests (request word 1) or frees (0) the FDMT block's
 * hardware semaphore: a1 holds the request word, a2 (when given) gets 1
 * when the semaphore is held.  The other operations answer as done and
 * program no register in this build; the 2.4 GHz band test and its log
 * are the operation switch's.
 */
#include "hw/hwio.h"
#include "phy/phydev_chip.h"

namespace {
constexpr uint32_t FDMT_SEMAPHORE = 0x291BF0u;
}

uint32_t phyPcssOp(uint32_t code, phyInput *in, void *a1, void *a2)
{
    if (code == 78 && in != nullptr && a1 != nullptr) {
        const uint8_t *a = static_cast<const uint8_t *>(a1);
        const uint32_t base = phyInBase(in);
        hwio_write(base + 0x10ECu, (uint32_t)(a[0] | a[1] << 8));
        hwio_write(base + 0x1208u, (hwio_read(base + 0x1208u) & 0x00FFFFFFu) | (uint32_t)a[2] << 24);
        hwio_write(base + 0x120Cu, phyRd32(a + 3));
        hwio_write(base + 0x123Cu, 4u);
        return 1;
    }
    if (code != 82 || in == nullptr || a1 == nullptr)
        return 1;
    const uint32_t base = phyInBase(in);
    const uint32_t req = phyRd32((const uint8_t *)a1) != 0 ? 1u : 0u;
    hwio_write(base + FDMT_SEMAPHORE, req);
    const uint32_t held = req != 0 ? hwio_read(base + FDMT_SEMAPHORE) & 1u : 0u;
    if (a2 != nullptr)
        phyWr32((uint8_t *)a2, held);
    return held;
}
