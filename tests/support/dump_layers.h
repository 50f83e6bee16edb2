/*
 * The PHY/RF layer's, the MAC layer's and the WAL's debug tables registered
 * as their attaches register them, for a test that drives the platform's
 * crash, live and trace dumps without attaching the layers; the scope's end
 * puts back their absence, so no later test finds them by chance.
 */
#pragma once

#include "phy/phyrf_crash.h"
#include "platform/debug/plat_dump_ops.h"
#include "wal/wal_soc_dev_hw.h"
#include "whal/whal_crash.h"

namespace test_support {

inline void dump_layers_register()
{
    phyrf_dump_ops_register();
    whal_dump_ops_register();
    wal_dump_ops_register();
}

inline void dump_layers_forget()
{
    plat_dump_phy_ops_register(nullptr);
    plat_dump_mac_ops_register(nullptr);
    plat_dump_wal_ops_register(nullptr);
}

struct dump_layers {
    dump_layers() { dump_layers_register(); }
    ~dump_layers() { dump_layers_forget(); }
    dump_layers(const dump_layers &) = delete;
    dump_layers &operator=(const dump_layers &) = delete;
};

}  // namespace test_support
