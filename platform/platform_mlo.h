/*
 * Multi-link platform configuration: what the host told the image about the
 * chips and links of its multi-link groups, the questions the WAL's
 * multi-link layers ask about it, the size of the multi-link shared memory,
 * and the two windows through which that memory is reached.
 *
 * Written on the platform thread (host capability, memory segments); read
 * by the WAL's multi-link layers and the memory-region table on any WLAN
 * thread afterwards, without a lock: the configuration is written once per
 * host capability request, before the WLAN threads ask.
 */
#pragma once

#include <cstdint>

#define PLAT_MLO_MAX_CHIPS 4         /* chip records (and groups) */
#define PLAT_MLO_MAX_LOCAL_LINKS 2   /* links per chip */
#define PLAT_MLO_MAX_PARTNERS 2      /* adjacent chips of a chip record */
#define PLAT_MLO_MAX_LINKS 6         /* the flat link list */
#define PLAT_MLO_CHIP_ID_MAX 5       /* bit 26 + id must stay in the word */
#define PLAT_MLO_HW_LINK_ID_MAX 5
/* The state answered for a chip id the image does not know. */
#define PLAT_MLO_CHIP_STATE_INVALID 7

/* Chip states kept per chip id. */
enum {
    PLAT_MLO_CHIP_STATE_NONE = 0,        /* not in the configuration */
    PLAT_MLO_CHIP_STATE_CONFIGURED = 1,  /* reported by the host */
};

/* Shared-memory mapping states. */
enum { PLAT_MLO_SHMEM_TO_MAP = 2, PLAT_MLO_SHMEM_MAPPED = 3 };

struct platform_mlo_link_cfg {
    uint8_t hw_link_id;
    uint8_t valid;
};

/* A chip adjacent to a chip record (the remote side of its links). */
struct platform_mlo_partner {
    uint8_t chip_id;
    uint8_t valid;   /* a known id other than the chip's own, with links */
};

struct platform_mlo_chip_config {
    uint8_t chip_id;           /* 3 bits */
    uint8_t num_local_links;   /* at most PLAT_MLO_MAX_LOCAL_LINKS */
    platform_mlo_link_cfg link[PLAT_MLO_MAX_LOCAL_LINKS];
    uint8_t link_count;        /* valid links */
    uint8_t num_partners;
    platform_mlo_partner partner[PLAT_MLO_MAX_PARTNERS];
};

/* One entry of the flat link list, in group order. */
struct platform_mlo_flat_link {
    uint8_t hw_link_id;
    uint8_t valid;
    uint8_t chip_id;
    uint8_t group_id;
};

struct platform_mlo_cfg {
    /* bits 0-2 this chip's id; 3-5 number of chips; 6-9 link count;
     * 10-25 the host's 16-bit value; bit 26 + chip id: chip with links. */
    uint32_t cfg_word;
    uint8_t mlo_capable;   /* host capability TLV 0x21, non-zero */
    uint8_t group_tlv;     /* host capability TLV 0x25, present and set */
    uint8_t chip_list_v2;  /* the chips came from TLV 0x2F */
    uint16_t host_chip_id; /* TLV 0x22 as the host sent it */
    uint8_t num_chip_records;
    platform_mlo_chip_config chip_config[PLAT_MLO_MAX_CHIPS];
    uint8_t num_links;
    platform_mlo_flat_link links[PLAT_MLO_MAX_LINKS];
    uint8_t chip_state[PLAT_MLO_CHIP_ID_MAX + 1];
    uint8_t ftm_mode;
    uint8_t shmem_state;   /* 2 to map, 3 mapped */
    uint64_t shmem_base;   /* physical, from the type-8 host segment */
    uint32_t uncached_size, cached_size;
    uint32_t cached_vaddr, uncached_vaddr;
    uint16_t chip_type[PLAT_MLO_CHIP_ID_MAX + 1]; /* chip-type code per chip id, 0 unknown */
    uint16_t chip_sync[PLAT_MLO_CHIP_ID_MAX + 1]; /* sync-state word per chip id, 0 none */
    uint8_t cur_group; /* the current group: this chip's row of the chip table, 0 without one */
};
extern platform_mlo_cfg g_platform_mlo_cfg_buf;

/* One 36-byte row of the multi-link chip table: a chip, its links and its
 * partner chips, as the multi-link ring set-ups read it.  Rows follow the
 * order of the chip records; the table is rebuilt from the configuration
 * each time the configuration changes. */
