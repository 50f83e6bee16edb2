/*
 * Multi-link platform configuration.
 *
 * The host's capability request names the chips of the multi-link set,
 * their local links and hardware link ids (TLV 0x26, or the v2 list of TLV
 * 0x2F with TLVs 0x22 to 0x25).  The firmware service's capability handler
 * hands the request to platform_mlo_host_cap_parse on the platform thread;
 * the result is the configuration word, up to four chip records and the
 * flat list of up to six links, which the WAL's multi-link layers query
 * from their own threads for the image's life.  When the host answers the
 * memory request, the memory-region table hands over the type-8 segment
 * (already checked) and platform_mlo_shmem_setup maps the shared memory:
 * the cached part is the named region through which this image and its
 * partner images exchange their inter-chip messages (one name per host
 * memory mode), the uncached part lies in host memory.
 *
 * Groups: each chip record that reported links is a group.  Its id is the
 * chip's id, its chip list the chip and its partners (the adjacent chips
 * of the v2 list; with the v1 list every other reported chip), its links
 * the chip's valid links.  A group counts as valid when the host reported
 * multi-link capability and the chip's bit 26 + id is set in the word.
 *
 * Chip table: one 36-byte row per chip record (its links, its partner
 * chips with their links and rows, the chip count), rebuilt whenever the
 * configuration changes; the WHAL's shared WBM rings read this chip's row.
 *
 * What must never fail: everything here comes from the host.  Chip ids are
 * 3-bit values, link ids and counts are bytes: nothing indexes a table
 * with them before it was checked, and nothing the host sends stops the
 * image.  Only a refused mapping of the image's own region and a partner's
 * crash report stop it, as the multi-link set restarts as a whole.
 */
#include "platform/platform_mlo.h"
#include "platform/platform_mlo_testing.h"

#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_cache.h"
#include "platform/log/wlan_log.h"
#include "platform/mem/platform_allocram.h"
#include "platform/platform_mlo_shmem.h"
#include "platform/service/wlfw_service_v01.h"

platform_mlo_cfg g_platform_mlo_cfg_buf;
/* The chip table: one row per chip record, in record order. */
static platform_mlo_chip_row g_chip_table[PLAT_MLO_MAX_CHIPS];
static uint8_t g_chip_rows;

#define PLAT_MLO_LOG_MODULE 0
#define PLAT_MLO_LOG_ERR 5
#define PLAT_MLO_LOG_INFO 3

