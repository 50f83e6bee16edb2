/*
 * Board data and calibration transfer between the host and the image, and
 * the cold-boot calibration of firmware mode 5.
 */
#pragma once

#include <cstdint>

#include "core/zeph/zeph_csi.h"
#include "platform/service/zeph_platform.h"

/* Error codes of the transfer's responses. */
#define PLAT_BDF_ERR_SEG_REFUSED 46u
#define PLAT_BDF_ERR_INVALID 48u
#define PLAT_BDF_ERR_CAL_SIZE 50u

#define PLAT_BDF_NUM_SLOTS 7u
#define PLAT_BDF_NUM_TYPES 8u
/* The two slots whose contents form the board data the PHY/RF layer merges. */
#define PLAT_BDF_SLOT_MAIN 0u
#define PLAT_BDF_SLOT_EXT 1u
/* A calibration download may not pass the area's start plus 512 KB. */
#define PLAT_CAL_DOWNLOAD_LIMIT (512u * 1024u)

/* Board-data slot: buffer, capacity, bytes received, file type, and the
 * firmware service's byte (0xFF at start, 0 after a complete download). */
struct plat_bdf_slot {
    uint32_t buf;
    uint32_t capacity;
    uint32_t received;
    uint8_t file_type;
    uint8_t svc_byte;
};

/* Cold-boot calibration states. */
enum {
    PLAT_COLD_CAL_IDLE = 1,
    PLAT_COLD_CAL_OFF = 2,
    PLAT_COLD_CAL_INIT = 3,
    PLAT_COLD_CAL_RUNNING = 4,
    PLAT_COLD_CAL_UPLOAD = 5,
    PLAT_COLD_CAL_UPLOADED = 6,
    PLAT_COLD_CAL_DONE = 7,
};
/* Transition requests of plat_cold_cal_state_set. */
enum {
    PLAT_COLD_CAL_REQ_INIT = 3,
    PLAT_COLD_CAL_REQ_START = 4,
    PLAT_COLD_CAL_REQ_RESTART = 5,
    PLAT_COLD_CAL_REQ_UPLOAD = 6,
    PLAT_COLD_CAL_REQ_UPLOADED = 7,
    PLAT_COLD_CAL_REQ_DONE = 8,
};

/* Cold-calibration events that the PHY/RF layer posts. */
#define PLAT_COLD_CAL_EV_INIT_DONE 0x4u        /* message 40's work is done */
#define PLAT_COLD_CAL_EV_PHY_DONE(phy) (0x10000u << (phy))
#define PLAT_COLD_CAL_EV_RESTART 0x8u          /* the PHY asks to run again */
#define PLAT_COLD_CAL_EV_NO_UPLOAD 0x20u       /* the PHYs done have nothing to upload */

/* WLAN thread messages of the cold calibration. */
#define PLAT_MSG_COLD_CAL_INIT 40u
#define PLAT_MSG_COLD_CAL_PHY 41u
#define PLAT_COLD_CAL_THREAD 1u
/* Platform thread signal bit of the board-data/calibration processing. */
#define PLAT_SIG_BDF_CAL 1u

/* The calibration thread work is reached through this table so that the
 * neighbours can be replaced; the default posts to the WLAN threads. */
struct plat_bdf_cal_ops {
    /* Posts msg_id with p1 to WLAN thread thread_id; 1 sent, 0 not. */
    uint32_t (*post_msg)(uint32_t thread_id, uint32_t msg_id, uint32_t p1);
    /* WLAN thread that owns the device of PHY phy_id. */
    uint32_t (*phy_thread)(uint32_t phy_id);
    /* Raises a platform thread signal bit. */
    void (*raise_sig)(uint32_t bit);
};
extern plat_bdf_cal_ops g_plat_bdf_cal_ops;

/* The PHY/RF layer's board-data merge and calibration database as the
 * transfer calls them: the image composes the table from the PHY/RF
 * layer's functions (images/wlanfw_int/platform_init_ops.cpp); tests
 * replace rows and put the default rows back from g_plat_caldb_ops_default. */
struct plat_caldb_ops {
    /* Merges the two board-data pieces; the result is not checked. */
    int (*bdf_merge)(uint8_t *bdf, uint32_t bdf_len, const uint8_t *ext, uint32_t ext_len);
    /* Size in bytes of the calibration database. */
    uint32_t (*caldb_size)(void);
    /* Calibration result word over all PHYs. */
    uint32_t (*result_word)(void);
    /* Nonzero when calibration data must first come from the host;
     * *file_id gets the file to ask for. */
    uint32_t (*check_download)(uint32_t *file_id);
    /* The board data has arrived (the last segment of a board-data file). */
    void (*bdf_arrived)(void);
    /* The calibration kinds whose database tables became valid anew (a
     * bit per kind, 0 for none); the upload reads it. */
    uint32_t (*update_mask)(void);
};
extern plat_caldb_ops g_plat_caldb_ops;
extern const plat_caldb_ops g_plat_caldb_ops_default;

