/*
 * The host's TWT unit test (see wlan_twt_unit_test.h): each test reads
 * only the arguments it was given and hands a command laid out as the
 * host's to the TWT command handler.
 */
#include "wlan/wlan_twt_unit_test.h"

#include <cstring>

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "types/wmi_ids.h"
#include "wlan/wlan_twt_ap.h"
#include "wlan/wlan_vdev.h"

#define TWT_UT_LOG_MODULE 6u
#define TWT_UT_LOG_INFO 1u

namespace {

/* The largest command built (add: 22 words after the header). */
constexpr uint32_t k_max_words = 23u;
uint8_t g_cmd[4u * (k_max_words + 1u)];

/* One command: the words after the header, zero beyond those given. */
void issue(uint32_t cmd_id, uint32_t tag, uint32_t words, const uint32_t *w, uint32_t given)
{
    memset(g_cmd, 0, sizeof g_cmd);
    wmi_le32_put(g_cmd, tag << 16 | 4u * words);
    for (uint32_t i = 0; i < given && i < words; i++)
        wmi_le32_put(g_cmd + 4u + 4u * i, w[i]);
    wmi_parsed_ent tlvs[2] = {{g_cmd, 1, 0}, {nullptr, 0, 0}};
    wlan_twt_wmi_handler(nullptr, cmd_id, tlvs, 4u + 4u * words);
}

typedef void (*twt_ut_fn)(uint32_t n, const uint32_t *a, uint32_t vdev_id);

void ut_enable(uint32_t n, const uint32_t *a, uint32_t)
{
    if (n < 2) {
        WLAN_LOG(
            TWT_UT_LOG_MODULE, TWT_UT_LOG_INFO, "wlan_twt_unit_test: wrong num_args==%d, for WLAN_TWT_TEST_TYPE_EN", n);
        return;
    }
    /* {pdev id, congestion timer, 16 words, flags} */
    uint32_t w[19] = {a[1], n > 2 ? a[2] : 0u};
    w[18] = n > 3 ? a[3] : 0u;
    issue(WMI_TWT_ENABLE_CMDID, WMI_TLV_TAG_TWT_ENABLE_CMD, 19, w, 19);
}

void ut_disable(uint32_t n, const uint32_t *a, uint32_t)
{
    if (n < 2) {
        WLAN_LOG(
            TWT_UT_LOG_MODULE, TWT_UT_LOG_INFO, "wlan_twt_unit_test: wrong num_args==%d, for WLAN_TWT_TEST_TYPE_EN", n);
        return;
    }
    const uint32_t w[3] = {a[1], n > 2 ? a[2] : 0u, n > 3 ? a[3] : 0u};
    issue(WMI_TWT_DISABLE_CMDID, WMI_TLV_TAG_TWT_DISABLE_CMD, 3, w, 3);
}

void ut_add(uint32_t n, const uint32_t *a, uint32_t vdev_id)
{
    if (n < 9) {
        WLAN_LOG(TWT_UT_LOG_MODULE,
                 TWT_UT_LOG_INFO,
                 "wlan_twt_unit_test: wrong num_args==%d, for WLAN_TWT_TEST_TYPE_ADD",
                 n);
        return;
    }
    /* {vdev, MAC low, MAC high, dialog, interval, mantissa, duration, offset, flags, ...} */
    const uint32_t w[9] = {vdev_id, a[7], a[8] & 0xFFFFu, a[1], a[2], a[3], a[4], a[5], a[6]};
    issue(WMI_TWT_ADD_DIALOG_CMDID, WMI_TLV_TAG_TWT_ADD_DIALOG_CMD, 22, w, 9);
}

/* Delete, resume and nudge: kind 0, 1 or 2. */
void dialog_op(uint32_t kind, uint32_t n, const uint32_t *a, uint32_t vdev_id)
{
    if (n < 4) {
        WLAN_LOG(
            TWT_UT_LOG_MODULE, TWT_UT_LOG_INFO, "wlan_twt_unit_test: wrong num_args==%d, for dialog kind %d", n, kind);
        return;
    }
    const uint32_t w[4] = {vdev_id, a[2], a[3] & 0xFFFFu, a[1]};
    static const uint32_t ids[3] = {WMI_TWT_DEL_DIALOG_CMDID, WMI_TWT_RESUME_DIALOG_CMDID, WMI_TWT_NUDGE_DIALOG_CMDID};
    static const uint32_t tags[3] = {
        WMI_TLV_TAG_TWT_DEL_DIALOG_CMD, WMI_TLV_TAG_TWT_RESUME_DIALOG_CMD, WMI_TLV_TAG_TWT_NUDGE_DIALOG_CMD};
    static const uint32_t words[3] = {5, 6, 6};
    issue(ids[kind], tags[kind], words[kind], w, 4);
}

void ut_del(uint32_t n, const uint32_t *a, uint32_t v) { dialog_op(0, n, a, v); }
void ut_resume(uint32_t n, const uint32_t *a, uint32_t v) { dialog_op(1, n, a, v); }
void ut_nudge(uint32_t n, const uint32_t *a, uint32_t v) { dialog_op(2, n, a, v); }

void ut_pause(uint32_t n, const uint32_t *a, uint32_t vdev_id)
{
    if (n < 4) {
        WLAN_LOG(TWT_UT_LOG_MODULE, TWT_UT_LOG_INFO, "wlan_twt_unit_test: wrong num_args==%d, for pause", n);
        return;
    }
    const uint32_t w[4] = {vdev_id, a[2], a[3] & 0xFFFFu, a[1]};
    issue(WMI_TWT_PAUSE_DIALOG_CMDID, WMI_TLV_TAG_TWT_PAUSE_DIALOG_CMD, 4, w, 4);
}

const twt_ut_fn k_tests[WLAN_TWT_UT_TYPES] = {ut_enable, ut_disable, ut_add, ut_del, ut_resume, ut_nudge, ut_pause};

}  // namespace

void wlan_twt_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    auto at = [&](uint32_t i) { return args != nullptr && i < num_args ? args[i] : 0u; };
    WLAN_LOG(TWT_UT_LOG_MODULE,
             TWT_UT_LOG_INFO,
             "wlan_twt_unit_test: vdev_id=%d, num_args=%d, type=%d, args:%d-%d-%d-%d-%d",
             vdev_id,
             num_args,
             at(0),
             at(1),
             at(2),
             at(3),
             at(4),
             at(5));
    const wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    if (vdev == nullptr || (vdev->vdev_state & WLAN_VDEV_STATE_FREE) != 0) {
        WLAN_LOG(TWT_UT_LOG_MODULE, TWT_UT_LOG_INFO, "vdev == NULL: %d", vdev_id);
        return;
    }
    if (num_args == 0 || args == nullptr || args[0] >= WLAN_TWT_UT_TYPES)
        return;
    const twt_ut_fn fn = k_tests[args[0]];
    if (fn != nullptr)
        fn(num_args, args, vdev_id);
}
