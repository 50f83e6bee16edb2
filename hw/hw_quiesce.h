/*
 * The two quiesce engines in the hardware model: the DMAC-common engine
 * at 0xE5954000 and MAC 0's engine at offset 0x6000 of its window
 * (0xE5A86000).
 *
 * A real engine drains the DMA channels it was loaded with; the model
 * only answers the handshake.  A non-zero write to the request register
 * (+0x200, +0x664) makes the ready register (+0x204, +0x668) read that
 * value; a write of bit 0 (start) of the control register (+0x0F4) that
 * was clear sets its done bit 1, and a write with bit 1 set clears done
 * (the firmware's acknowledgement).  A test can hold either answer off for
 * ever: the ready register then reads 0, a start sets no done bit.  The
 * channel tables and every other register are plain storage.
 *
 * install() adds the blocks (the image installs them at start, unit tests
 * where they quiesce).  Callers: image threads through hwio, tests from
 * any thread.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

namespace hw_quiesce {

enum class engine { dmcmn, mac };

constexpr uint32_t MAC_BASE = PMAC0_BASE + QUIESCE_MAC_OFF;
constexpr uint32_t R_CTRL = QUIESCE_CTRL_OFF;
constexpr uint32_t CTRL_START = QUIESCE_CTRL_START;
constexpr uint32_t CTRL_DONE = QUIESCE_CTRL_DONE;
constexpr uint32_t DMCMN_REQ = QUIESCE_DMCMN_REQ_OFF, DMCMN_READY = QUIESCE_DMCMN_READY_OFF;
constexpr uint32_t MAC_REQ = QUIESCE_MAC_REQ_OFF, MAC_READY = QUIESCE_MAC_READY_OFF;

/* Claims the request, ready and control registers of both engines
 * (idempotent); answers not held, counts 0, done clear. */
bool install();
void uninstall();
/* Holds the engine's ready answer or its done bit off (true) or lets it
 * come again (false). */
void hold_not_ready(engine e, bool held);
void hold_not_done(engine e, bool held);
/* Starts (bit 0 of the control register going from 0 to 1) and non-zero
 * requests the engine saw since install. */
uint32_t starts(engine e);
uint32_t requests(engine e);

}  // namespace hw_quiesce
