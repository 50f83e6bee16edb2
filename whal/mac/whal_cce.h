/*
 * The receive classification engine (CCE) of the chip: one block in the
 * common MAC that classifies received frames by up to 64 rules in up to
 * 32 groups.  The WAL keeps the rule table and the groups; these calls
 * write rules into the block, mark rules and groups valid, switch the
 * block on for a MAC and stop it at a PPDU boundary.
 *
 * Order of a change, as the WAL makes it: rule writes and valid changes
 * first (whal_cce_set_rule_config leaves the block held), then
 * whal_cce_program_group_valid, whose last step commits the change.  Only
 * MAC 0 owns the valid bits and the rule count; calls for another MAC
 * write rules and leave those registers alone.
 *
 * No lock: the callers serialise on their own thread ("WLAN RT0" for the
 * WLAN layer's filter migration); the hold and commit bits bracket each
 * change.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Writes rule `rule`'s two words and holds the block until the next
 * commit; for MAC 0 raises the rule count to the rule number when it is
 * not below the cached count.  A null handle is logged; a rule past the
 * block's 64 is refused (nothing written). */
void whal_cce_set_rule_config(whal_dev *dev, uint32_t lsb, uint32_t msb, uint32_t rule);
/* Sets (action != 0) or clears rule `rule`'s valid bit (MAC 0 only; rule
 * numbers 64 and above change no bit) and raises the rule count to one
 * past the highest valid rule; the count never falls. */
void whal_program_rule_valid(whal_dev *dev, uint32_t rule, uint32_t action);
/* Sets or clears group `group`'s valid bit and the highest valid group
 * (MAC 0, or a null handle; a group past 31 changes no bit), then commits
 * the change (any MAC). */
void whal_cce_program_group_valid(whal_dev *dev, uint32_t group, uint32_t on);
/* Switches the block on for MAC 0 or 1 (another id only pulses the recipe
 * control and sets the control bits). */
void whal_cce_enable(uint32_t mac_id);
/* Asks the block to stop and waits (up to 100 x 10 ms) for the current
 * PPDU to end; returns at once when both receive OLEs are idle. */
void whal_cce_stop_ppdu_recipe(void);

/* Writes super rule `group`'s seven words (CCE_SUPER_RULE_WORDS) into the
 * block's super-rule memory and holds the block until the next commit; a
 * group past 31 or a null handle or words pointer writes nothing. */
void whal_cce_set_super_rule(whal_dev *dev, uint32_t group, const uint32_t *words);
/* Sets the engine's enable word and raises its start bit. */
void whal_cce_engine_start(void);
/* Writes 0 to the receive DMA's CCE pending word. */
void whal_cce_clear_pending(void);

/* The PPDU-recipe control the enable and the stop use, as an address of
 * the integrated layout (moved by the register window like every other):
 * a chip that keeps it elsewhere selects its own once before the WLAN
 * threads run; 0 selects the integrated chip's again. */
void whal_cce_recipe_reg_select(uint32_t addr);

/* The rule count last read back for a MAC (0 for an id without one). */
uint32_t whal_cce_rule_count_cached(uint32_t mac_id);
