/*
 * The chip's receive classification engine (CCE) in the hardware model:
 * the rule block of the common MAC at 0xE5930000 (control, rule count,
 * highest valid group, rule and group valid bits, 64 rules of two words
 * at 0xE5930100 + 8 n, 32 super rules of seven words at 0xE5931000 +
 * 32 n), the receive DMA's recipe control (0xE591E01C), CCE pending word
 * (0xE591E020) and
 * rule-write strobes, the per-MAC enable bits, and the two DMAC
 * instances' receive-OLE idle (bit 7 of 0xE5906020, 0xE5909020) and
 * PPDU-end (bit 0 of 0xE5906030, 0xE5909030) bits.
 *
 * A real block classifies received frames with the rule set last
 * committed; the model keeps that set (the rules, their valid bits and
 * the group bits and super-rule words as they were when the control register's commit bit
 * went from 0 to 1 while the hold bit was set) without classifying.  The
 * registers themselves are plain storage.  The idle and PPDU-end bits
 * read set, as on a quiet receiver, unless a test holds them busy; they
 * live in the register store because the DMAC instance's interrupt block
 * claims their range.
 *
 * install() adds the control block (the image installs it at start, unit
 * tests where they program rules).  Callers: image threads through hwio,
 * tests from any thread.
 */
#pragma once

#include <array>
#include <cstdint>

#include "chips/int/lmac.h"

namespace hw_mac_cce {

struct rule {
    uint32_t lsb = 0, msb = 0;
    bool valid = false;
    friend bool operator==(const rule &, const rule &) = default;
};

/* Claims the control register (idempotent); nothing committed, the idle
 * and PPDU-end bits set and not held. */
bool install();
void uninstall();

/* Rule n as the registers hold it now (all zero past 63). */
rule get(uint32_t n);
/* Rule n of the rule set last committed (all zero past 63 or before the
 * first commit). */
rule active(uint32_t n);
/* Super rule n's seven words as last committed (all zero past 31). */
using super_rule = std::array<uint32_t, CCE_SUPER_RULE_WORDS>;
super_rule active_super_rule(uint32_t n);
/* The group valid bits last committed. */
uint32_t active_groups();
/* Commits since install. */
uint32_t commits();

/* Holds DMAC instance i's receive OLE busy (its idle bit reads 0) or lets
 * it go idle again. */
void hold_ole_busy(uint32_t i, bool held);
/* Holds DMAC instance i's PPDU end off (bit 0 reads 0) or lets it come. */
void hold_ppdu_end(uint32_t i, bool held);

}  // namespace hw_mac_cce
