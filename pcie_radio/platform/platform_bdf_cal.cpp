/*
 * Board data and calibration of the PCIe-radio image (see
 * platform_bdf_cal.h).
 *
 * Every request body is the host's input.  A board-data segment must be
 * non-empty, at most 6144 bytes and fit its slot, whose capacity is the
 * host's total size capped at the slot's area (0x20000 bytes for the two
 * fixed areas, PLAT_BDF_TYPE4_MAX for type 4 from arena 3); anything else
 * answers 0x2E and leaves the slot as it was.  A calibration segment must
 * carry its fields, at most 6144 bytes, and land inside the calibration
 * buffer (0x32 otherwise).  A calibration download that arrives while the
 * calibration state cannot take it is refused with 0x32 rather than
 * stopping the image.  An upload request (0x29) with a segment id other
 * than 0 before any segment 0 is refused with 0x30.
 */
#include "pcie_radio/platform/platform_bdf_cal.h"
#include "pcie_radio/platform/platform_bdf_cal_testing.h"

#include <cstring>

#include "pcie_radio/phyrf/phyrf_bdf.h"
#include "pcie_radio/platform/cmnos/cmnos_allocram.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "pcie_radio/platform/cmnos/cmnos_thread.h"
#include "pcie_radio/platform/mem/platform_mem_region.h"
#include "pcie_radio/platform/platform_ctx.h"
#include "pcie_radio/platform/platform_thread.h"
#include "pcie_radio/platform/service/zeph_platform.h"

// Takes board data and calibration data from the host in segments, runs the cold-boot calibration,
// and hands its result back or reports the firmware ready. Board-data requests append to one of
// the slots, while calibration requests append to the single buffer in plat_cal_state. That
// structure also holds the state that orders everything: platform_do_cold_cal leaves idle, then
// either a finished download or the lack of calibration data starts the run. The done handler then
// announces an upload, which the host pulls segment by segment, or finishes and sends the ready
// indications. Most steps assert the state they expect, so their order matters.
plat_bdf_slot plat_bdf_slots[PLAT_BDF_SLOTS];
uint8_t plat_cal_upload_marker;
plat_cal_state_t plat_cal_state;
// Bits 0 and 1 go to the host in the response that ends a type 0 or type 1 board-data download.
uint32_t plat_bdf_check_fail;
// Sent as the result field of the status indication when the cold-boot calibration finishes.
uint32_t plat_caldb_status;
// Indexed by byte offset divided by 4, so offset 0x90 is word 36 of 40.
uint32_t plat_wlan_cfg_rec[0xA0 / 4];

namespace {

// Counts every call of the done handler, including calls it then ignores because no calibration is
// running.
uint32_t g_cold_cal_done;
// Stays true across plat_bdf_cal_reset, which therefore has to carry the initialised lock and
// signal over.
bool g_cal_lock_ready;
/* Whether segment 0 of the upload was served (the kept position is set). */
bool g_upload_started;
// One static response shared by all upload requests and cleared for each, so two requests must not
// be handled at the same time.
wlfw_cal_update_resp_msg g_update_resp;

// Never returns, so code after a failed state check may rely on the checked state.
[[noreturn]] void cal_assert(const char *function, uint32_t line)
{
    cmnos_assert_fail("platform_bdf_cal", function, line);
}

void progress(uint32_t v) { plat_progress_set(&plat_ctx.progress, v); }

// Types 0 and 1 share slot 0, so a download of one replaces the other. Type 4 has slot 2, and any
// other value the host sends falls to slot 1, so the result is always 0, 1 or 2.
uint32_t platform_idx_of(uint32_t type)
{
    switch (type) {
    case 0:
    case 1: return 0;
    case 4: return 2;
    default: return 1;
    }
}

// Sets up the lock and the signal on first use. The flag itself has no protection, so first calls
// must not overlap. wake_waiter needs no such call, because waiting is set only in
// plat_get_cal_data_ext after this has run.
void cal_lock_init(void)
{
    if (g_cal_lock_ready)
        return;
    kora_mutex_init(&plat_cal_state.lock);
    kora_signal_init(&plat_cal_state.download_sig);
    g_cal_lock_ready = true;
}

/* Gives the slot its buffer; false when none can be had. */
bool plat_bdf_slot_alloc(uint32_t idx, uint32_t type, uint32_t total)
{
    plat_bdf_slot &s = plat_bdf_slots[idx];
    if (type == 4) {
        // Type 4 refuses an oversized total here, whereas the fixed areas accept it and have the
        // capacity capped by the caller.
        if (total > PLAT_BDF_TYPE4_MAX)
            return false;
        // Takes the largest size whatever the total, so a later download with a bigger total fits
        // the same buffer.
        s.buffer = static_cast<uint8_t *>(cmnos_allocram_base_with_alignment_recurse(3, PLAT_BDF_TYPE4_MAX, 4));
        s.kind = 4;
    } else {
        uint32_t va = idx == 0 ? PLAT_BDF_AREA0 : PLAT_BDF_AREA1;
        // Success means the mapping landed exactly at the requested address. On any other result
        // the buffer stays null, and the next segment that states a total tries again.
        if (kora_mem_region_map_fixed(
                "WLAN_SRAM", va, PLAT_BDF_AREA_BYTES, 3, 0x14, va - static_cast<uint32_t>(PLAT_WLAN_SRAM_PHYS)) != va)
            return false;
        s.buffer = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(va));
        s.kind = type;
    }
    // Not yet capped for the fixed areas; platform_proc_bdf_download_req limits it to slot_area
    // before any byte is cleared or copied.
    s.capacity = total;
    s.received = 0;
    return s.buffer != nullptr;
}

