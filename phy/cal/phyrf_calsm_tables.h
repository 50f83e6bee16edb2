/*
 * The cal DB shadow tables of the calibration state machines: four
 * buffers (1184, 288, 3552 and 864 bytes) whose addresses a table of four
 * pointers publishes, described by a 60-byte descriptor with a 16-bit
 * marker and a marker byte.
 *
 * The calibration control's initialisation resets them and reloads them
 * from a stored cal DB image (its sections at 0x1C38D4, 0x1C3D74,
 * 0x1C3E94 and 0x1C4C74); the cold calibration writes them back to the
 * same offsets before the upload.  Neither reads or writes past the cal
 * data area.  They run on the calibration thread.
 */
#pragma once

#include <cstdint>

#define PHYRF_CALSM_SHADOW_TABLES 4u
#define PHYRF_CALSM_SHADOW_DESC_BYTES 60u
#define PHYRF_CALSM_SHADOW_NO_MARK 0xFFFFu

/* The table's size and its section's offset in the cal DB. */
uint32_t phyrf_calsm_ShadowBytes(uint32_t t);
uint32_t phyrf_calsm_ShadowOffset(uint32_t t);
/* The table of the four buffers' addresses. */
uint8_t *const *phyrf_calsm_ShadowTables(void);
/* The descriptor's marker and marker byte (0xFFFF and 0xFF after a
 * reset). */
uint16_t phyrf_calsm_ShadowMarker(void);
uint8_t phyrf_calsm_ShadowMarkByte(void);

/* Zeroes the descriptor and the buffers, points the descriptor at them
 * and sets its markers. */
void phyrf_calsm_ShadowReset(void);
/* With a master cal DB whose area holds every section, copies the sections
 * into the buffers; 1 when it did, else 0. */
uint32_t phyrf_calsm_ShadowReload(void);
/* Copies the buffers into their sections of area; a section past len is
 * not written.  1 when all four were written. */
uint32_t phyrf_calsm_ShadowWriteBack(uint8_t *area, uint32_t len);
