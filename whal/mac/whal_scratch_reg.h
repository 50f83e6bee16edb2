/*
 * The host scratch registers: 24 registers of the host interface that the
 * host hands out, one per item, for the firmware to publish clock offsets
 * in.  The soc keeps the host's map (wal_soc_dev_hw.h) and registers its
 * lookup at the pdev attach; the MAC's TSF offset publication asks through
 * whal_scratch_reg_index.  Until a lookup is registered no id has a
 * register.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

/* Host scratch register i (0 to 23) of the host interface. */
#define WAL_SCRATCH_REG_BASE SOC_CMN_SCRATCH_REG_BASE
#define WAL_SCRATCH_REG_ADDR(i) (WAL_SCRATCH_REG_BASE + 4u * (i))
/* The lookup's answer for an id the host has not allocated. */
#define WAL_SCRATCH_REG_NONE 24u
/* word[0] of a map entry the host has allocated. */
#define WAL_SCRATCH_ENT_ALLOCATED 1u

/* Item ids the host allocates registers for (low word, then high word). */
#define WAL_SCRATCH_ID_ZTIMER_LO 0u
#define WAL_SCRATCH_ID_ZTIMER_HI 1u
#define WAL_SCRATCH_ID_TSF_LO(mac, tsf) (2u + 4u * (mac) + 2u * (tsf))
#define WAL_SCRATCH_ID_MLO_LO 10u
#define WAL_SCRATCH_ID_MLO_HI 11u
#define WAL_SCRATCH_ID_TQM_LO 12u
#define WAL_SCRATCH_ID_TQM_HI 13u

/* The register (0 to 23) the host allocated for an id, or
 * WAL_SCRATCH_REG_NONE (the WAL's wal_scratch_reg_index). */
typedef uint32_t (*whal_scratch_reg_index_fn)(uint32_t id);

/* Registers the lookup (null: none). */
void whal_scratch_reg_index_register(whal_scratch_reg_index_fn fn);
/* The registered lookup, or null. */
whal_scratch_reg_index_fn whal_scratch_reg_index_reader(void);
/* The register of id by the registered lookup; WAL_SCRATCH_REG_NONE
 * without one. */
uint32_t whal_scratch_reg_index(uint32_t id);
