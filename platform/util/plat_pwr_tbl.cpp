/*
 * The platform's power table (see plat_pwr_tbl.h): storage only.
 */
#include "platform/util/plat_pwr_tbl.h"

namespace {

plat_pwr_tbl_entry g_tbl[PLAT_PWR_TBL_ENTRIES];

}  // namespace

plat_pwr_tbl_entry *plat_pwr_tbl_get(void) { return g_tbl; }
