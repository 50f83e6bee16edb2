/*
 * The PHY/RF layer's operations that the factory receive gain and crystal
 * calibrations reach: each hands the transceiver (or the baseband) its
 * command through a command frame and answers what the component
 * answers.  The receive gain calibration data the component keeps per
 * band (channels, results per channel and chain) are the component's; a
 * caller reads and writes them only through these operations.
 *
 * Where the transceiver does not answer a command, the operation answers
 * from the PHY/RF layer's own state (no chain mapping, no OTP, the
 * crystal's settings kept here).
 *
 * Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

#include "phy/hca_HwComponent_api.h"

struct phyrf_phy_ctx;

/* Command ids of the transceiver these operations use. */
#define PHYRF_TRX_CMD_RXGAIN_SUPPORT 0x117BCu /* band, out: list address, out: count */
#define PHYRF_TRX_CMD_RXGAIN_LOAD 0x116ADu    /* band: prepare the band's data */
#define PHYRF_TRX_CMD_RXGAIN_CLEAR 0x11686u   /* band: clear the band's results */
#define PHYRF_TRX_CMD_RXGAIN_STORE 0x116B3u   /* band: results into the board data */
#define PHYRF_TRX_CMD_SEL_196XX 0x19600u      /* + kind: the calibration queries */
#define PHYRF_TRX_CMD_SEL_195XX 0x19500u      /* + kind */
#define PHYRF_TRX_CMD_SET_CAL_DONE 0x1162Eu   /* kind: calibration done, checksum */
#define PHYRF_TRX_CMD_RXGAIN_NFREQ 0x116B0u   /* the prepared band's frequency count */
#define PHYRF_TRX_CMD_XTAL_RUN 0x10A00u
#define PHYRF_TRX_CMD_XTAL_RANGE 0x10A04u    /* out: range words, out: OTP status */
#define PHYRF_TRX_CMD_XTAL_OVERRIDE 0x10A07u /* out: capIn min/max, capOut min/max */
#define PHYRF_196XX_RATE 12u
#define PHYRF_196XX_CHANS 15u
#define PHYRF_196XX_PHY_QUERY 16u
#define PHYRF_196XX_CHAINS 17u
#define PHYRF_195XX_MAPS_CHAINS 19u
#define PHYRF_19622_MAP_CHAIN 14u
#define PHYRF_MULTI2_FBIN 6u

/* Calibration kinds phyrf_bdf_SetCalDone records. */
#define PHYRF_CAL_RXGAIN 2u
#define PHYRF_CAL_XTAL 5u

/* One band of the receive gain calibration channel plan. */
#define PHYRF_RXGAIN_BANDS 3u
#define PHYRF_RXGAIN_CHANS 4u
struct phyrf_rxgain_band {
    uint8_t band;
    uint8_t nChains;
    uint8_t nChans;
    uint8_t spare;
    uint16_t chans[PHYRF_RXGAIN_CHANS];
};

/* For bands 0, 1, 2: the board data's receive gain calibration channels
 * (at most four kept) into the band's record; a band without a list keeps
 * its record. */
void phyrf_bdf_GetRxGainCalChans(phyrf_phy_ctx *phy, phyrf_rxgain_band plan[PHYRF_RXGAIN_BANDS]);
void phyrf_TrxCmd11602_k4(phyrf_phy_ctx *phy, uint32_t band);
void phyrf_TrxCmd11602_k5(phyrf_phy_ctx *phy, uint32_t band);
/* Receive chains (signed byte) and calibration channels (0 to 4). */
int8_t phyrf_TrxCmd196xx_k17(phyrf_phy_ctx *phy);
uint32_t phyrf_TrxCmd196xx_k15(phyrf_phy_ctx *phy);
/* Kind 12 with the band: the rate code; kind 16 with (a, b): the PHY
 * query. */
uint32_t phyrf_TrxCmdSel_196xx(phyrf_phy_ctx *phy, uint32_t kind, uint32_t a, uint32_t b);
/* 1 when the component maps chain indices. */
uint32_t phyrf_TrxCmdSel_195xx(phyrf_phy_ctx *phy, uint32_t kind);
/* Maps the chain index at *chain in place. */
void phyrf_TrxMapChain(phyrf_phy_ctx *phy, uint8_t *chain);
void phyrf_bdf_SetCalDone(phyrf_phy_ctx *phy, uint32_t kind);
/* Sets the PHY's transmit and receive chain masks through the baseband. */
void phyrf_reset_BbResetCmd54E_k3(phyrf_phy_ctx *phy, const uint16_t *tx, const uint16_t *rx);
/* The crystal's capacitor range and OTP status; the range override: 1
 * with the four bounds when the component overrides the range. */
uint32_t phyrf_xtal_range(phyrf_phy_ctx *phy, uint32_t *otp_status);
uint32_t phyrf_xtal_range_override(phyrf_phy_ctx *phy, uint32_t bounds[4]);

/* The crystal calibration operations of the transceiver: the tone on
 * (0x81) or off (0x80) for the band; the calibration with the per-PHY
 * settings (three PHYs), 0 when the crystal locked; the settings in the
 * oscillator registers (per PHY); the settings of the component read into
 * or written from the per-PHY arrays. */
#define PHYRF_XTAL_PHYS 3u
#define PHYRF_XTAL_TONE_ON 0x81u
#define PHYRF_XTAL_TONE_OFF 0x80u
void xtalCal_cwTone(phyrf_phy_ctx *phy, uint32_t band, uint32_t on_off);
uint32_t xtalCal_run(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                     uint16_t cap_out[PHYRF_XTAL_PHYS]);
void xtalCal_readReg(phyrf_phy_ctx *phy, uint16_t cap_in[PHYRF_XTAL_PHYS], uint16_t cap_out[PHYRF_XTAL_PHYS]);
void phyrf_xtal_read(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                     uint16_t cap_out[PHYRF_XTAL_PHYS]);
void phyrf_xtal_write(phyrf_phy_ctx *phy, uint32_t band, uint16_t cap_in[PHYRF_XTAL_PHYS],
                      uint16_t cap_out[PHYRF_XTAL_PHYS], int32_t ppm);
/* The tone the PHY/RF layer keeps while the transceiver does not answer
 * the crystal commands (0x81 on, 0x80 off, 0 never set). */
uint32_t phyrf_xtal_tone(void);
/* 1 when the chip keeps the crystal settings in OTP. */
uint32_t phyrf_xtal_otp_supported(phyrf_phy_ctx *phy);
/* The OTP record of the crystal parsed into a settings word (capIn bits
 * 0-9, capOut bits 10-18); burns a settings word. */
uint32_t phyrf_xtal_otp_word(phyrf_phy_ctx *phy);
void phyrf_xtal_otp_burn(phyrf_phy_ctx *phy, uint32_t word);
