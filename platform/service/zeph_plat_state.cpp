/*
 * Firmware service "wlfw": the service state machine and its event history.
 *
 * The host's bring-up is a fixed conversation (host capability, memory
 * request and segments, capability, board data, M3 information, init done,
 * configuration, mode); zeph_plat_check_state keeps one state byte in the
 * platform context and tells each handler and indication sender whether its
 * message fits where the conversation stands, moving the state when it
 * does.  Messages without a row are always allowed and leave the state
 * alone (the indication register 0x20 among them).  A refusal logs the
 * row's text and returns -1; the caller answers its own error code.
 *
 * Callers: the request handlers on the platform thread, and the indication
 * senders (zeph_plat_client.cpp), which other threads may use too.  The
 * state byte, the flags and the history are written without a lock, as the
 * service always has: every writer that matters runs on the platform thread.
 *
 * The event history is a ring of the last 32 requests, answers and
 * indications, with the state each one saw, for crash dumps and debugging.
 * Nothing here may fail: a refusal is an answer, not an error.
 */
#include "platform/service/zeph_platform.h"

#include "core/dal/dal_timetick.h"
#include "core/diag/diag_msg.h"
#include "platform/hostdata/platform_bdf_and_cal.h"
#include "platform/log/wlan_log.h"
#include "platform/platform_ctx.h"

#define ZEPH_STATE_LOG_MODULE 0
#define ZEPH_STATE_LOG_LEVEL 4
#define ZEPH_STATE_LOG(...) WLAN_LOG(ZEPH_STATE_LOG_MODULE, ZEPH_STATE_LOG_LEVEL, __VA_ARGS__)

namespace {

zeph_event_hist_ent g_hist[ZEPH_EVENT_HISTORY_LEN];
uint8_t g_hist_idx;

/* The two refusals that the service reports as diag messages. */
const msg_const k_cap_wrong_state = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                     "zeph_platform.c:zeph_plat_check_state: error - received "
                                     "CAPABILITY REQ at wrong state %d"};
const msg_const k_dev_info_wrong_state = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                          "zeph_platform.c:zeph_plat_check_state: error - "
                                          "received device info at wrong state %d"};

constexpr int kAllowed = 0;
constexpr int kRefused = -1;

uint8_t state(void) { return plat_ctx.svc_state; }

int allow_to(uint8_t next)
{
    plat_ctx.svc_state = next;
    return kAllowed;
}

int check_fw_ready(uint32_t arg)
{
    uint8_t k = plat_ctx.kind;
    if (k == PLAT_KIND_0 || k == PLAT_KIND_3 || state() == 14)
        return allow_to(12);
    ZEPH_STATE_LOG("zeph_plat_check_state: error - Try to send FW Ready ind at wrong mode 0x%x and wrong state %d",
                   arg, state());
    return kRefused;
}

int check_mode(uint32_t mode)
{
    bool ok;
    uint8_t next = 14;
    switch (mode) {
    case 0: case 1: case 2: ok = state() == 13; break;
    case 3: case 5: case 6: ok = true; break;
    case 4: ok = state() == 12 || state() == 14; next = 15; break;
    case 7: ok = state() == 11; break;
    default: return kAllowed;   /* the handler refuses it itself, state untouched */
    }
    if (ok)
        return allow_to(next);
    ZEPH_STATE_LOG("zeph_plat_check_state: error - received MODE REQ w/ mode = 0x%x at wrong state %d",
                   mode, state());
    return kRefused;
}

int check_cap(void)
{
    uint8_t s = state();
    switch (plat_ctx.kind) {
    case PLAT_KIND_0:
        if (s > 1)
            return (s == 2 || s == 6) ? allow_to(7) : kAllowed;
        break;
    case PLAT_KIND_3:
        if (s > 2)
            return allow_to(7);
        diag_msg_send_n(&k_cap_wrong_state, 1, (uint32_t)s);
        return kRefused;
    default:
        if (s > 5)
            return s == 6 ? allow_to(7) : kAllowed;
        break;
    }
    ZEPH_STATE_LOG("zeph_plat_check_state: error - received CAPABILITY REQ at wrong state %d", s);
    return kRefused;
}

