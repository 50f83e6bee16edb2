/*
 * The transceiver's transmit power control sub-component: closed-loop
 * power control enabling with the board's TPC mode and CLPC threshold,
 * the per-chain GLUT reset staging that programs the GLUT once a chain's
 * sixteen points are in, the gain settings of the running test
 * transmission, the latest thermal readings, each chain's
 * power-detector (PDADC) reading and GLUT offset word, and the decision
 * whether a channel change must program the TPC calibration again.
 *
 * Reached through the transceiver's command group 0x10800; its hardware
 * work ends in the chip layer's dispatcher on the shared PHY input.  It
 * runs on the thread that sends the command and takes no lock.
 */
#pragma once

#include <cstdint>

#include "phy/hca_MemUtils.h"
#include "phy/hca_ProcessCmd.h"

struct wal_channel;

#define HCA_TPC_CHAINS 2u
#define HCA_TPC_TABLES 3u
#define HCA_TPC_GLUT_POINTS 16u
/* The GLUT record a chain's resets stage: 16 points of 8 bytes, then the
 * length, the chain mask, the table index and the done byte. */
#define HCA_TPC_GLUT_REC_BYTES 156u
#define HCA_TPC_GLUT_REC_LEN 128u
#define HCA_TPC_GLUT_REC_MASK 129u
#define HCA_TPC_GLUT_REC_TBL 130u
#define HCA_TPC_GLUT_REC_DONE 131u

class HcaHwComponentTrx_tpc : public HcaHwSubComponent {};

class HcaHwComponentTrxKeld_Pellor_tpc final : public HcaHwComponentTrx_tpc, public HcaMemAlloc {
public:
    uint32_t op(uint32_t n, const uint32_t *a, uint32_t nargs, hcaCmdFrame *frame) override;

    /* Programs the chip's TPC mode for the board's TPC flag. */
    uint32_t EnableCLPC(uint32_t handle_word, uint32_t chain_mask, int32_t threshold);
    /* Stages one GLUT point of a chain (the 24-byte point block). */
    uint32_t GlutReset(const uint8_t *block, uint32_t len);
    /* The two chains' latest thermal readings into out[0..1] (0 for an
     * invalid reading). */
    uint32_t GetLatestThermValues(uint32_t handle_word, uint8_t *out);
    /* The PDADC readings of the chains of a mask (chains 0 and 1 only)
     * into out[chain]; the other entries 0. */
    uint32_t ReadPdadc(uint32_t handle_word, uint32_t chain_mask, uint8_t *out);
    /* Each chain's GLUT offset word into out[0..1]. */
    uint32_t GetGlutWord(uint32_t handle_word, uint16_t *out);
    /* Keeps the gain settings applied to the running test transmission
     * of a mask's chains (chains 0 and 1 only; another mask, or none, is
     * refused and leaves the kept settings as they were). */
    uint32_t ApplyTxGain(uint32_t handle_word, uint32_t is2g, uint32_t chain_mask, uint32_t gain_idx, int32_t dac_gain,
                         uint32_t pa_cfg);
    /* Whether the TPC calibration must be programmed again: bit 0 the
     * tables, bit 1 the registers. */
    uint32_t UpdateCalEnableFlag(uint32_t handle_word, const wal_channel *chan, uint32_t cause, uint32_t flag_in);

    /* Object state. */
    uint8_t glutRec[HCA_TPC_CHAINS][HCA_TPC_GLUT_REC_BYTES] = {};
    int8_t glutCount[HCA_TPC_CHAINS] = {};
    struct history {
        uint16_t bcf1, bcf2;
        uint16_t txMask;
        uint16_t measPwr[HCA_TPC_CHAINS];
    } hist[HCA_TPC_TABLES] = {};
    uint8_t latestTherm[HCA_TPC_CHAINS] = {};
    /* The TPC configuration record (byte 2 bit 2: always program). */
    uint8_t tpcConfig[4] = {};
    /* The current channel's power-detector mode and PDET-skip byte. */
    uint8_t pdetMode = 0, pdetSkip = 0;
    /* The TPC mode EnableCLPC programmed last (0: none). */
    uint8_t lastMode = 0;
    /* The gain settings ApplyTxGain kept last (applied 0: none yet). */
    struct tx_gain {
        uint8_t applied, is2g, chainMask, gainIdx;
        int8_t dacGain;
        uint8_t paCfg;
    } txGain = {};
};

/* The chip-layer dispatcher entry that writes a chain's staged GLUT. */
#define HCA_TPC_DEV_GLUT_WRITE 313u
/* A board CLPC threshold of 0 stands for this one. */
#define HCA_TPC_CLPC_THRESH_DEFAULT 20u
