/*
 * Test seams of ce_api: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process, and the interrupt-controller attach
 * they serve with an interface table of their own.
 */
#pragma once

#include "hostif/ce/ce_api.h"

void ce_hw_common_reset(void);

/* How the interrupt-controller handle is attached: DAL_DeviceAttachEx by
 * default; a test serves the driver with an interface table of its own
 * (null restores the default and forgets the handle). */
struct DalDeviceHandle;
typedef int (*ce_intr_ctrl_attach_fn_t)(DalDeviceHandle **handle);
void ce_intr_ctrl_attach_set(ce_intr_ctrl_attach_fn_t fn);
