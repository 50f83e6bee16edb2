/*
 * This chip's chip and link rows in the multi-link shared-memory region,
 * which the partner chips read: written by the platform's multi-link
 * configuration on the platform thread once the host's memory answer maps
 * the region.  Partner chips read the rows without locks, so every write
 * is cleaned from the data cache.  Nothing is written while the region is
 * not mapped, and a link outside this chip's link mask writes nothing:
 * link ids come from the host.
 */
#pragma once

#include <cstdint>

/* Layout A: 80-byte chip rows at 80 x chip index; layout B: 56-byte chip
 * rows at 56 x chip index. */
#define WAL_MLO_SHMEM_A_ROW 80u
#define WAL_MLO_SHMEM_B_ROW 56u

/* Write this chip's row headers, flags and link-row headers. */
void wal_mlo_shmem_layout_a_init(void);
void wal_mlo_shmem_layout_b_init(void);
/* Layout A: the two values of a link of this chip (a hardware link id). */
void wal_mlo_shmem_link_entry_set(uint32_t link, uint32_t first, uint32_t second);
/* Layout A: the first value of a link, 0 when the link is not this chip's. */
uint32_t wal_mlo_shmem_link_entry_get(uint32_t link);
/* Layout B: the two values of a link; the second argument is not used. */
void wal_mlo_shmem_b_link_entry_set(uint32_t link, uint32_t unused, uint32_t first, uint32_t second);
/* The bus address of the region, 0 while it is not mapped. */
uint64_t wal_mlo_shmem_base_get(void);
