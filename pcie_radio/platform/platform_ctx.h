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
    /* progress words (cleaned from the data cache on each change) */
    volatile uint32_t progress;
    volatile uint32_t progress2;
    volatile uint32_t init_progress;
};
extern plat_ctx_t plat_ctx;

uint8_t platform_get_fw_mode(void);
/* Writes a progress word and cleans it from the data cache. */
void plat_progress_set(volatile uint32_t *word, uint32_t value);
