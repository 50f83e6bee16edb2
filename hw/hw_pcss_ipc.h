/*
 * The M3's side of PHY 0's PCSS rings in the hardware model: the 2048-byte
 * ring-set area at phyBase + PHY_PCSS_RINGSET_OFF is memory the model
 * shares with the image (the image reaches it through hwio, the model
 * reads and writes the same words), and the doorbell, bits 0-3 of
 * phyBase + PHY_PCSS_DOORBELL_OFF.
 *
 *  - A doorbell write with any of bits 0-3 set makes the M3 consume the
 *    command ring's committed elements (ring 0: read and consumed index
 *    catch up with the produced one), unless a test holds it.
 *  - produce() writes a PHY-error buffer into the DMA buffer of the next
 *    free element of a buffer ring (the element's bus address, bit 37
 *    cleared, resolved through the runtime's bus map) and advances the
 *    produced index; a full ring, an invalid header or an element naming
 *    no memory produces nothing (the last one counted).
 *
 * The model checks the header words as the M3 would: element size 8, a
 * count of at least 1, indices below it, the array inside the area.
 * Callers: image threads through hwio, tests and tools, from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace hw_pcss_ipc {

/* Claims the area and the doorbell (idempotent); everything zero. */
bool install();
void uninstall();

/* true: doorbells are ignored (the M3 never consumes). */
void hold_doorbell(bool hold);
/* Doorbells rung and command elements consumed since install(). */
uint32_t doorbells();
/* The command elements the M3 consumed, in order. */
std::vector<uint64_t> commands();

/* Writes bytes (cut at the buffer's size) into the next free buffer of
 * ring; false when none. */
bool produce(uint32_t ring, const std::vector<uint8_t> &bytes, uint32_t buf_bytes);
/* Elements skipped because their address named no memory. */
uint32_t unwritten();

/* The area's word at byte offset off (tests: golden bytes, corruption). */
uint32_t word(uint32_t off);
void set_word(uint32_t off, uint32_t value);

}  // namespace hw_pcss_ipc
