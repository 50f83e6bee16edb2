/*
 * Test seams of plat_pool_tbl: the reset that puts its state back as an
 * image start leaves it, for the tests, fuzz targets and benchmarks whose
 * arenas (and so pools) are laid again in one process.
 */
#pragma once

#include "platform/mem/plat_pool_tbl.h"

/* Forgets every entry. */
void plat_pool_tbl_forget(void);
