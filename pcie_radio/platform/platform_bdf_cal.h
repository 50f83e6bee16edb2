/*
 * Board data and calibration of the PCIe-radio image (source
 * platform_bdf_cal): the board-data download slots and the firmware
 * service's download requests (0x25 board data, 0x26 calibration report,
 * 0x27 calibration download, 0x29 calibration upload), the calibration
 * state, the cold-boot calibration that WLAN start runs in firmware mode 5
 * and the platform's step after each finished PHY calibration.
 *
 * The requests and platform_handle_cold_cal_done (platform signal bit 1)
 * run on the platform thread; the per-PHY calibration runs on WLAN RT0
 * (message 42) and the default WLAN configuration too (message 41).  The
 * PHY/RF side is a stand-in: PHY 0's calibration ends at once, the two
 * board-data checks pass unless plat_bdf_check_fail says other, and the
 * calibration database's status word is plat_caldb_status.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "kora/kora.h"

#define PLAT_BDF_SLOTS 6u
#define PLAT_BDF_SLOT_UNUSED 0xFFu
#define PLAT_BDF_AREA0 0x4E400000u
#define PLAT_BDF_AREA1 0x4E420000u
#define PLAT_BDF_AREA_BYTES 0x20000u
/* The largest type-4 board data a slot takes from arena 3. */
#define PLAT_BDF_TYPE4_MAX 0x10000u
#define PLAT_CAL_UPLOAD_SIZE 0x319650u
#define PLAT_CAL_SEG_BYTES 6144u

/* Messages of WLAN RT0 and the platform signal bit that answers 41. */
#define PLAT_MSG_WLAN_CFG 41u
#define PLAT_MSG_PHY_CAL 42u
#define PLAT_SIG_WLAN_CFG_DONE 2u

struct plat_bdf_slot {
    uint8_t *buffer;
    uint32_t kind; /* 4 for an arena buffer, else the board-data type */
    uint32_t capacity;
    uint32_t received;
    uint8_t last_seg;
    uint8_t marker; /* 0xFF: unused */
};
extern plat_bdf_slot plat_bdf_slots[PLAT_BDF_SLOTS];
extern uint8_t plat_cal_upload_marker;

enum : uint8_t {
    PLAT_CAL_IDLE = 0,
    PLAT_CAL_PREPARING = 1,
    PLAT_CAL_DOWNLOADED = 3,
    PLAT_CAL_RUNNING = 4,
    PLAT_CAL_UPLOADING = 5,
    PLAT_CAL_UPLOADED = 6,
    PLAT_CAL_FINISHED = 7,
};

struct plat_cal_state_t {
    uint8_t state;
    uint32_t cold_cal_in_progress;
    uint8_t phy_list[8];
    uint8_t phy_count;
    uint32_t requested_mask;
    uint32_t done_mask;
    uint32_t upload_pending;
    uint32_t upload_size;
    const uint8_t *upload_src;
    uint32_t upload_remaining;
    uint8_t *buffer;
    uint32_t capacity;
    uint32_t write_pos;
    uint32_t downloaded;
    uint32_t reported_mask;
    uint64_t xo_cal;
    uint32_t waiting;
    uint32_t file_id;
    uint8_t download_marker;
    uint32_t wake_reason;
    kora_mutex_t lock;
    kora_signal_t download_sig;
};
extern plat_cal_state_t plat_cal_state;

/* The PHY/RF stand-in's knobs: bit 0 fails the first board-data check,
 * bit 1 the second; the calibration database's status word. */
extern uint32_t plat_bdf_check_fail;
extern uint32_t plat_caldb_status;
/* The default WLAN configuration record message 41 fills. */
extern uint32_t plat_wlan_cfg_rec[0xA0 / 4];

void platform_bdf_slots_init(void);
/* Reads the board data's noise-floor maximum CCA power and FEM/LNA mode
 * into plat_ctx through the RF component's board-data interface. */
void platform_bdf_params_init(void);
int wlfw_handle_bdf_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int platform_proc_bdf_download_req(uint8_t file_id_valid, uint8_t file_id, uint8_t total_valid, uint32_t total_size,
                                   uint32_t seg_id, uint8_t data_valid, uint32_t data_len, const uint8_t *data,
                                   uint8_t end, uint32_t bdf_type);
int wlfw_handle_cal_report_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);
int platform_proc_cal_download_req_int(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len);
int wlfw_handle_cal_update_req(zeph_csi_txn_handle txn, const void *req, uint32_t len);

/* Checks and applies a calibration state event (3 downloaded, 6 upload,
 * 8 finished): true when allowed. */
bool plat_cal_state_event(uint32_t event);
void plat_cal_buffer_default(void);
uint32_t plat_get_cal_data_ext(uint32_t wait, uint32_t cal_id, uint32_t *out_size);
void platform_do_cold_cal(void);
void plat_cal_download_or_cbc(void);
void platform_cold_boot_cal_start(uint32_t first);
void platform_handle_cold_cal_done(void);
void platform_notify_phy_cal_db_update_done(void);
/* The handlers RT0's body registers: 41 (default WLAN configuration) and
 * 42 (one PHY's calibration). */
void plat_wlan_cfg_msg_handler(void *arg, uint64_t a, uint64_t b, uint64_t c);
void plat_phy_cal_msg_handler(void *arg, uint64_t a, uint64_t b, uint64_t c);
/* Calls of platform_handle_cold_cal_done since start. */
uint32_t platform_cold_cal_done_count(void);
