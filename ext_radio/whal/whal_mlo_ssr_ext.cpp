/*
 * The attached chip's WSIB SSR steps (whal_mlo_ssr_ext.h).
 */
#include "ext_radio/whal/whal_mlo_ssr_ext.h"

#include "chips/ext/wsib.h"
#include "ext_radio/regbase/reg_ops.h"
#include "ext_radio/regbase/wlsx_base.h"
#include "hw/hwio.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/cmnos/cmnos_delay.h"
#include "platform/log/wlan_log.h"
#include "whal/whal_umac_cmn.h"

// Pauses, resets and checks the WSIB bridge for multi-link SSR. The pause and idle bodies are
// reached through whal_mlo_ssr_ext_ops, and both first spend the configured wait. A pause ends
// with the master sync high, and the idle step lowers it again.
#define WHAL_SSR_EXT_LOG_MODULE 3u
#define WHAL_SSR_EXT_LOG_INFO 2u

const whal_mlo_ssr_ops whal_mlo_ssr_ext_ops = {whal_mlo_ssr_ext_pause, whal_mlo_ssr_ext_idle};

uint8_t g_whal_wsib_state;

namespace {
constexpr uint32_t k_step_shift = 16;
}  // namespace

uint32_t whal_mlo_ssr_ext_wait(void)
{
    // The upper half of the word is the step count: 0x000A0000 gives 10 steps, and 0 returns
    // without a read or a delay.
    const uint32_t steps = g_whal_umac_reset.wsib_wait >> k_step_shift;
    for (uint32_t i = 0; i < steps; i++) {
        (void)reg_read_field(EXT_WSIB_STATUS, 0, 32);
        cmnos_delay_us(1);
    }
    return steps;
}

void whal_mlo_ssr_wsib_reset(void)
{
    reg_rmw_field(EXT_WSIB_RESET, EXT_WSIB_RESET_BIT, 1, 1);
    cmnos_delay_us(WHAL_WSIB_RESET_HOLD_US);
    reg_rmw_field(EXT_WSIB_RESET, EXT_WSIB_RESET_BIT, 1, 0);
    // The sync goes up only after the reset bit has been released.
    hwio_write(wlsx_reg(EXT_WSIB_MASTER_SYNC), 1);
    WLAN_LOG(WHAL_SSR_EXT_LOG_MODULE, WHAL_SSR_EXT_LOG_INFO, "MLO_SSR WSIB Reset done & Master sync high");
}

void whal_mlo_ssr_ext_pause(uint32_t pause)
{
    reg_rmw_field(EXT_WSIB_CTRL, EXT_WSIB_PAUSE_BIT, 1, pause != 0 ? 1u : 0u);
    WLAN_LOG(WHAL_SSR_EXT_LOG_MODULE, WHAL_SSR_EXT_LOG_INFO, "MLO_SSR WSIB-pause:%u done", pause);
    // Releasing the pause changes neither the reset bit nor the master sync.
    if (pause == 0)
        return;
    (void)whal_mlo_ssr_ext_wait();
    whal_mlo_ssr_wsib_reset();
}

void whal_mlo_ssr_ext_idle(void)
{
    (void)whal_mlo_ssr_ext_wait();
    // Tests the recorded byte, not the status read during the wait.
    const bool wsib_idle = (g_whal_wsib_state & EXT_WSIB_STATE_BUSY) == 0;
    A_ASSERT_SRC_AT(wsib_idle, "whal_mlo_ssr", __LINE__);
    hwio_write(wlsx_reg(EXT_WSIB_MASTER_SYNC), 0);
    WLAN_LOG(WHAL_SSR_EXT_LOG_MODULE, WHAL_SSR_EXT_LOG_INFO, "MLO_SSR WSIB-idle:%u & Master sync low", 0u);
}
