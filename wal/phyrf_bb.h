/*
 * The baseband component's commands that the platform issues.
 */
#pragma once

#include <cstdint>

/* Builds baseband command 0x52E (reset) and hands it to the baseband
 * object's command processing (platform_deinit). */
void hcaBbCmd_reset_52E(void);

/* The baseband's capability answer that the host is told about (6 bits). */
uint32_t hca_bb_query_caps(void);

/* Sends a reset-interface command of the given kind to the baseband. */
void hcaBbCmdSel_reset_539(uint32_t kind);
/* Non-zero when the baseband supports the reset interface asked for. */
uint32_t phyrf_reset_BbResetCmd505_k8(void *bb_ctx);