uint32_t slot_area(uint32_t idx) { return idx == 2 ? PLAT_BDF_TYPE4_MAX : PLAT_BDF_AREA_BYTES; }

// Reason 0 means the data arrived; any other value makes the waiter report size 0. The reason is
// stored before the signal is raised, because the waiter reads it as soon as it wakes.
void wake_waiter(uint32_t reason)
{
    plat_cal_state.wake_reason = reason;
    plat_cal_state.waiting = 0;
    kora_signal_set(&plat_cal_state.download_sig, 1);
}

}  // namespace

// Puts every marker at unused; the end of a type 0 or 1 download later sets its slot's marker to
// 0.
void platform_bdf_slots_init(void)
{
    for (plat_bdf_slot &s : plat_bdf_slots)
        s.marker = PLAT_BDF_SLOT_UNUSED;
    plat_cal_upload_marker = PLAT_BDF_SLOT_UNUSED;
}

// Appends one segment at the slot's received position and returns 0, or -1 when it is refused.
// Segments must arrive in order: the id only tells whether a download restarts and never selects
// an offset.
int platform_proc_bdf_download_req(uint8_t file_id_valid, uint8_t file_id, uint8_t total_valid, uint32_t total_size,
                                   uint32_t seg_id, uint8_t data_valid, uint32_t data_len, const uint8_t *data,
                                   uint8_t end, uint32_t bdf_type)
{
    (void)file_id_valid;
    (void)file_id;
    progress(1);
    uint32_t idx = platform_idx_of(bdf_type);
    PCIE_LOG(0, 5, "platorm_idx= %d,", idx);
    plat_bdf_slot &s = plat_bdf_slots[idx];
    if (s.buffer == nullptr) {
        // With no buffer yet, the segment must state a non-zero total, since that becomes the
        // slot's capacity.
        if (!total_valid || total_size == 0 || !plat_bdf_slot_alloc(idx, bdf_type, total_size))
            return -1;
    } else if (total_valid && (seg_id & 0xFFu) == 0 && total_size != 0) {
        /* A new download states its own total. */
        s.capacity = total_size;
    }
    /* The slot never holds more than its area. */
    if (s.capacity > slot_area(idx))
        s.capacity = slot_area(idx);
    progress(2);
    if (!data_valid || data_len == 0 || data_len > WLFW_MAX_DATA_SIZE)
        return -1;
    // Only the low byte counts, so id 0x100 restarts the slot just as id 0 does. Clearing the
    // whole capacity keeps the tail of a longer earlier file from surviving behind a shorter new
    // one.
    if ((seg_id & 0xFFu) == 0) {
        memset(s.buffer, 0, s.capacity);
        s.received = 0;
    }
    progress(3);
    // Both terms are bounded, the length by the check above and the position by the slot's area,
    // so the sum cannot wrap. With capacity 10000 and 6144 bytes received, a segment of 3856 bytes
    // fits and one of 3857 is refused.
    if (s.received + data_len > s.capacity)
        return -1;
    s.last_seg = static_cast<uint8_t>(seg_id);
    memcpy(s.buffer + s.received, data, data_len);
    s.received += data_len;
    progress(4);
    PCIE_LOG(0, 5, "platform_proc_bdf_download_req: BDF download curr_size = %d,", s.received);
    progress(5);
    if (!end)
        return 0;
    uint32_t done = s.received;
    // The data stays in the buffer; only the position rewinds, so the next segment is written from
    // the start again.
    s.received = 0;
    // Makes wlfw_handle_bdf_download_req send the init-done indication after its response.
    if (bdf_type == 4)
        plat_ctx.type4_flag = 1;
    PCIE_LOG(0, 5, "platform_proc_bdf_download_req: BDF download done, current_size = %d,", done);
    return 0;
}

