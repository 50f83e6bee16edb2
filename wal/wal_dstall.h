/*
 * The pdev's data-stall monitor configuration.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* The configuration word parameter 58 gave a pdev, and how often. */
struct wal_dstall_cfg_rec {
    uint32_t count;
    uint32_t value;
};
/* The record of MAC mac_id (null outside the soc). */
const wal_dstall_cfg_rec *wal_dstall_cfg_get(uint32_t mac_id);
