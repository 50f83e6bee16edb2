/*
 * TQM's MSDU queues in the hardware model: where the host frames that the
 * TCL classifies for the hardware queue wait until the MAC takes them for
 * a PPDU, and the bulk release of the MSDUs a PPDU settled, back to the
 * host through WBM's release ring.
 *
 * The host's data ring (hw_host_data.h) hands a frame here when the host
 * did not flag it for the firmware and no classification rule of the TCL
 * picks it.  Its metadata names the flow: the peer form (bit 0 clear, the
 * sw_peer_id in bits 2-15) names a peer, and the frame goes to the MSDU
 * queue of that peer and the frame's TID, as the peer's hardware peer
 * record (chips/int/peer_rec.h, found through the address search) places
 * it: a TID whose place names the non-QoS place's descriptor (every TID of
 * a peer without QoS) goes to that one default queue, numbered with TID 0.  A frame whose metadata names a
 * vdev only, whose TID is above 7, whose bytes cannot be read or are
 * fewer than an Ethernet header (the MAC encapsulates each), or which
 * finds its queue holding QUEUE_LIMIT MSDUs, all queues together holding
 * TOTAL_LIMIT MSDUs or BYTES_LIMIT bytes (the link descriptors and the
 * buffer space of the hardware are finite, and no host may make the model
 * keep more) is not queued (counted as refused).
 *
 * Queues are numbered as the TQM numbers them in its commands and
 * statuses, in the peer form: bit 19 set, the peer in bits 8-18, the TID
 * in bits 4-7 and the MSDU queue type (0 here: one queue per TID) in
 * bits 0-3.
 *
 * Each MSDU keeps its buffer's bus address, length, metadata,
 * encapsulation and TID, and a copy of the frame's bytes as the TCL read
 * them (the MAC's DMA of the real hardware reads them at transmission;
 * the host keeps the buffer until its release either way).
 *
 * The TQM tells the firmware that a queue holds MSDUs with an add-MSDU
 * status on its status ring 0 (chips/int/tqm_status.h): announce() posts
 * one for each queue that took MSDUs since its last status, with the
 * MSDUs it took since, so that a frame landing on an empty queue is
 * always announced and the firmware's count of a queue is the sum of
 * what it was told less what its PPDUs took.  The host's data ring calls
 * it after each run over its entries, and the firmware's tail write of
 * the status ring calls it too; an MSDU count the ring could not take (not
 * set up, full) stays for the next call.
 *
 * take() is the MAC's pull of up to n MSDUs from the head of a queue for
 * one user of a PPDU; taken MSDUs are in flight until settle() hands them
 * back: each becomes one WBM release entry (source TQM; action none for a
 * transmitted MSDU, drop for one given up), and all the entries of one
 * call go to the host's release ring together, with one interrupt.
 *
 * The TQM's peer flush (hw_tqm.h: the generic command's sub-operation 4)
 * empties the peer's queues its TID mask names (flush_peer): every MSDU
 * still waiting on them is given back to the host as a release entry
 * (source TQM, action drop, as settle() gives up an MSDU), and what those
 * queues still owed the firmware in add-MSDU statuses is forgotten, so the
 * firmware is never told of an MSDU the flush removed.  MSDUs the MAC took
 * for a PPDU are not on a queue and come back with their PPDU's settle()
 * only.  An add-MSDU status and a flush's status are posted one at a time
 * (one lock), so a status of MSDUs a flush removed never follows the
 * flush's, and one of MSDUs added after the flush never goes before it:
 * while the TQM holds a flush's status (hw_tqm::hold_status), announce()
 * posts nothing and the release posts what is owed after the flush's.
 *
 * The model's own control window (no hardware has it, the firmware never
 * touches it) lets a host read the queues through its register access:
 *   CTL_SEL      write: selects a queue by its number
 *   CTL_DEPTH    read: MSDUs waiting on the selected queue
 *   CTL_QUEUED   read: MSDUs queued since reset (all queues)
 *   CTL_REFUSED  read: frames not queued since reset
 *   CTL_RELEASED read: MSDUs released to the host since reset
 *   CTL_TAKEN    read: MSDUs taken by the MAC since reset
 *   CTL_FLUSHED  read: MSDUs a peer flush took off their queues since reset
 *
 * Callers: the host link's thread (through hw_host_data), the MAC model's
 * threads, tests.  One lock; the release to the host runs after it is
 * released.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "chips/int/regs.h"
#include "chips/int/tqm_cmd.h"

namespace hw_tqm_msduq {

constexpr uint32_t QUEUE_LIMIT = 4096;
constexpr uint32_t TOTAL_LIMIT = 16384;
constexpr uint64_t BYTES_LIMIT = 32ull << 20;
constexpr uint32_t TIDS = 8;
constexpr uint32_t ETH_HDR_BYTES = 14; /* a frame shorter than an Ethernet header is refused */
constexpr uint32_t PEER_FORM = 1u << 19;
constexpr uint32_t MAX_PEER = (1u << 11) - 1u;

