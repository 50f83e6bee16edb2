// The temperature-sensor driver's seams: the board-support record its
// init takes, its state, and the way back to before its first attach
// (the "TSENS" thread ended, the driver out of the device framework).
#pragma once

#include <cstdint>

#include "pcie_radio/platform/tsens/tsens_bsp.h"

extern int32_t (*tsens_dal_bsp_get)(const tsens_bsp **bsp);
uint32_t tsens_dal_state(void);
void tsens_dal_reset(void);
