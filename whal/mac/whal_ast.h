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
/* Posts the reorder engine's cache command for entry index. */
void whal_reo_ast_cache_cmd(uint16_t index, uint32_t op);

/* What the calls so far asked for (tests, dumps). */
struct whal_ast_cmd_rec {
    uint32_t flushes;
    uint8_t last_flush_mac[6];
    uint16_t pad;
    uint32_t reo_cmds;
    uint16_t last_reo_index;
    uint16_t pad1;
    uint32_t last_reo_op;
};
const whal_ast_cmd_rec *whal_ast_cmd_last(void);
