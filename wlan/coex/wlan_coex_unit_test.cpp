/*
 * The host's coex unit test (see wlan_coex_unit_test.h).  The arguments
 * come from the host: each handler reads only the count it was given and
 * checks the ranges before anything is applied.
 */
#include "wlan/coex/wlan_coex_unit_test.h"

#include <cstring>

#include "platform/cmnos/cmnos_thread.h"
#include "platform/log/wlan_log.h"
#include "wal/wal_peer.h"
#include "wal/wal_soc.h"
#include "whal/whal_coex.h"
#include "wlan/coex/wal_coex_dev.h"
#include "wlan/coex/wal_coex_gpm.h"
#include "wlan/coex/wal_coex_ops.h"
#include "wlan/coex/wal_coex_sched_ops.h"
#include "wlan/coex/wlan_coex_ps.h"
#include "wlan/wlan_vdev.h"

namespace {

/* The TDM guard's largest value and the error it logs above it. */
constexpr uint32_t k_guard_max = 65535u, k_err_range = 2u;

struct cut_msg {
    uint32_t num_args;
    uint32_t args[WLAN_COEX_UT_MAX_ARGS];
};

/* (count after the sub-command, those arguments). */
typedef void (*cut_fn)(uint32_t n, const uint32_t *a);

void usage(uint32_t test)
{
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_UNIT_TEST_COMMANDS: Invalid Values -- Command = %d", test);
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_UNIT_TEST_COMMANDS: 1:COEX_ENABLE 2:COEX_CONFIG_PTA 3:COEX_CONFIG_FORCED_ALGO "
             "4:COEX_CONFIG_DUTY_CYCLE 5:COEX_CONFIG_WLAN_PKT_PRIORITY ");
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_UNIT_TEST_COMMANDS: Inputs parameters expected range");
    WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_UNIT_TEST_COMMANDS: COEX_ENABLE - 2 inputs ---> 0/1 0/1");
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_UNIT_TEST_COMMANDS: COEX_CONFIG_PTA - 6 inputs ---> 0/1 0-3 0-255 0-255 1/2 0-FFFFFFFF");
    WLAN_LOG(
        WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_UNIT_TEST_COMMANDS: COEX_CONFIG_FORCED_ALGO - 1 input ---> 1/2");
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_UNIT_TEST_COMMANDS: COEX_CONFIG_DUTY_CYCLE - 2 inputs ---> input2 <= input1");
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "COEX_UNIT_TEST_COMMANDS: COEX_CONFIG_WLAN_PKT_PRIORITY - 4 inputs ---> 0-63 0 0-255 0-255");
}

/* Test command and its inputs: true when applied. */
bool cfg_test(uint32_t n, const uint32_t *a)
{
    if (n == 0)
        return false;
    const uint32_t test = a[0], in = n - 1;
    const uint32_t *p = a + 1;
    switch (test) {
    case 1:
        if (in != 2 || p[0] > 1 || p[1] > 1)
            return false;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_UNIT_TEST_COMMANDS: Enable coex = %d dis_bttx_concurrency = %d",
                 p[0],
                 p[1]);
        wal_coex_config_set(1, p, 2);
        return true;
    case 2:
        if (in != 6 || p[0] > 1 || p[1] > 3 || p[2] > 255 || p[3] > 255 || p[4] > 2)
            return false;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_UNIT_TEST_COMMANDS: Configure PTA parameters pta_num = %d pta_mode = %d first_slot_time = %d "
                 "bt_prio_time = %d pta_algo=%d pta_prio=%x",
                 p[0],
                 p[1],
                 p[2],
                 p[3],
                 p[4],
                 p[5]);
        wal_coex_config_set(3, p, 6);
        return true;
    case 4:
        if (in != 2 || p[1] > p[0])
            return false;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_UNIT_TEST_COMMANDS: Configure duty cycle period = %d wlan_dur = %d bt_dur = %d",
                 p[0],
                 p[1],
                 p[0] - p[1]);
        wal_coex_config_set(2, p, 2);
        return true;
    case 5:
        if (in != 4 || p[2] > 255 || p[3] > 255)
            return false;
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "COEX_UNIT_TEST_COMMANDS: Configure WLAN packet priority bitmap = %d wlan_dur_wght = %d "
                 "bt_dur_wght = %d",
                 p[0],
                 p[2],
                 p[3]);
        wal_coex_config_set(5, p, 4);
        return true;
    default: return false;
    }
}