/* The queue number of a peer's TID queue (peer form); 0 for a peer or TID
 * out of range. */
uint32_t queue_number(uint32_t peer, uint32_t tid, uint32_t type = 0);

/* One MSDU on a queue. */
struct msdu {
    uint64_t buf_bus = 0;
    uint32_t len = 0;
    uint32_t metadata = 0;
    uint32_t encap = 0;
    uint32_t tid = 0;
    uint32_t peer = 0;
    std::vector<uint8_t> bytes;
};

/* A frame of the host's data ring (fields as its data entry gives them,
 * bytes the frame's): true when it was queued. */
bool enqueue(uint64_t buf_bus, uint32_t len, uint32_t metadata, uint32_t encap, uint32_t tid, const uint8_t *bytes);

/* MSDUs waiting on queue qnum (0 for a queue that does not exist). */
uint32_t depth(uint32_t qnum);
/* Numbers of the queues holding MSDUs, in increasing order. */
std::vector<uint32_t> busy_queues();
/* The MAC takes up to n MSDUs from the head of queue qnum into *out
 * (appended); returns the count. */
uint32_t take(uint32_t qnum, uint32_t n, std::vector<msdu> *out);
/* Releases settled MSDUs to the host in one go: done[i] says whether
 * MSDU i was transmitted (action none) or given up (drop).  Returns the
 * entries handed to the host's release ring (all of them, or none while
 * the host's set is stopped). */
uint32_t settle(const std::vector<msdu> &msdus, const std::vector<bool> &done);

/* The TID mask bit of a peer flush that names the non-QoS TID: its
 * MSDUs wait on the peer's default queue (numbered with TID 0). */
constexpr uint32_t NON_QOS_BIT = TQM_CMD_FLUSH_NON_QOS_BIT;
/* The peer flush: empties peer's queues that tid_mask names (bit t the
 * queue of TID t, NON_QOS_BIT the default queue of a peer without QoS, 0
 * every queue of the peer), releases their MSDUs to the host as given up
 * and forgets what they owed the firmware; then runs then(removed) before
 * any add-MSDU status can be posted.  Returns the MSDUs removed. */
uint32_t flush_peer(uint32_t peer, uint32_t tid_mask, const std::function<void(uint32_t)> &then = nullptr);

/* The add-MSDU status of queue qnum that took `added` MSDUs (20 words). */
void add_msdu_status(uint32_t qnum, uint32_t added, uint32_t st[20]);
/* Posts the add-MSDU statuses owed (above); returns the statuses posted. */
uint32_t announce();

struct counters {
    uint32_t queued;
    uint32_t refused;
    uint32_t taken;
    uint32_t settled;  /* handed to settle() by the MAC */
    uint32_t released; /* of those, written to the host's release ring */
    uint32_t announced; /* add-MSDU statuses posted */
    uint32_t flushed;   /* taken off their queues by a peer flush */
};
counters get_counters();

constexpr uint32_t CTL_BASE = TQM_BASE + 0x2F80u; /* a bank only the model has */
constexpr uint32_t CTL_SEL = CTL_BASE, CTL_DEPTH = CTL_BASE + 4, CTL_QUEUED = CTL_BASE + 8, CTL_REFUSED = CTL_BASE + 12,
                   CTL_RELEASED = CTL_BASE + 16, CTL_TAKEN = CTL_BASE + 20, CTL_FLUSHED = CTL_BASE + 24;
constexpr uint32_t CTL_SIZE = 28;

/* Adds the control window (idempotent). */
void install();
void uninstall();
/* Empties every queue and clears the counters. */
void reset();

}  // namespace hw_tqm_msduq
