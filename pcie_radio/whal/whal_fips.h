/*
 * The MAC's AES block engine of the PCIe-radio image, as the host's
 * known-answer test drives it: an engine and a key are chosen, then the
 * data goes through 16 bytes at a time.
 */
#pragma once

#include <cstdint>

#include "pcie_radio/whal/whal_dev.h"

#define WHAL_FIPS_BLOCK_BYTES 16u
/* Reads of the control register a block may stay busy for. */
#define WHAL_FIPS_POLL_READS 10u

/* Engine 0 or 1 into the control register's engine bit (the start and
 * key-size bits kept), then the key; another engine stops the image. */
void whal_fips_select_aes_engine_and_set_key(whal_dev *dev, uint32_t engine, const uint8_t *key, uint32_t key_len);
/* A key of 16 or 32 bytes: the key-size bit (start and engine bits kept)
 * and key_len / 4 key words; another length stops the image. */
void whal_fips_set_key(whal_dev *dev, const uint8_t *key, uint32_t key_len);
/* One block's steps: its input words, its start and wait (0, or -1 when
 * still busy after the poll reads), its output words. */
void whal_fips_load_block(whal_dev *dev, const uint32_t in[4]);
int32_t whal_fips_start_and_wait(whal_dev *dev);
void whal_fips_read_block(whal_dev *dev, uint32_t out[4]);
/* Every block of in (len bytes) into out: 0 (also for len 0), or 1 when a
 * block did not complete (the earlier blocks' outputs stored) or len is
 * not a whole number of blocks (the engine untouched). */
int32_t whal_fips_process(whal_dev *dev, const uint8_t *in, uint32_t len, uint8_t *out);
