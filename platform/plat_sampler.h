/*
 * Two-state sampler and the host-visible snapshot ring.
 */
#pragma once

/* Creates the sampler pool and the snapshot buffer; platform_init, once. */
void plat_sampler_setup(void);