namespace {

constexpr uint32_t k_mb = 0x100000;
constexpr uint32_t k_chip_bit0 = 26;
constexpr uint32_t k_cache_attr = 7;

platform_mlo_cfg &cfg(void) { return g_platform_mlo_cfg_buf; }

uint32_t round_up_mb(uint32_t v) { return (v + k_mb - 1) & ~(k_mb - 1); }
uint32_t mlo_chips(void) { return (cfg().cfg_word >> 3) & 0x7; }
uint32_t mlo_links(void) { return (cfg().cfg_word >> 6) & 0xF; }

/* Forgets the configuration of an earlier request; the shared memory
 * belongs to the memory answer and stays. */
void config_clear(void)
{
    platform_mlo_cfg &m = cfg();
    m.cfg_word = 0;
    m.mlo_capable = 0;
    m.group_tlv = 0;
    m.chip_list_v2 = 0;
    m.host_chip_id = 0;
    m.num_chip_records = 0;
    memset(m.chip_config, 0, sizeof(m.chip_config));
    m.num_links = 0;
    memset(m.links, 0, sizeof(m.links));
    memset(m.chip_state, 0, sizeof(m.chip_state));
    m.ftm_mode = 0;
    m.cur_group = 0;
    memset(g_chip_table, 0, sizeof(g_chip_table));
    g_chip_rows = 0;
}

platform_mlo_chip_config *record_of(uint32_t chip)
{
    platform_mlo_cfg &m = cfg();
    for (uint32_t i = 0; i < m.num_chip_records; i++) {
        if (m.chip_config[i].chip_id == chip)
            return &m.chip_config[i];
    }
    return nullptr;
}

bool chip_bit_set(uint32_t chip)
{
    return chip <= PLAT_MLO_CHIP_ID_MAX && (cfg().cfg_word & (1u << (k_chip_bit0 + chip))) != 0;
}

bool group_valid(const platform_mlo_chip_config &c)
{
    return cfg().mlo_capable != 0 && chip_bit_set(c.chip_id);
}

/* A link id taken by a chip recorded before. */
bool hw_link_taken(uint8_t hw)
{
    const platform_mlo_cfg &m = cfg();
    for (uint32_t i = 0; i < m.num_chip_records; i++) {
        const platform_mlo_chip_config &c = m.chip_config[i];
        for (uint32_t k = 0; k < c.num_local_links; k++) {
            if (c.link[k].valid && c.link[k].hw_link_id == hw)
                return true;
        }
    }
    return false;
}

/* Links of one reported chip into rec; invalid ids are kept as invalid
 * links so that the local link numbers stay the host's. */
void links_take(const wlfw_host_mlo_chip_info_s &src, platform_mlo_chip_config *rec)
{
    uint32_t n = src.num_local_links;
    if (n > PLAT_MLO_MAX_LOCAL_LINKS) {
        WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_ERR, "platform_mlo: chip %d num_local_links %d clipped to %d",
                 src.chip_id, src.num_local_links, PLAT_MLO_MAX_LOCAL_LINKS);
        n = PLAT_MLO_MAX_LOCAL_LINKS;
    }
    rec->num_local_links = (uint8_t)n;
    for (uint32_t k = 0; k < n; k++) {
        uint8_t hw = src.hw_link_id[k];
        rec->link[k].hw_link_id = hw;
        if (src.valid_mlo_link_id[k] == 0)
            continue;
        if (hw > PLAT_MLO_HW_LINK_ID_MAX || hw_link_taken(hw)) {
            WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_ERR, "platform_mlo: chip %d link %d hw_link_id %d refused",
                     src.chip_id, k, hw);
            continue;
        }
        rec->link[k].valid = 1;
        rec->link_count++;
    }
}

/* Records one reported chip; false when it is dropped. */
bool chip_take(const wlfw_host_mlo_chip_info_s &src, platform_mlo_chip_config **out)
{
    platform_mlo_cfg &m = cfg();
    if (src.chip_id > PLAT_MLO_CHIP_ID_MAX || record_of(src.chip_id) != nullptr ||
        m.num_chip_records >= PLAT_MLO_MAX_CHIPS) {
        WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_ERR, "platform_mlo: chip id %d refused", src.chip_id);
        return false;
    }
    platform_mlo_chip_config *rec = &m.chip_config[m.num_chip_records];
    memset(rec, 0, sizeof(*rec));
    rec->chip_id = src.chip_id;
    links_take(src, rec);
    /* Counted only now: the link check above looks at earlier chips. */
    m.num_chip_records++;
    m.chip_state[src.chip_id] = PLAT_MLO_CHIP_STATE_CONFIGURED;
    if (rec->link_count != 0)
        m.cfg_word |= 1u << (k_chip_bit0 + src.chip_id);
    *out = rec;
    return true;
}

/* The adjacent chips of a v2 entry: partners when known, not the chip
 * itself and with at least one valid link id. */
void partners_take(const wlfw_host_mlo_chip_v2_info_s &src, platform_mlo_chip_config *rec)
{
    uint32_t n = src.num_adj_chips < PLAT_MLO_MAX_PARTNERS ? src.num_adj_chips : PLAT_MLO_MAX_PARTNERS;
    rec->num_partners = (uint8_t)n;
    for (uint32_t j = 0; j < n; j++) {
        const wlfw_host_mlo_chip_info_s &a = src.adj_mlo_chip_info[j];
        uint32_t links = a.num_local_links < PLAT_MLO_MAX_LOCAL_LINKS ? a.num_local_links : PLAT_MLO_MAX_LOCAL_LINKS;
        bool any = false;
        for (uint32_t k = 0; k < links; k++)
            any = any || (a.valid_mlo_link_id[k] != 0 && a.hw_link_id[k] <= PLAT_MLO_HW_LINK_ID_MAX);
        rec->partner[j].chip_id = a.chip_id;
        rec->partner[j].valid = a.chip_id <= PLAT_MLO_CHIP_ID_MAX && a.chip_id != rec->chip_id && any;
    }
}

