/*
 * The radio chip's clock bring-up (source platform_clk): the platform
 * thread runs it once at its start, before the firmware service exists,
 * through the chip's main register window (plat_main_window).  It powers
 * the core's switch, writes the register bank behind the indirect access
 * port, locks the PLL, updates the five clock roots, turns the branch
 * clocks on and programs the PCIe window table.
 *
 * Every wait on the chip is bounded: a register that never settles stops
 * the image through the assertion path with source "platform_clk" and the
 * name of the phase that waited (plat_clk_power_switch, plat_clk_port_write,
 * plat_clk_pll_lock, plat_clk_root_update, plat_clk_branch_wait).
 */
#pragma once

#include <cstdint>

/* Polls of the 10 us waits (the power switch, the port, the PLL). */
#define PLAT_CLK_POLLS 1000u
#define PLAT_CLK_ROOT_READS 10000u
#define PLAT_CLK_BRANCH_POLLS 10000000u

void plat_clk_init(void);
