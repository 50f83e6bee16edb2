/*
 * Board data and calibration transfer.
 *
 * The host hands the image its board data (message 0x25) and calibration
 * data (0x27) in segments of at most 6144 bytes, reports which calibrations
 * it holds (0x26) and pulls the calibration database back (0x29).  This
 * module collects the segments into the memory areas the PHY/RF layer
 * reads, tells that layer when a transfer is complete and answers the host.
 * In firmware mode 5 it also runs the cold-boot calibration: platform_init
 * calls platform_do_cold_cal, which has WLAN thread 1 prepare the
 * calibration (message 40) and then each PHY's thread calibrate it (41);
 * the PHY/RF layer reports through platform_cold_cal_event_post, and the
 * completion runs on the platform thread (signal bit 1): upload to the host
 * (indication 0x2A, then 0x29 requests), status 0x2C, calibration done 0x3E
 * and FW ready 0x21.
 *
 * Threads: the request handlers, the completion and platform_do_cold_cal
 * run on the platform thread; the event post and the upload-done call come
 * from the PHY/RF layer's thread; plat_caldata_get and plat_get_cal_data_ext
 * from a WLAN thread, never from the platform thread (whose 0x27 handler
 * they wait for).
 *
 * Locking: the board-data lock guards the cold-calibration record (its
 * pending events and active flag); the calibration lock guards the
 * calibration area and its download state.  Neither is held across a wait
 * or a call out of this module, and they are never nested.
 *
 * Must never fail: whatever the host sends (lengths, segment ids, totals,
 * file ids, calibration ids) is answered with an error code and leaves the
 * collected data as it was; nothing is written past an area.
 */
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/hostdata/platform_bdf_and_cal_testing.h"

#include <cstdint>
#include <cstring>

#include "kora/kora.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_init.h"
#include "platform/platform_thread.h"

#define PLAT_BDF_LOG_MODULE 0
#define PLAT_BDF_LOG_LEVEL 4

namespace {

/* Download type -> slot; types above 7 use slot 1. */
constexpr uint8_t kTypeToSlot[PLAT_BDF_NUM_TYPES] = {0, 1, 2, 3, 4, 5, 6, 1};

constexpr uint32_t kSigCalDownload = 0x2;   /* waiter of a calibration download */
constexpr uint32_t kSigColdCalInit = 0x4;   /* message 40's work done */
constexpr uint32_t kNumPhy = 1;
constexpr uint32_t kPhyIds[kNumPhy] = {0};
constexpr uint32_t WHAL_NUM_PHY = 1;
constexpr uint32_t kCalUploadFileId = 1;
/* The PHY/RF layer's calibration database, laid out over about 1.9 MB. */
constexpr uint32_t kCalDbKind = 7;

enum cal_dl_status : uint8_t { CAL_DL_IDLE = 0, CAL_DL_WAITING = 1, CAL_DL_DONE = 2, CAL_DL_FAILED = 5 };

struct bdf_region {
    uint32_t virt;
    uint32_t capacity;
};

struct cal_download_state {
    uint32_t area;
    uint32_t capacity;
    uint32_t received;
    uint32_t total;
    uint32_t file_id;
    uint8_t done;
    uint8_t status;            /* cal_dl_status */
    uint8_t cold_cal_waits;    /* the cold calibration starts when it ends */
    uint32_t report_mask;      /* calibration ids the host reported */
    uint32_t report_xo;        /* low word of the report's TLV 0x12 */
};

struct cal_upload_state {
    uint8_t active;
    uint32_t left;
    uint32_t total;
    uint32_t offset;
    uint32_t file_id;
    uint32_t next_seg;
};

struct cold_cal_state {
    uint8_t state;
    uint8_t active;
    uint8_t done;              /* platform_do_cold_cal ran */
    uint8_t upload_pending;
    uint8_t restart_pending;
    uint8_t no_upload; /* the PHYs done asked for no upload */
    uint32_t req_mask;
    uint32_t done_mask;
    uint32_t pending_events;
    uint32_t event_word;
};

plat_bdf_slot g_slots[PLAT_BDF_NUM_SLOTS];
bdf_region g_regions[PLAT_BDF_NUM_SLOTS];
uint32_t g_bdf_size;
cal_download_state g_cal;
cal_upload_state g_upload;
wlfw_cal_update_resp_msg g_upload_resp;
/* Before platform_bdf_cal_reset exists for tests, the image starts idle with
 * PHY 0 requested. */
cold_cal_state g_cold = {PLAT_COLD_CAL_IDLE, 0, 0, 0, 0, 0, (1u << kNumPhy) - 1, 0, 0, 0};
kora_mutex_t g_bdf_lock;
kora_mutex_t g_cal_lock;
kora_signal_t g_compl_sig;
bool g_sig_ready;

uint32_t default_post_msg(uint32_t thread_id, uint32_t msg_id, uint32_t p1)
{
    cmnos_thread_blk *t = cmnos_thread_get_by_id(thread_id);
    if (t == nullptr)
        return 0;
    return cmnos_thread_msg_send(t, msg_id, 0, p1, 0, 0);
}

/* In this image the device of PHY 0 belongs to WLAN thread 1. */
uint32_t default_phy_thread(uint32_t phy_id)
{
    (void)phy_id;
    return PLAT_COLD_CAL_THREAD;
}

kora_signal_t *compl_sig(void)
{
    if (!g_sig_ready) {
        kora_signal_init(&g_compl_sig);
        g_sig_ready = true;
    }
    return &g_compl_sig;
}

uint8_t *area_ptr(uint32_t virt)
{
    return reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(virt));
}

