/*
 * Protection-domain exit handling and the trace snapshot block.
 */
#pragma once

/* Creates the exit context and its tables; platform_init, once. */
void plat_pd_exit_ctx_create(void);
/* Allocates the trace snapshot block; platform_init, once. */
void plat_trace_snapshot_create(void);
