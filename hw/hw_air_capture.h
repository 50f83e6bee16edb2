/*
 * The air's record of what it carries (hw_air.h, "the whole air"): the
 * medium's clock, the frames in air order and the hook that sees each,
 * and the control frames the MACs and the air's receivers answer with.
 *
 * Only the air model calls push, with its own lock held: the capture's
 * lock is taken inside the air's, never around it.  flush delivers what
 * was pushed to the hook, in order, and returns once what was pushed
 * before the call is delivered (a flush on another thread is waited
 * for); it holds no lock of the air's.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "hostlink/air_radiotap.h"
#include "hw/hw_air.h"

namespace hw_air::cap {

/* Records a frame that goes on the air at tsf, or when the frame before
 * it ended if that is later (with same_ppdu, a further user or subframe
 * of one PPDU: at the start of that PPDU, for the image's frames the one
 * of the same ampdu_ref among its last few, else the frame before it of
 * the same origin); returns the
 * TSF at which it ends, and gives the one at which it starts in *start
 * when asked.  MAC 0's counters count the time it occupies the medium
 * (hw_mac_cca::air_frame), for the vdev vdev_tag names when the image
 * sent it. */
uint64_t push(uint64_t tsf, uint32_t mhz, origin from, const hostlink::air_phy *phy, uint32_t ampdu_ref,
              const hostlink::air_rx_report *rx, const std::vector<uint8_t> &frame, bool same_ppdu = false,
              uint64_t *start = nullptr, uint8_t vdev_tag = 0);
/* Gives the hooks every record pushed and not yet given, on the calling
 * thread (or, called from a hook, on the flush the hook runs in). */
void flush();
/* The host link's own hook (AIR_CAPTURE), beside on_air_frame's; null
 * removes. */
void on_link(std::function<void(const air_record &)> fn);
/* Forgets the records and the medium's clock. */
void reset();

/* Control frames: an ACK or CTS to ra, a compressed BlockAck from ta to
 * ra of tid with starting sequence ssn and its 64-bit bitmap. */
std::vector<uint8_t> ack_frame(const uint8_t ra[6]);
std::vector<uint8_t> cts_frame(const uint8_t ra[6], uint16_t duration);
std::vector<uint8_t> ba_frame(const uint8_t ra[6], const uint8_t ta[6], uint32_t tid, uint16_t ssn, uint64_t bitmap);
/* A Multi-STA BlockAck from ta to the broadcast address acknowledging one
 * MPDU of each station named by its AID (AID TID Info: Ack Type 1, TID 0). */
std::vector<uint8_t> multi_sta_ba_frame(const uint8_t ta[6], const std::vector<uint16_t> &aids);
/* The starting sequence and bitmap a BlockAck gives for the sequence
 * numbers seqs (12 bits each, in the order they were sent): the first,
 * and a bit per number within 64 of it (0 and 0 for none). */
void ba_window(const std::vector<uint16_t> &seqs, uint16_t *ssn, uint64_t *bitmap);

}  // namespace hw_air::cap