// Checks state before arguments, so a request that is both early and malformed gets the state
// error. Every refusal by platform_proc_bdf_download_req becomes the one board-data error code.
int wlfw_handle_bdf_download_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    wlfw_bdf_download_resp_msg resp = {};
    if (zeph_plat_check_state(ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, WLFW_NO_MODE) != 0)
        return wlfw_send_err_msg(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, WLFW_ERR_STATE, &resp, sizeof resp);
    if (req == nullptr || len < sizeof(wlfw_bdf_download_req_msg))
        return wlfw_send_err(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, WLFW_ERR_ARG);
    const auto *r = static_cast<const wlfw_bdf_download_req_msg *>(req);
    progress(0x65);
    // A request without a type counts as type 0. Likewise a missing segment id is passed on as 0
    // and so restarts the slot.
    uint32_t type = r->bdf_type_valid ? r->bdf_type : 0;
    PCIE_LOG(0, 5, "platorm_idx__download_req= %d,", platform_idx_of(type));
    int rc = platform_proc_bdf_download_req(1,
                                            r->file_id,
                                            r->total_size_valid,
                                            r->total_size,
                                            r->seg_id_valid ? r->seg_id : 0,
                                            r->data_valid,
                                            r->data_len,
                                            r->data,
                                            r->end_valid && r->end,
                                            type);
    if (rc != 0) {
        progress(5);
        return wlfw_send_err(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, WLFW_ERR_BDF);
    }
    progress(0x67);
    if (r->end_valid && r->end && type <= 1) {
        plat_bdf_slots[platform_idx_of(type)].marker = 0;
        resp.opt_10_valid = 1;
        // Keeps the two low bits only: a check value of 7 is reported as 3.
        resp.opt_10 = ((plat_bdf_check_fail & 1u) ? 1u : 0u) + ((plat_bdf_check_fail & 2u) ? 2u : 0u);
    }
    progress(0x68);
    int sent = wlfw_send_resp_msg(txn, ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01, &resp, sizeof resp);
    progress(0x69);
    if (plat_ctx.type4_flag) {
        progress(0x6A);
        (void)wlfw_send_fw_init_done_ind();
        progress(0x6B);
    }
    return sent;
}

int wlfw_handle_cal_report_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    PCIE_LOG(0, 5, "ZEPH Platform: Cal report REQ received");
    // A failed state check refuses the report only while exactly two host clients are connected.
    if (zeph_plat_check_state(ZEPH_WLFW_CAL_REPORT_REQ_V01, WLFW_NO_MODE) != 0 && wlfw_host_num_clients() == 2)
        return wlfw_send_err(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01, WLFW_ERR_STATE);
    if (req == nullptr || len < sizeof(wlfw_cal_report_req_msg))
        return wlfw_send_err(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01, WLFW_ERR_ARG);
    const auto *r = static_cast<const wlfw_cal_report_req_msg *>(req);
    // Bounds the count before the loop below uses it to read the array.
    if (r->meta_data_len > WLFW_MAX_NUM_CAL)
        return wlfw_send_err(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01, WLFW_ERR_ARG);
    // Reports accumulate in the mask: ids 1 and 3 add 0xA. Ids of 32 and above are skipped because
    // shifting a 32-bit value that far is undefined. A non-zero mask later makes
    // plat_cal_download_or_cbc ask for a download instead of calibrating from nothing.
    for (uint32_t i = 0; i < r->meta_data_len; i++)
        if (r->meta_data[i] < 32)
            plat_cal_state.reported_mask |= 1u << r->meta_data[i];
    if (r->xo_cal_data_valid)
        plat_cal_state.xo_cal = r->xo_cal_data;
    int rc = wlfw_send_ok(txn, ZEPH_WLFW_CAL_REPORT_REQ_V01);
    (void)wlfw_send_fw_init_done_ind();
    return rc;
}

