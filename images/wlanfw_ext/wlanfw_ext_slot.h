/*
 * The attached-radio image's slot: the one value the two slot executables
 * differ in.  slot_a.cpp and slot_b.cpp each define the record; the process
 * entry hands its firmware part to the platform before the first thread and
 * its chip part (where the chip's register space lies, and its bus address)
 * to the hardware model.
 */
#pragma once

#include <cstdint>

#include "platform/platform_image_slot.h"

struct wlanfw_ext_slot_desc {
    const char *name; /* "A" or "B" */
    fw_image_slot fw;
    uint32_t chip_v; /* the chip's register space in this process */
    uint64_t chip_p; /* its bus address */
};

extern const wlanfw_ext_slot_desc wlanfw_ext_slot;