/* The valid groups' links into the flat list and the word. */
void groups_derive(void)
{
    platform_mlo_cfg &m = cfg();
    uint32_t total = 0;
    for (uint32_t g = 0; g < m.num_chip_records; g++) {
        const platform_mlo_chip_config &c = m.chip_config[g];
        if (!group_valid(c))
            continue;
        for (uint32_t k = 0; k < c.num_local_links; k++) {
            if (!c.link[k].valid || m.num_links >= PLAT_MLO_MAX_LINKS)
                continue;
            m.links[m.num_links++] = platform_mlo_flat_link{c.link[k].hw_link_id, 1, c.chip_id, c.chip_id};
            total++;
        }
    }
    /* At most six distinct link ids: the count always fits bits 6-9. */
    m.cfg_word = (m.cfg_word & ~(0xFu << 6)) | (total << 6);
}

uint32_t word_make(uint32_t chip_id, uint32_t num_chips, uint32_t value16)
{
    return chip_id | (num_chips << 3) | ((value16 & 0xFFFFu) << 10);
}

/* The group whose chip list holds chip, for group record g. */
bool group_holds(const platform_mlo_chip_config &c, uint32_t chip)
{
    if (c.chip_id == chip)
        return true;
    if (cfg().chip_list_v2) {
        for (uint32_t j = 0; j < c.num_partners; j++) {
            if (c.partner[j].valid && c.partner[j].chip_id == chip)
                return true;
        }
        return false;
    }
    /* The v1 list has no adjacency: every other reported chip with links. */
    const platform_mlo_chip_config *o = record_of(chip);
    return o != nullptr && o->link_count != 0;
}

/* The n-th valid group's id, or -1. */
int nth_group(uint32_t n)
{
    const platform_mlo_cfg &m = cfg();
    for (uint32_t g = 0; g < m.num_chip_records; g++) {
        if (!group_valid(m.chip_config[g]))
            continue;
        if (n-- == 0)
            return m.chip_config[g].chip_id;
    }
    return -1;
}

/* One partner slot from the partner's own record (its links), or the
 * empty slot. */
platform_mlo_partner_slot partner_slot(int chip_id, bool valid)
{
    platform_mlo_partner_slot s;
    memset(&s, 0, sizeof(s));
    s.chip_id = (int8_t)chip_id;
    s.valid = valid ? 1 : 0;
    memset(s.hw_link_id, 0xFF, sizeof(s.hw_link_id));
    const platform_mlo_chip_config *p = chip_id >= 0 ? record_of((uint32_t)chip_id) : nullptr;
    if (p == nullptr)
        return s;
    for (uint32_t k = 0; k < p->num_local_links; k++) {
        if (p->link[k].valid) {
            s.hw_link_id[k] = p->link[k].hw_link_id;
            s.link_flags[k] = 1;
        }
    }
    return s;
}

/* The partner chip ids of a record, in slot order (-1 for an empty slot):
 * the valid adjacent chips of the v2 list, else every other reported chip
 * with links. */
void partners_of(const platform_mlo_chip_config &c, int out[PLAT_MLO_MAX_PARTNERS])
{
    for (uint32_t j = 0; j < PLAT_MLO_MAX_PARTNERS; j++)
        out[j] = -1;
    const platform_mlo_cfg &m = cfg();
    uint32_t n = 0;
    if (m.chip_list_v2) {
        for (uint32_t j = 0; j < c.num_partners && j < PLAT_MLO_MAX_PARTNERS; j++)
            out[j] = c.partner[j].valid ? c.partner[j].chip_id : -1;
        return;
    }
    for (uint32_t g = 0; g < m.num_chip_records && n < PLAT_MLO_MAX_PARTNERS; g++) {
        const platform_mlo_chip_config &o = m.chip_config[g];
        if (o.chip_id != c.chip_id && o.link_count != 0)
            out[n++] = o.chip_id;
    }
}

