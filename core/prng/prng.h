/*
 * Random-number client: bytes from the root domain's generator "/dev/prng".
 */
#pragma once

#include <cstdint>

#define PRNG_KVI_GET_DATA 256
/* The one failure result: driver missing or refusing. */
#define PRNG_ERR_FAILED 4

/* KVI handle of "/dev/prng"; -1 until the first request opens it. */
extern int32_t prng_handle;

/* Fills buf with len random bytes: the driver's result in 8 bits (0 on
 * success), or PRNG_ERR_FAILED. */
uint8_t prng_get_data(uint8_t *buf, uint32_t len);
