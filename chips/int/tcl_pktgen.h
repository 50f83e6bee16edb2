/*
 * The integrated chip: the classifier's transmit ring of the packet
 * generator, its completion ring, and the per-MAC counters the factory
 * test reads.
 *
 * The firmware posts 32-byte descriptors into the transmit ring (bus
 * address, entry count, its head register) and the MAC answers each one
 * with a two-word completion in the completion ring (its head register;
 * the firmware's tail register gives the room back).  The MAC raises
 * interrupt id 24 when completions wait and id 26 when the transmit ring
 * has room again.  Offsets here are from the block's base.  Constants
 * only: the firmware and the hardware model include this header alike.
 */
#pragma once

#include <cstdint>

#include "chips/int/umac.h"

constexpr uint32_t TCL_PKTGEN_BASE = TCL_BASE + 0x3000u;
constexpr uint32_t TCL_PKTGEN_SIZE = 0x800u;

/* Transmit ring: base (bus address, bits 32-39 in BASE_HI), entries, the
 * firmware's head and the MAC's tail (entry indexes). */
constexpr uint32_t TCL_PKTGEN_TX_BASE_LO = TCL_PKTGEN_BASE + 0x00u;
constexpr uint32_t TCL_PKTGEN_TX_BASE_HI = TCL_PKTGEN_BASE + 0x04u;
constexpr uint32_t TCL_PKTGEN_TX_ENTRIES = TCL_PKTGEN_BASE + 0x08u;
constexpr uint32_t TCL_PKTGEN_TX_HEAD = TCL_PKTGEN_BASE + 0x0Cu;
constexpr uint32_t TCL_PKTGEN_TX_TAIL = TCL_PKTGEN_BASE + 0x10u;
/* Completion ring: the MAC's head, the firmware's tail. */
constexpr uint32_t TCL_PKTGEN_CMPL_BASE_LO = TCL_PKTGEN_BASE + 0x14u;
constexpr uint32_t TCL_PKTGEN_CMPL_BASE_HI = TCL_PKTGEN_BASE + 0x18u;
constexpr uint32_t TCL_PKTGEN_CMPL_ENTRIES = TCL_PKTGEN_BASE + 0x1Cu;
constexpr uint32_t TCL_PKTGEN_CMPL_HEAD = TCL_PKTGEN_BASE + 0x20u;
constexpr uint32_t TCL_PKTGEN_CMPL_TAIL = TCL_PKTGEN_BASE + 0x24u;
/* The three set-up words of the generator's path (plain registers). */
constexpr uint32_t TCL_PKTGEN_CFG0 = TCL_PKTGEN_BASE + 0x28u;
constexpr uint32_t TCL_PKTGEN_CFG1 = TCL_PKTGEN_BASE + 0x2Cu;
constexpr uint32_t TCL_PKTGEN_CFG2 = TCL_PKTGEN_BASE + 0x30u;
/* Reset: bit 0 the transmit ring, bit 1 the completion ring, bit 2 the
 * counters; a write of the bits resets those blocks and reads back 0. */
constexpr uint32_t TCL_PKTGEN_RESET = TCL_PKTGEN_BASE + 0x34u;
constexpr uint32_t TCL_PKTGEN_RESET_TX = 1u << 0;
constexpr uint32_t TCL_PKTGEN_RESET_CMPL = 1u << 1;
constexpr uint32_t TCL_PKTGEN_RESET_CNT = 1u << 2;

/* Transmit descriptor, eight words. */
constexpr uint32_t TCL_PKTGEN_DESC_WORDS = 8u;
constexpr uint32_t TCL_PKTGEN_DESC_BUF_LO = 0u; /* word 0: buffer bus address bits 0-31 */
constexpr uint32_t TCL_PKTGEN_DESC_BUF_HI = 1u; /* word 1: bits 0-7 bus address bits 32-39 */
constexpr uint32_t TCL_PKTGEN_DESC_LEN = 2u;    /* word 2: bits 0-15 bytes, bits 16-17 MAC id */
constexpr uint32_t TCL_PKTGEN_DESC_LEN_MASK = 0xFFFFu;
constexpr uint32_t TCL_PKTGEN_DESC_MAC_SHIFT = 16u;
constexpr uint32_t TCL_PKTGEN_DESC_MAC_MASK = 0x3u;
constexpr uint32_t TCL_PKTGEN_DESC_COOKIE = 3u; /* word 3: bits 0-15 the cookie */
constexpr uint32_t TCL_PKTGEN_DESC_RATE = 4u;   /* word 4: bits 0-15 rate code, 16-18 bandwidth */
constexpr uint32_t TCL_PKTGEN_DESC_BW_SHIFT = 16u;
constexpr uint32_t TCL_PKTGEN_DESC_BW_MASK = 0x7u;
constexpr uint32_t TCL_PKTGEN_DESC_POWER = 5u; /* word 5: bits 0-7 power (signed, 0.5 dBm), 8-15 tries */
constexpr uint32_t TCL_PKTGEN_DESC_TRIES_SHIFT = 8u;
constexpr uint32_t TCL_PKTGEN_DESC_FLAGS = 6u; /* word 6: rc_flags, bits 0-7 the transmit chains */
constexpr uint32_t TCL_PKTGEN_DESC_CHAINS_MASK = 0xFFu;
constexpr uint32_t TCL_PKTGEN_DESC_MODE = 7u;  /* word 7: bit 0 generator flag, bits 8-15 MPDUs */
constexpr uint32_t TCL_PKTGEN_DESC_GEN_FLAG = 1u << 0;
constexpr uint32_t TCL_PKTGEN_DESC_MPDUS_SHIFT = 8u;