/* ---- areas, given by the memory-region set-up -------------------------------------- */
/* Gives slot its buffer (virtual address) and capacity; a slot takes it
 * when it is first used. */
void platform_bdf_slot_region_set(uint32_t slot, uint32_t virt, uint32_t capacity);
/* The calibration area (virtual address) and its capacity. */
void platform_cal_area_set(uint32_t virt, uint32_t capacity);
/* Shares the host's board-data area among the slots: three quarters for
 * the main board data (slot 0, which holds the largest image the PHY
 * attach carves), a 2.4 GHz image (63488 bytes) for its second piece, the calibration data
 * (slot 1; an eighth when the area is too small for that), the rest in
 * equal parts for the other slots. */
void platform_bdf_area_set(uint32_t virt, uint32_t size);

/* ---- request handlers (firmware service dispatcher, platform thread) ------------- */
/* Each answers the transaction and returns the status of its response send. */
int platform_proc_bdf_download_req(zeph_csi_txn_handle txn, const wlfw_bdf_download_req_msg *req);
int platform_proc_cal_download_req(zeph_csi_txn_handle txn, const wlfw_cal_download_req_msg *req);
int platform_proc_cal_update_req(zeph_csi_txn_handle txn, const wlfw_cal_update_req_msg *req);
int platform_proc_cal_report_req(zeph_csi_txn_handle txn, const wlfw_cal_report_req_msg *req);

/* ---- cold-boot calibration ------------------------------------------------------------ */
void platform_do_cold_cal(void);
void platform_cold_boot_cal_start(uint32_t first);
/* PHY 0's cold calibration is done: need_upload 1 has the cal DB uploaded
 * to the host before the completion, 0 completes without upload. */
void platform_cold_cal_done(uint32_t need_upload);
/* The cal data area (virtual address, 0 without one) the cold calibration
 * writes the cal DB into, and its whole length. */
uint32_t plat_cold_cal_area_get(uint32_t *len);
void plat_cold_cal_state_set(uint32_t req);
uint8_t plat_cold_cal_state_get(void);
void platform_cold_cal_event_post(uint32_t mask);
/* The PHY/RF layer's calibration data is ready / its upload has ended. */
void platform_cold_cal_upload_done(void);
/* Handler of platform signal bit 1 (argument unused); returns 0. */
uint32_t platform_bdf_cal_sig_handler(void *arg);

/* ---- calibration data for the PHY/RF layer --------------------------------------- */
/* The calibration area and its length (0 when no data is there yet). */
uint32_t plat_caldata_get(uint32_t *len);
/* The calibration area when its data is there (length to *len), else 0
 * with *len 0; never asks the host and never waits. */
uint32_t plat_caldata_peek(uint32_t *len);
/* The area and length of a completed download of the cal DB's own file
 * (file 1, the one the cold calibration uploads); 0 and 0 without one. */
uint32_t plat_caldb_download_get(uint32_t *len);
/* Makes sure the data of file_id is there: asks the host (indication 0x28)
 * and waits when it is not; 0 when present, -1 when the download failed. */
int plat_get_cal_data_ext(uint32_t file_id, uint32_t arg);
/* The calibration area the host downloaded as file kind (the PHY/RF layer
 * asks for kind 7, its calibration database) and its length to *len; null
 * with *len 0 when the last complete download is of another kind or there
 * is none.  Never asks the host and never waits. */
uint32_t plat_get_cal_data_area(uint32_t kind, uint32_t *len);
/* The slot that holds the regulatory database. */
#define PLAT_BDF_SLOT_REGDB 2u
/* The regulatory database the host downloaded: its buffer's address, and
 * its length to *len (0 when none was downloaded). */
uint32_t plat_regdb_get(uint32_t *len);

/* ---- state read by the firmware service and the tests ---------------------------- */
uint32_t platform_bdf_size_get(void);
const plat_bdf_slot *platform_bdf_slot_get(uint32_t slot);
/* Bytes the host has put into the slot whose buffer starts at image; 0 for
 * an address no slot's buffer starts at. */
uint32_t platform_bdf_image_len(const void *image);
uint32_t platform_bdf_type_to_slot(uint32_t type);
uint32_t platform_cal_report_mask_get(void);
uint32_t platform_cal_report_xo_get(void);
uint32_t platform_cal_download_size_get(void);
uint32_t platform_cal_download_file_get(void);
uint32_t platform_cal_data_addr_get(void);
