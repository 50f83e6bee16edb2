/*
 * The RF transceiver component object, HcaHwComponentTrxKeld_Pellor.
 *
 * Its interface layer (HcaHwComponentTrx below) routes every transceiver
 * command frame to the sub-component of its id range through that range's
 * command processor; the chip class creates the sub-components this chip
 * has (configuration, coexistence, eFuse) in the component allocator.
 * Created by the creation walk, in the component allocator; commands run on
 * the caller's thread.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent.h"
#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"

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

/* The chip class: its constructor copies the descriptor words and creates
 * the configuration, coexistence and eFuse sub-components; the others stay
 * empty and their ids answer HCA_CMD_UNKNOWN.  100 bytes with its
 * allocator's table pointer. */
class HcaHwComponentTrxKeld_Pellor final : public HcaHwComponentTrx, public HcaMemAlloc {
public:
    explicit HcaHwComponentTrxKeld_Pellor(const uint32_t words[HCA_DESC_WORDS]);
};
