/*
 * The host peer's FIPS test of the MAC's AES engine and its answer.
 *
 * Command 0x4017: a fixed part of tag wmi_pdev_cmd_tag(0x4017) {pdev id,
 * operation (0: encipher), engine (0 or 1), key length (16 or 32), the key
 * (32 bytes, zero after its length), data length (a multiple of 16)}, then
 * a byte array (tag 0x11) of the data, padded to a word.
 *
 * Answer 0x400a: {0x1e0: pdev id, status, data length}, then a byte array
 * of the result (the data length; nothing when the status is not 0).  The
 * decoder checks every header and length against the bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_CMD_PDEV_FIPS = 0x4017;
constexpr uint32_t WMI_HOST_EVT_PDEV_FIPS = 0x400A;

struct wmi_fips_req {
    uint32_t pdev_id = 1;
    uint32_t op = 0;
    uint32_t engine = 0;
    std::vector<uint8_t> key;      /* at most 32 bytes go into the key field */
    uint32_t key_len = UINT32_MAX; /* the length word; UINT32_MAX: key.size() */
    std::vector<uint8_t> data;
    uint32_t data_len = UINT32_MAX; /* the length word; UINT32_MAX: data.size() */
};
std::vector<uint8_t> wmi_pdev_fips_tlvs(const wmi_fips_req &r);

struct wmi_fips_result {
    uint32_t pdev_id = 0;
    uint32_t status = 0;
    std::vector<uint8_t> data;
};
bool wmi_fips_result_decode(const uint8_t *p, size_t n, wmi_fips_result &out, std::string *why = nullptr);

/* The readable line of 0x400a ("fips pdev 1 status 0: 16 bytes 69c4..."),
 * or "" for another event. */
std::string wmi_fips_event_detail(const wmi_event &e);

}  // namespace host
