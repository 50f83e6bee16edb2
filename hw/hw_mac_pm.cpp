/*
 * The MAC's power-management block (see hw_mac_pm.h).  Its registers are
 * plain storage of the register space; the block writes them, and raises
 * its sources through the per-MAC interrupt family.
 */
#include "hw/hw_mac_pm.h"

#include "hw/hw_mac_intr.h"
#include "hw/hw_model.h"

namespace hw_mac_pm {

void install()
{
    for (uint32_t mac = 0; mac < MACS; mac++) {
        hw_model::poke(reg(mac, MAC_PM_CAP_OFF), MAC_PM_CAP_PRESENT);
        hw_model::poke(reg(mac, MAC_PM_STATUS_OFF), 0);
        for (uint32_t i = 0; i < MAC_PM_ACT_WORDS; i++)
            hw_model::poke(reg(mac, MAC_PM_ACT0_OFF + 4 * i), 0);
    }
}

void uninstall()
{
    for (uint32_t mac = 0; mac < MACS; mac++)
        hw_model::poke(reg(mac, MAC_PM_CAP_OFF), 0);
}

bool present(uint32_t mac)
{
    return mac < MACS && (hw_model::peek(reg(mac, MAC_PM_CAP_OFF)) & MAC_PM_CAP_PRESENT) != 0;
}

void set_state(uint32_t mac, uint8_t first, uint8_t second)
{
    if (mac >= MACS)
        return;
    hw_model::poke(reg(mac, MAC_PM_STATUS_OFF),
                   (uint32_t)first << MAC_PM_STATE_A_SHIFT | (uint32_t)second << MAC_PM_STATE_B_SHIFT);
}

void set_activity(uint32_t mac, uint32_t idx, uint32_t word)
{
    if (mac >= MACS || idx >= MAC_PM_ACT_WORDS)
        return;
    hw_model::poke(reg(mac, MAC_PM_ACT0_OFF + 4 * idx), word);
}

void raise(uint32_t mac, uint32_t bits)
{
    bits &= INTR_IDLE_BIT | INTR_ACTIVE_BIT;
    if (mac >= MACS || bits == 0)
        return;
    hw_model::mac_intr_raise_block(mac, INTR_BLOCK, bits);
}

}  // namespace hw_mac_pm