// Applies event 3 (data downloaded), 6 (upload begins) or 8 (finished) and returns false, with the
// state unchanged, when the current state does not allow it. The running and uploaded states are
// not entered here; platform_cold_boot_cal_start and platform_notify_phy_cal_db_update_done set
// them directly.
bool plat_cal_state_event(uint32_t event)
{
    uint8_t &s = plat_cal_state.state;
    switch (event) {
    case 3:
        if (s != PLAT_CAL_PREPARING && s != PLAT_CAL_DOWNLOADED)
            return false;
        s = PLAT_CAL_DOWNLOADED;
        return true;
    case 6:
        if (s != PLAT_CAL_RUNNING)
            return false;
        s = PLAT_CAL_UPLOADING;
        return true;
    case 8:
        if (s != PLAT_CAL_RUNNING && s != PLAT_CAL_UPLOADED)
            return false;
        s = PLAT_CAL_FINISHED;
        return true;
    default: return false;
    }
}

// An empty region leaves the buffer null, and downloads and uploads are then refused. The capacity
// is the smaller of the region and the upload size.
void plat_cal_buffer_default(void)
{
    const plat_mem_region &r = mem_region_tbl[REGION_CALDB];
    if (r.size == 0)
        return;
    plat_cal_state.buffer = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(r.vaddr));
    plat_cal_state.capacity = r.size < PLAT_CAL_UPLOAD_SIZE ? r.size : PLAT_CAL_UPLOAD_SIZE;
    plat_cal_state.downloaded = 0;
}

int platform_proc_cal_download_req_int(uint32_t msg_id, zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    // A missing or short request becomes a null pointer here, and the argument branch below turns
    // that into an error, so later code can use the fields.
    const auto *r = req != nullptr && len >= sizeof(wlfw_cal_download_req_msg)
                        ? static_cast<const wlfw_cal_download_req_msg *>(req)
                        : nullptr;
    PCIE_LOG(0, 5, "ZEPH Platform: Cal download REQ received, seg_id 0x%x", r != nullptr ? r->seg_id : 0u);
    if (plat_cal_state.buffer == nullptr)
        plat_cal_buffer_default();
    uint32_t error = 0, reason = 0;
    // Comes before the check for missing fields, so a zero or oversized total gets the calibration
    // error even if other fields are absent.
    if (r != nullptr && r->total_size_valid && (r->total_size == 0 || r->total_size > plat_cal_state.capacity)) {
        error = WLFW_ERR_CAL;
        reason = 311;
    } else if (r == nullptr || !r->opt_10_valid || !r->total_size_valid || !r->seg_id_valid || !r->data_valid ||
               !r->end_valid || r->data_len > PLAT_CAL_SEG_BYTES) {
        error = WLFW_ERR_ARG;
        reason = 334;
    } else if (plat_cal_state.buffer == nullptr ||
               (r->seg_id != 0 && plat_cal_state.write_pos + r->data_len > plat_cal_state.capacity) ||
               r->data_len > plat_cal_state.capacity) {
        /* The segment must land inside the buffer. */
        error = WLFW_ERR_CAL;
        reason = 360;
    } else if (!plat_cal_state.waiting && plat_cal_state.state != PLAT_CAL_PREPARING &&
               plat_cal_state.state != PLAT_CAL_DOWNLOADED) {
        /* Nobody asked for calibration data: the state cannot take it. */
        error = WLFW_ERR_CAL;
        reason = 360;
    }
    if (error != 0) {
        uint32_t id = r != nullptr ? r->file_id : 0;
        // Withdraws the file from the reported set, so plat_get_cal_data_ext stops offering it.
        // Refusing file 2 clears bit 0x4.
        if (id < 32)
            plat_cal_state.reported_mask &= ~(1u << id);
        // A waiting thread is woken with a non-zero reason and sees size 0. Without one, bring-up
        // would stall on data that is not coming, so the calibration starts with nothing
        // downloaded. In any other state the host just gets the error.
        if (plat_cal_state.waiting) {
            wake_waiter(reason);
        } else if (plat_cal_state.state == PLAT_CAL_PREPARING || plat_cal_state.state == PLAT_CAL_DOWNLOADED) {
            if (!plat_cal_state_event(3))
                cal_assert("platform_proc_cal_download_req", __LINE__);
            plat_cal_state.downloaded = 0;
            plat_cal_state.file_id = 5;
            plat_cal_state.download_marker = 0xFF;
            platform_cold_boot_cal_start(1);
        }
        return wlfw_send_err(txn, msg_id, error);
    }
    // Segment 0 rewinds the position, which is why the bounds check above adds write_pos only for
    // the other segments.
    if (r->seg_id == 0) {
        memset(plat_cal_state.buffer, 0, plat_cal_state.capacity);
        plat_cal_state.write_pos = 0;
        plat_cal_state.downloaded = 0;
    }
    memcpy(plat_cal_state.buffer + plat_cal_state.write_pos, r->data, r->data_len);
    plat_cal_state.write_pos += r->data_len;
    plat_cal_state.downloaded += r->data_len;
    if (!r->end)
        return wlfw_send_ok(txn, msg_id);
    plat_cal_state.file_id = r->file_id;
    // A waiter continues by itself once woken, so neither the state changes nor a calibration
    // starts on this path.
    if (plat_cal_state.waiting) {
        plat_cal_state.download_marker = 0;
        wake_waiter(0);
        return wlfw_send_ok(txn, msg_id);
    }
    // The earlier state check admits only preparing or downloaded when nobody waits, and event 3
    // accepts both. The state must be downloaded before platform_cold_boot_cal_start sets it to
    // running.
    if (!plat_cal_state_event(3))
        cal_assert("platform_proc_cal_download_req_int", 262);
    if (platform_get_fw_mode() == 0)
        plat_cal_state.download_marker = 0;
    platform_cold_boot_cal_start(1);
    return wlfw_send_ok(txn, msg_id);
}

