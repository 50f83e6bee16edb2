/*
 * Interrupt operations of the attached build (whal_intr_ext.h).
 */
#include "ext_radio/whal/whal_intr_ext.h"

#include "chips/int/window.h"
#include "hw/hwio.h"

uint32_t whal_intr_umac_flags;

namespace {

constexpr uint32_t reg(uint32_t ofs) { return WLSX_BASE_ADDR + ofs; }

bool pmac_block(uint32_t mac_id, uint32_t *block)
{
    if (mac_id > 1)
        return false;
    *block = mac_id == 0 ? EXT_PMAC0_BLOCK : EXT_PMAC1_BLOCK;
    return true;
}

/* The panic mask of each UMAC group id.  Ids 3 to 16 keep the integrated
 * build's masks; id 0 (the APB group) takes 0x71FFFFF, ids 1 (CXC_CE) and
 * 2 (MEM) count every bit as a panic. */
constexpr uint32_t k_umac_panic_mask[17] = {
    0x71FFFFFu,
    0xFFFFFFFFu,
    0xFFFFFFFFu,
    0xF7FFFBFEu,
    0x3FFFFu,
    0xFFFFFFFFu,
    0,
    0,
    0,
    8u,
    0,
    0x3FFFFFFu,
    0x1Fu,
    0x2EFFFu,
    0x7FFDu,
    0x3000u,
    0xEu,
};

}  // namespace

uint32_t whal_pmac_isr_s20_read(uint32_t mac_id)
{
    uint32_t b = 0;
    return pmac_block(mac_id, &b) ? hwio_read(reg(b + EXT_PMAC_ISR_S20)) : 0;
}

void whal_pmac_isr_s20_ack(uint32_t mac_id)
{
    uint32_t b = 0;
    if (!pmac_block(mac_id, &b))
        return;
    const uint32_t v = hwio_read(reg(b + EXT_PMAC_ISR_S20));
    if (v != 0)
        hwio_write(reg(b + EXT_PMAC_ISR_S20), v);
}

void whal_wsi_intr_setup(void)
{
    hwio_write(reg(EXT_WSI_P_STATUS), 2);
    hwio_write(reg(EXT_WSI_S1_STATUS), 0x3F);
    hwio_write(reg(EXT_WSI_P_ENABLE), 2);
    hwio_write(reg(EXT_WSI_S1_ENABLE), 0x3F);
}

void whal_intr_umac_clear_all(void)
{
    whal_intr_umac_flags = 0;
    if (hwio_read(reg(EXT_UMAC_INTR_SUMMARY)) != 0)
        for (uint32_t g = 1; g <= EXT_UMAC_INTR_GROUPS; g++)
            hwio_write(reg(EXT_UMAC_INTR_SUMMARY + 4 * g), 0);
    hwio_write(reg(EXT_UMAC_INTR_SUMMARY), 0);
}

uint32_t whal_intr_umac_panic_bits(uint32_t group_id, uint32_t status)
{
    if (group_id >= sizeof k_umac_panic_mask / sizeof k_umac_panic_mask[0])
        return 0;
    return status & k_umac_panic_mask[group_id];
}
