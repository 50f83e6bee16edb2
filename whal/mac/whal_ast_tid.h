/*
 * TID-related fields of the records the MAC's address lookup reads: the
 * per-TID flag of a set of nine queue entries, a one-byte tag, and the
 * block-ack window class of a TID.  The WAL's address-search code calls
 * these with the record's address; each changes only the field it names.
 */
#pragma once

#include <cstdint>

/* Nine consecutive three-word queue entries, one per TID 0 to 8. */
#define WHAL_AST_TID_ENTRIES 9u
#define WHAL_AST_TID_ENTRY_WORDS 3u
#define WHAL_AST_TID_FLAG (1u << 4)   /* in word 2 of each entry */

/* Sets (clears) bit 4 of word 2 in each of the nine TID entries. */
void whal_ast_tid_flag_set(volatile uint32_t *entries);
void whal_ast_tid_flag_clear(volatile uint32_t *entries);
/* Writes tag to bits 24-31 of word 11 and bits 16-23 of word 13: 1 when
 * it changed, 0 when word 11 already held it (nothing written). */
uint32_t whal_ast_set_tag(volatile uint32_t *rec, uint32_t tag);
/* Writes the window class of window size w into TID tid's field (TIDs 8
 * and above share one field); a size of 65 to 127 leaves the field as it
 * is.  Returns rec (null stays null). */
volatile uint32_t *whal_ast_set_ba_window(volatile uint32_t *rec, uint32_t tid, uint32_t w);
