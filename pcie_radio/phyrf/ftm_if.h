/*
 * The PHY/RF layer's test-command entries that the platform of the
 * PCIe-radio image calls.
 */
#pragma once

#include <cstdint>

/* The baseband reset command.  It counts its calls and resets nothing:
 * this image has no baseband class that would take it. */
void ftmIf_ResetCmd_53B(void);
uint32_t ftmIf_ResetCmd_53B_calls(void);

/* The RF counter command: argument 0 reads the two receive counters into
 * out[2] (when given), 1 clears them.  This image's counters are the two
 * words of ftmIf_rf_counters, which the receive path raises. */
extern uint32_t ftmIf_rf_counters[2];
extern uint32_t ftmIf_ResetCmd_52C_last; /* the last argument, 0xFFFFFFFF none */
void ftmIf_ResetCmd_52C(uint32_t arg, uint32_t out[2]);

/* The PHY/RF layer's two version words: the first is returned, the second
 * stored in *second (when given).  This image's PHY/RF layer reports the
 * fixed words PHYRF_FW_VERSION_WORD0 and PHYRF_FW_VERSION_WORD1. */
#define PHYRF_FW_VERSION_WORD0 0x00011000u
#define PHYRF_FW_VERSION_WORD1 0x00001001u
uint32_t phyrf_get_fw_version_info(uint32_t *second);

/* The PHY debug command (command, argument): the hardware tracer's PHY
 * event trace runs (55, 1) to start and (55, 0) to stop it.  This image's
 * PHY/RF layer keeps the last call and counts them; it drives no PHY
 * debug bus. */
struct ftmIf_debug_call {
    uint32_t cmd;
    uint32_t arg;
    uint32_t count;
};
extern ftmIf_debug_call ftmIf_DebugCmd_D14_last;
void ftmIf_DebugCmd_D14(uint32_t cmd, uint32_t arg);
