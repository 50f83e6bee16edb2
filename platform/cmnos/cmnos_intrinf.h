/*
 * Interrupt attachment of the WLAN code: the static configuration table of
 * the 76 cmnos interrupt ids and what the thread loop asks of it.
 */
#pragma once

#include <cstdint>

struct cmnos_intr_cfg {
    uint16_t line;     /* the controller's interrupt number, 0 = row unused */
    uint16_t flags;    /* bits 0-2 trigger code, bit 3 private IST, bit 14 extra flag */
    uint32_t attach_hook;
    uint32_t route;    /* 0xFFFFFFFF: none */
};
static_assert(sizeof(cmnos_intr_cfg) == 12, "configuration row is 12 bytes");

#define CMNOS_INTR_CFG_PRIVATE_IST 0x0008u
#define CMNOS_INTR_CFG_EXTRA 0x4000u

/* The row of id, or null for an id outside the table. */
const cmnos_intr_cfg *cmnos_intr_cfg_get(uint32_t id);
/* Trigger of id: code + 1 for codes 1-3, else 5; *private_ist gets flags
 * bit 3, *stack_flags flags & 0xF0 (either may be null). */
uint32_t cmnos_intr_trigger_get(uint32_t id, uint32_t *private_ist, uint32_t *stack_flags);
