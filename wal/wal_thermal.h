/*
 * Thermal throttling: the per-MAC context and its init request.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

#define WAL_THERMAL_LEVELS 4u
/* Thread message of the thermal work (kind 0: init). */
#define WAL_THERMAL_MSG_ID 82u

struct wal_thermal_ctx {
    wal_pdev *pdev;
    uint32_t level_stats[WAL_THERMAL_LEVELS];
    uint32_t init_requests;  /* thermal init requests seen */
};

/* Allocates the MAC's context and publishes it by MAC id. */
wal_thermal_ctx *wal_thermal_ctx_create(wal_pdev *pdev);
/* The context of a MAC, null before its pdev attach or out of range. */
wal_thermal_ctx *wal_thermal_ctx_get(uint32_t mac_id);
/* Requests the thermal init (message 82, kind 0) for the pdev. */
void wal_thermal_init_request(wal_pdev *pdev);