// Returns the size it also stores in out_size. Zero covers several cases: the id was not reported,
// the request could not be sent, the download failed, or the caller chose not to wait and the data
// comes later.
uint32_t plat_get_cal_data_ext(uint32_t wait, uint32_t cal_id, uint32_t *out_size)
{
    *out_size = 0;
    cal_lock_init();
    if (plat_cal_state.buffer == nullptr)
        plat_cal_buffer_default();
    // The range test must come first, as it keeps the shift defined.
    if (cal_id >= 32 || (plat_cal_state.reported_mask & (1u << cal_id)) == 0)
        return 0;
    // The buffer already holds this file, so no request is sent.
    if (cal_id == plat_cal_state.file_id && plat_cal_state.downloaded != 0) {
        *out_size = plat_cal_state.downloaded;
        return *out_size;
    }
    // Held across the wait so that only one request is outstanding. The download handler does not
    // take this lock and can therefore deliver the data.
    kora_mutex_lock(&plat_cal_state.lock);
    wlfw_initiate_cal_download_ind_msg ind = {};
    ind.cal_id = cal_id;
    int rc = cal_id <= 4 ? wlfw_send_ind_to_clients(ZEPH_WLFW_INITIATE_CAL_DOWNLOAD_IND_V01, &ind, sizeof ind) : -1;
    if (rc != 0) {
        kora_mutex_unlock(&plat_cal_state.lock);
        return 0;
    }
    PCIE_LOG(0, 5, "Initiating cal download (halphy)...temp_bin = 0x%x", cal_id);
    if (wait) {
        plat_cal_state.waiting = 1;
        // The signal is raised by the download handler, so a caller that waits must not be the
        // thread that handles the host's requests.
        kora_signal_wait(&plat_cal_state.download_sig, 1);
        kora_signal_clear(&plat_cal_state.download_sig, 1);
        PCIE_LOG(0, 5, "Cal download complete...cal file size = %d", plat_cal_state.downloaded);
        *out_size = plat_cal_state.wake_reason == 0 ? plat_cal_state.downloaded : 0;
    }
    kora_mutex_unlock(&plat_cal_state.lock);
    return *out_size;
}

// Runs as a message handler, or directly from platform_do_cold_cal when the message could not be
// sent. It raises the signal in both cases.
void plat_wlan_cfg_msg_handler(void *, uint64_t, uint64_t, uint64_t)
{
    memset(plat_wlan_cfg_rec, 0, sizeof plat_wlan_cfg_rec);
    plat_wlan_cfg_rec[0x90 / 4] = 100;
    plat_wlan_cfg_rec[0x94 / 4] = 100;
    plat_wlan_cfg_rec[0x98 / 4] = 100;
    plat_wlan_cfg_rec[0x9C / 4] = 40;
    cmnos_thread_signal_raise32(PLAT_SIG_WLAN_CFG_DONE);
}

