/*
 * CRC-32 of the IEEE 802.3 polynomial (reflected, initial value and final
 * inversion all ones): the short SSID of an SSID, as probe requests carry
 * it in their Short SSID List and 6 GHz discovery compares it.
 *
 * A pure function of its bytes: any thread, no state.
 */
#pragma once

#include <cstdint>

/* The CRC-32 of length bytes at bytes ("123456789" gives 0xCBF43926);
 * 0 for no bytes. */
uint32_t wlan_crc32(const uint8_t *bytes, uint32_t length);
