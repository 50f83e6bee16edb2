/*
 * The bus-timeout detector (ABT_Init, list 1) and the NoC error handler.
 * Each handler runs on the idle context, reads its status registers and
 * reports through the error path: every hung slave by name and status,
 * then their count; a NoC error with its two error addresses and map.
 */
#include "aon/aon_hw.h"
#include "aon/aon_log.h"
#include "aon/err/err.h"
#include "kora/aon/aonk.h"

namespace {

const char *const k_slaves[] = {
    "PCNOC_0_BUS_TIMEOUT",
    "PCNOC_1_BUS_TIMEOUT",
    "PCNOC_2_BUS_TIMEOUT",
    "PCNOC_3_BUS_TIMEOUT",
    "PCNOC_4_BUS_TIMEOUT",
    "PCNOC_5_BUS_TIMEOUT",
    "WLSX_WAHB_TSLV",
    "WLSX_APB_TSLV",
    "SNOC_TIMEOUT0_PCIE_XS",
    "SNOC_TIMEOUT1_VDSS_STM",
    "SNOC_TIMEOUT5_WLSX_MAC",
};
constexpr uint32_t k_nslaves = sizeof k_slaves / sizeof k_slaves[0];

void abt_save(void) {}
void abt_restore(void) { aonk_reg_write_fx(aon_hw::ABT_ENABLE, (1u << k_nslaves) - 1); }

void abt_isr(void *)
{
    uint32_t hung = 0;
    for (uint32_t i = 0; i < k_nslaves; i++) {
        uint32_t status = aonk_reg_read(aon_hw::ABT_STATUS0 + 4 * i);
        if (status == 0)
            continue;
        hung++;
        AON_LOG(
            "ABTimeout: AHB Bus hang is detected, Name : %s Interrupt status:= %d !!!", AON_PTR(k_slaves[i]), status);
    }
    ERR_FATAL("ABTimeout: AHB Bus hang is detected, Number of bus hang detected := %d !!!", hung, 0, 0);
}

void noc_isr(void *)
{
    ERR_FATAL("NOC ERROR DETECTED. PCNOCADDR 0x%x SNOCADDR 0x%x NOCMAP 0x%x",
              aonk_reg_read(aon_hw::NOC_PCNOC_ERR_ADDR),
              aonk_reg_read(aon_hw::NOC_SNOC_ERR_ADDR),
              aonk_reg_read(aon_hw::NOC_ERR_MAP));
}

}  // namespace

void ABT_Init(void)
{
    if (aonk_irq_register(aon_hw::IRQ_BUS_TIMEOUT, abt_isr, nullptr) != AONK_OK)
        ERR_FATAL("ABTimeout: Failed to register interrupt %d", aon_hw::IRQ_BUS_TIMEOUT, 0, 0);
    aonk_reg_write_fx(aon_hw::ABT_ENABLE, (1u << k_nslaves) - 1);
    if (aonk_save_restore_register(abt_save, abt_restore) != AONK_OK)
        ERR_FATAL("ABT_Init: Kora save/restore registration failed", 0, 0, 0);
}

void err_noc_init(void)
{
    if (aonk_irq_register(aon_hw::IRQ_NOC_ERROR, noc_isr, nullptr) != AONK_OK)
        ERR_FATAL("ABTimeout: Failed to register interrupt %d", aon_hw::IRQ_NOC_ERROR, 0, 0);
}