int check_bdf(void)
{
    uint8_t s = state();
    /* Kinds without their own M3 download count board data as M3 too. */
    if (plat_ctx.kind < PLAT_KIND_1 || plat_ctx.kind > PLAT_KIND_3)
        plat_ctx.m3_flag = 1;
    if (s == 7 || s == 8 || s == 9 || s == 18) {
        plat_ctx.bdf_flag = 1;
        return allow_to(9);
    }
    ZEPH_STATE_LOG("zeph_plat_check_state: error - received BDF DOWNLOAD REQ at wrong state %d", s);
    return kRefused;
}

int check_cal_report(void)
{
    uint8_t s = state();
    if (s >= 7 && s <= 9) {
        plat_ctx.report_flag = 1;
        return allow_to(9);
    }
    ZEPH_STATE_LOG("zeph_plat_check_state: error - received CAL_REPORT REQ at wrong state %d", s);
    return kRefused;
}

int check_init_done(void)
{
    if (state() != 9) {
        ZEPH_STATE_LOG("zeph_plat_check_state: error - send FW INIT Done at wrong state %d", state());
        return kRefused;
    }
    /* Init done waits for everything the host still owes; until then the
     * senders simply try again later, so the refusal stays silent. */
    if (plat_ctx.bdf_flag == 0 || plat_ctx.m3_flag == 0 || plat_ctx.m3_received == 0 ||
        platform_bdf_size_get() == 0)
        return kRefused;
    bool wants_report = plat_ctx.special_client != 0 || zeph_plat_host_num_clients() == 2;
    if (wants_report && plat_ctx.report_flag == 0)
        return kRefused;
    return allow_to(11);
}

int check_m3_info(void)
{
    uint8_t s = state();
    if (s >= 7 && s <= 9) {
        plat_ctx.m3_flag = 1;
        return allow_to(9);
    }
    ZEPH_STATE_LOG("zeph_plat_check_state: error - received M3_INFO REQ at wrong state %d", s);
    return kRefused;
}

int check_cal_done(uint32_t arg)
{
    uint8_t s = state();
    if (plat_ctx.kind == PLAT_KIND_0) {
        if (s == 12)
            return kAllowed;
        ZEPH_STATE_LOG("zeph_plat_check_state: error - Try to send CAL Done Ind at wrong state %d", s);
        return kRefused;
    }
    if (s == 14)
        return kAllowed;
    ZEPH_STATE_LOG("zeph_plat_check_state: error - Try to send Cal Done Ind at wrong mode 0x%x and wrong state %d",
                   arg, s);
    return kRefused;
}

int check_dev_info(void)
{
    uint8_t s = state();
    if (s > 6)
        return allow_to(8);
    diag_msg_send_n(&k_dev_info_wrong_state, 1, (uint32_t)s);
    return kRefused;
}

int check_soc_wake(void)
{
    if (plat_ctx.kind != PLAT_KIND_3)
        return kRefused;
    if (state() == 14)
        return kAllowed;
    ZEPH_STATE_LOG("zeph_plat_check_state: error - Try to send SOC WAKE at wrong state %d", state());
    return kRefused;
}

int check_mem_seq(uint32_t msg_id, uint8_t from, uint8_t to)
{
    if (state() == from)
        return allow_to(to);
    ZEPH_STATE_LOG("zeph_plat_check_state: ERROR: wrong state %d to receive msg_id 0x%x", state(), msg_id);
    return kRefused;
}

}  // namespace

