/*
 * The host peer's vdev commands: create (0x5001) and delete (0x5002), and
 * the delete response (0x5006) that answers a delete once the image has
 * torn the vdev down.  Create has no answer.
 *
 * Create: the fixed part (tag 0x35: vdev id, type 1 AP / 2 STA / 3 IBSS /
 * 4 monitor, sub-type, MAC address as two words, a stream count, pdev id,
 * flags, id of the transmitting vdev, a reserved word and a last word),
 * then, for a multi-link vdev, an array (tag 0x12) of one 12-byte record
 * {header, MLD address as two words}.  Delete: tag 0x3E, the vdev id.
 *
 * The decoder reads nothing past the bytes it is given and says why a
 * malformed response does not decode.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_VDEV_CREATE = 0x5001;
constexpr uint32_t WMI_HOST_CMD_VDEV_DELETE = 0x5002;
constexpr uint32_t WMI_HOST_CMD_VDEV_SET_PARAM = 0x5008;
constexpr uint32_t WMI_HOST_EVT_VDEV_DELETE_RESP = 0x5006;
constexpr uint16_t WMI_HOST_TAG_VDEV_CREATE = 0x35;
constexpr uint16_t WMI_HOST_TAG_VDEV_DELETE = 0x3E;
constexpr uint16_t WMI_HOST_TAG_VDEV_MLO = 0x3F;
constexpr uint16_t WMI_HOST_TAG_VDEV_SET_PARAM = 0x40;
constexpr uint16_t WMI_HOST_TAG_VDEV_DELETE_RESP = 450;

constexpr uint32_t WMI_HOST_VDEV_TYPE_AP = 1;
constexpr uint32_t WMI_HOST_VDEV_TYPE_STA = 2;
constexpr uint32_t WMI_HOST_VDEV_TYPE_IBSS = 3;
constexpr uint32_t WMI_HOST_VDEV_TYPE_MONITOR = 4;

struct wmi_vdev_create_params {
    uint32_t vdev_id = 0;
    uint32_t type = WMI_HOST_VDEV_TYPE_AP;
    uint32_t subtype = 0;
    uint8_t mac[6] = {0x02, 0x0A, 0xF5, 0x10, 0x20, 0x31};
    uint32_t streams = 0;
    uint32_t pdev_id = 1;
    uint32_t flags = 0;
    uint32_t vdevid_trans = 0;
    uint32_t last = 0;
    bool mlo = false;            /* send the multi-link record */
    uint8_t mld[6] = {};
};

std::vector<uint8_t> wmi_vdev_create_tlvs(const wmi_vdev_create_params &p);
std::vector<uint8_t> wmi_vdev_delete_tlvs(uint32_t vdev_id);
/* Set parameter: tag 0x40, {vdev id, the host's parameter id, value}. */
std::vector<uint8_t> wmi_vdev_set_param_tlvs(uint32_t vdev_id, uint32_t param_id, uint32_t value);

/* Event 0x5006: one TLV (tag 450, 4 bytes), the vdev id. */
struct wmi_vdev_delete_resp {
    uint32_t vdev_id = 0;
};
bool wmi_vdev_delete_resp_decode(const uint8_t *p, size_t n, wmi_vdev_delete_resp &out, std::string *why = nullptr);

/* "vdev create: vdev 0 type 1 (AP) sub-type 0 MAC 02:0a:f5:10:20:31 pdev 1 flags 0x0". */
std::string wmi_vdev_create_line(const wmi_vdev_create_params &p);
/* "vdev delete response: vdev 0" ("vdev delete response: malformed: <why>")
 * for 0x5006; "" for any other event. */
std::string wmi_vdev_event_detail(const wmi_event &e);

}  // namespace host
