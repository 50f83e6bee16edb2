/*
 * TMS diag helpers: this image's identity in the "tms_diag" device
 * configuration, which numbers the diag commands of the TMS services
 * (crash injection registers its command under it), and the two standard
 * answers to such a command.
 *
 * Called from the init functions of those services on the main thread and
 * from diag command handlers; the configuration is read-only after the
 * device framework starts, so nothing here takes a lock.  A missing entry
 * is logged and yields 0: a command numbered 0 is harmless, a stop at
 * start-up for a diag number is not.
 */
#include "core/tms/tms_utils.h"

#include "core/dal/dalprop.h"
#include "core/diag/diag_msg.h"
#include "kora/kora.h"

#define TMS_DIAG_PID_WLAN_PD_1 3
#define TMS_DIAG_PID_WLAN_PD_2 4
#define TMS_DIAG_ACK_BYTES 4
#define TMS_DIAG_ERR_CODE 19

static const msg_const tms_diag_no_image_id = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                               "tms_diag.c:WLAN:Could not read image_id devcfg"};
static const msg_const tms_diag_no_pd_1 = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                           "tms_diag.c:WLAN:Could not read wlan_pd_1 devcfg"};
static const msg_const tms_diag_no_pd_2 = {(uint16_t)__LINE__, MSG_SSID_WLAN, MSG_LEGACY_HIGH,
                                           "tms_diag.c:WLAN:Could not read wlan_pd_2 devcfg"};

/* The named 32-bit value of "tms_diag"; false (and the message) when absent. */
static bool tms_diag_read(const char *name, const msg_const *missing, uint32_t *value)
{
    dalprop_handle h;
    dalprop_var var;
    if (dalprop_get_handle_str("tms_diag", &h) != 0 || dalprop_get_value(&h, name, 0, &var) != 0 ||
        var.dwType != DALPROP_VAL_TYPE_UINT32) {
        diag_msg_send_n(missing, 0);
        return false;
    }
    *value = var.Val.dwVal;
    return true;
}

static uint32_t tms_diag_pack(uint8_t prefix, uint32_t value, diagpkt_user_table_entry_type *out)
{
    uint16_t code = (uint16_t)(prefix | value << 8);
    if (out != nullptr) {
        out->cmd_code_lo = code;
        out->cmd_code_hi = code;
    }
    return (uint32_t)code | (uint32_t)code << 16;
}

uint32_t tms_diag_get_image_id(uint8_t prefix, diagpkt_user_table_entry_type *out)
{
    uint32_t value = 0;
    bool ok = tms_diag_read("image_id", &tms_diag_no_image_id, &value);
    int pid = kora_process_get_id();
    if (ok && pid == TMS_DIAG_PID_WLAN_PD_1)
        ok = tms_diag_read("wlan_pd_1", &tms_diag_no_pd_1, &value);
    else if (ok && pid == TMS_DIAG_PID_WLAN_PD_2)
        ok = tms_diag_read("wlan_pd_2", &tms_diag_no_pd_2, &value);
    if (!ok)
        return tms_diag_pack(0, 0, out);
    return tms_diag_pack(prefix, value, out);
}

uint32_t tms_diag_get_image_id_only(uint8_t prefix, diagpkt_user_table_entry_type *out)
{
    uint32_t value = 0;
    if (!tms_diag_read("image_id", &tms_diag_no_image_id, &value))
        return tms_diag_pack(0, 0, out);
    return tms_diag_pack(prefix, value + 1, out);
}

void tms_diag_rsp_ack(const void *request)
{
    if (request == nullptr)
        return;
    void *rsp = diagpkt_subsys_alloc(diagpkt_subsys_get_id(request), diagpkt_subsys_get_cmd_code(request),
                                     TMS_DIAG_ACK_BYTES);
    if (rsp != nullptr)
        diagpkt_commit(rsp);
}

void tms_diag_rsp_error(const void *request, uint16_t length)
{
    diagpkt_err_rsp(TMS_DIAG_ERR_CODE, request, length);
}
