// The WAL tests' transceiver parameter 18: a double of phyrf_GetTrxParam18
// (tests/wal/phyrf_trx_param18_double.cpp, linked ahead of the PHY/RF
// layer's library) that keeps what it was asked and answers as the
// image's (the preset byte unchanged).  Every test starts with the record
// cleared.
#pragma once

#include <cstdint>

struct phyrf_phy_ctx;

struct phyrf_trx_param18_rec {
    uint32_t count;
    /* the last call's */
    phyrf_phy_ctx *phy;
    uint8_t io;
    uint32_t no_rate;
    uint32_t rate;
};
const phyrf_trx_param18_rec *phyrf_trx_param18_get(void);