// Also called directly by platform_cold_boot_cal_start when no message can be sent. The done bit
// is set before the signal, because the done handler compares the masks.
void plat_phy_cal_msg_handler(void *, uint64_t phy, uint64_t, uint64_t)
{
    /* The PHY/RF layer's cold-boot calibration of this PHY ends at once. */
    plat_cal_state.done_mask |= 1u << (phy & 7u);
    cmnos_thread_signal_raise32(PLAT_SIG_COLD_CAL_DONE);
}

// Needs the idle state, so it runs once until plat_bdf_cal_reset. It has the configuration record
// filled, waits for that, and then chooses between download and calibration.
void platform_do_cold_cal(void)
{
    if (plat_cal_state.state != PLAT_CAL_IDLE)
        cal_assert("platform_do_cold_cal", 948);
    cal_lock_init();
    plat_cal_state.cold_cal_in_progress = 0;
    plat_cal_state.phy_list[0] = 0;
    plat_cal_state.phy_count = 1;
    plat_cal_state.requested_mask = 0;
    plat_cal_state.done_mask = 0;
    cmnos_thread_blk *rt = cmnos_thread_get_by_id(1);
    kora_signal_t *sig = plat_thread_context != nullptr ? &plat_thread_context->sig : nullptr;
    /* RT0 takes messages once it has set up its FIFO. */
    bool sent = false;
    // Up to 1000 attempts about 1 ms apart, so roughly a second passes before the fallback.
    for (uint32_t i = 0; rt != nullptr && sig != nullptr && i < 1000 && !sent; i++) {
        sent = cmnos_thread_msg_send(rt, PLAT_MSG_WLAN_CFG, 0, 0, 0) != 0;
        if (!sent)
            kora_sleep_ticks(kora_us_to_ticks(1000));
    }
    if (sent) {
        kora_signal_wait(sig, 1u << PLAT_SIG_WLAN_CFG_DONE);
        kora_signal_clear(sig, 1u << PLAT_SIG_WLAN_CFG_DONE);
    } else {
        plat_wlan_cfg_msg_handler(nullptr, 0, 0, 0);
        // The direct call raised the signal too; clearing it leaves no stale bit for a later wait.
        if (sig != nullptr)
            kora_signal_clear(sig, 1u << PLAT_SIG_WLAN_CFG_DONE);
    }
    // Checked again because other threads may have run during the wait above.
    if (plat_cal_state.state != PLAT_CAL_IDLE)
        cal_assert("platform_do_cold_cal", 966);
    // Must precede the next call, which may reach platform_cold_boot_cal_start and its check for
    // this state.
    plat_cal_state.state = PLAT_CAL_PREPARING;
    plat_cal_download_or_cbc();
}

void plat_cal_download_or_cbc(void)
{
    // The request does not wait: the download handler starts the calibration when the last segment
    // arrives. No upload is due afterwards, since the host supplied the data.
    if (plat_cal_state.reported_mask != 0) {
        uint32_t size = 0;
        plat_cal_state.upload_pending = 0;
        (void)plat_get_cal_data_ext(0, 0, &size);
        return;
    }
    /* Without calibration data the result goes to the host afterwards. */
    plat_cal_state.upload_pending = 1;
    platform_cold_boot_cal_start(1);
}

// A non-zero argument begins a run from preparing or downloaded; zero continues one already
// running. Each call starts at most one PHY and returns, and completion comes back through
// platform_handle_cold_cal_done.
void platform_cold_boot_cal_start(uint32_t first)
{
    uint8_t s = plat_cal_state.state;
    if (first && s != PLAT_CAL_PREPARING && s != PLAT_CAL_DOWNLOADED)
        cal_assert("platform_cold_boot_cal_start", 1002);
    if (!first && s != PLAT_CAL_RUNNING)
        cal_assert("platform_cold_boot_cal_start", 1004);
    plat_cal_state.state = PLAT_CAL_RUNNING;
    for (uint32_t i = 0; i < plat_cal_state.phy_count && i < sizeof plat_cal_state.phy_list; i++) {
        uint32_t phy = plat_cal_state.phy_list[i];
        if (phy != 0)
            cal_assert("phyrf_caldb_PhyId2MacId", 656);
        uint32_t bit = 1u << phy;
        if ((plat_cal_state.requested_mask & bit) && (plat_cal_state.done_mask & bit))
            continue;
        plat_cal_state.requested_mask |= bit;
        plat_cal_state.cold_cal_in_progress = 1;
        cmnos_thread_blk *rt = cmnos_thread_get_by_id(1);
        // If the thread is missing or does not take the message, the handler runs here, so the
        // done signal still comes.
        if (rt == nullptr || cmnos_thread_msg_send(rt, PLAT_MSG_PHY_CAL, phy, 0, 0) == 0)
            plat_phy_cal_msg_handler(nullptr, phy, 0, 0);
        return;
    }
}

