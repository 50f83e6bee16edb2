/*
 * The interrupt engine "IE" of the radio chip, presented to the image as an
 * interrupt controller of the GSLI framework: init group 0, step 16.
 *
 * The chip's 241 interrupt sources reach the host as the MSIs of three
 * groups (direct, FIQ, IRQ with the SRNG lines), which the root domain's
 * MHI driver delivers as interrupts of the host's interrupt controller at
 * the base vector it reports, + 2, + 3 and + 4.  IE_InitMHI opens the
 * chip's MHI device for the engine and registers the controller "IE" with
 * GSLI, which then runs IE_InitTarget: it programs the engine and binds the
 * three group handlers.  Clients attach handlers to IE interrupt ids through GSLI.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "core/gsli/gsli.h"
#include "kora/kora.h"
#include "platform/mhi/mhi_kvi_client.h"

#define IE_NUM_INTERRUPTS 241u
#define IE_DIRECT_ROWS 14u
#define IE_SRNG_ROWS 7u
#define IE_SRNG_NONE 0xFFFFu
/* Copy-engine bits 14-31 of the direct group: IE ids 155 + (bit - 14). */
#define IE_CE_FIRST_BIT 14u
#define IE_CE_FIRST_ID 155u

/* Routes of a descriptor. */
enum : uint8_t { IE_ROUTE_DIRECT = 0, IE_ROUTE_FIQ = 1, IE_ROUTE_IRQ = 2, IE_ROUTE_SRNG = 3, IE_ROUTE_RESET = 6 };
/* Triggers: 1 edge, 3 level. */
enum : uint8_t { IE_TRIGGER_EDGE = 1, IE_TRIGGER_LEVEL = 3 };

struct ie_irq_desc {
    uint32_t id;
    uint8_t route;
    uint8_t trigger;
    uint8_t flag; /* the client re-enables the interrupt itself */
    uint8_t pad;
};
static_assert(sizeof(ie_irq_desc) == 8, "descriptor row");

struct ie_direct_row {
    uint8_t line; /* 5 bits */
    uint16_t id;  /* 10 bits */
};

struct ie_srng_row {
    uint32_t line;
    uint32_t first_id;
    uint32_t second_id; /* IE_SRNG_NONE: none */
    uint32_t word3;
    uint32_t msi_word;
    uint32_t msi_data;
};
static_assert(sizeof(ie_srng_row) == 24, "SRNG row of six words");

struct ie_route {
    uint8_t summary_bit;
    uint8_t msi_data;
};

struct ie_config_t {
    uint32_t num_interrupts;
    ie_irq_desc *desc;
    const ie_direct_row *direct;
    uint32_t direct_count;
    ie_route fiq;
    ie_route irq;
    ie_srng_row *srng;
    uint32_t srng_count;
    uint32_t client_info[2]; /* {client id, second word}, then the device identity */
};

struct ie_state_t {
    ie_config_t *cfg;
    GSLIRecord *gsli;
    uint32_t dev_handle;
    kora_signal_t signal; /* bit 0: the device is open */
    uint8_t initialised;
    DalDeviceHandle *intc[3]; /* direct, FIQ, IRQ */
    /* Copy-engine ids (155 to 172) dispatched, by group: direct, FIQ, IRQ. */
    uint32_t ce_dispatched[3];
};

extern ie_config_t ie_config;
extern ie_state_t ie_state;
/* Whether ie_state holds a device handle (0 is a valid handle). */
extern uint8_t ie_dev_opened;

/* Init group 0, step 16: 0 once the controller is registered, 1 on
 * failure, 2 at once in protection domain 2. */
int IE_InitMHI(void);
void IE_MHINotificationCB(mhi_notification *n);

/* The controller's operations (GSLI calls them with the controller's record). */
int32_t IE_InitTarget(GSLIRecord *rec);
int32_t IE_DeInitTarget(ie_state_t *st);
int32_t IE_GetStatus(GSLIRecord *rec, uint32_t id, uint32_t *out);
int32_t IE_ClearPending(GSLIRecord *rec, uint32_t id, GSLISlot *slot);
int32_t IE_Config(GSLIRecord *rec, uint32_t id, uint32_t *config);
int32_t IE_Enable(GSLIRecord *rec, uint32_t id);
int32_t IE_Disable(GSLIRecord *rec, uint32_t id);
int32_t IE_Trigger(GSLIRecord *rec, uint32_t id);
int32_t IE_Acknowledge(GSLIRecord *rec, uint32_t id);
/* Result 1 for the items an id's route answers, else 0. */
int32_t IE_GetConfig(GSLIRecord *rec, uint32_t id, uint32_t item, uint32_t *out);

/* The group handlers, on the interrupt controller's service threads. */
void *ie_direct_isr(void *ctx);
void *ie_fiq_isr(void *ctx);
void *ie_irq_isr(void *ctx);
