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
#include "phy/hca_ProcessCmd.h"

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

/* ---- the routing layer of the transceiver ---------------------------------------------------- */

/* The cal sub-component's base: it holds the calibration state machines'
 * sub-component and the PAPRD sub-component with their processors. */
class HcaHwComponentTrx_cal : public HcaHwSubComponent {
public:
    HcaHwComponentTrx_cal();
    ~HcaHwComponentTrx_cal() override;
    HcaHwSubComponent *calSms;
    HcaHwSubComponent *paprd;
    HcaProcessCmd *procCalSms;
    HcaProcessCmd *procPaprd;
};

enum hcaTrxProcId : uint32_t {
    HCA_TRX_PROC_CONFIG,
    HCA_TRX_PROC_EFUSE,
    HCA_TRX_PROC_BDF,
    HCA_TRX_PROC_BDF_2,
    HCA_TRX_PROC_BTCOEX,
    HCA_TRX_PROC_CAL,
    HCA_TRX_PROC_CALDB,
    HCA_TRX_PROC_TPC,
    HCA_TRX_PROCS
};

/* The interface layer of the transceiver: the descriptor words, the ten
 * sub-components (cleared here, filled by the chip class) and the eight
 * processors.  processCmd picks the interface by the id's 0x200-id range
 * through a table (calDb and bdf by their own ranges); its destructor
 * releases the sub-components in field order, skipping empty ones. */
class HcaHwComponentTrx : public HcaHwComponent {
public:
    HcaHwComponentTrx();
    ~HcaHwComponentTrx() override;
    uint32_t processCmd(hcaCmdFrame *frame) override;
    uint32_t queryPair(uint32_t word, uint32_t *out0, uint32_t *out1) override;
    /* Releases every sub-component still set, in field order. */
    void releaseSubs();

    uint32_t desc[HCA_DESC_WORDS];
    HcaHwSubComponent *config;
    HcaHwSubComponent *btcoex;
    HcaHwSubComponent *efuse;
    HcaHwSubComponent *femCtrl;
    HcaHwSubComponent *tpc;
    HcaHwSubComponent *xtalCal;
    HcaHwSubComponent *ftmIf;
    HcaHwComponentTrx_cal *cal;
    HcaHwSubComponent *calDb;
    HcaHwSubComponent *bdf;
    HcaProcessCmd *proc[HCA_TRX_PROCS];
};
