/*
 * The spectral capture of the factory test: command 141
 * (spectralCaptureHandler) takes the capture buffer (once, from the soc
 * arena), clears it, hands the capture to the WAL (its AFC power update
 * and the spectral scan start) and answers 142; command 143
 * (spectralReadHandler) stops the scan and answers 144 with up to 4096
 * bytes of the buffer from the host's offset, within both the host's
 * total and the buffer.  Runs on the thread of the test commands.
 */
#pragma once

#include <cstdint>

#define FTM_CMD_SPECTRAL_CAPTURE 141u
#define FTM_RSP_SPECTRAL_CAPTURE 142u
#define FTM_CMD_SPECTRAL_READ 143u
#define FTM_RSP_SPECTRAL_READ 144u

#define FTM_SPECTRAL_BUF_BYTES 16384u
#define FTM_SPECTRAL_READ_MAX 4096u
#define FTM_SPECTRAL_PARMS 16u

/* Reply parameters: 445 is 1 with data, 2 without. */
#define FTM_P_SPECTRAL_VALID 445u
#define FTM_P_SPECTRAL_OFFSET 332u
#define FTM_P_SPECTRAL_LEN 161u
#define FTM_P_SPECTRAL_DATA 253u
#define FTM_SPECTRAL_WITH_DATA 1u
#define FTM_SPECTRAL_NO_DATA 2u

void spectralCaptureHandler(void *area);
void spectralReadHandler(void *area);

/* The capture buffer of FTM_SPECTRAL_BUF_BYTES bytes (null before the
 * first capture): what the scan's reports fill. */
uint8_t *ftm_spectral_buf(void);
void ftm_spectral_testing_reset(void);
