/*
 * TQM and TCL command-ring model: the hardware's end of the command rings
 * the firmware produces into (the transmit classifier's command ring, the
 * TQM's command ring) and of the TQM's status ring it consumes.
 *
 * The real TQM and TCL take each command as soon as the firmware publishes
 * its head pointer and answer TQM commands on the status ring by DMA; here
 * the hardware acts when a test asks it to (consume, tqm_complete), so a
 * test can hold a ring full or a command outstanding for as long as it
 * likes.  A ring is described by bus addresses (its entries and the two
 * pointer words, in words as the firmware keeps them), resolved through
 * the runtime's bus map; a ring that does not resolve, or whose
 * pointers lie outside it, is left alone.
 *
 * Callers: tests and the model's own threads.  One lock guards the calls.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_tqm {

/* A ring in DMA memory: entries at base, ring_words words in all, entries
 * of entry_words words; the producer's head word and the consumer's tail
 * word at their own bus addresses, each a word index into the ring. */
struct mem_ring {
    uint64_t base = 0;
    uint32_t ring_words = 0;
    uint32_t entry_words = 0;
    uint64_t hp_addr = 0;
    uint64_t tp_addr = 0;
};

/* Hardware consumer: takes every published entry (tail up to the
 * producer's head) into *out, then writes the new tail.  Returns the
 * entries taken (0 for an unusable ring). */
uint32_t consume(const mem_ring &ring, std::vector<uint32_t> *out);
/* Hardware consumer taking at most max entries. */
uint32_t consume_n(const mem_ring &ring, uint32_t max, std::vector<uint32_t> *out);
/* Hardware producer: writes up to n entries of words at the head, never
 * the last free entry before the consumer's tail, then publishes the head.
 * Returns the entries written. */
uint32_t produce(const mem_ring &ring, const uint32_t *words, uint32_t n);

/* The TQM answering its commands on memory rings: takes every command
 * published on cmd (a TLV over as many entries as its header's length
 * needs), carries it out and answers each that asks for a status (word 3
 * bit 0) with an 80-byte status on status, exactly as the UMAC rings'
 * TQM does (below: a peer flush empties the queues it names first), with
 * execution status exec_status.  The commands taken go to *cmds when
 * given.  Returns the commands taken; a command whose status would find
 * no room is neither carried out nor taken (left on the ring, tail
 * unmoved). */
uint32_t tqm_complete(const mem_ring &cmd, const mem_ring &status, uint32_t exec_status,
                      std::vector<uint32_t> *cmds = nullptr);

/* The MPDUs that acked-MPDU commands (221) the TQM carried out with
 * execution status 0 marked acknowledged on the MPDU queue whose
 * descriptor is at bus address mpduq_desc (chips/int/tqm_cmd.h): their
 * sequence numbers, in increasing order.  Both the memory rings
 * (tqm_complete) and the UMAC command rings mark them; clear() forgets
 * them. */
std::vector<uint32_t> acked_mpdus(uint64_t mpduq_desc);

/* The status tag the TQM pairs with a command tag: 148 generated MPDUs
 * (147), 150 remove MPDU (149), 152 remove MSDU (151), 269 acked MPDU
 * (221), 302 sync (300), 338 update MPDU queue (336), 337 update MSDU flow
 * (335), 292 otherwise. */
uint32_t status_tag_of(uint32_t cmd_tag);

/* ---- the TQM end of the UMAC rings ------------------------------------------

 * TQM takes commands from command rings 3 and 4 as the firmware publishes
 * them (a command is a TLV: header word 0 with the payload length in bytes
 * in bits 10-21, or bits 10-18 with bit 25 set, one more header word, then
 * the payload, over as many entries as it needs) and raises interrupt 27
 * (28 for ring 4) after taking commands, the room they leave.  A command
 * with tqm_status_required (word 3 bit 0) gets an 80-byte status (TLV
 * header: tag status_tag_of(command tag), length 72; word 2 the command's
 * tqm_cmd_number; word 4 bits 8-9 the execution status a test set, 0 by
 * default) on status ring 0 (ring 7) and interrupt 20, or status ring 1
 * (ring 6) and interrupt 19 with tqm_status_ring (word 3 bit 12); held
 * statuses wait until released, and a status that finds its ring full
 * waits, in order, for the firmware's next read of that ring (as the TQM
 * stalls rather than drop one).  A peer flush (chips/int/tqm_cmd.h: the
 * generic command, not routed, of sub-operation 4) empties the peer's MSDU
 * queues its TID mask names and gives their MSDUs back to the host
 * (hw_tqm_msduq::flush_peer) before its status, whose word 5 bits 0-15
 * count them; an MSDU-queue flush (sub-operation 5) leaves its queue as it
 * is: every MSDU of it is already there for the MAC to take.  Ring 5, the
 * entrance ring, takes 32-byte
 * descriptors as they are.  The idle registers read idle
 * unless held busy; 0xE5A3E050 reads the word a test loaded at the index
 * last written to 0xE5A3E04C (0 beyond the loaded words). */
