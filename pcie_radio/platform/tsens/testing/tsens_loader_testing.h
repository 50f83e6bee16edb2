// The temperature-sensor loader's seams: the board-support record it
// takes (a test gives its own) and the context of its last run.
#pragma once

#include "pcie_radio/platform/tsens/tsens_bsp.h"

extern int32_t (*tsens_loader_bsp_get)(const tsens_bsp **bsp);
extern tsens_loader_ctx *tsens_loader;
