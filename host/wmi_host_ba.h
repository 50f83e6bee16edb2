/*
 * The host peer's block-ack negotiation and beamforming configuration
 * commands.
 *
 *   0x8001 manual, 0x8002 ADDBA, 0x8004 DELBA, 0x8005 ADDBA response
 *           status, 0x8006 Block Ack Request: tag 0x428 {vdev id, peer
 *           MAC (bytes 0-3, then 4-5), tid, value 2 (DELBA reason or
 *           response status), value 3 (DELBA initiator)};
 *   0x1E003 beamformee configuration: tag 0x429 {parameter id, value};
 * none answered.
 */
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

constexpr uint32_t WMI_HOST_CMD_BA_MANUAL = 0x8001;
constexpr uint32_t WMI_HOST_CMD_BA_ADDBA = 0x8002;
constexpr uint32_t WMI_HOST_CMD_BA_DELBA = 0x8004;
constexpr uint32_t WMI_HOST_CMD_BA_RESP = 0x8005;
constexpr uint32_t WMI_HOST_CMD_BA_REQ = 0x8006;
constexpr uint32_t WMI_HOST_CMD_TXBF_CONFIG = 0x1E003;
constexpr uint16_t WMI_HOST_TAG_BA_NEG = 0x428;
constexpr uint16_t WMI_HOST_TAG_TXBF_CONFIG = 0x429;

std::vector<uint8_t> wmi_ba_neg_tlvs(uint32_t vdev_id, const std::array<uint8_t, 6> &mac, uint32_t tid, uint32_t value2,
                                     uint32_t value3);
std::vector<uint8_t> wmi_txbf_config_tlvs(uint32_t param_id, uint32_t value);

}  // namespace host
