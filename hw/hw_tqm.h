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

/* The TQM answering its commands: takes every command published on cmd
 * and writes for each a status entry on status, word 0 the command's word
 * 0 (code and cookie), word 1 status_code, the rest 0.  The commands taken
 * go to *cmds when given.  Returns the commands answered; a command whose
 * status finds no room is taken back (left on the ring, tail unmoved). */
uint32_t tqm_complete(const mem_ring &cmd, const mem_ring &status, uint32_t status_code,
                      std::vector<uint32_t> *cmds = nullptr);

}  // namespace hw_tqm