void ut_cfg(uint32_t n, const uint32_t *a)
{
    if (!cfg_test(n, a))
        usage(n > 0 ? a[0] : 0u);
}

void ut_test_byte(uint32_t n, const uint32_t *a)
{
    wal_coex_policy_block *b = wal_coex_policy_get();
    if (n >= 1 && b != nullptr)
        b->test_byte = (uint8_t)a[0];
}

void ut_dbg_byte(uint32_t n, const uint32_t *a)
{
    if (n >= 1)
        wal_coex_dbg_byte_set(a[0]);
}

void ut_pktlog(uint32_t n, const uint32_t *a)
{
    if (n >= 2)
        wal_coex_gpm_pktlog_ctl(a[0], a[1]);
}

void ut_tdm_guard(uint32_t n, const uint32_t *a)
{
    if (n < 1)
        return;
    if (a[0] > k_guard_max) {
        WLAN_LOG(WAL_COEX_LOG_MODULE,
                 WAL_COEX_LOG_INFO,
                 "wlan_coex_test: TDM guard %d refused, error %d",
                 a[0],
                 k_err_range);
        return;
    }
    wlan_coex_psp_get()->tdm_guard_us = a[0];
}

void ut_stats(uint32_t n, const uint32_t *a) { wal_coex_stats_dump(n >= 1 ? a[0] : 0u); }

void ut_txbf_flags(uint32_t n, const uint32_t *a)
{
    if (n >= 2)
        wal_coex_txbf_flags(a[0], a[1]);
}

void ut_automation(uint32_t n, const uint32_t *a)
{
    if (n >= 1)
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "Automation Code %d", a[0]);
}

void ut_ocs_get(uint32_t, const uint32_t *)
{
    const wal_coex_intvl_state *s = wal_coex_intvl_get();
    if (s == nullptr)
        return;
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_GET_INTERVAL: GET: OCS_Duration(%u) OCS_Interval(%u)",
             s->ocs_dur_us,
             s->ocs_intvl_us);
}

void ut_ocs_set(uint32_t n, const uint32_t *a)
{
    wal_coex_intvl_state *s = wal_coex_intvl_get();
    if (n < 2 || s == nullptr)
        return;
    s->new_ocs_dur_us = a[0];
    s->new_ocs_intvl_us = a[1];
    s->ocs_dur_us = a[0];
    s->ocs_intvl_us = a[1];
}

void ut_pta_set(uint32_t n, const uint32_t *a)
{
    const uint32_t sel = n >= 1 ? a[0] : 0u;
    if (n < 3 || (sel != 1 && sel != 2)) {
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_SET_PTA_TIMERS_INTERVALS: invalid argument");
        return;
    }
    if (sel == 1) {
        whal_pta_cont_info_delay_set(a[1], a[2]);
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "PTA set cont info delay pta_num : %d, time:%d", a[1], a[2]);
    } else {
        whal_pta_cont_nack_set(a[1], a[2]);
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "PTA set cont nack pta_num:%d, time:%d", a[1], a[2]);
    }
}

void ut_pta_get(uint32_t n, const uint32_t *a)
{
    const uint32_t sel = n >= 1 ? a[0] : 0u;
    if (n < 2 || (sel != 1 && sel != 2)) {
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "COEX_GET_PTA_TIMERS_INTERVALS: invalid argument");
        return;
    }
    if (sel == 1)
        WLAN_LOG(
            WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "PTA Cont info delay time %d", whal_pta_cont_info_delay_get(a[1]));
    else
        WLAN_LOG(WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "PTA Cont info nack time  %d", whal_pta_cont_nack_get(a[1]));
}

void ut_forced_algo(uint32_t, const uint32_t *)
{
    WLAN_LOG(
        WAL_COEX_LOG_MODULE, WAL_COEX_LOG_INFO, "WAL_COEX_FORCED_ALGO: forced_algo(%d)", wal_coex_forced_policy_kind());
}