/* Rebuilds the chip table from the chip records. */
void chip_table_fill(void)
{
    const platform_mlo_cfg &m = cfg();
    memset(g_chip_table, 0, sizeof(g_chip_table));
    g_chip_rows = 0;
    for (uint32_t g = 0; g < m.num_chip_records && g < PLAT_MLO_MAX_CHIPS; g++) {
        const platform_mlo_chip_config &c = m.chip_config[g];
        platform_mlo_chip_row &r = g_chip_table[g];
        memset(r.hw_link_id, 0xFF, sizeof(r.hw_link_id));
        uint32_t links = 0;
        for (uint32_t k = 0; k < c.num_local_links; k++) {
            if (c.link[k].valid) {
                r.hw_link_id[k] = c.link[k].hw_link_id;
                r.link_flags[k] = 1;
                links++;
            }
        }
        r.group_word = (c.chip_id & 0x7u) | (links & 0x7u) << 4;
        int partners[PLAT_MLO_MAX_PARTNERS];
        partners_of(c, partners);
        uint32_t chips = 1;
        for (uint32_t j = 0; j < PLAT_MLO_MAX_PARTNERS; j++) {
            r.partner[j] = partner_slot(partners[j], partners[j] >= 0);
            r.partner_row[j].row = (int8_t)PLAT_MLO_ROW_NONE;
            if (partners[j] < 0)
                continue;
            chips++;
            for (uint32_t o = 0; o < m.num_chip_records; o++) {
                if (m.chip_config[o].chip_id == partners[j])
                    r.partner_row[j].row = (int8_t)o;
            }
        }
        r.chip_count = (uint8_t)chips;
        g_chip_rows++;
    }
}

const char *region_name(uint8_t mem_mode)
{
    if (mem_mode == 0)
        return "WLAN_MLO_MODE0";
    if (mem_mode == 1)
        return "WLAN_MLO_MODE1";
    return "WLAN_MLO";
}

/* This chip's rows of the shared table: layout B, then layout A, then the
 * two values of each of this chip's valid links. */
void shared_table_fill(void)
{
    wal_mlo_shmem_layout_b_init();
    wal_mlo_shmem_layout_a_init();
    const platform_mlo_chip_config *c = record_of(platform_mlo_this_chip_id());
    if (c == nullptr)
        return;
    for (uint32_t k = 0; k < c->num_local_links; k++) {
        if (!c->link[k].valid)
            continue;
        uint32_t hw = c->link[k].hw_link_id;
        wal_mlo_shmem_link_entry_set(hw, hw, c->chip_id);
        wal_mlo_shmem_b_link_entry_set(hw, 0, hw, c->chip_id);
    }
}

}  // namespace

/* ---- host capability ------------------------------------------------------------- */