void resp_set(wlfw_resp_result *r, uint16_t error, uint32_t msg_id)
{
    r->result = error != 0 ? 1 : 0;
    r->error = error;
    if (error != 0)
        WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Error code 0x%x in msg_id 0x%x", (uint32_t)error,
                 msg_id);
}

/* ---- board data ------------------------------------------------------------------ */

/* 0 accepted (and copied), else the error code; the slot is untouched on error. */
uint16_t bdf_segment_store(plat_bdf_slot *slot, const wlfw_bdf_download_req_msg *req)
{
    uint32_t len = req->data_valid ? req->data_len : 0;
    if (len > WLFW_MAX_DATA_SIZE)
        return PLAT_BDF_ERR_SEG_REFUSED;
    bool restart = req->seg_id_valid && req->seg_id == 0;
    uint32_t pos = restart ? 0 : slot->received;
    if (len > 0 && slot->buf == 0)
        return PLAT_BDF_ERR_SEG_REFUSED;
    if (pos > slot->capacity || len > slot->capacity - pos)
        return PLAT_BDF_ERR_SEG_REFUSED;
    if (restart) {
        if (slot->buf != 0)
            memset(area_ptr(slot->buf), 0, slot->capacity);
        slot->received = 0;
    }
    if (len > 0)
        memcpy(area_ptr(slot->buf) + pos, req->data, len);
    slot->received = pos + len;
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL,
             "platform_proc_bdf_download_req: BDF download curr_size = %d,", slot->received);
    return 0;
}

void bdf_download_end(uint32_t idx, plat_bdf_slot *slot)
{
    /* Slots 2 and 5 hold files that are not part of the board data. */
    if (idx != 2 && idx != 5) {
        g_bdf_size = slot->received;
        if (g_plat_caldb_ops.bdf_arrived != nullptr)
            g_plat_caldb_ops.bdf_arrived();
    }
    slot->svc_byte = 0;
    const plat_bdf_slot *main = &g_slots[PLAT_BDF_SLOT_MAIN];
    const plat_bdf_slot *ext = &g_slots[PLAT_BDF_SLOT_EXT];
    if (main->received != 0 && ext->received != 0)
        g_plat_caldb_ops.bdf_merge(area_ptr(main->buf), main->received, area_ptr(ext->buf), ext->received);
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL,
             "platform_proc_bdf_download_req: BDF download done, current_size = %d,", slot->received);
}

/* ---- calibration download ------------------------------------------------------------ */