// With an upload pending this runs twice: first in the running state to announce the upload, then
// in the uploaded state to finish. Without one, the first call finishes.
void platform_handle_cold_cal_done(void)
{
    g_cold_cal_done++;
    PCIE_LOG(0, 5, "ZEPH Platform: Cold Cal done signal received");
    /* A bit raised while no calibration runs has nothing to finish. */
    if (plat_cal_state.state != PLAT_CAL_RUNNING && plat_cal_state.state != PLAT_CAL_UPLOADED)
        return;
    if (plat_cal_state.done_mask != plat_cal_state.requested_mask) {
        platform_cold_boot_cal_start(0);
        return;
    }
    plat_cal_state.cold_cal_in_progress = 0;
    if (plat_cal_state.state == PLAT_CAL_RUNNING && plat_cal_state.upload_pending) {
        if (!plat_cal_state_event(6))
            cal_assert("platform_handle_cold_cal_done", 1378);
        plat_cal_state.upload_size = PLAT_CAL_UPLOAD_SIZE;
        g_upload_started = false;
        wlfw_initiate_cal_update_ind_msg ind = {};
        ind.cal_id = 1;
        ind.total_size = PLAT_CAL_UPLOAD_SIZE;
        // With no client told, nobody will pull the data, so the upload is treated as complete. In
        // firmware mode 5 the notify call re-enters this function, which then finds the uploaded
        // state and finishes.
        if (wlfw_send_ind_to_clients(ZEPH_WLFW_INITIATE_CAL_UPDATE_IND_V01, &ind, sizeof ind) != 0) {
            plat_cal_upload_marker = 0xFF;
            platform_notify_phy_cal_db_update_done();
            return;
        }
        PCIE_LOG(0, 5, "Initiating cal update (halphy)...temp_bin = 0x%x | file_size = %d", 1u, PLAT_CAL_UPLOAD_SIZE);
        return;
    }
    if (!plat_cal_state_event(8))
        cal_assert("platform_handle_cold_cal_done", 1391);
    wlfw_fw_status_ind_msg st = {};
    st.status_valid = 1;
    st.status = 1;
    st.result_valid = 1;
    st.result = plat_caldb_status;
    (void)wlfw_send_ind_to_clients(ZEPH_WLFW_FW_STATUS_IND_V01, &st, sizeof st);
    // The calibration-done indication goes out only with exactly one client connected, and before
    // the ready indication.
    if (wlfw_host_num_clients() == 1 && zeph_plat_check_state(ZEPH_WLFW_CAL_DONE_IND_V01, WLFW_NO_MODE) == 0) {
        wlfw_u64_opt_msg done = {};
        done.value_valid = 1;
        done.value = plat_cal_state.capacity;
        (void)wlfw_send_ind_to_clients(ZEPH_WLFW_CAL_DONE_IND_V01, &done, sizeof done);
    }
    PCIE_LOG(0, 5, "ZEPH Platform: Sending FW READY ind...");
    (void)wlfw_send_fw_ready_ind();
}

// Mode 5 finishes at once; in other modes the state stays uploaded until the done handler next
// runs.
void platform_notify_phy_cal_db_update_done(void)
{
    if (plat_cal_state.state != PLAT_CAL_UPLOADING)
        cal_assert("platform_notify_phy_cal_db_update_done", 149);
    plat_cal_state.state = PLAT_CAL_UPLOADED;
    if (platform_get_fw_mode() == 5)
        platform_handle_cold_cal_done();
}

