/*
 * The integrated radio's hardware model as one image process installs it:
 * every block the integrated family's program drives from start-up, with
 * the interrupt lines of the image's configuration table, and the host
 * link's attachments.  wlanfw_int installs it at its fixed window; an
 * attached-radio slot installs the same blocks and puts its chip
 * (hw_ext_chip.h) in front of them.
 */
#pragma once

#include <cstdint>

namespace hw_radio {

struct lines {
    uint32_t tx_status;
    uint32_t mac0;
    uint32_t mlo_wsi;
    uint32_t mlo_doorbell_first;
    uint32_t coex_sum;
};

/* Before the host link opens. */
void install(const lines &l);
/* Once the host link is open. */
void link_attach(void);

}  // namespace hw_radio
