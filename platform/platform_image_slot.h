/*
 * The radio slot an image of the integrated family runs for: a value of the
 * process entry's image description, handed over before the first thread,
 * never a build switch of a library.
 *
 * wlanfw_int runs the host chip's own radio (protection domain 2, no PCIe,
 * multi-link chip 0); each attached-radio slot executable hands its own
 * record (protection domain, PCIe index and window, firmware-service
 * instance, multi-link chip).  Read-only once the image's threads run.
 */
#pragma once

#include <cstdint>

struct fw_image_slot {
    uint8_t pd_id;          /* protection domain id */
    uint8_t attached;       /* 1: the radio sits behind PCIe */
    uint8_t pcie_index;     /* PCIe instance of the radio */
    uint8_t mlo_chip_id;    /* multi-link chip id */
    uint32_t pcie_window;   /* the instance's one-to-one PCIe window */
    uint32_t wlfw_instance; /* instance id of the firmware service */
};

/* The integrated radio: domain 2, chip 0, service instance 2. */
inline constexpr fw_image_slot k_fw_image_slot_int = {2, 0, 0, 0, 0, 2};

/* The entry's record (kept by address; the record outlives the image). */
void fw_image_slot_set(const fw_image_slot *slot);
/* The record in force: the integrated radio's until an entry sets one. */
const fw_image_slot &fw_image_slot_get(void);
