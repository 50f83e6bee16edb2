/*
 * The MAC's single-bit and small-field controls that the WAL sets and the
 * MAC reset re-applies: the MAC mode, the BSS enable bits, the transmit
 * PCU bits and value, window 0x1B0 and the multi-link table address.
 *
 * Each setter writes its registers and keeps its value in the MAC's
 * reset-state record (whal_dev.h) together.  Called on the WAL's thread or
 * from the MAC reset, which holds both MAC locks; none takes a lock.
 */
#pragma once

#include <cstdint>

struct whal_dev;
struct whal_reset_state;

/* Window 0x9210 bit 16 set for mode 2, cleared otherwise; the record and
 * the handle keep mode. */
void whal_set_mac_mode(whal_dev *whal, uint32_t mode);
/* Record flags bit 0 = on, then bit 27 of 0xC678, bit 31 of 0xC04C, bit 0
 * of 0xC678, bit 1 of 0xC9E0, bit 9 of 0xC9DC and bit 31 of 0xC29C set
 * (on) or cleared, in that order. */
void whal_set_bss_ctrl(whal_dev *whal, uint32_t on);
/* Window 0xF030 bit 4 of the MAC window at regs = on; record flags bit 5
 * = on. */
void whal_set_txpcu_bit4(uint32_t mac_id, uintptr_t regs, uint32_t on);
/* A value above 0xFFFFFF goes into window 0xF028 (bit 31 and bits 24-25
 * set, bits 0-23 the value) and bits 0-23 of 0xC0B8; the record keeps
 * every value. */
void whal_set_txpcu_value(whal_dev *whal, uint32_t mac_id, uint32_t value);
/* Window 0xF030 bits 11-17 = b bits 0-6, one bit at a time from bit 17
 * down; then the PHY's reset-interface command 0x507 with a and 1. */
void whal_set_txpcu_bits(whal_dev *whal, uint32_t a, uint32_t b);
/* Window 0x1B0 bits 0-8 = win1b0_value when the record's win1b0_valid is
 * non-zero. */
void whal_apply_win1b0_cfg(whal_dev *whal, const whal_reset_state *rec);
/* With multi-link hardware only: the multi-link table's bus address, low
 * word into window 0xCE0C and bits 32-39 (the low byte of high) into bits
 * 0-7 of 0xCE10 with bit 16 set; bit 12 of 0xCCBC cleared; 0xCE04 and
 * 0xCE08 = 0x11111111.  The second argument is not read. */
void whal_set_mlo_table_addr(whal_dev *whal, uint32_t ignored, uint32_t low, uint32_t high);

/* Writes byte lane lane (0-3) of the MAC register at window offset off to
 * value, keeping the register's other lanes. */
void whal_mac_reg_byte_write(whal_dev *whal, uint32_t off, uint32_t lane, uint32_t value);
/* The MAC's queue-size registers: the per-TID bytes of TIDs 0-7 (byte
 * lane tid % 4 of WHAL_MAC_TID_QSIZE_REG + 4 x (tid / 4)) and the three
 * access-category registers. */
#define WHAL_MAC_TID_QSIZE_REG 0x10B70u
#define WHAL_MAC_AC_QSIZE_REG0 0x10B64u
#define WHAL_MAC_AC_QSIZE_REGS 3u