// Each request returns the next piece of the buffer; a non-zero id is echoed back and does not
// select an offset. With 6144-byte segments, an upload of 14000 bytes goes out as 6144, 6144 and
// 1712, the last with end set.
int wlfw_handle_cal_update_req(zeph_csi_txn_handle txn, const void *req, uint32_t len)
{
    if (req == nullptr || len < sizeof(wlfw_cal_update_req_msg))
        return wlfw_send_err(txn, ZEPH_WLFW_CAL_UPDATE_REQ_V01, WLFW_ERR_ARG);
    const auto *r = static_cast<const wlfw_cal_update_req_msg *>(req);
    /* Only an upload the image announced has data to pull, and a segment
     * other than 0 continues only from a position segment 0 set. */
    if (plat_cal_state.state != PLAT_CAL_UPLOADING || plat_cal_state.buffer == nullptr ||
        (r->seg_id != 0 && !g_upload_started) || r->cal_id >= 32)
        return wlfw_send_err(txn, ZEPH_WLFW_CAL_UPDATE_REQ_V01, WLFW_ERR_ARG);
    wlfw_cal_update_resp_msg &resp = g_update_resp;
    memset(&resp, 0, sizeof resp);
    if (r->seg_id == 0) {
        plat_cal_state.upload_src = plat_cal_state.buffer;
        plat_cal_state.upload_remaining = plat_cal_state.upload_size;
        g_upload_started = true;
    }
    resp.file_id_valid = 1;
    resp.file_id = r->cal_id;
    resp.total_size_valid = 1;
    resp.total_size = plat_cal_state.upload_size;
    uint32_t n = plat_cal_state.upload_remaining;
    resp.end_valid = 1;
    if (n > PLAT_CAL_SEG_BYTES) {
        n = PLAT_CAL_SEG_BYTES;
        resp.end = 0;
    } else {
        resp.end = 1;
        plat_cal_state.reported_mask |= 1u << r->cal_id;
    }
    /* The buffer holds capacity bytes; past them the upload is zeroes. */
    const uint8_t *end_of_buf = plat_cal_state.buffer + plat_cal_state.capacity;
    uint32_t have =
        plat_cal_state.upload_src < end_of_buf ? static_cast<uint32_t>(end_of_buf - plat_cal_state.upload_src) : 0;
    // With capacity 10000, the second 6144-byte segment copies 3856 bytes, and the other 2288 are
    // zeroes from the memset above, still counted in data_len.
    memcpy(resp.data, plat_cal_state.upload_src, n < have ? n : have);
    plat_cal_state.upload_src += n;
    plat_cal_state.upload_remaining -= n;
    resp.seg_id_valid = 1;
    resp.seg_id = r->seg_id;
    resp.data_valid = 1;
    resp.data_len = n;
    PCIE_LOG(0, 5, "ZEPH Platform: Cal Update remaining bytes = %d,", plat_cal_state.upload_remaining);
    int rc = wlfw_send_resp_msg(txn, ZEPH_WLFW_CAL_UPDATE_REQ_V01, &resp, sizeof resp);
    // Done after the response, so the host is sent the last segment before any ready indication
    // that the notify call may trigger.
    if (resp.end) {
        g_upload_started = false;
        platform_notify_phy_cal_db_update_done();
    }
    return rc;
}

uint32_t platform_cold_cal_done_count(void) { return g_cold_cal_done; }

void plat_bdf_cal_reset(void)
{
    for (plat_bdf_slot &s : plat_bdf_slots)
        s = plat_bdf_slot{};
    // Must follow the loop above, which overwrites the markers as well.
    platform_bdf_slots_init();
    // The lock and signal outlive the reset because cal_lock_init will not set them up again.
    // Nobody may hold the lock or wait on the signal during this copy.
    kora_mutex_t lock = plat_cal_state.lock;
    kora_signal_t sig = plat_cal_state.download_sig;
    plat_cal_state = plat_cal_state_t{};
    plat_cal_state.lock = lock;
    plat_cal_state.download_sig = sig;
    plat_bdf_check_fail = 0;
    plat_caldb_status = 0;
    g_upload_started = false;
}

void platform_bdf_params_init(void)
{
    // Copies taken at the time of the call; later board data shows up here only if this runs
    // again.
    plat_ctx.nf_max_cca_pwr = ftmIf_BdfGetNFMaxCCAPwr();
    plat_ctx.fem_lna_mode = ftmIf_BdfGetFemLnaMode();
}