void platform_mlo_host_cap_parse(const wlfw_host_cap_req_msg *cap)
{
    config_clear();
    if (cap == nullptr || cap->mlo_capable_valid == 0 || cap->mlo_capable == 0)
        return;
    platform_mlo_cfg &m = cfg();
    m.mlo_capable = 1;
    m.group_tlv = cap->mlo_num_chips_valid != 0 && cap->mlo_num_chips != 0;
    m.host_chip_id = cap->mlo_chip_id_valid ? cap->mlo_chip_id : 0;

    const bool v1 = cap->mlo_chip_info_valid != 0;
    if (!v1 && cap->mlo_chip_v2_info_valid == 0)
        return;
    uint32_t chips = cap->mlo_num_chips_valid ? cap->mlo_num_chips : 0;
    uint32_t self = v1 ? m.host_chip_id : (cap->mlo_group_id_valid ? cap->mlo_group_id : 0);
    if (self > 7 || chips > 7) {
        WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_ERR,
                 "platform_mlo: host chip id %d or chip count %d out of range, no multi-link configuration", self,
                 chips);
        return;
    }
    m.chip_list_v2 = !v1;
    m.cfg_word = word_make(self, chips, cap->max_mlo_peer_valid ? cap->max_mlo_peer : 0);

    uint32_t n = v1 ? (chips < WLFW_MAX_MLO_CHIP ? chips : WLFW_MAX_MLO_CHIP)
                    : (chips < WLFW_MAX_MLO_CHIP_V2 ? chips : WLFW_MAX_MLO_CHIP_V2);
    for (uint32_t i = 0; i < n; i++) {
        platform_mlo_chip_config *rec = nullptr;
        if (v1) {
            (void)chip_take(cap->mlo_chip_info[i], &rec);
            continue;
        }
        if (chip_take(cap->mlo_chip_v2_info[i].mlo_chip_info, &rec))
            partners_take(cap->mlo_chip_v2_info[i], rec);
    }
    groups_derive();
    chip_table_fill();
    const int row = platform_mlo_chip_row_index(platform_mlo_this_chip_id());
    m.cur_group = row >= 0 ? (uint8_t)row : 0;
}

/* ---- queries ---------------------------------------------------------------------- */

bool plat_mlo_group_enabled(void)
{
    return cfg().group_tlv != 0 && (cfg().cfg_word & 0x380u) != 0;
}

uint8_t platform_mlo_present(void) { return cfg().mlo_capable; }

uint8_t platform_mlo_enabled(void) { return cfg().group_tlv; }

int platform_mlo_is_enabled(void)
{
    if (cfg().mlo_capable == 0 || cfg().group_tlv == 0)
        return 0;
    return plat_mlo_group_enabled() ? 1 : 0;
}

uint32_t platform_mlo_cur_group(void) { return cfg().cur_group; }

int platform_mlo_get_mode(void)
{
    if (cfg().mlo_capable == 0)
        return 1;
    return plat_mlo_group_enabled() ? 3 : 2;
}

uint8_t platform_mlo_chip_state(uint32_t chip)
{
    if (chip > PLAT_MLO_CHIP_ID_MAX)
        return PLAT_MLO_CHIP_STATE_INVALID;
    return cfg().chip_state[chip];
}

int platform_mlo_chip_state_set(uint32_t chip, uint8_t state)
{
    if (chip > PLAT_MLO_CHIP_ID_MAX)
        return -1;
    cfg().chip_state[chip] = state;
    return 0;
}

int platform_mlo_group_of_chip(uint32_t chip)
{
    const platform_mlo_cfg &m = cfg();
    for (uint32_t g = 0; g < m.num_chip_records; g++) {
        const platform_mlo_chip_config &c = m.chip_config[g];
        if (group_valid(c) && group_holds(c, chip))
            return c.chip_id & 0x7;
    }
    return -1;
}

int platform_mlo_first_group(void) { return nth_group(0); }

int platform_mlo_find_group(void) { return nth_group(1); }

bool platform_mlo_chip_is_partner(uint32_t chip)
{
    uint32_t self = platform_mlo_this_chip_id();
    const platform_mlo_chip_config *cur = record_of(self);
    if (cur == nullptr || !group_valid(*cur) || chip == self)
        return false;
    return group_holds(*cur, chip);
}

int platform_mlo_chip_link_id(uint32_t chip, uint32_t link)
{
    if (cfg().mlo_capable == 0)
        return -1;
    const platform_mlo_chip_config *c = record_of(chip);
    if (c == nullptr || link >= c->num_local_links || !c->link[link].valid)
        return -1;
    return c->link[link].hw_link_id;
}

int platform_mlo_link_count(uint32_t group)
{
    const platform_mlo_cfg &m = cfg();
    if (m.mlo_capable == 0)
        return -1;
    for (uint32_t i = 0; i < m.num_links; i++) {
        if (m.links[i].valid && m.links[i].group_id == group)
            return (int)i;
    }
    return -1;
}