uint16_t cal_segment_check(const wlfw_cal_download_req_msg *req)
{
    if (req->total_size_valid && (req->total_size == 0 || req->total_size > g_cal.capacity))
        return PLAT_BDF_ERR_CAL_SIZE;
    if (req->file_id == 0 || !req->opt_10_valid || !req->total_size_valid || !req->seg_id_valid ||
        !req->data_valid || !req->end_valid)
        return PLAT_BDF_ERR_INVALID;
    if (req->data_len > WLFW_MAX_DATA_SIZE)
        return PLAT_BDF_ERR_INVALID;
    /* The cal DB the image uploads (file 1) fills up to the whole area and
     * comes back whole, and so does the calibration database the PHY/RF
     * layer reads (kind 7), whose layout is longer than 512 KB; other
     * files stop 512 KB past the area's start. */
    uint32_t limit =
        g_cal.capacity < PLAT_CAL_DOWNLOAD_LIMIT || req->file_id == kCalUploadFileId || req->file_id == kCalDbKind
            ? g_cal.capacity
            : PLAT_CAL_DOWNLOAD_LIMIT;
    uint32_t pos = req->seg_id == 0 ? 0 : g_cal.received;
    if (pos > limit || req->data_len > limit - pos)
        return PLAT_BDF_ERR_INVALID;
    return 0;
}

/* Under the calibration lock; 1 when the download has just ended. */
uint32_t cal_segment_store(const wlfw_cal_download_req_msg *req)
{
    if (req->seg_id == 0) {
        memset(area_ptr(g_cal.area), 0, g_cal.capacity);
        g_cal.received = 0;
        g_cal.done = 0;
    }
    memcpy(area_ptr(g_cal.area) + g_cal.received, req->data, req->data_len);
    g_cal.received += req->data_len;
    g_cal.total = req->total_size;
    if (!req->end)
        return 0;
    g_cal.file_id = req->file_id;
    g_cal.done = 1;
    g_cal.status = CAL_DL_DONE;
    return 1;
}

/* Asks the host for calibration file file_id; 0 sent, else not. */
int cal_download_initiate(uint32_t file_id)
{
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Initiating cal download (halphy)...temp_bin = 0x%x",
             file_id);
    /* The host knows calibration files 0 to 4 only. */
    if (file_id > 4)
        return -1;
    wlfw_initiate_cal_download_ind_msg ind;
    memset(&ind, 0, sizeof(ind));
    ind.cal_id = file_id;
    return wlfw_send_ind(ZEPH_WLFW_INITIATE_CAL_DOWNLOAD_IND_V01, &ind, sizeof(ind));
}

/* ---- calibration upload -------------------------------------------------------------- */

void upload_open(uint32_t size)
{
    g_upload.active = size != 0;
    g_upload.left = size;
    g_upload.total = size;
    g_upload.offset = 0;
    g_upload.file_id = kCalUploadFileId;
    g_upload.next_seg = 0;
}

void upload_close(void)
{
    memset(&g_upload, 0, sizeof(g_upload));
}

/* ---- cold calibration ---------------------------------------------------------------- */

void cold_cal_finish(void)
{
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_DONE);
    wlfw_fw_status_ind_msg ind;
    memset(&ind, 0, sizeof(ind));
    ind.status_valid = 1;
    ind.status = 0;
    ind.result_valid = 1;
    ind.result = g_plat_caldb_ops.result_word();
    wlfw_send_ind(ZEPH_WLFW_FW_STATUS_IND_V01, &ind, sizeof(ind));
    if (zeph_plat_host_num_clients() == 1)
        zeph_plat_send_cal_done_ind();
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "ZEPH Platform: Sending FW READY ind...");
    zeph_plat_send_fw_ready_ind();
    kora_mutex_lock(&g_bdf_lock);
    g_cold.active = 0;
    kora_mutex_unlock(&g_bdf_lock);
}

/* 1 when the upload to the host has begun and the completion must wait for it. */
uint32_t cold_cal_upload_begin(void)
{
    uint32_t size = g_plat_caldb_ops.caldb_size();
    if (size > g_cal.capacity)
        size = g_cal.capacity;
    g_cold.upload_pending = 1;
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_UPLOAD);
    upload_open(size);
    wlfw_initiate_cal_update_ind_msg ind;
    memset(&ind, 0, sizeof(ind));
    ind.cal_id = kCalUploadFileId;
    ind.total_size = size;
    int rc = wlfw_send_ind(ZEPH_WLFW_INITIATE_CAL_UPDATE_IND_V01, &ind, sizeof(ind));
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Initiating cal update (halphy)...temp_bin = 0x%x",
             kCalUploadFileId);
    if (size != 0 && rc == ZEPH_CSI_NO_ERR)
        return 1;
    /* Nothing to send or nobody to send it to: the upload counts as done. */
    upload_close();
    g_cold.upload_pending = 0;
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_UPLOADED);
    return 0;
}

