/*
 * The attached build's pdev parameter get: the chip reports its user
 * capability (parameter 123) from its eFuse block, where the integrated
 * chip has a variant field in its MAC.
 */
#pragma once

#include <cstdint>

struct wal_pdev;

/* Parameter 123: capability 1 of the chip's eFuse (whal_efuse_get_cap),
 * and 8 when the fuse holds no valid level; every other id as
 * wal_pdev_get_param_by_id_base answers it.  A null pdev answers 0. */
uint32_t wal_pdev_get_param_by_id_ext(wal_pdev *wp, uint32_t id);
/* The user capability when the fuse read fails. */
constexpr uint32_t WAL_PDEV_USER_CAP_NO_FUSE = 8u;
/* The eFuse capability parameter 123 reads. */
constexpr uint32_t WAL_PDEV_USER_CAP_EFUSE_CAP = 1u;
/* Init group 1 (through ext_wal_hooks_install): selects it. */
void ext_pdev_param_hooks_install(void);
