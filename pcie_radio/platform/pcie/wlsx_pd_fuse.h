/*
 * The fused 10-bit value of the radio chip, the two operations this
 * image's protection-domain client has beyond the common client's: read
 * it and program it through the chip's fuse block (methods 263 and 264 of
 * "/dev/prd" in protection domain 2, which forwards them to the root
 * domain).  Nothing in this image calls them.
 */
#pragma once

#include <cstdint>

#define WLSX_PD_KVI_FUSE_GET 263
#define WLSX_PD_KVI_FUSE_SET 264
/* Results of the local operations. */
#define WLSX_PD_FUSE_BAD_ARG 1
#define WLSX_PD_FUSE_PROTECTED 5

int wlsx_pd_fuse_value_get(uint32_t *value);
int wlsx_pd_fuse_value_set(uint32_t value);
