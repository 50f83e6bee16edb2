/*
 * The address search table: the soc attach creates the table handles on
 * "WLAN BE" during the host's WMI init, and each pdev attach configures its
 * MAC's search and takes its share.
 *
 * These first forms record the sizes and what was asked; the table's
 * entries, hashing and hardware programming come with the table proper.
 */
#include "wal/wal_ast.h"

#include "wal/wal_soc.h"
#include "wal/wal_soc_cfg.h"

/* Allocates the handles and keeps the configured sizes; no entries yet. */
uint32_t wal_ast_attach(wal_soc *soc, const wal_ast_attach_cfg *cfg)
{
    wal_ast_handle *h = (wal_ast_handle *)wal_alloc_soc_mem(sizeof(*h));
    h->table_size = cfg->table_size;
    h->hash_size = cfg->hash_size;
    h->depth = cfg->depth;
    soc->ast = h;
    if (soc->options & WAL_SOC_OPT_AST_ONCHIP) {
        wal_ast_handle *o = (wal_ast_handle *)wal_alloc_soc_mem(sizeof(*o));
        *o = *h;
        o->onchip = 1;
        soc->ast_onchip = o;
    }
    return 0;
}

/* Counts the configuration; the search registers follow with the table. */
void wal_ast_hw_config(wal_pdev *pdev)
{
    if (pdev->ast != nullptr)
        pdev->ast->hw_configured++;
}

/* Counts the pdev; per-pdev bitmaps follow with the table. */
void wal_ast_pdev_attach(wal_pdev *pdev)
{
    if (pdev->ast != nullptr)
        pdev->ast->pdevs_attached++;
}

/* No entries are filled yet: every entry reads as the zero address. */
void wal_peer_copy_mac_addr(uint16_t ast_index, uint8_t *mac_out)
{
    (void)ast_index;
    for (uint32_t i = 0; i < 6; i++)
        mac_out[i] = 0;
}
