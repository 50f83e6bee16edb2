/*
 * The factory test's multi-link commands: command 248 (WsiConfigHandler)
 * sets the multi-link configuration's chip and one chip-information
 * entry, or starts the configuration over and programs the PHY's MAC's
 * WSI group registers from it (whal_mlo_wsi_regs_init); command 249
 * (mloDoorbellHandler) rings another link's doorbell with 257 and
 * answers when the MAC's doorbell wait ends (mloDoorbellDoneCb).  Both
 * answer with the command status of their code.  Runs on the thread of
 * the test commands; the doorbell's end comes on its timer.
 */
#pragma once

#include <cstdint>

struct whal_dev;

#define FTM_CMD_WSI_CONFIG 248u
#define FTM_CMD_MLO_DOORBELL 249u
#define FTM_MLO_DOORBELL_VALUE 257u
/* A chip id or chip count of 255: start the configuration over. */
#define FTM_MLO_CFG_NONE 255u

/* Statuses of the answers. */
#define FTM_MLO_ST_BAD_LINK 1u
#define FTM_MLO_ST_BAD_INDEX 4u

void WsiConfigHandler(void *area);
void mloDoorbellHandler(void *area);
uint32_t mloDoorbellDoneCb(whal_dev *dev, uint32_t status);
