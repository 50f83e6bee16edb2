/*
 * The transceiver's PAPRD (DPD training) interface and this chip's
 * implementation of it.
 *
 * The PAPRD commands 0x11200 .. 0x11265 reach one operation each through
 * the PAPRD processor; operations are numbered by their slot (the
 * routing's operation number plus one).  The interface gives every slot a
 * default body; the chip class overrides the slots its hardware needs.
 * Only the ids listed in hcaPaprdAnswersResult answer their operation's
 * result, every other id answers 0.
 *
 * The chip's operations keep their state in the per-PHY records they
 * share with the multi-chain PAPRD layer (phy/phyrf_mc_paprd.h) and the
 * chip layer's PAPRD device code (phy/paprd/phypaprd.h); they run on the
 * calibration thread and take no lock.
 */
#pragma once

#include <cstdint>

#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_mc_paprd.h"

/* Slots the command ids reach. */
#define HCA_PAPRD_SLOTS 104u

/* Whether the command id answers its operation's result. */
bool hcaPaprdAnswersResult(uint32_t id);

class HcaHwComponentTrx_paprd : public HcaHwSubComponent {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) final;
    /* The operation of slot with the argument block's words. */
    virtual uint32_t Slot(uint32_t slot, const uint32_t *a);
};

/* The board-data PAPRD section of a PHY as the board-data load leaves it,
 * the copy of its enable that the host's DPD setting overwrites (the
 * section keeps the board's) and the memory-DPD enable. */
#define HCA_PAPRD_BDF_SECTION_BYTES 300u
#define HCA_PAPRD_BDF_ENABLE 0u
#define HCA_PAPRD_BDF_DPD_START 44u /* u16 MHz */
#define HCA_PAPRD_BDF_DPD_END 46u   /* u16 MHz */
#define HCA_PAPRD_BDF_TEMP_DELTA 54u
#define HCA_PAPRD_BDF_TEMP_RECAL 55u
#define HCA_PAPRD_BDF_THERMAL_SCALING 57u
#define HCA_PAPRD_BDF_THERMAL_SLOPE 58u
/* The temperature drift (°C) that retriggers DPD when the board gives 0. */
#define HCA_PAPRD_TEMP_DELTA_DEFAULT 8u
struct hcaPaprdBdfParams {
    uint8_t section[HCA_PAPRD_BDF_SECTION_BYTES];
    uint8_t enable; /* the first copy of the enable */
    uint8_t memDpd; /* the second copy: non-zero trains memory DPD */
    uint8_t dpdDebug;
};
hcaPaprdBdfParams *hcaPaprdBdf(uint32_t phy_id);

/* Where the PAPRD section of each PHY lies in the board-data image's
 * common section. */
#define HCA_PAPRD_BDF_SECTION_AT 4471u

/* The start timer's expiry (arg: the PHY handle's word). */
void hcaPaprdStartTimerHandler(cmnos_timer *timer, uint32_t arg);

/* The global DPD settings the channel change and the temperature
 * supervision read. */
struct hcaDpdSettings {
    uint32_t enable;
    uint32_t tempRecal;
};
hcaDpdSettings *hcaDpdSettingsGet(void);

/* Lays every PAPRD record of the transceiver afresh. */
void hcaPaprdForget(void);

class HcaHwComponentTrxKeld_Pellor_paprd final : public HcaHwComponentTrx_paprd, public HcaMemAlloc {
public:
    uint32_t Slot(uint32_t slot, const uint32_t *a) override;

    void HwDisable(phyrf_phy_ctx *h);
    uint32_t GetTrainingStatus(phyrf_phy_ctx *h);
    void StopTraining(phyrf_phy_ctx *h);
    uint32_t GetTrainingGainIdx(phyrf_phy_ctx *h, uint8_t chain, uint8_t table, uint16_t *gain);
    uint32_t GetComplete(phyrf_phy_ctx *h);
    void RestorePreCalSettings(phyrf_phy_ctx *h);
    uint32_t CheckTrainingResult(phyrf_phy_ctx *h);
    void PopulatePaprdTables(phyrf_phy_ctx *h);
    uint32_t ChangeTrainingIndex(phyrf_phy_ctx *h);
    uint32_t GetCalibrationComplete(phyrf_phy_ctx *h);
    void EnableDpd(phyrf_phy_ctx *h);
    void FtmControl(phyrf_phy_ctx *h, uint16_t channel, uint32_t enable);
    void SetTuningParam(phyrf_phy_ctx *h, uint32_t kind, uint8_t value, uint8_t glut);
    void GetDpdChannelRange(phyrf_phy_ctx *h, uint32_t *start, uint32_t *end);
    uint32_t GetDPDEnable(phyrf_phy_ctx *h);
    uint32_t GetDpdTempRecalCfg(phyrf_phy_ctx *h, uint8_t *threshold);
    uint32_t TempScaleWord(phyrf_phy_ctx *h, uint32_t slope, uint32_t delta, uint32_t *result);
    void ProgramTempScale(phyrf_phy_ctx *h, uint32_t value);
    uint32_t GetCalEnableMask(phyrf_phy_ctx *h);

    /* Calibration steps. */
    void CheckRetries(phyrf_phy_ctx *h);
    void StepEnable(phyrf_phy_ctx *h);
    void CancelTimer(phyrf_phy_ctx *h);
    void AbortCalibration(phyrf_phy_ctx *h);
    void TrainingFrameStarted(phyrf_phy_ctx *h, const phyrf_paprd_frame_start *ev);
    void RestorePaprd(phyrf_phy_ctx *h, uint32_t cal_type);
    void StartCalibration(phyrf_phy_ctx *h);
    void InitPaprdTraining(phyrf_phy_ctx *h);
    uint32_t XmitTrainingFrame(phyrf_phy_ctx *h);
    void TrainingDataReady(phyrf_phy_ctx *h);
    void Teardown(phyrf_phy_ctx *h);
    void MemDpdProcessed(phyrf_phy_ctx *h);
    uint32_t PaprdDoneStatus(phyrf_phy_ctx *h);
    void LoadBdfParams(phyrf_phy_ctx *h);
    void StartTimer(phyrf_phy_ctx *h);
    void TrainingFrameCompleted(phyrf_phy_ctx *h, phyrf_paprd_frame_done *ev);
    void ProcessMemDPD(phyrf_phy_ctx *h);

    /* The training helpers. */
    struct range {
        uint32_t lo, hi;
    };
    static range TrainingRange(uint32_t phy_id);
    static uint32_t NextUntrainedIndex(uint32_t chain, uint32_t lo, uint32_t hi);
    static uint32_t CheckCalibrationFailure(uint32_t phy_id);
};

/* The PAPRD object the calibration sub-component holds. */
HcaHwSubComponent *hcaTrxPaprdCreate(void);