int zeph_plat_check_state(uint32_t msg_id, uint32_t arg)
{
    uint8_t s = state();
    switch (msg_id) {
    case ZEPH_WLFW_FW_READY_IND_V01: return check_fw_ready(arg);
    case ZEPH_WLFW_WLAN_MODE_V01: return check_mode(arg);
    case ZEPH_WLFW_WLAN_CFG_V01:
        if (s == 11 || s == 12)
            return allow_to(13);
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received CFG REQ at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_CAP_V01: return check_cap();
    case ZEPH_WLFW_BDF_DOWNLOAD_REQ_V01: return check_bdf();
    case ZEPH_WLFW_CAL_REPORT_REQ_V01: return check_cal_report();
    case ZEPH_WLFW_MSA_READY_IND_V01:
        if (s == 2)
            return allow_to(6);
        ZEPH_STATE_LOG("zeph_plat_check_state: error - sending MSA READY IND at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_MSA_INFO_V01:
        if (s == 0 || s == 3 || s == 4)
            return allow_to(1);
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received MSA INFO REQ at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_MSA_READY_V01:
        if (s == 1)
            return allow_to(2);
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received MSA READY REQ at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_HOST_CAP_V01:
        if (s == 0) {
            plat_ctx.host_cap_flag = 1;
            return allow_to(3);
        }
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received HOST_CAP_REQ at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_REQUEST_MEM_IND_V01:
        if (s == 3 || s == 4)
            return allow_to(4);
        ZEPH_STATE_LOG("zeph_plat_check_state: WARNING: wrong state to send remote ddr mem cfg indication, state = %d",
                       s);
        return kRefused;
    case ZEPH_WLFW_RESPOND_MEM_V01: return check_mem_seq(msg_id, 4, 5);
    case ZEPH_WLFW_FW_MEM_READY_IND_V01: return check_mem_seq(msg_id, 5, 6);
    case ZEPH_WLFW_FW_INIT_DONE_IND_V01: return check_init_done();
    case ZEPH_WLFW_M3_INFO_V01: return check_m3_info();
    case ZEPH_WLFW_CAL_DONE_IND_V01: return check_cal_done(arg);
    case ZEPH_WLFW_DEVICE_INFO_V01: return check_dev_info();
    case ZEPH_WLFW_SOC_WAKE_V01:
    case ZEPH_WLFW_POWER_SAVE_V01: return check_soc_wake();
    case ZEPH_WLFW_AUX_UC_INFO_V01:
        if (s == 9)
            return kAllowed;
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received AUX_UC_INFO REQ at wrong state %d", s);
        return kRefused;
    case ZEPH_WLFW_TME_LITE_INFO_V01:
        if (s == 7) {
            plat_ctx.tme_flag = 1;
            return allow_to(18);
        }
        ZEPH_STATE_LOG("zeph_plat_check_state: error - received TME_LITE_INFO_REQ at wrong state %d", s);
        return kRefused;
    default: return kAllowed;
    }
}

int zeph_plat_check_state_msg(uint32_t msg_id)
{
    return zeph_plat_check_state(msg_id, ZEPH_PLAT_STATE_ARG_NONE);
}

/* The system timer's low word, 0 while the platform has no timer handle. */
static uint32_t zeph_hist_time(void)
{
    if (plat_ctx.system_timer == nullptr)
        return 0;
    DalTimetickTime64Type t = 0;
    if (DalTimetick_GetTimetick64(plat_ctx.system_timer, &t) != 0)
        return 0;
    return (uint32_t)t;
}

void zeph_event_history_log(uint32_t msg_id, uint32_t event, uint32_t result)
{
    zeph_event_hist_ent *e = &g_hist[g_hist_idx];
    e->msg_id = (uint16_t)msg_id;
    e->event = (uint16_t)event;
    e->state = plat_ctx.svc_state;
    e->result = (uint16_t)result;
    e->time = zeph_hist_time();
    g_hist_idx = (uint8_t)((g_hist_idx + 1) % ZEPH_EVENT_HISTORY_LEN);
    ZEPH_STATE_LOG("zeph_event_history_log: msg_id = 0x%x, event = 0x%x, tick = 0x%x", msg_id, event, e->time);
}

const zeph_event_hist_ent *zeph_event_history(uint8_t *next_idx)
{
    if (next_idx != nullptr)
        *next_idx = g_hist_idx;
    return g_hist;
}
