/*
 * The RF transceiver component object, HcaHwComponentTrxKeld_Pellor.
 *
 * Here the object drives no RF chip: it keeps its descriptor words, notes
 * every frame it receives and answers each command id with the result
 * scripted for it (phyrf_hca_testing.h; 0 for an id without one), writing
 * the out-locations of the board-table and address commands from the
 * values scripted for them.  Created by the creation walk, in the
 * component allocator; commands run on the caller's thread.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent.h"
#include "phy/hca_MemUtils.h"

/* It lives in the component allocator (flagged form) without a second
 * table pointer, so its descriptor words follow its one. */
class HcaHwComponentTrxKeld_Pellor final : public HcaHwComponent {
public:
    explicit HcaHwComponentTrxKeld_Pellor(const uint32_t words[HCA_DESC_WORDS]);
    static void *operator new(size_t bytes, hcaFlagged_t) { return hcaMemAllocFlagged(bytes); }
    static void operator delete(void *) {}
    static void operator delete(void *, hcaFlagged_t) {}
    uint32_t processCmd(hcaCmdFrame *frame) override;
    uint32_t queryPair(uint32_t word, uint32_t *out0, uint32_t *out1) override;

    uint32_t desc[HCA_DESC_WORDS];
};
