/*
 * CRC helpers of the PCIe-radio image: the 16-, 30- and 32-bit checks the
 * framing code needs (the WCI-2 frame check is crc16_bits, its build the
 * chained helper).  Lengths in bits may end inside a byte: the last
 * byte's remaining bits are taken in the helper's bit order (high bits
 * first where the helper shifts out the most significant bit, low bits
 * first in the reflected helpers).  The chained helpers start from the
 * complement of the value given, so that a message checked in pieces,
 * each piece with the result of the one before (0 for the first), gives
 * the result over the whole message.  A null data pointer stops the
 * image.
 */
#pragma once

#include <cstdint>

/* Polynomial 0x1021, most significant bit first, start 0xFFFF,
 * complemented (CRC-16/GENIBUS over whole bytes). */
uint16_t crc16_bits(const uint8_t *data, uint32_t bits);
/* Polynomial 0x8408, least significant bit first, start 0xFFFF,
 * complemented (CRC-16/X-25 over whole bytes). */
uint16_t crc16_reflected_bits(const uint8_t *data, uint32_t bits);
/* Polynomial 0x2030B9C7 of 30 bits, start all ones, complemented
 * (CRC-30/CDMA over whole bytes). */
uint32_t crc30_bits(const uint8_t *data, uint32_t bits);
uint32_t crc30_chained(const uint8_t *data, uint32_t bits, uint32_t value);
uint16_t crc16_chained(const uint8_t *data, uint32_t bytes, uint16_t value);
uint16_t crc16_reflected_chained(const uint8_t *data, uint32_t bytes, uint16_t value);
/* Polynomial 0x04C11DB7, most significant bit first, start value, not
 * complemented. */
uint32_t crc32_bits(const uint8_t *data, uint32_t bits, uint32_t value);
