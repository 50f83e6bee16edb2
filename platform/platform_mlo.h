/*
 * Multi-link platform configuration: what the host told the image about the
 * chips and links of its multi-link groups, the size of the multi-link
 * shared memory, and the two windows through which that memory is reached.
 *
 * Written on the platform thread (host capability, memory segments); read
 * by the WAL's multi-link layers and the memory-region table.
 */
#pragma once

#include <cstdint>

struct platform_mlo_cfg {
    /* bits 0-2 this chip's id; 3-5 number of chips; 6-9 link count;
     * 10-25 the host's 16-bit value; bit 26 + chip id: chip with links. */
    uint32_t cfg_word;
    uint8_t mlo_capable;   /* host capability TLV 0x21, non-zero */
    uint8_t group_tlv;     /* host capability TLV 0x25, present and set */
    uint8_t shmem_state;   /* 2 to map, 3 mapped */
    uint64_t shmem_base;   /* physical, from the type-8 host segment */
};
extern platform_mlo_cfg g_platform_mlo_cfg_buf;

struct wlfw_host_cap_req_msg;
/* Takes the multi-link part of the host capability (TLV 0x21 present and
 * non-zero): the chip list of TLV 0x26, else that of TLV 0x2F with TLVs
 * 0x22 to 0x25.  Host input: out-of-range counts and ids are clipped. */
void platform_mlo_host_cap_parse(const wlfw_host_cap_req_msg *cap);

/* True when TLV 0x25 was set and any of config bits 7-9 is set. */
bool plat_mlo_group_enabled(void);
/* 1 without multi-link capability; else 3 when a group is enabled, else 2. */
int platform_mlo_get_mode(void);
uint32_t platform_mlo_size_uncached_regions(void);
uint32_t platform_mlo_size_cached_regions(void);
/* Stores the shared memory's base (already checked by the caller) and sets
 * up the two windows. */
void platform_mlo_shmem_setup(uint64_t base);
/* Sets the rows 13 to 15 when the configuration asks for them. */
void platform_mlo_mem_regions_set(void);