void cold_cal_completion(void)
{
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "ZEPH Platform: Cold Cal done signal received");
    if ((g_cold.done_mask & g_cold.req_mask) != g_cold.req_mask) {
        if (g_cold.restart_pending) {
            g_cold.restart_pending = 0;
            platform_cold_boot_cal_start(0);
        }
        return;
    }
    /* The database goes up when the PHYs ask for it, or when a calibration
     * kind got a new valid table the host's copy lacks. */
    const uint32_t changed = g_plat_caldb_ops.update_mask != nullptr ? g_plat_caldb_ops.update_mask() : 0u;
    if (g_cold.state == PLAT_COLD_CAL_RUNNING && (!g_cold.no_upload || changed != 0) && cold_cal_upload_begin())
        return;
    cold_cal_finish();
}

}  // namespace

plat_bdf_cal_ops g_plat_bdf_cal_ops = {default_post_msg, default_phy_thread, cmnos_thread_signal_raise32};

/* ---- areas ------------------------------------------------------------------------------- */

void platform_bdf_slot_region_set(uint32_t slot, uint32_t virt, uint32_t capacity)
{
    if (slot >= PLAT_BDF_NUM_SLOTS)
        return;
    g_regions[slot].virt = virt;
    g_regions[slot].capacity = virt != 0 ? capacity : 0;
}

void platform_bdf_area_set(uint32_t virt, uint32_t size)
{
    constexpr uint32_t k_align = 64;
    /* The second piece (the calibration data) holds a 2.4 GHz image
     * (40960 + 22528 bytes), the least the merge takes, where the area
     * leaves room for it and a row for each other slot. */
    constexpr uint32_t k_second_min = 0xF800;
    uint32_t main = (size / 4 * 3) & ~(k_align - 1);
    uint32_t second = (size / 8) & ~(k_align - 1);
    if (size - main >= k_second_min + (PLAT_BDF_NUM_SLOTS - 2) * k_align)
        second = k_second_min;
    uint32_t other = ((size - main - second) / (PLAT_BDF_NUM_SLOTS - 2)) & ~(k_align - 1);
    uint32_t at = virt;
    for (uint32_t slot = 0; slot < PLAT_BDF_NUM_SLOTS; slot++) {
        uint32_t n = slot == 0 ? main : slot == 1 ? second : other;
        platform_bdf_slot_region_set(slot, virt != 0 ? at : 0, n);
        at += n;
    }
}

void platform_cal_area_set(uint32_t virt, uint32_t capacity)
{
    kora_mutex_lock(&g_cal_lock);
    g_cal.area = virt;
    g_cal.capacity = virt != 0 ? capacity : 0;
    kora_mutex_unlock(&g_cal_lock);
}

uint32_t platform_bdf_type_to_slot(uint32_t type)
{
    return type < PLAT_BDF_NUM_TYPES ? kTypeToSlot[type] : 1;
}

/* ---- request handlers ----------------------------------------------------------------- */

int platform_proc_bdf_download_req(zeph_csi_txn_handle txn, const wlfw_bdf_download_req_msg *req)
{
    wlfw_bdf_download_resp_msg resp;
    memset(&resp, 0, sizeof(resp));
    if (req == nullptr) {
        resp_set(&resp.resp, PLAT_BDF_ERR_INVALID, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01);
        return wlfw_send_resp(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, &resp, sizeof(resp));
    }
    uint32_t idx = platform_bdf_type_to_slot(req->bdf_type_valid ? req->bdf_type : 0);
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "platorm_idx= %d,", idx);
    plat_bdf_slot *slot = &g_slots[idx];
    if (slot->buf == 0 && g_regions[idx].virt != 0) {
        slot->buf = g_regions[idx].virt;
        slot->capacity = g_regions[idx].capacity;
        slot->file_type = req->file_id;
    }
    uint16_t err = bdf_segment_store(slot, req);
    bool complete = err == 0 && req->end_valid && req->end == 1;
    if (complete)
        bdf_download_end(idx, slot);
    resp_set(&resp.resp, err, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01);
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, &resp, sizeof(resp));
    if (complete)
        zeph_plat_send_fw_init_done_ind();
    return rc;
}

