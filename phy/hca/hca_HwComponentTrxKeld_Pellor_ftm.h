/*
 * The transceiver's test-interface and front-end control sub-components:
 * receiver deaf and listening, the host chip's model name and the test
 * flag of the PHY/RF layer's debug record; the FEM state and the FEM
 * control words programmed from the board data.
 *
 * Neither keeps state; both run on the caller's thread and take no lock.
 */
#pragma once

#include <cstdint>

#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"

/* The FEM control words programmed when the board gives 0. */
#define HCA_FEM_CTRL_DEFAULT0 0x11111110u
#define HCA_FEM_CTRL_DEFAULT1 0x00020211u
/* The debug record's flag the test interface sets (FTM MCC disable). */
#define HCA_FTM_MCC_DISABLE_BIT 19u

class HcaHwComponentTrx_ftmIf : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_ftmIf final : public HcaHwComponentTrx_ftmIf, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    void SetRxDeaf(uint32_t handle_word, uint32_t value);
    uint32_t GetChipName(uint8_t *buf, int16_t len);
};

class HcaHwComponentTrx_femCtrl : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_femCtrl final : public HcaHwComponentTrx_femCtrl, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    uint32_t GetFemState(uint32_t handle_word);
    uint32_t SetFemCtrl(uint32_t handle_word);
};