#define PLAT_MLO_CHIP_ROW_BYTES 36u
#define PLAT_MLO_ROW_NONE (-1)
#pragma pack(push, 1)
struct platform_mlo_partner_slot {
    int8_t chip_id; /* -1: no partner in this slot */
    uint8_t valid;
    uint8_t hw_link_id[PLAT_MLO_MAX_LOCAL_LINKS]; /* 0xFF: none */
    uint8_t link_flags[PLAT_MLO_MAX_LOCAL_LINKS]; /* 1: the link is valid */
};
struct platform_mlo_row_ref {
    int8_t row; /* the partner's row, -1 when it has none */
    uint8_t rsvd[5];
};
struct platform_mlo_chip_row {
    uint32_t group_word;                                      /* bits 0-2 chip id, bits 4-6 valid link count */
    uint8_t hw_link_id[PLAT_MLO_MAX_LOCAL_LINKS];             /* bytes 4, 5; 0xFF: none */
    uint8_t link_flags[PLAT_MLO_MAX_LOCAL_LINKS];             /* bytes 6, 7 */
    platform_mlo_partner_slot partner[PLAT_MLO_MAX_PARTNERS]; /* bytes 8, 14 */
    platform_mlo_row_ref partner_row[PLAT_MLO_MAX_PARTNERS];  /* bytes 20, 26 */
    uint8_t chip_count;                                       /* byte 32: the chip and its partners */
    uint8_t rsvd[3];
};
#pragma pack(pop)
static_assert(sizeof(platform_mlo_chip_row) == PLAT_MLO_CHIP_ROW_BYTES, "chip row is 36 bytes");

/* The row of a chip id, or -1 when the configuration has no record of it. */
int platform_mlo_chip_row_index(uint32_t chip);
/* Row index (0..3) of the table, or null for an index outside the rows
 * the configuration filled. */
const platform_mlo_chip_row *platform_mlo_chip_row_get(uint32_t index);
/* The number of chips of the configuration (word bits 3-5). */
uint32_t platform_mlo_num_chips(void);

struct wlfw_host_cap_req_msg;
/* Takes the multi-link part of a host capability request: forgets the last
 * configuration, then, when TLV 0x21 is present and non-zero, keeps the
 * chip list of TLV 0x26, else that of TLV 0x2F with TLVs 0x22 to 0x25, and
 * derives the groups.  Host input: a chip id or count that does not fit
 * its 3 bits refuses the configuration (logged; the mode stays 2); a chip
 * id above 5, a repeated chip id, a link id above 5 or a repeated link id
 * drops that chip or link (logged); link counts above 2 are clipped. */
void platform_mlo_host_cap_parse(const wlfw_host_cap_req_msg *cap);

/* True when TLV 0x25 was set and any of config bits 7-9 is set. */
bool plat_mlo_group_enabled(void);
/* The two multi-link configuration bytes the WHAL reads: multi-link
 * present (the host's capability TLV 0x21) and multi-link enabled (a chip
 * count in TLV 0x25). */
uint8_t platform_mlo_present(void);
uint8_t platform_mlo_enabled(void);
/* 0 unless both configuration bytes are set; then the group check
 * (plat_mlo_group_enabled) decides. */
int platform_mlo_is_enabled(void);
/* The current group index (the row of the chip table the multi-link
 * register set-up programs from). */
uint32_t platform_mlo_cur_group(void);
/* 1 without multi-link capability; else 3 when a group is enabled, else 2. */
int platform_mlo_get_mode(void);
/* The state byte of a chip id 0..5; PLAT_MLO_CHIP_STATE_INVALID for any
 * other id (ids are 3-bit host values). */
uint8_t platform_mlo_chip_state(uint32_t chip);
/* Sets a chip's state byte (the WAL's multi-link layers); -1 for an id
 * above 5. */
int platform_mlo_chip_state_set(uint32_t chip, uint8_t state);

/* Group queries; every one answers -1 (false) without multi-link
 * capability.  A group is a chip record whose chip reported links; its id
 * is that chip's id, its chip list the chip and its partners. */
