/*
 * Protection-domain restart client: this domain's requests to the root
 * domain's restart driver "/dev/prd", opened as "WLSX_PD".
 */
#pragma once

#include <cstddef>
#include <cstdint>

#define WLSX_PD_NAME "WLSX_PD"
#define WLSX_PD_KVI_GET_INFO 256
#define WLSX_PD_KVI_SET_WORD 257
#define WLSX_PD_KVI_REGION_REQ 259
#define WLSX_PD_KVI_DUMP_REQ 260
#define WLSX_PD_KVI_NOTIFY 261
#define WLSX_PD_KVI_RESTART_REQ 262
#define WLSX_PD_KVI_WORD_REQ 263
#define WLSX_PD_KVI_WORD_ACK 264
#define WLSX_PD_KVI_DONE 265

/* The record the driver fills for wlsx_pd_user_get_info: the M3 region
 * granted to this domain and its flags. */
struct wlsx_pd_info {
    uint32_t m3_addr_lo;
    uint32_t m3_addr_hi;
    uint32_t m3_size;
    uint16_t flags;
    uint16_t reserved;
};
static_assert(sizeof(wlsx_pd_info) == 16, "record the driver fills");
static_assert(offsetof(wlsx_pd_info, m3_size) == 8 && offsetof(wlsx_pd_info, flags) == 12,
              "record the driver fills");

/* KVI handle of "/dev/prd". */
extern int32_t wlsx_pd_handle;

/* Init group 1: opens the driver; a refusal stops the domain. */
void wlsx_pd_user_init(void);

/* Each returns the driver's result unchanged. */
int wlsx_pd_user_get_info(wlsx_pd_info *info);
int wlsx_pd_user_region_req(uint64_t addr, uint32_t w1, uint32_t w2, uint32_t w3);
int wlsx_pd_user_dump_req(uint64_t addr, uint32_t w1, uint32_t w2, uint32_t w3);
int wlsx_pd_user_notify(void);
int wlsx_pd_user_set_word(uint32_t word);
int wlsx_pd_user_restart_req(void);
int wlsx_pd_user_word_req(uint32_t word);
int wlsx_pd_user_word_ack(uint32_t word);
int wlsx_pd_user_done(void);
