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
