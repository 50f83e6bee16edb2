/*
 * Test seams of ratectrl: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "sched/ratectrl.h"

/* Empties the pool's book-keeping (WLAN off and tests). */
void rc_node_pool_reset(void);

void rc_posted_reset(void);
void rc_node_init_reset(void);

/* Forgets the attach's descriptor (its vdev pool and peer rate-set pools)
 * and the vdev records taken from it, for a run that lays the arenas they
 * live in afresh: rate control is then unattached until rc_attach runs
 * again. */
void rc_forget(void);
void rc_vdev_records_forget(void);
