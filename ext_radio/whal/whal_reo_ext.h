/*
 * The attached build's REO control: the command word write as an
 * operation of its own.  The flush control is the integrated one
 * (whal_reo_flush_ctrl, whal_dev.h) on this chip's REO status register,
 * which ext_whal_hooks_install selects.  No lock of its own.
 */
#pragma once

#include <cstdint>

/* Writes value to the REO command word, then value OR 0x40. */
void whal_reo_cmd_word_write(uint32_t value);
