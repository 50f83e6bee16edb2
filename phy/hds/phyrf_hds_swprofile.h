/*
 * The software profile override table of the settings sequencer: one
 * byte per software profile, HDS_SW_PROFILE_NO_OVERRIDE meaning the
 * profile runs as asked, any other value the profile to run instead; and
 * the number of profiles overridden.
 *
 * Set by the host's PHY debug command on its command thread; not locked.
 */
#pragma once

#include <cstdint>

#include "phy/phyrf_hds_engine.h"

/* The byte of a profile without an override (the letter S). */
#define HDS_SW_PROFILE_NO_OVERRIDE 0x53u
/* The profile id that names every profile of a clear. */
#define HDS_SW_PROFILE_ALL 0xFFu

/* Results of a set or clear. */
#define HDS_SW_PROFILE_OK 0u
#define HDS_SW_PROFILE_E_INVALID 1u

/* Overrides profile with value; a profile or value outside the table is
 * refused (HDS_SW_PROFILE_E_INVALID, nothing changed). */
uint32_t phyrf_hds_SetSwProfileOverride(uint8_t profile, uint8_t value);
/* Clears the override of profile, or of every profile for
 * HDS_SW_PROFILE_ALL; another profile outside the table is refused. */
uint32_t phyrf_hds_ClearSwProfileOverride(uint8_t profile);
/* The override byte of profile (HDS_SW_PROFILE_NO_OVERRIDE outside the
 * table). */
uint8_t phyrf_hds_GetSwProfileOverride(uint32_t profile);
/* The number of overridden profiles. */
uint32_t phyrf_hds_SwProfileOverrideCount(void);
/* A fresh image's table: no overrides. */
void phyrf_hds_swprofile_forget(void);
