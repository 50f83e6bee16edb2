/*
 * The MU EDCA parameters event the image sends when its MU EDCA records
 * change:
 *   0x1D01E: tag 0x32A of 68 bytes {pdev id + 1, AIFSN, ECWmin, ECWmax and
 *   MU EDCA timer of each AC in the order best effort, background, video,
 *   voice}, u32 words.
 */
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/wmi_host.h"

namespace host {

constexpr uint32_t WMI_HOST_EVT_MUEDCA_PARAMS = 0x1D01E;
constexpr uint16_t WMI_HOST_TAG_MUEDCA_PARAMS = 0x32A;

struct wmi_muedca_params {
    uint32_t pdev_id_plus1 = 0;
    std::array<uint32_t, 4> aifsn{}, ecwmin{}, ecwmax{}, timer{};
};
bool wmi_muedca_params_decode(const uint8_t *p, size_t n, wmi_muedca_params &out, std::string *why);
/* "mu edca pdev N: aifsn a b c d ecwmin ... ecwmax ... timer ...", or "". */
std::string wmi_muedca_event_detail(const wmi_event &e);

}  // namespace host
