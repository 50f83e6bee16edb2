// The per-packet power's surroundings for tests: the component objects,
// the TPC state and the transceiver's TPC answers laid afresh, the PHY on a channel with a
// transmit chain mask, and scripted target, CTL and non-HT answers.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "phy/ctl/phyrf_tpc_setup.h"
#include "phy/phyrf/phyrf_afc.h"
#include "phy/phyrf/phyrf_afc_tpc.h"
#include "phy/phyrf/phyrf_regulatory_ctl.h"
#include "phy/phyrf_bdf.h"
#include "phy/phyrf_bdf_testing.h"
#include "phy/phyrf_chan_switch.h"
#include "phy/phyrf_ctx.h"
#include "phy/phyrf_reset.h"
#include "phy/tpc/phyrf_tpc_lpi.h"
#include "phy/tpc/phyrf_tpc_pkt.h"
#include "tests/support/hca_rig.h"
#include "tests/wlan/wlan_log_capture.h"

namespace tpc_rig {

inline phyrf_phy_ctx *lay(uint16_t mhz, uint16_t tx_mask = 3)
{
    hca_rig::components_lay();
    phyrf_reset_Init();
    phyrf_bdf_reset();
    phyrf_tpc_pkt_reset();
    phyrf_tpc_trx_reset();
    phyrf_tpc_setup_forget();
    phyrf_lpi_reset();
    phyrf_regulatory_ctl_reset();
    phyrf_afc_tpc_reset();
    g_phyrf_power_type6G = 0;
    phyrf_afc_SetResponse(PHYRF_AFC_EIRP_NONE, PHYRF_AFC_PSD_NONE);
    wal_channel c{};
    c.mhz = c.band_center_freq1 = mhz;
    phyrf_cs_state_get()->cur_chan = c;
    phyrf_phy_ctx *phy = phyrf_GetPhyCtx(0);
    phyrf_reset_SetCurChanMasks(phy, tx_mask, tx_mask);
    return phy;
}

/* The rate power tables' target of each chain given, chain by chain. */
inline void target(uint32_t rix, std::initializer_list<int16_t> per_chain)
{
    uint32_t c = 0;
    for (const int16_t p : per_chain)
        phyrf_tpc_SetRateTarget(rix, c++, p);
}

inline void ctl(std::initializer_list<int16_t> per_chain, uint8_t glut = 0)
{
    int16_t l[PHYRF_TPC_CHAINS] = {PHYRF_TPC_NO_LIMIT, PHYRF_TPC_NO_LIMIT, PHYRF_TPC_NO_LIMIT, PHYRF_TPC_NO_LIMIT};
    uint32_t c = 0;
    for (const int16_t p : per_chain)
        l[c++] = p;
    phyrf_tpc_trx_set_ctl(0, l, glut);
}

inline void nonht(std::initializer_list<int16_t> per_chain)
{
    int16_t o[PHYRF_TPC_CHAINS] = {};
    uint32_t c = 0;
    for (const int16_t p : per_chain)
        o[c++] = p;
    phyrf_tpc_trx_set_nonht(0, o);
}

/* The regulatory limit of a chain index on every band. */
inline void reg_limit(uint32_t chain_idx, int16_t limit)
{
    phyrf_tpc_config &c = phyrf_tpc_pkt_state_get(nullptr)->cfg;
    c.maxRegAllowedPower[chain_idx] = limit;
    c.maxRegAllowedPower6GEIRP[chain_idx] = limit;
}

/* The host packet log as the per-packet power sees it: it takes the
 * record's class while on, has room for one record at a time and keeps
 * each committed record with its type, sub-type and MAC id.  Install in
 * SetUp, uninstall in TearDown. */
struct pktlog_record {
    uint32_t type, length, subtype, mac_id;
    std::vector<uint8_t> bytes;
};
struct pktlog_log {
    bool on = true;
    bool room = true;
    uint32_t class_asked = 0xFFFFFFFFu;
    uint8_t buf[256];
    std::vector<pktlog_record> records;
};
inline pktlog_log &pktlog()
{
    static pktlog_log l;
    return l;
}
inline void pktlog_install()
{
    static const phyrf_tpc_pktlog_ops ops = {
        [](uint32_t cls) {
            pktlog().class_asked = cls;
            return pktlog().on;
        },
        [](void **d, uint32_t, uint32_t len) -> uint32_t {
            *d = pktlog().room && len <= sizeof(pktlog().buf) ? pktlog().buf : nullptr;
            if (*d != nullptr)
                std::memset(pktlog().buf, 0xA5, sizeof(pktlog().buf));
            return *d != nullptr;
        },
        [](void **d, uint32_t type, uint32_t len, uint32_t, uint32_t sub, uint32_t mac) {
            const uint8_t *b = static_cast<const uint8_t *>(*d);
            pktlog().records.push_back({type, len, sub, mac, std::vector<uint8_t>(b, b + len)});
        }};
    pktlog() = pktlog_log{};
    phyrf_tpc_pktlog_register(&ops);
}
inline void pktlog_uninstall() { phyrf_tpc_pktlog_register(nullptr); }

}  // namespace tpc_rig
