/*
 * The platform context of the PCIe-radio image (plat_ctx): one static
 * record of the platform thread's state, the firmware mode, the GPIO
 * controller, and the progress words that platform start and stop leave
 * for the inspection of a stopped image.
 *
 * Written by the platform thread (start-up, the firmware service's
 * handlers, platform_init and platform_deinit); the GPIO table under its
 * own lock from any thread.
 */
#pragma once

#include <cstdint>

#include "core/dal/dal_device.h"
#include "kora/kora.h"
#include "platform/service/wlfw_service_v01.h"

#define PLAT_GPIO_ENTRIES 12u
#define PLAT_DEVICE_INDEX_PCIE 3u

struct plat_gpio_entry {
    uint32_t cfg;   /* bits 0-3 function, 4-13 pin, 14 output, 15-16 pull, 17-20 drive */
    uint32_t word2; /* the request's second word */
    uint32_t in_use;
};
static_assert(sizeof(plat_gpio_entry) == 12, "GPIO entry of 12 bytes");

struct plat_ctx_t {
    uint8_t device_index;
    uint8_t fw_mode;
    uint8_t hw_debug;
    uint8_t chip_variant;
    uint8_t svc_state;
    uint8_t wlan_started;
    uint8_t deinit_running;
    uint8_t state;
    uint32_t soc_info;
    uint32_t cold_cal_expected;
    DalDeviceHandle *system_timer;
    kora_mutex_t lock;
    kora_signal_t sig; /* bit 1: a platform copy ended */
    uint32_t ready;
    uint32_t ready_words[2];
    uint32_t plat_word; /* set when WLAN starts */
    void *wlan_ctx;     /* 2,504 bytes of arena 3 */
    void (*wlan_stop)(uint32_t);
    uint32_t err_hook_taken; /* error-hook slot 2 was free */
    uint32_t pd_exit;
    /* GPIO controller */
    DalDeviceHandle *gpio_handle;
    kora_mutex_t gpio_lock;
    plat_gpio_entry gpio[PLAT_GPIO_ENTRIES];
    uint32_t gpio_used;
    /* what the firmware service's handlers keep */
    uint32_t bdf_flag;
    uint32_t cal_report_flag;
    uint32_t m3_info_flag;
    uint32_t m3_download_flag;
    uint32_t type4_flag; /* board data of type 4 complete */
    uint32_t host_cap_flag;
    wlfw_host_cap_req_msg host_cap; /* the last host capability request */
    uint32_t no_feature_bit3;
    uint32_t mode10;
    uint32_t hw_debug_word;
    uint8_t mac_addr_valid;
    uint8_t mac_addr[6];
    uint8_t fwlog;
    uint8_t plat_state; /* 4: shut down */
    uint32_t restart_level;
    uint64_t m3_paddr;
    uint32_t m3_size;
    uint8_t m3_dump_status;
    uint32_t m3_restart_done;
    uint32_t chip_reg_1b00000; /* the word the capability answer carries */
    /* progress words (cleaned from the data cache on each change) */
    volatile uint32_t progress;
    volatile uint32_t progress2;
    volatile uint32_t init_progress;
    /* board-data parameters WLAN start reads (platform_bdf_params_init) */
    int32_t nf_max_cca_pwr;
    uint32_t fem_lna_mode;
};
extern plat_ctx_t plat_ctx;

uint8_t platform_get_fw_mode(void);
/* Writes a progress word and cleans it from the data cache. */
void plat_progress_set(volatile uint32_t *word, uint32_t value);
