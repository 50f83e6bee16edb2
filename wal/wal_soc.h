/*
 * The WAL device core's soc-wide operations that the platform calls.
 */
#pragma once

#include <cstdint>

/* The last step of platform_deinit: multi-link shutdown work when the
 * soc's flags ask for it; 0 when there is nothing to do. */
uint32_t wal_shutdown_hook(void);
