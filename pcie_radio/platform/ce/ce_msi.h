/*
 * The copy-engine driver's PCIe form (sources ce_drvinit, ce_msi): on a
 * PCIe-attached radio each engine's interrupt is an MSI that arrives
 * through the MHI driver and the interrupt engine "IE" as IE interrupt
 * 155 + engine id.
 *
 * Who calls: init group 2 runs ce_drvinit once (it registers with MHI as
 * client 0x110B and hands the driver its PCIe operations); ce_init and
 * ce_deinit (hostif/ce) call the engine start and stop below on the thread
 * that configures the pipe; ce_msi_isr runs on the IE's direct-group
 * service thread; ce_dsr on the thread that services the engine.
 *
 * An engine whose attachment row names a partner that is already started
 * takes the partner's MSI (flag bit 5): its completions raise the
 * partner's IE interrupt, whose service routine validates both.  That
 * interrupt stays attached while any engine raising it runs, whichever of
 * them stops first; its service routine finds the engines by id in the
 * driver's table under the interrupt lock, so it never reaches one that
 * has stopped.  In
 * protection domain 2 the driver keeps its direct interrupt lines and none
 * of this runs.  The driver's log does nothing in this image: only the
 * results tell the caller.
 */
#pragma once

#include <cstdint>

#include "hostif/ce/ce_api.h"
#include "hostif/ce/ce_hw.h"
#include "platform/mhi/mhi_kvi_client.h"

#define CE_MHI_CLIENT_ID 0x110Bu
#define CE_IE_FIRST_ID 155u
#define CE_MSI_DATA(id) (((id) + 14u) | 0x40u)
/* The engine's MSI registers in its SRC block: address (low, high) and
 * data; the engine raises the IE direct-group bit that the data's low six
 * bits name. */
#define CE_R_MSI_ADDR_LO 0x0C0u
#define CE_R_MSI_ADDR_HI 0x0C4u
#define CE_R_MSI_DATA 0x0C8u

struct ce_msi_drv_t {
    int pd;
    uint32_t mhi_handle;
    uint8_t mhi_opened;
    uint32_t dev_id[2];
    void *ie; /* GSLIRecord of "IE" */
    /* lock[0], the interrupt lock: the MSI service routine runs under it,
     * and an engine's stop takes it, so that an MSI being served finishes
     * before the stopped engine is freed. */
    kora_mutex_t lock[2];
    /* Per engine: the engine whose IE interrupt its MSI raises (its own id,
     * or its partner's owner for a linked engine); the interrupt's
     * attachment carries that owner's id, not an engine's context. */
    uint8_t msi_owner[CE_MAX_ENGINES];
    uint32_t msi_serviced; /* MSIs ce_msi_isr took for an engine */
};
extern ce_msi_drv_t ce_msi_drv;

/* Hands the driver the PCIe operations below. */
void ce_pcie_form_install(void);
void ce_mhi_dev_cb(mhi_notification *device);
/* 0 success, 3 no MSI configuration, 7 GSLI failure. */
int ce_msi_register(ce_dev_ctx *ce);
/* 4 for a null engine, else 0. */
int ce_msi_isr(ce_dev_ctx *ce);
void ce_isr_validate(ce_dev_ctx *ce);
/* 4 for a ring other than 0 (source), 1 (destination), 2 (status). */
int ce_isr_process(ce_dev_ctx *ce, uint32_t ring);
void ce_isr_signalprocess(ce_dev_ctx *ce, uint32_t ring);
/* 3 for an engine above 12, a ring above 2 or enable above 1; 9 for an
 * engine not started. */
int ce_msi_enable(uint32_t ce, uint32_t ring, uint32_t enable);
