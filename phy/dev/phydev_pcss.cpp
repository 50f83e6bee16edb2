/*
 * The chip layer's PCSS operations and the PHY-off check.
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
