/*
 * Test seams of ipc_router_client: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "core/ipc_router/ipc_router_client.h"

/* Closes the driver and joins the reader thread (tests only). */
int ipc_router_client_deinit(void);