uint32_t platform_mlo_link_mask(void)
{
    const platform_mlo_cfg &m = cfg();
    uint32_t mask = 0;
    for (uint32_t i = 0; i < m.num_links; i++) {
        if (m.links[i].valid)
            mask |= 1u << m.links[i].hw_link_id;
    }
    return mask;
}

uint32_t platform_mlo_chip_link_mask(uint32_t chip)
{
    const platform_mlo_chip_config *c = record_of(chip);
    uint32_t mask = 0;
    if (c == nullptr)
        return 0;
    for (uint32_t k = 0; k < c->num_local_links; k++) {
        if (c->link[k].valid)
            mask |= 1u << c->link[k].hw_link_id;
    }
    return mask;
}

uint32_t platform_mlo_this_chip_id(void) { return cfg().cfg_word & 0x7; }

static uint32_t g_emlsr_hw_option;

uint32_t platform_mlo_emlsr_hw_option(void) { return g_emlsr_hw_option; }

void platform_mlo_emlsr_hw_option_set(uint32_t on) { g_emlsr_hw_option = on != 0 ? 1u : 0u; }

int platform_mlo_chip_row_index(uint32_t chip)
{
    const platform_mlo_cfg &m = cfg();
    for (uint32_t g = 0; g < m.num_chip_records && g < g_chip_rows; g++) {
        if (m.chip_config[g].chip_id == chip)
            return (int)g;
    }
    return PLAT_MLO_ROW_NONE;
}

const platform_mlo_chip_row *platform_mlo_chip_row_get(uint32_t index)
{
    return index < g_chip_rows ? &g_chip_table[index] : nullptr;
}

uint32_t platform_mlo_num_chips(void) { return mlo_chips(); }

uint32_t platform_mlo_chip_local_links(uint32_t chip)
{
    const platform_mlo_chip_config *c = record_of(chip);
    return c != nullptr ? c->num_local_links : 0u;
}

/* A chip's halfword in the shared table of the region (first: the
 * table's first halfword), null without a mapped region or for a chip
 * the table has no room for. */
static volatile uint16_t *shared_chip_half(uint32_t first, uint32_t chip)
{
    const uint32_t base = platform_mlo_shmem_base();
    if (base == 0 || chip >= PLAT_MLO_SHARED_CHIPS)
        return nullptr;
    return reinterpret_cast<volatile uint16_t *>(static_cast<uintptr_t>(base + 2u * (first + chip)));
}

static void shared_chip_half_put(uint32_t first, uint32_t chip, uint16_t v)
{
    volatile uint16_t *h = shared_chip_half(first, chip);
    if (h == nullptr)
        return;
    *h = v;
    cmnos_cache_clean_range(const_cast<const uint16_t *>(h), sizeof(uint16_t));
}

/* The shared table's word when a chip wrote one, else this image's. */
static uint32_t shared_chip_half_get(uint32_t first, uint32_t chip, uint16_t own)
{
    volatile uint16_t *h = shared_chip_half(first, chip);
    if (h == nullptr)
        return own;
    cmnos_cache_inval_range(const_cast<const uint16_t *>(h), sizeof(uint16_t));
    return *h != 0 ? *h : own;
}

uint32_t platform_mlo_chip_type(uint32_t chip)
{
    return chip <= PLAT_MLO_CHIP_ID_MAX ? shared_chip_half_get(PLAT_MLO_SHARED_TYPE_HALF, chip, cfg().chip_type[chip])
                                        : 0u;
}

int platform_mlo_chip_type_set(uint32_t chip, uint16_t code)
{
    if (chip > PLAT_MLO_CHIP_ID_MAX)
        return -1;
    cfg().chip_type[chip] = code;
    shared_chip_half_put(PLAT_MLO_SHARED_TYPE_HALF, chip, code);
    return 0;
}

uint32_t platform_mlo_chip_sync(uint32_t chip)
{
    return chip <= PLAT_MLO_CHIP_ID_MAX ? shared_chip_half_get(PLAT_MLO_SHARED_SYNC_HALF, chip, cfg().chip_sync[chip])
                                        : 0u;
}

