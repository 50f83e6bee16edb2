/*
 * The address search table as the soc and pdev attach build it: the soc's
 * table handles and each pdev's hardware configuration of the search.
 */
#pragma once

#include <cstdint>

struct wal_soc;
struct wal_pdev;
struct wal_ast_attach_cfg;

/* A table handle: its sizes as attached. */
struct wal_ast_handle {
    uint32_t table_size;
    uint32_t hash_size;
    uint32_t depth;
    uint32_t onchip;         /* 1 for the second, on-chip table */
    uint32_t hw_configured;  /* pdevs whose search hardware was configured */
    uint32_t pdevs_attached;
};

/* Creates the soc's primary table and, when the soc's options ask for it,
 * the on-chip table; 0 on success. */
uint32_t wal_ast_attach(wal_soc *soc, const wal_ast_attach_cfg *cfg);
/* Programs the MAC's search hardware for the pdev's table. */
void wal_ast_hw_config(wal_pdev *pdev);
/* Gives the pdev its share of the table. */
void wal_ast_pdev_attach(wal_pdev *pdev);

/* Copies the MAC address of the table entry ast_index into mac_out (6
 * bytes).  Entries are not filled yet: gives the zero address. */
void wal_peer_copy_mac_addr(uint16_t ast_index, uint8_t *mac_out);
