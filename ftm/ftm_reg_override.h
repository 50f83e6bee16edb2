/*
 * The register-override table of the factory test: up to 128 entries
 * {register address with the phase in bit 31, value, mask} that every PHY
 * reset applies, phase 0 before the reset and phase 1 after it, each as a
 * read-modify-write of the register (the mask's bits cleared, the value's
 * set) at its address in the radio's register window.
 *
 * An add names an aligned address up to 0x3EFFFFFE (else status 4); one
 * with the address and mask of an entry replaces its value, another is
 * appended while there is room (else status 8).  A remove takes the entry
 * of that address and mask out; flag bit 1 clears the table.  tcmdInit
 * clears it.  Runs on the thread of the test commands and in the PHY
 * reset.
 */
#pragma once

#include <cstdint>

#define FTM_REG_OVR_ENTRIES 128u
#define FTM_REG_OVR_ADD 0x1u
#define FTM_REG_OVR_CLEAR_ALL 0x2u
#define FTM_REG_OVR_PHASE 0x80000000u
/* Statuses of an override request. */
#define FTM_REG_OVR_ST_BAD_ADDR 4u
#define FTM_REG_OVR_ST_FULL 8u

struct ftm_reg_override {
    uint32_t addr; /* bit 31: phase 1 */
    uint32_t value;
    uint32_t mask;
};
struct ftm_reg_override_tbl {
    ftm_reg_override entry[FTM_REG_OVR_ENTRIES];
    uint32_t count;
    void (*apply)(uint32_t phase); /* set while entries exist */
};
extern ftm_reg_override_tbl ftmRegOverrides;

/* One request {address, mask, flags, value}: 0, 4 or 8. */
uint32_t ftm_reg_override_set(uint32_t addr, uint32_t mask, uint32_t flags, uint32_t value);
/* Applies the entries of phase (0 or 1) to the registers. */
void reg_override_apply(uint32_t phase);
void ftm_reg_override_init(void);
