/*
 * The MAC layer's side of address-search table changes: evicting an
 * address from the hardware's address cache and posting the reorder
 * engine's cache command for an entry.  Called by the WAL address search
 * table after an entry is complete and a barrier issued, on the thread
 * that changed the entry.
 */
#pragma once

#include <cstdint>

struct whal_dev;

/* Reorder-engine cache operations for an AST entry. */
#define WHAL_REO_AST_OP_ADDED 1u
#define WHAL_REO_AST_OP_MEC 4u

/* Evicts mac from the MAC's address cache. */
void whal_ast_cache_flush(whal_dev *whal, const uint8_t mac[6]);
/* Posts the reorder engine's cache command for entry index: no command
 * ring carries it in this image, so the entry does nothing; it sits in a
 * file of its own (whal/mac/whal_reo_ast_cmd_call.cpp) so that a test can
 * link its own entry ahead of the MAC layer's library. */
void whal_reo_ast_cache_cmd(uint16_t index, uint32_t op);