int platform_proc_cal_download_req(zeph_csi_txn_handle txn, const wlfw_cal_download_req_msg *req)
{
    wlfw_generic_resp_msg resp;
    memset(&resp, 0, sizeof(resp));
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "ZEPH Platform: Cal download REQ received, seg_id 0x%x",
             req != nullptr && req->seg_id_valid ? req->seg_id : 0xFFFFFFFFu);
    kora_mutex_lock(&g_cal_lock);
    uint16_t err = req == nullptr ? (uint16_t)PLAT_BDF_ERR_INVALID : cal_segment_check(req);
    uint32_t ended = 0;
    bool wake = false;
    if (err == 0) {
        ended = cal_segment_store(req);
        wake = ended != 0;
    } else {
        g_cal.status = CAL_DL_FAILED;
        wake = true;
    }
    bool start_cold_cal = ended && g_cal.cold_cal_waits;
    if (start_cold_cal)
        g_cal.cold_cal_waits = 0;
    uint32_t size = g_cal.received;
    kora_mutex_unlock(&g_cal_lock);
    if (wake)
        kora_signal_set(compl_sig(), kSigCalDownload);
    resp_set(&resp.resp, err, ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01);
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_CAL_DOWNLOAD_REQ_V01, &resp, sizeof(resp));
    if (start_cold_cal) {
        WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Cal download complete...cal file size = %d", size);
        platform_cold_boot_cal_start(1);
    }
    return rc;
}

int platform_proc_cal_update_req(zeph_csi_txn_handle txn, const wlfw_cal_update_req_msg *req)
{
    wlfw_cal_update_resp_msg *resp = &g_upload_resp;
    memset(resp, 0, sizeof(*resp));
    if (req == nullptr || !g_upload.active) {
        resp_set(&resp->resp, PLAT_BDF_ERR_INVALID, ZEPH_WLFW_CAL_UPDATE_REQ_V01);
        return wlfw_send_resp(txn, ZEPH_WLFW_CAL_UPDATE_REQ_V01, resp, sizeof(*resp));
    }
    uint32_t n = g_upload.left < WLFW_MAX_DATA_SIZE ? g_upload.left : WLFW_MAX_DATA_SIZE;
    resp->file_id_valid = 1;
    resp->file_id = g_upload.file_id;
    resp->total_size_valid = 1;
    resp->total_size = g_upload.total;
    resp->seg_id_valid = 1;
    resp->seg_id = g_upload.next_seg;
    resp->data_valid = 1;
    resp->data_len = n;
    memcpy(resp->data, area_ptr(g_cal.area) + g_upload.offset, n);
    g_upload.left -= n;
    g_upload.offset += n;
    g_upload.next_seg++;
    bool last = g_upload.left == 0;
    if (last) {
        resp->end_valid = 1;
        resp->end = 1;
    }
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "ZEPH Platform: Cal Update remaining bytes = %d,",
             g_upload.left);
    resp_set(&resp->resp, 0, ZEPH_WLFW_CAL_UPDATE_REQ_V01);
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_CAL_UPDATE_REQ_V01, resp, sizeof(*resp));
    if (last) {
        upload_close();
        if (platform_get_fw_mode() == 5 && g_cold.state == PLAT_COLD_CAL_UPLOAD)
            platform_cold_cal_upload_done();
    }
    return rc;
}

int platform_proc_cal_report_req(zeph_csi_txn_handle txn, const wlfw_cal_report_req_msg *req)
{
    wlfw_generic_resp_msg resp;
    memset(&resp, 0, sizeof(resp));
    uint16_t err = 0;
    if (req == nullptr || req->meta_data_len > WLFW_MAX_CAL_REPORT_IDS)
        err = PLAT_BDF_ERR_INVALID;
    /* A 32-bit id of 32 or more would shift past the mask's width. */
    for (uint32_t i = 0; err == 0 && i < req->meta_data_len; i++)
        if (req->meta_data[i] >= 32)
            err = PLAT_BDF_ERR_INVALID;
    if (err == 0) {
        for (uint32_t i = 0; i < req->meta_data_len; i++)
            g_cal.report_mask |= 1u << req->meta_data[i];
        if (req->xo_cal_data_valid)
            g_cal.report_xo = static_cast<uint32_t>(req->xo_cal_data);
    }
    resp_set(&resp.resp, err, ZEPH_WLFW_CAL_REPORT_REQ_V01);
    int rc = wlfw_send_resp(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01, &resp, sizeof(resp));
    if (err == 0)
        zeph_plat_send_fw_init_done_ind();
    return rc;
}

