/* Slot A: protection domain 3, PCIe index 0 with its window, firmware
 * service instance 97, multi-link chip 1. */
#include "images/wlanfw_ext/wlanfw_ext_slot.h"

const wlanfw_ext_slot_desc wlanfw_ext_slot = {"A", {3, 1, 0, 1, 0x20000000u, 97}, 0x60000000u, 0x40000000ull};
