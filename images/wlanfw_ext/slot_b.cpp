/* Slot B: protection domain 4, PCIe index 1 with its window, firmware
 * service instance 98, multi-link chip 2. */
#include "images/wlanfw_ext/wlanfw_ext_slot.h"

const wlanfw_ext_slot_desc wlanfw_ext_slot = {"B", {4, 1, 1, 2, 0x18000000u, 98}, 0x64000000u, 0x44000000ull};