constexpr uint32_t MEM_INDEX = TQM_REG_INDEX_ADDR;
constexpr uint32_t MEM_DATA = TQM_REG_DATA_ADDR;
constexpr uint32_t STATUS_WORDS = 20;

/* Adds the blocks and the ring takers (idempotent; needs hw_srng). */
void install();
void uninstall();
constexpr uint32_t INTR_STATUS0 = 20, INTR_STATUS1 = 19, INTR_ROOM0 = 27, INTR_ROOM1 = 28;
/* The controller lines of those interrupts (the WLAN interrupt table's
 * rows 20, 19, 27 and 28): what the model pulses. */
constexpr uint32_t LINE_STATUS0 = 158, LINE_STATUS1 = 159, LINE_ROOM0 = 153, LINE_ROOM1 = 161;
/* Holding keeps the statuses of answered commands back; releasing posts
 * them in order.  Status ring 0 keeps its order for peer flushes: while a
 * peer flush's status is held, the add-MSDU statuses of MSDUs queued
 * since wait too (hw_tqm_msduq::announce keeps them owed) and follow it
 * at the release, so the firmware never learns of an MSDU added after a
 * flush before the flush itself. */
void hold_status(bool held);
/* Posts the statuses waiting for room on status ring 0 (below); true when
 * none waits and no peer flush's status is held (or being posted by its
 * release), so that an add-MSDU status may follow. */
bool ring0_statuses_posted();
/* Statuses of answered commands waiting for room on ring 0 or 1. */
uint32_t waiting_count();
uint32_t held_count();
/* Execution status of the following answers (0-3). */
void set_exec_status(uint32_t exec);
/* Posts an indication or any status the test built on status ring 0 or 1
 * with its interrupt; false when the ring took none (not set up, full). */
bool inject(const uint32_t st[STATUS_WORDS], uint32_t ring1);
/* The three per-MAC link-descriptor counters (registers 0xE5A3C4A0,
 * 0xE5A3C4A4, 0xE5A3C4A8) read the values loaded here (0 until loaded). */
constexpr uint32_t LINK_DESC_CNT = TQM_LINK_DESC_CNT;
void load_link_desc_counters(uint32_t mac0, uint32_t mac1, uint32_t mac2);
/* Descriptors taken from the entrance ring, oldest first. */
std::vector<std::vector<uint32_t>> entrance_descs();
void hold_busy(bool busy);
void load_mem(const std::vector<uint32_t> &words);
/* Commands taken, each as its words (header included), oldest first. */
std::vector<std::vector<uint32_t>> commands();
void clear();

/* ---- the model's own control window ------------------------------------------

 * Registers of the model only (no hardware has them, and the firmware
 * never touches them), so that a host driving a running image can reach
 * the model through its register access (the firmware service's diag
 * read and write):
 *   CTL_HOLD      write 1: hold the statuses of answered commands; write 0:
 *                 release them in order; read: the statuses held.
 *   CTL_ENT_COUNT read: entrance descriptors taken so far.
 *   CTL_ENT_INDEX write: selects word n (descriptor n / 8, word n % 8).
 *   CTL_ENT_DATA  read: the selected word (0 beyond the descriptors).
 *   CTL_CMD_COUNT read: commands taken so far. */
constexpr uint32_t CTL_BASE = TQM_BASE + 0x2F00u; /* a bank only the model has */
constexpr uint32_t CTL_HOLD = CTL_BASE, CTL_ENT_COUNT = CTL_BASE + 4, CTL_ENT_INDEX = CTL_BASE + 8,
                   CTL_ENT_DATA = CTL_BASE + 12, CTL_CMD_COUNT = CTL_BASE + 16;

}  // namespace hw_tqm
