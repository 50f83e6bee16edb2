/*
 * Test seams of wal_ast: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_ast.h"

/* Back to no settings and zero counts (tests and WLAN off). */
void wal_ast_peer_reset(void);

/* Back to the default settings and zero counts (tests and WLAN off). */
void wal_ast_wds_reset(void);

void wal_ast_ml_ops_reset(void);