/* ---- cold calibration ------------------------------------------------------------------ */

void plat_cold_cal_state_set(uint32_t req)
{
    uint8_t st = g_cold.state;
    uint8_t next = st;
    bool ok = false;
    switch (req) {
    case PLAT_COLD_CAL_REQ_INIT:
        ok = platform_get_fw_mode() == 0 || st == PLAT_COLD_CAL_OFF;
        next = PLAT_COLD_CAL_INIT;
        break;
    case PLAT_COLD_CAL_REQ_START:
        ok = st == PLAT_COLD_CAL_IDLE || st == PLAT_COLD_CAL_INIT;
        next = PLAT_COLD_CAL_RUNNING;
        break;
    case PLAT_COLD_CAL_REQ_RESTART:
        ok = st == PLAT_COLD_CAL_RUNNING;
        next = PLAT_COLD_CAL_RUNNING;
        break;
    case PLAT_COLD_CAL_REQ_UPLOAD:
        ok = st == PLAT_COLD_CAL_RUNNING && g_cold.upload_pending;
        next = PLAT_COLD_CAL_UPLOAD;
        break;
    case PLAT_COLD_CAL_REQ_UPLOADED:
        ok = st == PLAT_COLD_CAL_UPLOAD;
        next = PLAT_COLD_CAL_UPLOADED;
        break;
    case PLAT_COLD_CAL_REQ_DONE:
        ok = true;
        next = (st == PLAT_COLD_CAL_UPLOADED && g_cold.upload_pending) ? PLAT_COLD_CAL_UPLOADED
                                                                       : PLAT_COLD_CAL_DONE;
        break;
    default:
        break;
    }
    A_ASSERT(ok);
    g_cold.state = next;
}

uint8_t plat_cold_cal_state_get(void)
{
    return g_cold.state;
}

void platform_cold_boot_cal_start(uint32_t first)
{
    plat_cold_cal_state_set(first ? PLAT_COLD_CAL_REQ_START : PLAT_COLD_CAL_REQ_RESTART);
    for (uint32_t i = 0; i < kNumPhy; i++) {
        uint32_t phy_id = kPhyIds[i];
        uint32_t bit = 1u << phy_id;
        if (!(g_cold.req_mask & bit) || (g_cold.done_mask & bit))
            continue;
        A_ASSERT_SRC_AT(WHAL_NUM_PHY > phy_id, "phyrf_cbc_v3", __LINE__);
        uint32_t sent = g_plat_bdf_cal_ops.post_msg(g_plat_bdf_cal_ops.phy_thread(phy_id),
                                                    PLAT_MSG_COLD_CAL_PHY, phy_id);
        A_ASSERT(sent);
    }
}

void platform_do_cold_cal(void)
{
    A_ASSERT(!g_cold.done);
    kora_signal_t *sig = compl_sig();
    kora_mutex_lock(&g_bdf_lock);
    g_cold.active = 1;
    kora_mutex_unlock(&g_bdf_lock);
    uint32_t sent = g_plat_bdf_cal_ops.post_msg(PLAT_COLD_CAL_THREAD, PLAT_MSG_COLD_CAL_INIT, 0);
    A_ASSERT(sent);
    kora_signal_wait(sig, kSigColdCalInit);
    kora_signal_clear(sig, kSigColdCalInit);
    g_cold.done = 1;
    uint32_t file_id = 0;
    if (!g_plat_caldb_ops.check_download(&file_id)) {
        platform_cold_boot_cal_start(1);
        return;
    }
    /* The host's 0x27 segments arrive on this thread, so it cannot wait
     * here: the download's last segment starts the calibration. */
    kora_mutex_lock(&g_cal_lock);
    g_cal.cold_cal_waits = 1;
    g_cal.status = CAL_DL_WAITING;
    kora_mutex_unlock(&g_cal_lock);
    if (cal_download_initiate(file_id) != 0) {
        kora_mutex_lock(&g_cal_lock);
        g_cal.cold_cal_waits = 0;
        kora_mutex_unlock(&g_cal_lock);
        platform_cold_boot_cal_start(1);
    }
}

