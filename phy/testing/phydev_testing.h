/*
 * Test seams of the chip layer: the operations table the dispatch reads
 * (a test installs a copy with entries of its own and puts the build's
 * back), the debug print's state, and the saved records of the recipes.
 */
#pragma once

#include <cstdint>

#include "phy/phydev.h"

/* Null puts the build's table back. */
void phydev_ops_install(const phyDevOpTable *t);
const phyDevOpTable *phydev_ops_build(void);
/* The print as an image start leaves it: not installed, no buffer. */
void phydev_print_forget(void);
uint8_t *phydev_print_buffer(void);
/* The descriptor back to zero. */
void phydev_descriptor_reset(void);
/* The saved PHY input and reset control of the last recipe. */
const phyInput *phydev_saved_input(void);
uint32_t phydev_saved_reset_ctrl(void);
/* The absolute address the commit engine last wrote for a PHY. */
uint32_t phydev_last_write(uint32_t phyId);
/* The capture memory the read-back operations filled: chain, entry, word. */
uint32_t phydev_capture_word(uint32_t chain, uint32_t entry, uint32_t word);
/* The receive path's kept state as an image start leaves it: no deafening
 * saved, the packed heavy-clip table not built. */
void phydev_rxcfg_forget(void);