/* Completion entry, two words: word 0 bits 0-15 the cookie, bits 16-17
 * the MAC id; word 1 the status (0 sent). */
constexpr uint32_t TCL_PKTGEN_CMPL_WORDS = 2u;
constexpr uint32_t TCL_PKTGEN_CMPL_COOKIE_MASK = 0xFFFFu;
constexpr uint32_t TCL_PKTGEN_CMPL_MAC_SHIFT = 16u;
constexpr uint32_t TCL_PKTGEN_CMPL_MAC_MASK = 0x3u;

/* Per-MAC counters (read only): MAC m at TCL_PKTGEN_CNT(m). */
constexpr uint32_t TCL_PKTGEN_CNT_BASE = TCL_PKTGEN_BASE + 0x100u;
constexpr uint32_t TCL_PKTGEN_CNT_STEP = 0x200u;
constexpr uint32_t TCL_PKTGEN_CNT_MACS = 3u;
constexpr uint32_t TCL_PKTGEN_CNT(uint32_t mac) { return TCL_PKTGEN_CNT_BASE + mac * TCL_PKTGEN_CNT_STEP; }
constexpr uint32_t TCL_PKTGEN_CNT_TX_MPDU = 0x00u; /* MPDUs sent */
constexpr uint32_t TCL_PKTGEN_CNT_TX_BYTES = 0x04u;
constexpr uint32_t TCL_PKTGEN_CNT_TX_FAIL = 0x08u;
constexpr uint32_t TCL_PKTGEN_CNT_RX_FCS_OK = 0x10u; /* MPDUs received with a good FCS */
constexpr uint32_t TCL_PKTGEN_CNT_RX_FCS_FAIL = 0x14u;
constexpr uint32_t TCL_PKTGEN_CNT_RX_RSSI_SUM = 0x18u; /* signed sum of the good MPDUs' RSSI */
constexpr uint32_t TCL_PKTGEN_CNT_RX_RSSI_CNT = 0x1Cu;
/* Per receive chain (0 and 1) of the good MPDUs: the signed sum of the
 * chain's RSSI (2 words) and the MPDUs the chain had a reading for (2
 * words). */
constexpr uint32_t TCL_PKTGEN_CNT_RX_CHAINS = 2u;
constexpr uint32_t TCL_PKTGEN_CNT_RX_CHAIN_RSSI_SUM = 0x20u;
constexpr uint32_t TCL_PKTGEN_CNT_RX_CHAIN_RSSI_CNT = 0x28u;
/* Good RTS and CTS frames received (also counted as good MPDUs). */
constexpr uint32_t TCL_PKTGEN_CNT_RX_RTS = 0x30u;
constexpr uint32_t TCL_PKTGEN_CNT_RX_CTS = 0x34u;
constexpr uint32_t TCL_PKTGEN_CNT_HIST = 16u;
constexpr uint32_t TCL_PKTGEN_CNT_TX_MCS_HIST = 0x40u;   /* 16 words: MPDUs sent by MCS */
constexpr uint32_t TCL_PKTGEN_CNT_TX_BW_HIST = 0x80u;    /* 16 words: MPDUs sent by bandwidth */
constexpr uint32_t TCL_PKTGEN_CNT_RX_USER_OK = 0xC0u;    /* 16 words: good MPDUs by user */
constexpr uint32_t TCL_PKTGEN_CNT_RX_USER_FAIL = 0x100u; /* 16 words: FCS failures by user */