void platform_cold_cal_event_post(uint32_t mask)
{
    kora_mutex_lock(&g_bdf_lock);
    bool active = g_cold.active;
    if (active) {
        g_cold.pending_events |= mask;
        g_cold.event_word |= 1;
    }
    kora_mutex_unlock(&g_bdf_lock);
    if (active && (mask & PLAT_COLD_CAL_EV_INIT_DONE))
        kora_signal_set(compl_sig(), kSigColdCalInit);
    g_plat_bdf_cal_ops.raise_sig(PLAT_SIG_BDF_CAL);
}

void platform_cold_cal_done(uint32_t need_upload)
{
    platform_cold_cal_event_post(PLAT_COLD_CAL_EV_PHY_DONE(0) | (need_upload ? 0u : PLAT_COLD_CAL_EV_NO_UPLOAD));
}

uint32_t plat_cold_cal_area_get(uint32_t *len)
{
    kora_mutex_lock(&g_cal_lock);
    const uint32_t area = g_cal.area;
    const uint32_t n = area != 0 ? g_cal.capacity : 0;
    kora_mutex_unlock(&g_cal_lock);
    if (len != nullptr)
        *len = n;
    return area;
}

void platform_cold_cal_upload_done(void)
{
    g_cold.upload_pending = 0;
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Inside phyrf_caldb_ColdCalUploadDone");
    plat_cold_cal_state_set(PLAT_COLD_CAL_REQ_UPLOADED);
    if (platform_get_fw_mode() == 5)
        g_plat_bdf_cal_ops.raise_sig(PLAT_SIG_BDF_CAL);
}

uint32_t platform_bdf_cal_sig_handler(void *arg)
{
    (void)arg;
    kora_mutex_lock(&g_bdf_lock);
    uint32_t ev = g_cold.pending_events;
    g_cold.pending_events = 0;
    g_cold.event_word &= ~1u;
    kora_mutex_unlock(&g_bdf_lock);
    g_cold.done_mask |= ev >> 16;
    if (ev & PLAT_COLD_CAL_EV_RESTART)
        g_cold.restart_pending = 1;
    if (ev >> 16)
        g_cold.no_upload = (ev & PLAT_COLD_CAL_EV_NO_UPLOAD) ? 1 : 0;
    if (g_cold.state == PLAT_COLD_CAL_RUNNING || g_cold.state == PLAT_COLD_CAL_UPLOADED)
        cold_cal_completion();
    return 0;
}

/* ---- calibration data for the PHY/RF layer ------------------------------------------- */

int plat_get_cal_data_ext(uint32_t file_id, uint32_t arg)
{
    (void)arg;
    kora_mutex_lock(&g_cal_lock);
    if (g_cal.done && g_cal.file_id == file_id) {
        kora_mutex_unlock(&g_cal_lock);
        return 0;
    }
    g_cal.status = CAL_DL_WAITING;
    kora_mutex_unlock(&g_cal_lock);
    kora_signal_t *sig = compl_sig();
    kora_signal_clear(sig, kSigCalDownload);
    /* Without an indication the host never sends the file: do not wait. */
    if (cal_download_initiate(file_id) != 0)
        return -1;
    kora_signal_wait(sig, kSigCalDownload);
    kora_signal_clear(sig, kSigCalDownload);
    kora_mutex_lock(&g_cal_lock);
    int rc = g_cal.status == CAL_DL_DONE ? 0 : -1;
    kora_mutex_unlock(&g_cal_lock);
    WLAN_LOG(PLAT_BDF_LOG_MODULE, PLAT_BDF_LOG_LEVEL, "Cal download complete...cal file size = %d",
             g_cal.received);
    return rc;
}

