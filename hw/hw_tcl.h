/*
 * TCL model: the classifier's end of the firmware's TCL rings and its
 * control registers.
 *
 * Command ring 0: on each head write the model takes every 5-word command
 * (in the ring's entries) and answers each with one status entry on ring 1
 * (word 0 the command's word 3, word 1 its type), unless a test withholds
 * the status.  Control register 0xE5A44020: the force requests (bits 3, 4,
 * 5, 6, 8, 9) read back acknowledged in bits 11, 12, 13, 14, 16, 17, and
 * bit 19 (idle check done) reads as a test sets it.  A write of 0xE5A4502C
 * makes 0xE5A45034 read 8 and 0xE5A45030 read 0x08080808.  Each answer can
 * be held back.  Ring 2: the classifier's output of host frames to the
 * firmware, which stops while control bits 3-5 hold it.  Setting all of
 * control bits 3-5 is the hold command: the TCL answers it with one entry
 * on ring 1 (TCL_GSE_STATUS_RING, status group 0) whose word 4 is the
 * fixed GSE_HOLD_COOKIE, and raises MAC interrupt 36 (line 147).
 *
 * Classification rules: the eight words from LCE_RULE0 are the rules the
 * firmware programs (plain registers).  A rule word's bits 16-23 name what
 * it matches and bits 0-15 the value: 0x01 the ethertype (after one VLAN
 * tag), 0x0E the UDP destination port of an IPv4 or IPv6 frame; the other
 * kinds are not played by the model.  A host frame that matches a rule
 * goes to the firmware as one flagged by the host does.
 *
 * Callers: image threads through hwio (the hooks), tests.  One lock.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "chips/int/regs.h"

namespace hw_tcl {

constexpr uint32_t CTRL = TCL_CTRL;
constexpr uint32_t CREDIT = TCL_CREDIT;
constexpr uint32_t CREDIT_STAT_A = TCL_CREDIT_STAT_A;
constexpr uint32_t CREDIT_STAT_B = TCL_CREDIT_STAT_B;

constexpr uint32_t LCE_RULE0 = TCL_LCE_RULE0;
constexpr uint32_t LCE_RULES = 8;
constexpr uint32_t GSE_HOLD_COOKIE = 0x7C15A0D1u;
constexpr uint32_t GSE_LINE = 147; /* MAC interrupt 36 */

enum class answer { status, ack, credit, gse };

/* Adds the blocks and the ring-0 taker (idempotent; needs hw_srng). */
void install();
void uninstall();
/* Holds an answer back (true) or lets it come again (false). */
void hold(answer a, bool held);
/* What bit 19 of the control register reads. */
void set_idle_done(bool done);
/* The classifier's output to the firmware (ring 2, status group 1): posts
 * up to n entries of 80 words and returns the entries written.  While the
 * firmware holds the output (control bits 3-5 set) nothing is written and
 * the entries are counted as held. */
uint32_t output(const uint32_t *words, uint32_t n);
uint32_t output_held();
/* True while the firmware holds the output (control bits 3-5 all set). */
bool output_stopped();
/* Called (on the writing thread, no lock held) when a control write ends
 * the hold and when the firmware frees room in ring 2 (its tail write);
 * null removes it. */
using resume_fn = void (*)();
void on_resume(resume_fn fn);

/* A host frame as the host's transmit descriptor gives it to the
 * classifier: buffer bus address and length, the host's metadata (17 bits),
 * encapsulation (0-3) and TID, and whether the classifier passes it to the
 * firmware. */
struct host_frame {
    uint64_t buf_bus;
    uint32_t len;
    uint32_t metadata;
    uint32_t encap;
    uint32_t tid;
    bool to_fw;
    uint32_t ml_link; /* the link index of a multi-link peer's frame, 2 bits */
};
/* Classifies one host frame: one passed to the firmware becomes a ring-2
 * entry (buffer address, metadata, encapsulation and TID in word 2, the
 * ethertype and IP protocol in word 4, DSCP in word 5, the UDP or TCP
 * ports in word 7 (source << 16 | destination), the group bit of the
 * destination in word 14 bit 8, the host's link index in word 14 bits
 * 14-15, owner 1 in word 18, the length in word
 * 25, the frame's first bytes from byte 184), written through output();
 * an Ethernet II frame (encapsulation 1 to 3) is parsed, an 802.11 frame
 * only copied.  Returns the entries written: 0 for a frame not passed to
 * the firmware (counted), a buffer outside the image's memory, or a held
 * output. */
uint32_t classify(const host_frame &f);
/* Whether a programmed rule picks the frame for the firmware (an Ethernet
 * frame, encapsulation 1 to 3, whose bytes are in memory). */
bool rules_pick(const host_frame &f);
/* Hold answers posted on ring 1. */
uint32_t gse_answers();
uint32_t not_to_fw();
/* The commands taken from ring 0 (five words each), oldest first. */
std::vector<uint32_t> commands();
void clear();

/* The bytes of a frame at bus address bus: in the image's memory or in
 * host memory; null when neither holds all len bytes. */
const uint8_t *frame_mem(uint64_t bus, uint32_t len);

}  // namespace hw_tcl
