/*
 * The host peer's block-ack and beamforming commands (layouts in
 * wmi_host_ba.h).
 */
#include "host/wmi_host_ba.h"

#include "host/wmi_host.h"

namespace host {

std::vector<uint8_t> wmi_ba_neg_tlvs(uint32_t vdev_id, const std::array<uint8_t, 6> &mac, uint32_t tid, uint32_t value2,
                                     uint32_t value3)
{
    const uint32_t lo = (uint32_t)mac[0] | (uint32_t)mac[1] << 8 | (uint32_t)mac[2] << 16 | (uint32_t)mac[3] << 24;
    const uint32_t hi = (uint32_t)mac[4] | (uint32_t)mac[5] << 8;
    return wmi_tlv_u32(WMI_HOST_TAG_BA_NEG, {vdev_id, lo, hi, tid, value2, value3});
}

std::vector<uint8_t> wmi_txbf_config_tlvs(uint32_t param_id, uint32_t value)
{
    return wmi_tlv_u32(WMI_HOST_TAG_TXBF_CONFIG, {param_id, value});
}

}  // namespace host
