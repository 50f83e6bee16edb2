/*
 * Model of the MAC's slot-3 receive address and its address mask.
 *
 * On the chip the receive unit compares each frame's receiver address with
 * slot 3 under the mask; here the two register pairs are plain storage and
 * the comparison is done on demand for tests and the model's own receive.
 */
#include "hw/hw_model.h"

namespace hw_model {

namespace {

void unpack(uint32_t lo, uint32_t hi, uint8_t out[6])
{
    for (uint32_t i = 0; i < 4; i++)
        out[i] = (uint8_t)(lo >> (8 * i));
    out[4] = (uint8_t)hi;
    out[5] = (uint8_t)(hi >> 8);
}

}  // namespace

void mac_sta_addr3(uint32_t mac_base, uint8_t addr[6], uint8_t mask[6])
{
    unpack(peek(mac_base + MAC_STA_ADDR3_LO), peek(mac_base + MAC_STA_ADDR3_HI), addr);
    unpack(peek(mac_base + MAC_ADDR_MASK_LO), peek(mac_base + MAC_ADDR_MASK_HI), mask);
}

bool mac_addr3_accepts(uint32_t mac_base, const uint8_t addr[6])
{
    uint8_t base[6], mask[6];
    mac_sta_addr3(mac_base, base, mask);
    for (uint32_t i = 0; i < 6; i++)
        if (((addr[i] ^ base[i]) & mask[i]) != 0)
            return false;
    return true;
}

}  // namespace hw_model
