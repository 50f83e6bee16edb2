/*
 * MHI bring-up of the radio chip and the transfer of the always-on core's
 * firmware: init group 0, step 14.
 *
 * mhi_bringup_and_image_transfer has the root domain enumerate the chip for
 * this protection domain, registers as MHI client 0x110B, waits until the
 * chip's MHI device is reported and opened, programs the chip's MSI
 * setting, binds the boot-interface interrupt (mhi_bhi_isr), copies the
 * always-on core's program (the image area between aonfw_image_start and
 * aonfw_image_end) into the protection domain's temporary heap and has the
 * root domain load it into the chip, then reads the chip's identity.
 */
#pragma once

#include <cstdint>

#include "platform/mhi/mhi_kvi_client.h"
#include "platform/pcie/pcie_osal.h"

/* The always-on core's program as the image carries it (images/). */
extern "C" const uint8_t aonfw_image_start[];
extern "C" const uint8_t aonfw_image_end[];

/* When 0 the step does nothing; nothing in the image changes it. */
extern uint32_t mhi_bringup_enabled;

#define PCIE_MSI_BHI_INT_VEC 5
/* The temporary heap: "USER_PD_HEAP" at MHI_PD_HEAP_VA + id x
 * MHI_PD_HEAP_BYTES; domain 3 takes the region's first bytes. */
#define MHI_PD_HEAP_VA 0x4BCD0000u
#define MHI_PD_HEAP_BYTES 0x30000u
#define MHI_PD_HEAP_FIRST_PD 3

struct mhi_test_chan {
    uint32_t id;
    uint8_t opened;
};
struct mhi_test_ctx_t {
    mhi_test_chan chan[2]; /* channel ids 0 and 1 */
    pcie_osal_event event;
    /* The last status report. */
    uint8_t status;
    uint32_t value;
    uint8_t value2;
    uint32_t dev_id[2]; /* from the device-ready notification */
    uint32_t handle;    /* written by the "mhi" driver */
    uint32_t opened;    /* bit i: channel record i opened */
    int32_t connections;
    mhi_msi_config msi;
    mhi_resources res;
    /* Set by the callback once the device is open and handle holds its
     * handle; the start-up thread waits for it, not for any signal. */
    uint8_t dev_ready;
};
extern mhi_test_ctx_t mhi_test_ctx;
/* The step's interrupt-controller handle, the first boot-interface
 * interrupt seen, the enumeration's status. */
extern DalDeviceHandle *mhi_bhi_intc;
extern uint8_t mhi_bhi_first_seen;
extern uint8_t mhi_enum_status;

/* The MHI callback of the client and of the device (user data
 * mhi_test_ctx), on the root domain's callback thread. */
void mhi_test_cb(mhi_notification *n);
/* The boot-interface interrupt's handler (argument: the device identity),
 * on the interrupt controller's service thread. */
void *mhi_bhi_isr(void *dev_id);
