/*
 * Test seams of ulog_diag: what tests, fuzz targets and benchmarks use to
 * look into the module or put it back as an image start leaves it.
 */
#pragma once

#include "core/ulog/ulog_diag.h"

/* Forgets the host handles (tests). */
void ulogdiag_forget_handles(void);
