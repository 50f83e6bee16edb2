/*
 * The integrated chip's register description: every block, register and
 * field the firmware and the hardware model name.  Include this one header;
 * the others split it by subsystem.
 */
#pragma once

#include "chips/int/coex.h"
#include "chips/int/debug.h"
#include "chips/int/fips.h"
#include "chips/int/lmac.h"
#include "chips/int/mac.h"
#include "chips/int/phy.h"
#include "chips/int/phy_attach.h"
#include "chips/int/soc.h"
#include "chips/int/srng.h"
#include "chips/int/umac.h"
#include "chips/int/window.h"
