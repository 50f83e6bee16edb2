/*
 * Multi-link platform configuration (least form: the sizes, the mode, the
 * shared-memory windows that the memory-region table needs and the
 * configuration word of the host capability; the chip records, the group
 * derivation and queries and the multi-link rows 13 to 15 are completed by
 * the multi-link configuration's own work).
 *
 * Called on the platform thread: the firmware service's capability and
 * memory-segment handlers.  Nothing here may stop the image on host input:
 * the memory-region table checks the type-8 segment before it gets here.
 */
#include "platform/platform_mlo.h"

#include "platform/platform_allocram.h"
#include "platform/wlfw_service_v01.h"

platform_mlo_cfg g_platform_mlo_cfg_buf;

namespace {

constexpr uint32_t k_mb = 0x100000;

uint32_t round_up_mb(uint32_t v) { return (v + k_mb - 1) & ~(k_mb - 1); }
uint32_t mlo_chips(void) { return (g_platform_mlo_cfg_buf.cfg_word >> 3) & 0x7; }
uint32_t mlo_links(void) { return (g_platform_mlo_cfg_buf.cfg_word >> 6) & 0xF; }

constexpr uint32_t k_max_chip_id = 5;   /* bit 26 + id must stay in the word */

/* Adds one reported chip: its links to the link count, its bit when it has
 * any. */
void mlo_chip_add(uint32_t *word, uint32_t *links, const wlfw_host_mlo_chip_info_s &chip)
{
    uint32_t n = chip.num_local_links < WLFW_MAX_MLO_LINK ? chip.num_local_links : WLFW_MAX_MLO_LINK;
    *links += n;
    if (n != 0 && chip.chip_id <= k_max_chip_id)
        *word |= 1u << (26 + chip.chip_id);
}

uint32_t mlo_word(uint32_t chip_id, uint32_t num_chips, uint32_t value16)
{
    return (chip_id & 0x7u) | ((num_chips & 0x7u) << 3) | ((value16 & 0xFFFFu) << 10);
}

}  // namespace

void platform_mlo_host_cap_parse(const wlfw_host_cap_req_msg *cap)
{
    platform_mlo_cfg &m = g_platform_mlo_cfg_buf;
    m.mlo_capable = cap->mlo_capable_valid ? cap->mlo_capable : 0;
    m.group_tlv = cap->mlo_num_chips_valid && cap->mlo_num_chips != 0;
    uint32_t chips = cap->mlo_num_chips_valid ? cap->mlo_num_chips : 0;
    uint32_t value16 = cap->max_mlo_peer_valid ? cap->max_mlo_peer : 0;
    uint32_t links = 0;
    uint32_t word;
    if (cap->mlo_chip_info_valid) {
        word = mlo_word(cap->mlo_chip_id_valid ? cap->mlo_chip_id : 0, chips, value16);
        uint32_t n = chips < WLFW_MAX_MLO_CHIP ? chips : WLFW_MAX_MLO_CHIP;
        for (uint32_t i = 0; i < n; i++)
            mlo_chip_add(&word, &links, cap->mlo_chip_info[i]);
    } else if (cap->mlo_chip_v2_info_valid) {
        word = mlo_word(cap->mlo_group_id_valid ? cap->mlo_group_id : 0, chips, value16);
        uint32_t n = chips < WLFW_MAX_MLO_CHIP_V2 ? chips : WLFW_MAX_MLO_CHIP_V2;
        for (uint32_t i = 0; i < n; i++)
            mlo_chip_add(&word, &links, cap->mlo_chip_v2_info[i].mlo_chip_info);
    } else {
        return;
    }
    word |= (links > 0xF ? 0xFu : links) << 6;
    m.cfg_word = word;
}

bool plat_mlo_group_enabled(void)
{
    return g_platform_mlo_cfg_buf.group_tlv != 0 && (g_platform_mlo_cfg_buf.cfg_word & 0x380u) != 0;
}

int platform_mlo_get_mode(void)
{
    if (g_platform_mlo_cfg_buf.mlo_capable == 0)
        return 1;
    return plat_mlo_group_enabled() ? 3 : 2;
}

uint32_t platform_mlo_size_uncached_regions(void)
{
    return round_up_mb(mlo_chips() * 0x280000u + 0x4EF38u + mlo_links() * 0x50u);
}

uint32_t platform_mlo_size_cached_regions(void)
{
    return round_up_mb(0xC0B68u + mlo_links() * 0x95000u + mlo_chips() * 0x80000u);
}

void platform_mlo_shmem_setup(uint64_t base)
{
    uint32_t unc = platform_mlo_size_uncached_regions();
    uint32_t cac = platform_mlo_size_cached_regions();
    g_platform_mlo_cfg_buf.shmem_base = base;
    uint32_t v0 = 0, v1 = 0;
    /* The cached part is window 0 (cache attribute 7), the uncached one
     * window 1; a range the RTOS cannot map leaves its window empty. */
    if (platform_mem_rtos_map(base + unc, cac, 7, &v0) == 0)
        platform_mlo_window_set(0, base + unc, v0, cac);
    if (platform_mem_rtos_map(base, unc, 0, &v1) == 0)
        platform_mlo_window_set(1, base, v1, unc);
}

void platform_mlo_mem_regions_set(void)
{
    /* The rows 13 to 15 come with the multi-link configuration's own work. */
}
