// The WAL tests' release of a home channel's alternate calibration-table
// index: a double of phyrf_cal_ReleaseAltTblIdx
// (tests/wal/phyrf_cal_alt_tbl_double.cpp, linked ahead of the PHY/RF
// layer's library) that keeps each release it was asked for and, as the
// image's, keeps no table.  Every test starts with none kept.
#pragma once

#include <cstdint>
#include <vector>

struct phyrf_phy_ctx;

struct phyrf_cal_alt_release {
    phyrf_phy_ctx *phy;
    uint16_t mhz;  /* the channel's primary frequency */
    uint32_t flag; /* 1: the channel became a home channel */
};
const std::vector<phyrf_cal_alt_release> &phyrf_cal_alt_releases(void);
