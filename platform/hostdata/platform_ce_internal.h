/*
 * What the copy-engine configuration files share among themselves: the
 * table clear that both the defaults and the host's request start from, and
 * the live tables that the copy-engine layer is started with.  Platform
 * thread only.
 */
#pragma once

#include "platform/hostdata/platform_ce.h"

/* Clears the pipe table, the service map and both per-pipe word tables. */
void plat_ce_tables_clear(void);
/* The live tables (PLAT_CE_PIPES and PLAT_CE_SVC_MAP_CNT records). */
const plat_ce_pipe_cfg *plat_ce_pipe_table(void);
const plat_ce_svc_map *plat_ce_svc_map_table(void);
