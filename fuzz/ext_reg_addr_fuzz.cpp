// Register addresses that come from outside the attached radio's image: a
// board-data address (plat_reg_addr_from_data) and the host's register-space
// access (plat_reg_space_addr), against any base and bus address.  An
// accepted address always lies inside the chip's mapped space, with the
// whole access; anything else is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "chips/ext/regs.h"
#include "platform/platform_image_slot.h"
#include "platform/platform_reg_base.h"

namespace {

const fw_image_slot k_slot = {3, 1, 0, 1, 0x20000000u, 97};

uint32_t word(const uint8_t *d, size_t n, size_t at)
{
    uint32_t w = 0;
    if (at + 4 <= n)
        memcpy(&w, d + at, 4);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fw_image_slot_set(&k_slot);
    /* A base the driver could report: page-aligned, the space below 4 GB. */
    const uint32_t v = (word(data, size, 0) & 0xFFFFF000u) % (0x100000000ull - EXT_REG_SPACE_SIZE) & 0xFFFFF000u;
    const uint64_t p = (word(data, size, 4) & 0xFFFFF000u) | 0x1000u;
    target_reg_base.wlsx_base = target_reg_base.wlsx_base_coex = v == 0 ? 0x1000u : v;
    target_reg_base.wlsx_base_pa = p;
    const uint32_t base = target_reg_base.wlsx_base_coex;
    uint32_t out = 0;
    if (plat_reg_addr_from_data(word(data, size, 8), &out) == 0 && out - base >= EXT_REG_SPACE_SIZE)
        abort();
    const uint32_t addr = word(data, size, 12), len = word(data, size, 16);
    if (plat_reg_space_addr(addr, len, &out) == 0) {
        if (out - base >= EXT_REG_SPACE_SIZE || len > EXT_REG_SPACE_SIZE - (out - base) || (out & 3u) != 0 ||
            len > PLAT_REG_SPACE_MAX_LEN)
            abort();
    }
    fw_image_slot_set(nullptr);
    return 0;
}
