/*
 * The crystal calibration, command 121: the host's factory tool walks it
 * by its sub-command (0 start with the tone and the lock, 1 read, 2
 * write, 3 burn into OTP, 4 the settings in use, 5 read OTP, 9 done) and
 * each answers 120 {PHY, band, error, the capIn and capOut ranges, the
 * settings}.  Errors: 0 done, 2 OTP holds settings, 4 not locked, 5 no
 * OTP support, 6 a start with the OTP fused and a handshake, 7 the host
 * reports a failed calibration.
 *
 * Runs on the thread of the test commands; not locked.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_XTAL 121u
#define FTM_RSP_XTAL 120u
#define FTM_XTAL_OK 0u
#define FTM_XTAL_E_OTP_HAS_DATA 2u
#define FTM_XTAL_E_NOT_LOCKED 4u
#define FTM_XTAL_E_NO_OTP 5u
#define FTM_XTAL_E_FUSED 6u
#define FTM_XTAL_E_HOST_FAIL 7u
#define FTM_XTAL_HISTORY 11u

void NEWXTALCALPROCHandler(void *area);

struct ftm_xtal_hist {
    uint16_t capIn, capOut;
    uint8_t ctrlFlag, phyId, band;
    uint16_t ppmOffset;
};
struct ftm_xtal_view {
    uint32_t calWord[3], readWord[3];
    ftm_xtal_hist hist[FTM_XTAL_HISTORY];
    uint8_t otpFused, done;
};
ftm_xtal_view ftm_xtal_state(void);
