/*
 * The state a channel change reaches below the WAL, laid afresh for a WAL
 * fixture that changes channels: the PHY/RF layer's channel-switch, reset,
 * calibration-trigger and HDS state, the baseband and transceiver objects
 * as the WHAL attach makes them (with the transceiver's command recorder),
 * the WAL's change state, the WHAL's switch context and coexistence, and
 * MAC 0's transmit state the switch's transmit reset uses.  Without it a
 * switch takes whichever path the state an earlier test left selects.
 */
#pragma once

#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_hca_testing.h"
#include "phy/phyrf_hds.h"
#include "phy/phyrf_reset.h"
#include "tests/support/trx_rec_rig.h"
#include "wal/wal_channel_change_testing.h"
#include "wal/wal_coex.h"
#include "whal/whal_chan_switch.h"
#include "whal/whal_coex_mci_testing.h"
#include "whal/whal_xmit_control.h"

namespace wal_test {

struct chan_switch_state {
    bool own_xmit_state = false;

    void lay()
    {
        phyrf_cs_state_init();
        phyrf_reset_Init();
        phyrf_cal_trig_state_init();
        phyrf_hds_log_clear();
        phyrf_hca_reset();
        trx_rec_rig::install();
        wal_chan_change_state_reset();
        whal_chan_switch_ctx_init(0);
        whal_coex_hw_reset();
        wal_coex_detach();
        own_xmit_state = whal_xmit_state_get(0) == nullptr;
        if (own_xmit_state)
            whal_xmit_state_alloc();
    }
    void clear()
    {
        if (own_xmit_state)
            whal_xmit_state_forget();
        own_xmit_state = false;
        wal_coex_detach();
    }
};

}  // namespace wal_test
