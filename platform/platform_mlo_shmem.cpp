/*
 * This chip's rows in the multi-link shared region (see the header): the
 * row layouts A and B and the link-entry writers.
 */
#include "platform/platform_mlo_shmem.h"

#include "platform/cmnos/cmnos_cache.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo.h"

namespace {

constexpr uint32_t k_a_hdr = 0x00060004u;
constexpr uint32_t k_a_link_hdr = 0x0007000Cu;
constexpr uint32_t k_b_hdr = 0x00040004u;
constexpr uint32_t k_b_link_hdr = 0x00030014u;
constexpr uint32_t k_entry_clean = 64;

volatile uint32_t *word_at(uint32_t base, uint32_t off)
{
    return reinterpret_cast<volatile uint32_t *>(static_cast<uintptr_t>(base + off));
}

void put(uint32_t base, uint32_t off, uint32_t v)
{
    *word_at(base, off) = v;
    cmnos_cache_clean_range(reinterpret_cast<const void *>(static_cast<uintptr_t>(base + off)), 4);
}

/* Rank of a link among the set bits of mask, or -1 when not set. */
int link_row(uint32_t mask, uint32_t link)
{
    if (link >= 32 || (mask & (1u << link)) == 0)
        return -1;
    return __builtin_popcount(mask & ((1u << link) - 1));
}

uint32_t self_chip(void) { return platform_mlo_this_chip_id(); }

/* Layout A keeps 4 bits of the link mask. */
uint32_t a_mask(void) { return platform_mlo_chip_link_mask(self_chip()) & 0xFu; }

uint32_t a_row(uint32_t base) { return base + WAL_MLO_SHMEM_A_ROW * self_chip(); }
uint32_t b_row(uint32_t base) { return base + WAL_MLO_SHMEM_B_ROW * self_chip(); }

}  // namespace

void wal_mlo_shmem_layout_a_init(void)
{
    uint32_t base = platform_mlo_shmem_base();
    if (base == 0)
        return;
    uint32_t row = a_row(base);
    uint32_t mask = a_mask();
    uint32_t n = (uint32_t)__builtin_popcount(mask);
    uint32_t mode = platform_mlo_get_mode() == 3 ? 1u : 0u;
    put(row, 0x20, k_a_hdr);
    uint32_t flags = *word_at(row, 0x24) & 0xFFFF0C00u;
    put(row, 0x24, flags | (n & 3u) | (mask << 2) | (mode << 12));
    for (uint32_t k = 0; k < n; k++)
        put(row, 0x28 + 16 * k, k_a_link_hdr);
    cmnos_cache_clean_range(reinterpret_cast<const void *>(static_cast<uintptr_t>(row)), WAL_MLO_SHMEM_A_ROW);
}

void wal_mlo_shmem_layout_b_init(void)
{
    uint32_t base = platform_mlo_shmem_base();
    if (base == 0)
        return;
    uint32_t row = b_row(base);
    uint32_t idx = self_chip();
    put(row, 0x18, k_b_hdr);
    uint32_t w = *word_at(row, 0x1C) & 0xFFF00000u;
    put(row, 0x1C, w | (((idx & 0xFu) | (platform_mlo_link_mask() << 4)) & 0xFFFFFu));
    for (uint32_t k = 0; k < idx; k++)
        put(row, 0x20 + 24 * k, k_b_link_hdr);
}

void wal_mlo_shmem_link_entry_set(uint32_t link, uint32_t first, uint32_t second)
{
    uint32_t base = platform_mlo_shmem_base();
    int k = link_row(a_mask(), link);
    if (base == 0 || k < 0)
        return;
    uint32_t row = a_row(base);
    put(row, 0x2C + 16 * (uint32_t)k, first);
    put(row, 0x30 + 16 * (uint32_t)k, second);
    cmnos_cache_clean_range(reinterpret_cast<const void *>(static_cast<uintptr_t>(row + 0x28 + 16 * k)), k_entry_clean);
}

uint32_t wal_mlo_shmem_link_entry_get(uint32_t link)
{
    uint32_t base = platform_mlo_shmem_base();
    int k = link_row(a_mask(), link);
    if (base == 0 || k < 0)
        return 0;
    return *word_at(a_row(base), 0x2C + 16 * (uint32_t)k);
}

void wal_mlo_shmem_b_link_entry_set(uint32_t link, uint32_t unused, uint32_t first, uint32_t second)
{
    (void)unused;
    uint32_t base = platform_mlo_shmem_base();
    int k = link_row(platform_mlo_link_mask(), link);
    if (base == 0 || k < 0)
        return;
    uint32_t row = b_row(base);
    put(row, 0x30 + 24 * (uint32_t)k, first);
    put(row, 0x34 + 24 * (uint32_t)k, second);
}

uint64_t wal_mlo_shmem_base_get(void)
{
    uint32_t base = platform_mlo_shmem_base();
    return base == 0 ? 0 : platform_virt_to_phys(base);
}
