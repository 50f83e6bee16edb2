/*
 * The transceiver chip's configuration and coexistence sub-components.
 *
 * Each operation that touches the chip selects the caller's PHY handle
 * (hwsBind with check 1) and runs a chip-layer operation on the shared PHY
 * input record through the chip layer's dispatch, which answers 255 for an
 * operation it has no handler for.  The operations run on the caller's
 * thread and take no lock; the coexistence sub-component's last override
 * mode is written by its one caller thread only.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponentTrxKeld_Pellor_tpc.h"
#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"

/* The chip power record's sleep-state byte and the phy-inactive mask (one
 * bit per PHY id) of the baseband's chip class. */
extern uint8_t hcaChipSleepState;
extern uint64_t hcaPhyInactiveMask;
#define HCA_SLEEP_HW_DTIM 0x80u

class HcaHwComponentTrx_config : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_config final : public HcaHwComponentTrx_config, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    uint32_t GetRdlVersion();
    void EnableHwDtimSlna(uint32_t handle_word);
    void RxChainSwitch(uint32_t handle_word, uint8_t chain, uint8_t enable);
};

class HcaHwComponentTrx_btcoex : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_btcoex final : public HcaHwComponentTrx_btcoex, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    void SetOverrideGainSetting(uint32_t handle_word, uint8_t mode);
};
/* The override mode SetOverrideGainSetting applied last (0 at start). */
extern uint8_t hcaBtcoexLastOverride;
/* The global coexistence word that operation 18 clears. */
extern uint32_t hcaBtcoexWord;

/* The guard pair ReadPerRfa and WritePerRfa require (GetRfaGuardValues). */
#define HCA_RFA_GUARD_A 0x58544F4Cu
#define HCA_RFA_GUARD_B 0x0A5Au

class HcaHwComponentTrx_efuse : public HcaHwSubComponent {};
class HcaHwComponentTrxKeld_Pellor_efuse final : public HcaHwComponentTrx_efuse, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    uint32_t ReadEfuse(uint32_t location, uint16_t count, uint8_t *buffer);
    /* Programs count bytes (at most 256) from bytes at location; the chip
     * layer's status, or 1 for a refused request. */
    uint32_t WriteEfuse(uint32_t location, uint16_t count, const uint8_t *bytes);
    uint32_t ReadPerRfa(uint32_t handle_word, uint32_t guard_a, uint32_t guard_b, uint8_t *record);
    uint32_t WritePerRfa(uint32_t handle_word, uint32_t guard_a, uint32_t guard_b, const uint8_t *record);
    uint32_t GetMacAddr(uint8_t *out, int8_t length);
};
