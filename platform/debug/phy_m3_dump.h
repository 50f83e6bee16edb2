/*
 * PHY M3 dump and PHY crash injection.
 *
 * After a PHY failure the platform copies the M3 processor's memory and
 * the PHY registers into the host-visible dump region, describes them in a
 * small file table and asks the host (firmware-service indication 0x4D) to
 * upload them.  The firmware service reports the host's "upload done"
 * here.
 */
#pragma once

#include <cstdint>

#include "chips/int/regs.h"

#define PHY_M3_DUMP_MAGIC 0x20190210u
#define PHY_M3_DUMP_FIRST_FILE 0x1E0u
#define PHY_M3_DUMP_M3_BYTES 0x48000u
#define PHY_M3_DUMP_PHY_OFF 0x481E8u
#define PHY_M3_DUMP_ENTRIES 3u
#define PHY_M3_DUMP_VERSION_OFF 0x10u
#define PHY_M3_DUMP_VARIANT_OFF 0x90u
#define PHY_M3_DUMP_ENTRY_OFF 0x110u
#define PHY_M3_DUMP_ENTRY_BYTES 40u
#define PHY_M3_DUMP_NAME_BYTES 20u
#define PHY_M3_WINDOW_A PHY0_BASE
#define PHY_M3_WINDOW_B WLSX_BASE_ADDR
#define PHY_PCSS_CRASH_REG PHY0_PCSS_CRASH_REG
#define PHY_PCSS_CRASH_VALUE 0x1CAFEu

/* The host-visible dump region: {address word, size word, third word};
 * address 0 means no region is set up. */
struct plat_phy_dump_region_desc {
    uint32_t addr;
    uint32_t size;
    uint32_t w2;
};
extern plat_phy_dump_region_desc plat_phy_dump_region;

/* Progress of the dump sequence: 1 pre-dump step, 2 region, 3 restart
 * request, 4 done. */
extern uint32_t plat_phy_m3_dump_progress;

/* The dump sequence (the WAL's PHY-dump callback). */
void plat_phy_m3_dump(void);
/* Writes the region and sends indication 0x4D; 0 done, -1 no region or
 * a region too small for the dump (nothing written, nothing sent). */
int plat_phy_m3_dump_fill(uint32_t mode);
/* Dump mode of a park tag: '%' 0, ')' 1, '-' 2, else 4. */
uint32_t plat_phy_m3_dump_mode(uint8_t park_tag);
/* flag 0 with WAL device 0: writes the PCSS crash register.  Returns flag. */
uint32_t plat_phy_pcss_inject_crash(uint32_t flag);

/* The host finished the upload with status; the dump is no longer
 * pending.  Platform thread. */
void phy_m3_dump_upload_done(uint32_t status);
uint8_t phy_m3_dump_status_get(void);
uint32_t phy_m3_dump_pending_get(void);
