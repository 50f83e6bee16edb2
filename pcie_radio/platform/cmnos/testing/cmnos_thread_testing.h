/*
 * Test seams of cmnos_thread: a block made outside cmnos_thread_create
 * (with its FIFOs laid by the test) answers cmnos_thread_get_by_id for its
 * id, so messages to that WLAN thread id land in FIFOs the test drains.
 */
#pragma once

#include "pcie_radio/platform/cmnos/cmnos_thread.h"

/* Binds id (0-9) to blk (null unbinds). */
void cmnos_thread_id_bind(uint32_t thread_id, cmnos_thread_blk *blk);