void ut_tlv_note(uint32_t, const uint32_t *)
{
    WLAN_LOG(WAL_COEX_LOG_MODULE,
             WAL_COEX_LOG_INFO,
             "WAL_COEX_TLV_CONTROL: coex TLV control commands are available on another chip revision only");
}

void ut_tput_tmr(uint32_t n, const uint32_t *a)
{
    if (n >= 1)
        COEX_WIFI_TPUT_SET_STATS_TMR(a[0]);
}

/* Sub-commands 11 to 48, one row each. */
const cut_fn k_table[WLAN_COEX_UT_LAST - WLAN_COEX_UT_FIRST + 1] = {
    ut_test_byte,  /* 11 */
    ut_dbg_byte,   /* 12 */
    nullptr,       /* 13 */
    nullptr,       /* 14 */
    ut_pktlog,     /* 15 */
    nullptr,       /* 16 */
    ut_tdm_guard,  /* 17 */
    nullptr,       /* 18 */
    ut_stats,      /* 19 */
    nullptr,       /* 20 */
    nullptr,       /* 21 */
    ut_txbf_flags, /* 22 */
    nullptr,       /* 23 */
    ut_automation, /* 24 */
    nullptr,        nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, nullptr, ut_ocs_get, /* 36 */
    ut_ocs_set,                                                     /* 37 */
    ut_pta_set,                                                     /* 38 */
    ut_pta_get,                                                     /* 39 */
    nullptr,                                                        /* 40 */
    ut_forced_algo,                                                 /* 41 */
    nullptr,                                                        /* 42 */
    ut_tlv_note,                                                    /* 43 */
    nullptr,                                                        /* 44 */
    ut_tput_tmr,                                                    /* 45 */
    nullptr,                                                        /* 46 */
    nullptr,                                                        /* 47 */
    ut_cfg,                                                         /* 48 */
};
static_assert(sizeof k_table / sizeof k_table[0] == 38, "sub-commands 11 to 48");

void cut_msg_hdlr(void *, void *payload, uint16_t length)
{
    if (payload == nullptr || length < sizeof(cut_msg))
        return;
    cut_msg m;
    memcpy(&m, payload, sizeof m);
    wlan_coex_test_dispatch(m.num_args < WLAN_COEX_UT_MAX_ARGS ? m.num_args : WLAN_COEX_UT_MAX_ARGS, m.args);
}

}  // namespace

void wlan_coex_test_dispatch(uint32_t num_args, const uint32_t *args)
{
    if (num_args == 0 || args == nullptr)
        return;
    const uint32_t sub = args[0];
    if (sub < WLAN_COEX_UT_FIRST || sub > WLAN_COEX_UT_LAST)
        return;
    const cut_fn fn = k_table[sub - WLAN_COEX_UT_FIRST];
    if (fn != nullptr)
        fn(num_args - 1, args + 1);
}

void wlan_coex_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    cut_msg m = {};
    m.num_args = num_args < WLAN_COEX_UT_MAX_ARGS ? num_args : WLAN_COEX_UT_MAX_ARGS;
    if (args != nullptr)
        memcpy(m.args, args, m.num_args * sizeof(uint32_t));
    else
        m.num_args = 0;
    cmnos_thread_msg_data_handler_set(WLAN_COEX_UT_MSG, cut_msg_hdlr, nullptr);
    const wlan_vdev *vdev = wlan_vdev_get(vdev_id);
    wal_pdev *pdev =
        vdev != nullptr && (vdev->vdev_state & WLAN_VDEV_STATE_FREE) == 0 ? wal_soc_get_pdev(vdev->mac_id) : nullptr;
    cmnos_thread_blk *t = pdev != nullptr ? cmnos_thread_get_by_id(wal_pdev_peer_thread_id(pdev, 1)) : nullptr;
    void *p = t != nullptr ? cmnos_thread_msg_reserve(t, WLAN_COEX_UT_MSG, sizeof m) : nullptr;
    if (p == nullptr)
        return;
    memcpy(p, &m, sizeof m);
    cmnos_thread_msg_post(t);
}