int platform_mlo_group_of_chip(uint32_t chip);
int platform_mlo_first_group(void);
int platform_mlo_find_group(void);
bool platform_mlo_chip_is_partner(uint32_t chip);
int platform_mlo_chip_link_id(uint32_t chip, uint32_t link);
int platform_mlo_link_count(uint32_t group);
uint32_t platform_mlo_link_mask(void);
/* The hardware link ids of one chip's valid links, as a bit map. */
uint32_t platform_mlo_chip_link_mask(uint32_t chip);
/* This chip's id (configuration word bits 0-2). */
uint32_t platform_mlo_this_chip_id(void);
/* The platform's EMLSR hardware option: with it the MAC's address entries
 * carry each link's EMLSR bits.  Off unless set (board or test). */
uint32_t platform_mlo_emlsr_hw_option(void);
void platform_mlo_emlsr_hw_option_set(uint32_t on);
/* The local link count of a chip's record; 0 for a chip without one. */
uint32_t platform_mlo_chip_local_links(uint32_t chip);
/* The chip-type code of a chip id (0 unknown or an id above 5), and its
 * setter (-1 for an id above 5). */
/* Per chip a chip-type code and a sync-state word.  Each image writes its
 * own chip's two words at the soc's multi-link init; with the shared
 * region mapped they also go to its table of halfwords (chip-type codes
 * at halfword PLAT_MLO_SHARED_TYPE_HALF + chip, sync-state words at
 * PLAT_MLO_SHARED_SYNC_HALF + chip, chips 0-3), where the partner images
 * read them.  A read takes the shared table's word when its chip wrote
 * one, else this image's; 0 for a chip nobody wrote or out of range. */
#define PLAT_MLO_SHARED_TYPE_HALF 426u
#define PLAT_MLO_SHARED_SYNC_HALF 430u
#define PLAT_MLO_SHARED_CHIPS 4u
uint32_t platform_mlo_chip_type(uint32_t chip);
int platform_mlo_chip_type_set(uint32_t chip, uint16_t code);
uint32_t platform_mlo_chip_sync(uint32_t chip);
int platform_mlo_chip_sync_set(uint32_t chip, uint16_t state);

uint32_t platform_mlo_size_uncached_regions(void);
uint32_t platform_mlo_size_cached_regions(void);

/* Takes the shared memory's base (the caller checked the type-8 segment),
 * maps the cached part under the name of the host memory mode
 * ("WLAN_MLO_MODE0", "WLAN_MLO_MODE1", else "WLAN_MLO") as window 0 and
 * the uncached part as window 1, then fills this chip's rows of the shared
 * table.  A mapping the RTOS refuses stops the image. */
void platform_mlo_shmem_setup(uint64_t base);
/* The uncached part's mapping: maps it in state 2, answers the stored
 * address in state 3; any other state stops the image. */
uint32_t platform_mlo_sram_map(void);
/* Virtual base of the named region (window 0), 0 until mapped. */
uint32_t platform_mlo_shmem_base(void);
/* The named region's mapped bytes, 0 until mapped. */
uint32_t platform_mlo_shmem_size(void);
/* Sets the rows 13 to 15 when the configuration asks for them. */
void platform_mlo_mem_regions_set(void);

/* A partner chip reports a crash: stops the image while multi-link is
 * active and the chip is a partner; -1 for an id above 7, else 0. */
int platform_mlo_partner_crash_ind(uint32_t chip);
/* The factory test's configuration of one link: -1 when an id is out of
 * range, else 0. */
/* The factory test's multi-link configuration: this chip's id and the
 * number of chips; in chip-information entry info_idx the chip id and
 * its local-link count, and at local link loc_idx its hardware link id
 * and whether it is a valid multi-link link.  -1, nothing changed, for an
 * index or id outside the configuration's tables. */
int mlo_cfg_set_chip(uint32_t chip_id, uint32_t num_chips);
int mlo_cfg_set_chip_info(uint32_t info_idx, uint32_t chip_id, uint32_t num_loc_links, uint32_t loc_idx,
                          uint32_t hw_link_id, uint32_t valid_mlo_link_id);
/* Forgets the chip and the chip information. */
void mlo_cfg_reset(void);
int platform_mlo_ftm_config_set(uint32_t chip_id, uint32_t lmac_id, uint32_t hw_link_id);
/* The hardware link id the factory test gave this chip's local link
 * pmac_id; -1 when it gave none. */
int platform_ftm_mlo_link_id(uint32_t pmac_id);
