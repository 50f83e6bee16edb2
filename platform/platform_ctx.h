/*
 * The platform context: the one record of the platform layer's own state
 * that the platform thread, the firmware service, the board-data transfer
 * and their readers share.
 *
 * It is static and zero at load.  The platform thread and the firmware
 * service (which runs on that thread) write it; other threads only read
 * single words of it, so no lock guards it.  Modules whose state is theirs
 * alone (copy-engine pipes, memory regions, board-data slots) keep it in
 * their own files behind accessors.
 */
#pragma once

#include <cstdint>

#include "kora/kora.h"
#include "platform/service/wlfw_service_v01.h"

struct DalDeviceHandle;

/* Platform kinds.  This image always runs as kind 2; the service's state
 * checks also know 0 and 3. */
enum { PLAT_KIND_0 = 0, PLAT_KIND_1 = 1, PLAT_KIND_2 = 2, PLAT_KIND_3 = 3 };

/* The platform state byte. */
enum {
    PLAT_STATE_INIT = 0,     /* platform_init runs */
    PLAT_STATE_UP = 1,       /* platform_init returned */
    PLAT_STATE_DEINIT = 2,   /* platform_deinit began */
    PLAT_STATE_DEINIT_3 = 3,
    PLAT_STATE_SHUTDOWN = 4, /* the host's shutdown request */
};

/* The firmware mode derived from the host's WLAN mode. */
enum {
    PLAT_FW_MODE_MISSION = 0,
    PLAT_FW_MODE_FTM = 1,
    PLAT_FW_MODE_OFF = 4,
    PLAT_FW_MODE_COLD_CAL = 5,
    PLAT_FW_MODE_INVALID = 8,
};

/* Progress words, each the number of the step its writer reached; the
 * writer cleans the record's first cache line after each store. */
struct plat_progress_rec {
    uint32_t thread_word;  /* platform thread start and its signal handlers */
    uint32_t park_word;    /* the park sequence's handlers */
    uint32_t init_word;    /* platform_init */
    uint32_t deinit_word;  /* platform_deinit */
    uint32_t mode_word;    /* WLAN mode request */
    uint32_t bdf_word;     /* board-data transfer */
    uint32_t cfg_word;     /* WLAN configuration request */
    uint32_t ini_word;     /* INI configuration download */
};

struct plat_ctx_t {
    uint8_t kind;
    kora_signal_t thread_signal;
    uint8_t fw_mode;
    uint32_t cal_variant;            /* 0 for host mode 7, 1 for host mode 10 */
    uint32_t chip_info;              /* from the chip-information driver; 0 until read */
    DalDeviceHandle *system_timer;   /* "SystemTimer", null when not attached */
    kora_mutex_t plat_mutex;         /* plat_deinit_filter_lock */
    kora_mutex_t ind_mutex;          /* serialises indication sends */
    uint8_t enable_hw_debug;
    wlfw_host_cap_req_msg host_cap;  /* copy of the host capability request */
    uint8_t svc_state;               /* the firmware service's state byte */
    uint32_t cal_db_size;
    uint32_t host_access_via_thread1; /* register accesses go through WLAN thread 1 */
    uint32_t whitelist_enabled;
    plat_progress_rec progress;
    uint8_t plat_state;
    /* Flags of the service state machine. */
    uint32_t bdf_flag;
    uint32_t m3_flag;
    uint32_t m3_received;
    uint32_t report_flag;
    uint32_t host_cap_flag;
    uint32_t tme_flag;
    uint32_t special_client;         /* the client with unique id 0x444D4F4E is registered */
    uint32_t cal_ready;              /* calibration data ready: new clients see status bits 2, 3 */
    uint32_t host_option;            /* mode request TLV 0x12 */
    uint32_t restart_level;
    uint8_t fwlog_disable;
    uint8_t feature_byte;            /* 0 when host feature bit 3 is set, else 1 */
    uint8_t mem_req_ind_sent;
    uint8_t ini_found_vap, ini_found_clients;
    uint8_t afc_local_rsvd, deployment_type, power_mode_mask; /* read by the WLAN layers */
    uint8_t phyrf_enable[3];         /* PHY/RF-layer enable flags set by 0x24 and 0x57 */
    uint8_t mac_hw_byte[2];          /* MAC hardware layer bytes set at thread start */
    uint32_t perf_cycle_rate;        /* performance monitor's cycle rate word */
    uint8_t whal_pmac;               /* PMAC configuration byte (platform_whal_cfg_pmac) */
    uint8_t wlan_threads_up;         /* 1 from the work-loop init's return until the WLAN threads end */
};

extern plat_ctx_t plat_ctx;

/* The PMAC configuration byte that the WHAL attach reads: which of the
 * chip's two MAC instances (0 or 1) this image drives.  0 until the
 * platform's configuration sets it. */
uint8_t platform_whal_cfg_pmac(void);
void platform_whal_cfg_pmac_set(uint8_t pmac);

/* Stores a progress step and cleans the record's first line to memory. */
void plat_progress_set(uint32_t *word, uint32_t step);
