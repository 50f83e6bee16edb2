/*
 * The PHY/RF layer's per-PHY context: the record the MAC handle points at
 * (whal_dev phy_ctx) and through which the WHAL and the coexistence
 * commands reach the RF transceiver of a PHY.
 *
 * The records are static, one per PHY, and live for the life of the image.
 * Their first byte is the PHY id; the PHY/RF layer keeps the rest.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "chips/int/regs.h"

/* PHYs of this image: the one behind MAC 0. */
#define PHYRF_MAX_PHYS 1u

/* The PHY handle (pHandle): id, the base of the PHY's register window and
 * the second window's base (0 when absent), which the baseband fills at
 * the PHY/RF initialisation, two words and a byte the initialisation
 * clears, and the MAC-side handle of the PHY (the WHAL soc context). */
struct phyrf_phy_ctx {
    uint8_t phy_id;      /* indexes the PHY layer's per-PHY settings */
    uint8_t thread_word; /* the attaching thread's id (WHAL attach), in the id's padding */
    uint32_t regs;       /* phyBase: the PHY's register window */
    uint32_t phyBaseExt; /* the second window, 0 when absent */
    uint32_t word0;
    uint32_t word1;
    void *pMacHandle;
    uint8_t tail;
};
static_assert(offsetof(phyrf_phy_ctx, regs) == 4 && offsetof(phyrf_phy_ctx, phyBaseExt) == 8 &&
                  offsetof(phyrf_phy_ctx, word0) == 12 && offsetof(phyrf_phy_ctx, word1) == 16 &&
                  offsetof(phyrf_phy_ctx, pMacHandle) == 20 && offsetof(phyrf_phy_ctx, tail) == 24 &&
                  sizeof(phyrf_phy_ctx) == 28,
              "PHY handle layout");
/* PHY 0's register area. */
#define PHYRF_PHY0_REGS PHY0_BASE

/* The PHY/RF layer's early attach (the WHAL attach runs it before the
 * module attaches): the layer's start-up, phyrf_init_Init. */
void phyrf_early_attach(void);

/* The context of PHY phy_id, or null (with an error trace) for a PHY this
 * image does not have. */
phyrf_phy_ctx *phyrf_GetPhyCtx(uint32_t phy_id);

/* The PHY layer's global timer: armed once by the soc attach. */
void phyrf_global_timer_arm(void);
/* Non-zero once armed. */
uint32_t phyrf_global_timer_armed(void);

/* CTL parameters of the regulatory configuration. */
struct phyrf_ctl_params {
    uint16_t selector; /* 0xFFFF: every CTL */
    uint8_t value;
};
void phyrf_regulatory_SetCtlParams(uint32_t kind, const phyrf_ctl_params *params);
/* The last parameters set (tests, dumps); count of calls in *count. */
const phyrf_ctl_params *phyrf_regulatory_ctl_last(uint32_t *count);

/* The host's CTL record: byte 0 the CTL selector, byte 1 the regulatory
 * domain, bytes 2-7 the 5 GHz sub-band limits (0xF5 in byte 2 when the
 * sub-band feature is on).  Stored as the regulatory power parameters
 * with the regulatory word; an entry of 0xFF becomes -32. */
#define PHYRF_CTL_RECORD_BYTES 8u
#define PHYRF_CTL_ENTRY_NONE (-32)
void phyrf_regulatory_SetCtlParams(uint32_t reg_word, const uint8_t *record);
struct phyrf_ctl_record {
    uint32_t reg_word;
    int8_t entry[PHYRF_CTL_RECORD_BYTES];
    uint32_t count; /* records stored */
};
const phyrf_ctl_record *phyrf_regulatory_ctl_record(void);
/* The 5 GHz CTL sub-band feature of the PHY layer: set by the host's CTL
 * command, never cleared. */
void phyrf_regulatory_SetSubbandFeature(void);
uint32_t phyrf_regulatory_subband_feature(void);

/* ---- current channel chain masks -------------------------------------------------- */

/* The chain masks live in the PHY reset state (phyrf_reset.h:
 * phyrf_reset_GetCurChanParams, phyrf_reset_SetChainMask). */
#include "phy/phyrf_reset.h"
/* Stores tx and rx as the current masks without telling the transceiver
 * (the channel change's report of the masks it applied); a zero transmit
 * mask keeps the stored pair. */
void phyrf_reset_SetCurChanMasks(phyrf_phy_ctx *phy, uint16_t tx, uint16_t rx);
/* The reset command entry: takes a transmit (a) and a receive (b) chain
 * mask (16 bits each) as the current pair, a zero transmit mask included;
 * no PHY reset sequence runs.  A PHY this image does not have is ignored. */
void phyrf_reset_chan_cmd(phyrf_phy_ctx *phy, uint32_t a, uint32_t b);

/* ---- power mode ------------------------------------------------------------------- */

/* Power modes of a PHY: 0 low power (its pdev suspended), 1 normal. */
#define PHYRF_POWER_MODE_LOW 0u
#define PHYRF_POWER_MODE_NORMAL 1u
/* Puts the PHY into power mode value: baseband command 0x538 {handle,
 * value}.  Only the mission firmware mode (0) drives the PHY's power: it
 * logs "PowerMode setting for phyId : 0x%x, value : 0x%x" and keeps the
 * mode; other modes and a PHY this image does not have change nothing. */
void phyrf_reset_SetPowerMode(phyrf_phy_ctx *phy, uint32_t value);
/* The PHY's power mode (PHYRF_POWER_MODE_NORMAL at start). */
uint32_t phyrf_reset_power_mode(const phyrf_phy_ctx *phy);

/* ---- low-power-indoor chain limit and the CCA puncture mask ------------------------- */

/* The host's low-power-indoor chain mask of a PHY (its pdev parameter,
 * one byte; 0 names none): the chains a rate that the LPI chain-limit
 * optimisation limits keeps while that optimisation applies
 * (phyrf_reset_LpiChainLimit, phyrf_reset.h).  A PHY this image does not
 * have is ignored and reads 0. */
void phyrf_reset_lpi_chain_limit(phyrf_phy_ctx *phy, uint32_t limit);
uint32_t phyrf_reset_lpi_chain_mask(const phyrf_phy_ctx *phy);

/* The CCA puncture state of the PHY's current channel: the subchannels CCA
 * may puncture, the energy-detect CCA mask (subchannels that must not be
 * punctured) and the global override word.  All 0 until set. */
struct phyrf_cca_puncture {
    uint32_t cca_puncture_bitmap;
    uint32_t ed_cca_mask;
    uint32_t global_override;
};
void phyrf_reset_GetCcaPuncture(phyrf_phy_ctx *phy, phyrf_cca_puncture *out);
void phyrf_reset_cca_puncture_set(uint32_t phy_id, const phyrf_cca_puncture *in);
