/*
 * The platform thread of the PCIe-radio image: its start-up step and its
 * first step, which reads the chip's register windows over MHI.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "pcie_radio/platform/mhi/mhi_kvi_client.h"

/* Signal bits of the platform's MHI signal object. */
#define PLAT_MHI_SIG_OPEN 0x1u
#define PLAT_MHI_SIG_CHANNEL 0x2u
#define PLAT_MHI_SIG_STATE1 0x4u

struct plat_mhi_ctx_t {
    kora_signal_t signal;
    uint32_t dev_id[2];
    uint32_t handle;
    uint8_t state1_seen;
    mhi_resources res;
};
extern plat_mhi_ctx_t plat_mhi_ctx;

/* Fills plat_main_window (word 2 of the resources) and plat_second_window
 * (word 0). */
void plat_mhi_get_windows(void);
void plat_mhi_status_cb(mhi_notification *n);