int platform_mlo_chip_sync_set(uint32_t chip, uint16_t state)
{
    if (chip > PLAT_MLO_CHIP_ID_MAX)
        return -1;
    cfg().chip_sync[chip] = state;
    shared_chip_half_put(PLAT_MLO_SHARED_SYNC_HALF, chip, state);
    return 0;
}

/* ---- shared memory ---------------------------------------------------------------- */

uint32_t platform_mlo_size_uncached_regions(void)
{
    return round_up_mb(mlo_chips() * 0x280000u + 0x4EF38u + mlo_links() * 0x50u);
}

uint32_t platform_mlo_size_cached_regions(void)
{
    return round_up_mb(0xC0B68u + mlo_links() * 0x95000u + mlo_chips() * 0x80000u);
}

uint32_t platform_mlo_sram_map(void)
{
    platform_mlo_cfg &m = cfg();
    if (m.shmem_state == PLAT_MLO_SHMEM_MAPPED)
        return m.uncached_vaddr;
    A_ASSERT(m.shmem_state == PLAT_MLO_SHMEM_TO_MAP);
    uint32_t v = 0;
    if (platform_mem_rtos_map(m.shmem_base, m.uncached_size, 0, &v) != 0)
        A_ASSERT(0);
    m.uncached_vaddr = v;
    m.shmem_state = PLAT_MLO_SHMEM_MAPPED;
    return v;
}

void platform_mlo_shmem_setup(uint64_t base)
{
    platform_mlo_cfg &m = cfg();
    m.uncached_size = platform_mlo_size_uncached_regions();
    m.cached_size = platform_mlo_size_cached_regions();
    m.shmem_base = base;
    const uint64_t cached_pa = base + m.uncached_size;
    uint32_t v0 = 0;
    if (kora_mem_shm_map(region_name(platform_host_mem_mode_get()), cached_pa, m.cached_size, k_cache_attr, &v0) !=
        KORA_EOK)
        A_ASSERT(0);
    m.cached_vaddr = v0;
    platform_mlo_window_set(0, cached_pa, v0, m.cached_size);
    m.shmem_state = PLAT_MLO_SHMEM_TO_MAP;
    platform_mlo_window_set(1, base, platform_mlo_sram_map(), m.uncached_size);
    shared_table_fill();
}

uint32_t platform_mlo_shmem_base(void)
{
    return cfg().shmem_state == PLAT_MLO_SHMEM_MAPPED ? cfg().cached_vaddr : 0;
}

uint32_t platform_mlo_shmem_size(void) { return cfg().shmem_state == PLAT_MLO_SHMEM_MAPPED ? cfg().cached_size : 0; }

void platform_mlo_mem_regions_set(void)
{
    const platform_mlo_cfg &m = cfg();
    if (platform_mlo_get_mode() == 1 || m.shmem_state != PLAT_MLO_SHMEM_MAPPED)
        return;
    /* The named region where the chips meet, then the host's uncached
     * part; each row finds its virtual address in its window. */
    platform_mem_region_set(MEM_REGION_MLO_SHMEM, m.shmem_base + m.uncached_size, m.cached_size);
    platform_mem_region_set(MEM_REGION_MLO_H_SHMEM, m.shmem_base, m.uncached_size);
}

/* ---- partner crash and factory test ------------------------------------------------- */

int platform_mlo_partner_crash_ind(uint32_t chip)
{
    if (chip > 7)
        return -1;
    const int partner_chip_crash_ind = platform_mlo_get_mode() != 1 && platform_mlo_chip_is_partner(chip);
    A_ASSERT(!partner_chip_crash_ind);
    return 0;
}

