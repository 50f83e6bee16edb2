/*
 * The PCIe radio chip's MAC register window: where MAC 0's window sits in
 * the chip and the registers of its blocks that the MAC layer drives.
 *
 * Offsets of registers are from the MAC window's base; the window's own
 * place is a chip offset.  Constants only: the firmware and the hardware
 * model include this header alike.
 */
#pragma once

#include <cstdint>

/* MAC 0's register window: chip offset and the window's description word. */
constexpr uint32_t MAC_WINDOW = 0xA80000u;
constexpr uint32_t MAC_WINDOW_DESC = 0x10u;
constexpr uint32_t MAC_WINDOW_BYTES = 0x40000u;

/* The AES block engine of the known-answer test. */
constexpr uint32_t MAC_FIPS_CTRL = 0x27020u;
constexpr uint32_t MAC_FIPS_CTRL_START = 1u << 0;   /* reads 1 while busy */
constexpr uint32_t MAC_FIPS_CTRL_KEY256 = 1u << 1;  /* 0: 128-bit key */
constexpr uint32_t MAC_FIPS_CTRL_ENGINE = 1u << 2;  /* engine select */
constexpr uint32_t MAC_FIPS_KEY = 0x27024u;         /* 8 words */
constexpr uint32_t MAC_FIPS_KEY_WORDS = 8u;
constexpr uint32_t MAC_FIPS_DATA_IN = 0x27044u;     /* 4 words */
constexpr uint32_t MAC_FIPS_DATA_OUT = 0x27054u;    /* 4 words */
constexpr uint32_t MAC_FIPS_BLOCK_WORDS = 4u;
