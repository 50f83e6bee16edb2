/*
 * The MAC's transmit-side registers in the hardware model: the hardware
 * command with its acknowledgement, the transmit flushes of the MAC and of
 * its DMAC, the global TSF, and the transmit status the MAC writes back
 * into a finished PPDU's descriptor.
 *
 * Registers (PMAC 0's window at 0xE5A80000 and the DMAC block):
 *  - command 0x1544C: any write makes the acknowledgement 0x15450 read
 *    ACK_VALUE, unless a test holds it back.  A write of FLUSH_GO is a
 *    flush request: it also moves PMAC 0's DMAC flush counter, and sets
 *    the drain bit 23 of window 0x9288 and of PMAC 0's DMAC status.  A
 *    write of QUEUE_FLUSH with queue bits 0-20 is a queue flush: the
 *    queues' done bits of 0x15440 (write-one-to-clear) are set;
 *  - DMAC flush request 0xE5939008: bit 0 (PMAC 0) or bit 1 (PMAC 1)
 *    answers with bit 2 or bit 3 and moves that PMAC's flush counter
 *    (0xE593A10C, 0xE593B10C) and sets its DMAC status drain bit
 *    (0xE5906020, 0xE5909020); clearing a request bit clears its answer;
 *  - global TSF 0x17660 (low) and 0x17664 (high): microseconds of the Kora
 *    clock since it started;
 *  - the receive DMA's buffer-return status 0xE594455C, read after
 *    selecting a group in 0xE5944564: every buffer returned (0x1F for group
 *    0x24, 0x3 for group 0x2F) unless a test holds some missing.
 * Every answer can be held off by a test (hold()); a held drain bit is
 * cleared and stays clear.  Everything else is plain storage.
 *
 * The status writer: a test scripts the response-status records (four
 * words each) of the five record slots of a PPDU index; at the end of a
 * PPDU, ppdu_end writes them into the 0x08A TLV of that index of the
 * descriptor (payload bytes 232, 248, 264, 280, 312), found by walking the
 * descriptor's TLV chain as the MAC does.  The hardware scheduler's model
 * calls it for every finished command.
 *
 * The blocks are added while the process loads.  Callers: image threads
 * through hwio, tests and model threads, from any thread.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_mac_xmit {

constexpr uint32_t BUF_RETURN_SEL = LREO_BUF_RETURN_SEL;
constexpr uint32_t BUF_RETURN_STATUS = LREO_BUF_RETURN_STATUS;
/* The buffer-return status bits (0-6 as the DMAC reset's leak check
 * numbers them: 0-4 of group 0x24, 5-6 from bits 0-1 of group 0x2F) that
 * read as not returned; 0: none. */
void hold_buf_return_missing(uint32_t missing);

constexpr uint32_t MAC_WINDOW = PMAC0_BASE;
constexpr uint32_t CMD_REG = MAC_WINDOW + 0x1544Cu;
constexpr uint32_t ACK_REG = MAC_WINDOW + 0x15450u;
constexpr uint32_t DRAIN_REG = MAC_WINDOW + MAC_STATUS_OFF;
constexpr uint32_t GTSF_LO_REG = MAC_WINDOW + 0x17660u;
constexpr uint32_t GTSF_HI_REG = MAC_WINDOW + 0x17664u;
constexpr uint32_t DMAC_FLUSH_REQ = CMAC_DMAC_FLUSH_REQ;
constexpr uint32_t DMAC_FLUSH_CNT[2] = {CMAC_DMAC_FLUSH_CNT(0), CMAC_DMAC_FLUSH_CNT(1)};
constexpr uint32_t DMAC_STATUS[2] = {DMAC_WLAN_STATUS(0), DMAC_WLAN_STATUS(1)};
constexpr uint32_t FLUSH_GO = 0xE01FFFFFu;
constexpr uint32_t QUEUE_FLUSH = 0x70000000u;
constexpr uint32_t QUEUE_FLUSH_DONE_REG = MAC_WINDOW + MAC_HWQ_PENDING0_OFF;
constexpr uint32_t ACK_VALUE = 1u;
constexpr uint32_t DRAIN_BIT = 1u << 23;

enum class answer {
    cmd_ack,       /* 0x15450 after a command */
    dmac_ack,      /* bits 2/3 of the DMAC flush request */
    flush_counter, /* the DMAC flush counters */
    mac_drain,     /* window 0x9288 bit 23 */
    dmac_drain,    /* DMAC status bit 23 */
    queue_flush,   /* the queue flush's done bits of 0x15440 */
};
/* Queue flushes written since install or reset, the queue bits of each. */
std::vector<uint32_t> queue_flushes();

bool installed();
/* Holds an answer off (true) or lets it come again (false). */
void hold(answer a, bool held);
/* Every answer released, the status script cleared and the global TSF
 * back on the Kora clock (tests). */
void reset();

/* The global TSF as the MAC counts it now: microseconds of the Kora
 * clock, moved by set_global_tsf and by the read step. */
uint64_t global_tsf();
/* The global TSF reads value from now on (tests: a counter just before a
 * wrap). */
void set_global_tsf(uint64_t value);
/* Every read of a TSF register moves the MAC's time on by us microseconds
 * after it is served (0: the clock alone moves it). */
void set_tsf_read_step(uint32_t us);
/* Applies the read step (the TSF block calls it after each read). */
void tsf_read_tick();
/* Reads of the global TSF registers since the process started. */
uint32_t global_tsf_reads();

/* ---- transmit status --------------------------------------------------------------- */

constexpr uint32_t RESP_SLOTS = 5; /* payload bytes 232, 248, 264, 280, 312 */
constexpr uint32_t RESP_SLOT_OFF[RESP_SLOTS] = {232, 248, 264, 280, 312};
constexpr uint32_t TAG_08A = 0x08Au;

/* The record the MAC writes into slot (0-4) of the 0x08A TLV of PPDU
 * index p; false for a slot above 4. */
bool script_resp_status(uint32_t p, uint32_t slot, const uint32_t words[4]);
/* Writes the scripted records into the descriptor at bus address desc_bus.
 * Returns the number of records written; 0 when the descriptor cannot be
 * read, its chain is broken or it has no 0x08A TLV of a scripted index. */
uint32_t ppdu_end(uint64_t desc_bus);

}  // namespace hw_mac_xmit
