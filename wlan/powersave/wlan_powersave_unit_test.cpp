/*
 * The power-save unit tests of the host (see wlan_powersave_unit_test.h).
 * An argument the host did not send reads as 0; a vdev without a station
 * power-save handle changes nothing.
 */
#include "wlan/powersave/wlan_powersave_unit_test.h"

#include "platform/log/wlan_log.h"
#include "wlan/powersave/wlan_powersave_sta.h"
#include "wlan/powersave/wlan_powersave_sta_sm.h"
#include "wlan/wlan_vdev.h"

#define PS_UT_LOG_MODULE 10u
#define PS_UT_LOG_INFO 1u

namespace {

struct ito_pattern {
    uint16_t ito_ms;
    uint16_t spec_ms;
};
const ito_pattern k_patterns[WLAN_PS_STA_UT_PATTERNS] = {
    {0, 0}, {30, 5}, {50, 5}, {80, 5}, {100, 5}, {200, 5}, {50, 10}, {100, 10}, {200, 10}};

uint32_t arg(uint32_t num_args, const uint32_t *args, uint32_t i)
{
    return args != nullptr && i < num_args ? args[i] : 0u;
}

void ito_set(uint32_t vdev_id, uint32_t ito_ms, uint32_t spec_ms)
{
    wlan_ps_sta_handle *h = wlan_ps_sta_handle_get(wlan_vdev_get(vdev_id));
    if (h == nullptr)
        return;
    const uint64_t ito = (uint64_t)ito_ms * 1000u, spec = (uint64_t)spec_ms * 1000u;
    PS_STA_SET_PARAM(h, PS_STA_PARAM_INACT, ito > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)ito);
    PS_STA_SET_PARAM(h, PS_STA_PARAM_SPEC_PERIOD, spec > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)spec);
}

}  // namespace

void wlan_powersave_ap_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    WLAN_LOG(PS_UT_LOG_MODULE,
             PS_UT_LOG_INFO,
             "wlan_powersave_ap_unit_test num_args = %d, vdev_id = %d,  arg[0] = %d ",
             num_args,
             vdev_id,
             arg(num_args, args, 0));
}

void wlan_powersave_sta_unit_test(uint32_t num_args, uint32_t *args, uint32_t vdev_id)
{
    WLAN_LOG(PS_UT_LOG_MODULE,
             PS_UT_LOG_INFO,
             "wlan_powersave_sta_unit_test vdev_id = %d, args[0] = %d, args[1] = %d, args[2] = %d, args[3] = %d",
             vdev_id,
             arg(num_args, args, 0),
             arg(num_args, args, 1),
             arg(num_args, args, 2),
             arg(num_args, args, 3));
    if (num_args == 0)
        return;
    switch (arg(num_args, args, 0)) {
    case WLAN_PS_STA_UT_ITO_CONFIG: {
        const uint32_t ito = arg(num_args, args, 1), spec = arg(num_args, args, 2);
        WLAN_LOG(PS_UT_LOG_MODULE, PS_UT_LOG_INFO, "STA PS ITO config ito=%d ms specWakeup=%d ms", ito, spec);
        ito_set(vdev_id, ito, spec);
        return;
    }
    case WLAN_PS_STA_UT_ITO_PATTERN: {
        const uint32_t p = arg(num_args, args, 1);
        if (p >= WLAN_PS_STA_UT_PATTERNS) {
            WLAN_LOG(PS_UT_LOG_MODULE, PS_UT_LOG_INFO, "STA PS Unit Test ignoring ITO = %d", p);
            return;
        }
        WLAN_LOG(PS_UT_LOG_MODULE,
                 PS_UT_LOG_INFO,
                 "STA PS ITO pattern %d ito %d ms specWakeup %d ms",
                 p,
                 k_patterns[p].ito_ms,
                 k_patterns[p].spec_ms);
        ito_set(vdev_id, k_patterns[p].ito_ms, k_patterns[p].spec_ms);
        return;
    }
    case WLAN_PS_STA_UT_ITO_USER_DEF: {
        const uint32_t pdev_id = arg(num_args, args, 1), ito = arg(num_args, args, 2), spec = arg(num_args, args, 3);
        WLAN_LOG(PS_UT_LOG_MODULE,
                 PS_UT_LOG_INFO,
                 "STA PS USER_DEF ITO config pdev_id=%d ito=%d ms specWakeup=%d ms",
                 pdev_id,
                 ito,
                 spec);
        for (uint32_t id = 0; id < WLAN_VDEV_TBL_SLOTS; id++) {
            const wlan_vdev *v = wlan_vdev_get(id);
            if (v == nullptr || (v->vdev_state & WLAN_VDEV_STATE_FREE) != 0 || v->ic_opmode != WLAN_IC_OPMODE_STA)
                continue;
            if (pdev_id == 0 || (uint32_t)v->mac_id + 1u == pdev_id)
                ito_set(id, ito, spec);
        }
        return;
    }
    default: return;
    }
}
