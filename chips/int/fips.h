/*
 * The integrated chip: the MAC's stand-alone AES engine (the FIPS engine),
 * which the firmware drives register by register outside the MAC's own
 * transmit and receive crypto.
 *
 * Every block is a base in the WLSX window and every register the block's
 * base plus its offset.  Constants only: the firmware and the hardware
 * model include this header alike.
 */
#pragma once

#include "chips/int/lmac.h"
#include "chips/int/window.h"

/* FIPS: the AES engine's block. */
constexpr uint32_t FIPS_BASE = WLSX_BASE_ADDR + 0x094B000u;
/* The key, eight words; key byte 4n is bits 0-7 of word n. */
constexpr uint32_t FIPS_KEY0 = FIPS_BASE + 0x028u;
constexpr uint32_t FIPS_KEY_WORDS = 8u;
/* Operation configuration: bits 0-3 mode nibble, bit 4 set, bit 5
 * direction (1 decrypt), bit 6 AAD present, bits 7-9 tag code. */
constexpr uint32_t FIPS_CONFIG = FIPS_BASE + 0x048u;
constexpr uint32_t FIPS_CONFIG_MODE_MASK = 0xFu;
constexpr uint32_t FIPS_CONFIG_ON = 1u << 4;
constexpr uint32_t FIPS_CONFIG_DECRYPT = 1u << 5;
constexpr uint32_t FIPS_CONFIG_AAD = 1u << 6;
constexpr uint32_t FIPS_CONFIG_TAG_SHIFT = 7u;
constexpr uint32_t FIPS_CONFIG_TAG_MASK = 0x7u << FIPS_CONFIG_TAG_SHIFT;
/* The tag codes: the tag is 2 x code + 2 bytes long. */
constexpr uint32_t FIPS_TAG_CODE_8 = 3u;
constexpr uint32_t FIPS_TAG_CODE_16 = 7u;
/* One 16-byte block in and out, four words each; byte 4n is bits 0-7 of
 * word n. */
constexpr uint32_t FIPS_DATA_IN0 = FIPS_BASE + 0x04Cu;
constexpr uint32_t FIPS_DATA_OUT0 = FIPS_BASE + 0x05Cu;
constexpr uint32_t FIPS_BLOCK_WORDS = 4u;
constexpr uint32_t FIPS_BLOCK_BYTES = 16u;
/* Command word 0: bit 0 direction, bits 1-4 mode byte, bits 17-31 payload
 * length bits 0-14. */
constexpr uint32_t FIPS_CMD0 = FIPS_BASE + 0x06Cu;
constexpr uint32_t FIPS_CMD0_DECRYPT = 1u << 0;
constexpr uint32_t FIPS_CMD0_MODE_SHIFT = 1u;
constexpr uint32_t FIPS_CMD0_MODE_MASK = 0xFu << FIPS_CMD0_MODE_SHIFT;
constexpr uint32_t FIPS_CMD0_LEN_SHIFT = 17u;
/* Command word 1: bit 0 payload length bit 15, bits 1-16 AAD length, bit
 * 17 final block, bits 18-22 valid bytes of the block, bits 23 and 24 the
 * block kind, bit 25 tag read, bits 28-31 kept across blocks. */
constexpr uint32_t FIPS_CMD1 = FIPS_BASE + 0x070u;
constexpr uint32_t FIPS_CMD1_LEN_HI = 1u << 0;
constexpr uint32_t FIPS_CMD1_LEN_HI_SHIFT = 15u; /* the payload length bit it holds */
constexpr uint32_t FIPS_CMD1_AAD_SHIFT = 1u;
constexpr uint32_t FIPS_CMD1_AAD_MASK = 0xFFFFu << FIPS_CMD1_AAD_SHIFT;
constexpr uint32_t FIPS_CMD1_FINAL = 1u << 17;
constexpr uint32_t FIPS_CMD1_COUNT_SHIFT = 18u;
constexpr uint32_t FIPS_CMD1_COUNT_MASK = 0x1Fu << FIPS_CMD1_COUNT_SHIFT;
constexpr uint32_t FIPS_CMD1_START = 1u << 23;     /* alone: the nonce block */
constexpr uint32_t FIPS_CMD1_AAD_BLOCK = 1u << 24; /* alone: an AAD block */
constexpr uint32_t FIPS_CMD1_PAYLOAD = FIPS_CMD1_START | FIPS_CMD1_AAD_BLOCK;
constexpr uint32_t FIPS_CMD1_TAG_READ = 1u << 25;
constexpr uint32_t FIPS_CMD1_KEPT_MASK = 0xFu << 28;
/* Run control: bit 0 start, bit 1 done. */
constexpr uint32_t FIPS_RUN = FIPS_BASE + 0x078u;
constexpr uint32_t FIPS_RUN_START = 1u << 0;
constexpr uint32_t FIPS_RUN_DONE = 1u << 1;
/* Engine mode: bits 0-2 mode (2 the authenticated mode), bit 3 enable, bit
 * 5 256-bit key. */
constexpr uint32_t FIPS_ENGINE = FIPS_BASE + 0x07Cu;
constexpr uint32_t FIPS_ENGINE_MODE_MASK = 0x7u;
constexpr uint32_t FIPS_ENGINE_MODE_CCM = 2u;
constexpr uint32_t FIPS_ENGINE_ENABLE = 1u << 3;
constexpr uint32_t FIPS_ENGINE_KEY256 = 1u << 5;
constexpr uint32_t FIPS_END = FIPS_ENGINE + 4u;

/* The DMAC's mirror of the engine enable (bit 3). */
constexpr uint32_t DMAC_FIPS_ENABLE = DMAC_BASE + 0x30A8u;
constexpr uint32_t DMAC_FIPS_ENABLE_BIT = 1u << 3;