int platform_mlo_ftm_config_set(uint32_t chip_id, uint32_t lmac_id, uint32_t hw_link_id)
{
    platform_mlo_cfg &m = cfg();
    if (chip_id > PLAT_MLO_CHIP_ID_MAX || lmac_id >= PLAT_MLO_MAX_LOCAL_LINKS || hw_link_id > PLAT_MLO_HW_LINK_ID_MAX)
        return -1;
    platform_mlo_chip_config *c = record_of(chip_id);
    if (c == nullptr) {
        if (m.num_chip_records >= PLAT_MLO_MAX_CHIPS)
            return -1;
        c = &m.chip_config[m.num_chip_records++];
        memset(c, 0, sizeof(*c));
        c->chip_id = (uint8_t)chip_id;
    }
    m.ftm_mode = 1;
    WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_INFO, "FTM_MLO chip_id=%d", chip_id);
    WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_INFO, "FTM_MLO hw_link_id =%d", hw_link_id);
    if (!c->link[lmac_id].valid)
        c->link_count++;
    c->link[lmac_id] = platform_mlo_link_cfg{(uint8_t)hw_link_id, 1};
    if (c->num_local_links <= lmac_id)
        c->num_local_links = (uint8_t)(lmac_id + 1);
    m.chip_state[chip_id] = PLAT_MLO_CHIP_STATE_CONFIGURED;
    WLAN_LOG(PLAT_MLO_LOG_MODULE, PLAT_MLO_LOG_INFO,
             "FTM_MLO lmac_id=%d g_platform_mlo_cfg_buf.chip_config[chip_id].num_local_links=%d", lmac_id,
             c->num_local_links);
    chip_table_fill();
    return 0;
}

int platform_ftm_mlo_link_id(uint32_t pmac_id)
{
    const platform_mlo_chip_config *c = record_of(platform_mlo_this_chip_id());
    if (c == nullptr || pmac_id >= PLAT_MLO_MAX_LOCAL_LINKS || !c->link[pmac_id].valid)
        return -1;
    return c->link[pmac_id].hw_link_id;
}

int mlo_cfg_set_chip(uint32_t chip_id, uint32_t num_chips)
{
    platform_mlo_cfg &m = cfg();
    if (chip_id > PLAT_MLO_CHIP_ID_MAX || num_chips > PLAT_MLO_MAX_CHIPS)
        return -1;
    m.cfg_word = (m.cfg_word & ~0x3Fu) | word_make(chip_id, num_chips, 0);
    chip_table_fill();
    return 0;
}

int mlo_cfg_set_chip_info(uint32_t info_idx, uint32_t chip_id, uint32_t num_loc_links, uint32_t loc_idx,
                          uint32_t hw_link_id, uint32_t valid_mlo_link_id)
{
    platform_mlo_cfg &m = cfg();
    if (info_idx >= PLAT_MLO_MAX_CHIPS || chip_id > PLAT_MLO_CHIP_ID_MAX || num_loc_links > PLAT_MLO_MAX_LOCAL_LINKS ||
        loc_idx >= PLAT_MLO_MAX_LOCAL_LINKS || hw_link_id > PLAT_MLO_HW_LINK_ID_MAX)
        return -1;
    platform_mlo_chip_config &c = m.chip_config[info_idx];
    c.chip_id = (uint8_t)chip_id;
    c.num_local_links = (uint8_t)num_loc_links;
    c.link[loc_idx] = platform_mlo_link_cfg{(uint8_t)hw_link_id, (uint8_t)(valid_mlo_link_id != 0 ? 1 : 0)};
    c.link_count = 0;
    for (uint32_t k = 0; k < PLAT_MLO_MAX_LOCAL_LINKS; k++)
        c.link_count = (uint8_t)(c.link_count + (c.link[k].valid ? 1 : 0));
    if (m.num_chip_records <= info_idx)
        m.num_chip_records = (uint8_t)(info_idx + 1);
    chip_table_fill();
    return 0;
}

void mlo_cfg_reset(void)
{
    platform_mlo_cfg &m = cfg();
    m.cfg_word = 0;
    m.num_chip_records = 0;
    memset(m.chip_config, 0, sizeof(m.chip_config));
    chip_table_fill();
}

void platform_mlo_reset(void)
{
    memset(&g_platform_mlo_cfg_buf, 0, sizeof(g_platform_mlo_cfg_buf));
    memset(g_chip_table, 0, sizeof(g_chip_table));
    g_chip_rows = 0;
}