uint32_t plat_caldata_get(uint32_t *len)
{
    kora_mutex_lock(&g_cal_lock);
    bool known = g_cal.done;
    kora_mutex_unlock(&g_cal_lock);
    if (!known) {
        uint32_t file_id = 0;
        g_plat_caldb_ops.check_download(&file_id);
        plat_get_cal_data_ext(file_id, 0);
    }
    kora_mutex_lock(&g_cal_lock);
    if (len != nullptr)
        *len = g_cal.done ? g_cal.received : 0;
    uint32_t area = g_cal.area;
    kora_mutex_unlock(&g_cal_lock);
    return area;
}

uint32_t plat_caldb_download_get(uint32_t *len)
{
    kora_mutex_lock(&g_cal_lock);
    const bool db = g_cal.done && g_cal.file_id == kCalUploadFileId && g_cal.received != 0;
    const uint32_t area = db ? g_cal.area : 0;
    const uint32_t n = area != 0 ? g_cal.received : 0;
    kora_mutex_unlock(&g_cal_lock);
    if (len != nullptr)
        *len = n;
    return area;
}

uint32_t plat_caldata_peek(uint32_t *len)
{
    kora_mutex_lock(&g_cal_lock);
    const bool done = g_cal.done;
    const uint32_t n = done ? g_cal.received : 0;
    const uint32_t area = done && n != 0 ? g_cal.area : 0;
    kora_mutex_unlock(&g_cal_lock);
    if (len != nullptr)
        *len = area != 0 ? n : 0;
    return area;
}

uint32_t plat_get_cal_data_area(uint32_t kind, uint32_t *len)
{
    kora_mutex_lock(&g_cal_lock);
    const bool mine = g_cal.done && g_cal.file_id == kind && g_cal.received != 0;
    const uint32_t area = mine ? g_cal.area : 0;
    const uint32_t n = mine ? g_cal.received : 0;
    kora_mutex_unlock(&g_cal_lock);
    if (len != nullptr)
        *len = area != 0 ? n : 0;
    return area;
}

uint32_t plat_regdb_get(uint32_t *len)
{
    kora_mutex_lock(&g_bdf_lock);
    const plat_bdf_slot &s = g_slots[PLAT_BDF_SLOT_REGDB];
    const uint32_t n = s.svc_byte == 0 ? s.received : 0;
    const uint32_t addr = s.buf != 0 ? s.buf : g_regions[PLAT_BDF_SLOT_REGDB].virt;
    kora_mutex_unlock(&g_bdf_lock);
    if (len != nullptr)
        *len = n;
    return addr;
}

/* ---- state read by others ------------------------------------------------------------- */

uint32_t platform_bdf_size_get(void)
{
    return g_bdf_size;
}

const plat_bdf_slot *platform_bdf_slot_get(uint32_t slot)
{
    return slot < PLAT_BDF_NUM_SLOTS ? &g_slots[slot] : nullptr;
}

uint32_t platform_bdf_image_len(const void *image)
{
    if (image == nullptr)
        return 0;
    for (const plat_bdf_slot &s : g_slots)
        if (s.buf != 0 && area_ptr(s.buf) == static_cast<const uint8_t *>(image))
            return s.received <= s.capacity ? s.received : s.capacity;
    return 0;
}

uint32_t platform_cal_report_mask_get(void)
{
    return g_cal.report_mask;
}

uint32_t platform_cal_report_xo_get(void)
{
    return g_cal.report_xo;
}

uint32_t platform_cal_download_size_get(void)
{
    return g_cal.done ? g_cal.received : 0;
}

uint32_t platform_cal_download_file_get(void)
{
    return g_cal.file_id;
}

uint32_t platform_cal_data_addr_get(void)
{
    return g_cal.area;
}

void platform_bdf_cal_reset(void)
{
    memset(g_slots, 0, sizeof(g_slots));
    for (plat_bdf_slot &s : g_slots)
        s.svc_byte = 0xFF;
    memset(g_regions, 0, sizeof(g_regions));
    g_bdf_size = 0;
    memset(&g_cal, 0, sizeof(g_cal));
    upload_close();
    memset(&g_cold, 0, sizeof(g_cold));
    g_cold.state = PLAT_COLD_CAL_IDLE;
    g_cold.req_mask = (1u << kNumPhy) - 1;
    kora_signal_clear(compl_sig(), kSigCalDownload | kSigColdCalInit);
    g_plat_bdf_cal_ops = {default_post_msg, default_phy_thread, cmnos_thread_signal_raise32};
}
