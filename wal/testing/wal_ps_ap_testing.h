/*
 * Test seams of wal_ps_ap: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "wal/wal_ps_ap.h"

/* Forgets the commands, the sleeping stations and the bitmaps (tests, WLAN off). */
void wal_ps_ap_reset(void);

struct wal_peer;
struct wal_ps_buf_peer;
/* The power-save context of peer, null when it has none. */
const wal_ps_buf_peer *wal_ps_ap_ctx_get(const wal_peer *peer);
