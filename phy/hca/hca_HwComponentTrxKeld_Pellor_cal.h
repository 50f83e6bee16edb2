/*
 * The transceiver chip's calibration sub-component, its container of
 * calibration state machines and the state machines themselves.
 *
 * The calibration sub-component (ids 0x10E00 on) selects the calibration
 * profile, reads the noise floor and holds the container and the PAPRD
 * object, both created with it.  The container creates its eighteen state
 * machines once, when the radio attach sends CreateCalSms; ids 0x11000 to
 * 0x1102B each name one state machine and one of its operations.  A state
 * machine holds no data: every calibration's state is module-level, so the
 * objects are handles on it.  A request or result word that names nothing
 * is refused (0) before anything is read through it.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponentTrx.h"

/* The calibration request the calibration driver hands to a state machine. */
struct hcaCalContext {
    uint32_t pHandle; /* the PHY handle */
    uint8_t calType;  /* the calibration's index in the driver's table */
    uint8_t calCmd;
    uint8_t calMode;
    uint8_t reserved;
};
static_assert(sizeof(hcaCalContext) == 8, "calibration request is 8 bytes");

/* What a state machine's operation answers for a request naming nothing. */
#define HCA_CALSM_NO_REQUEST 0u

/* Base of every state machine: each operation answers 1 (CalSmOp8 0). */
class HcaHwComponentTrx_calSm : public HcaHeapObj {
public:
    virtual ~HcaHwComponentTrx_calSm() = default;
    virtual uint32_t Standalone(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp3(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp4(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp5(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp6(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp7(const hcaCalContext *req, uint32_t *result);
    virtual uint32_t CalSmOp8(const hcaCalContext *req);
    virtual void ResetState();
};

/* Second base of the members that keep calibration arithmetic (combined,
 * PA droop, RX DC offset, RX spur): only its destructors. */
class HcaHwComponent_calMaths {
public:
    virtual ~HcaHwComponent_calMaths() = default;
};

/* The container's places, in its layout order; seven stay empty. */
enum hcaCalSmSlot : uint32_t {
    HCA_CALSM_ADC = 0,
    HCA_CALSM_DAC = 1,
    HCA_CALSM_PROCESS = 2,
    HCA_CALSM_NF = 3,
    HCA_CALSM_RXDCO = 4,
    HCA_CALSM_COMB = 5,
    HCA_CALSM_PAL = 6,
    HCA_CALSM_GIM = 8,
    HCA_CALSM_IM2 = 9,
    HCA_CALSM_RXBPF = 11,
    HCA_CALSM_DPD_MEMORYLESS = 13,
    HCA_CALSM_DPD_MEMORY = 14,
    HCA_CALSM_PDET = 16,
    HCA_CALSM_TXBPF = 17,
    HCA_CALSM_TPC = 19,
    HCA_CALSM_BWFILTER = 20,
    HCA_CALSM_PADROOP = 22,
    HCA_CALSM_RXSPUR = 24,
    HCA_CALSM_SLOTS = 25
};

class HcaHwComponentTrx_calSms : public HcaHwSubComponent {
public:
    virtual void CreateCalSms() {}
};

/* The container: creates the state machines (once) and deletes them. */
class HcaHwComponentTrxKeld_Pellor_calSms final : public HcaHwComponentTrx_calSms, public HcaMemAlloc {
public:
    ~HcaHwComponentTrxKeld_Pellor_calSms() override;
    void CreateCalSms() override;
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
    /* The state machine of a place (null while not created). */
    HcaHwComponentTrx_calSm *member(uint32_t slot) const { return slot < HCA_CALSM_SLOTS ? sm_[slot] : nullptr; }

private:
    HcaHwComponentTrx_calSm *sm_[HCA_CALSM_SLOTS] = {};
};

/* The calibration sub-component of this chip. */
class HcaHwComponentTrxKeld_Pellor_cal final : public HcaHwComponentTrx_cal, public HcaMemAlloc {
public:
    HcaHwComponentTrxKeld_Pellor_cal();
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;
};
