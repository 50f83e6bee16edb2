/*
 * Test seam of the MAC reset: a function whal_reset calls with its handle
 * and cause once the call is recorded (null: none).
 */
#pragma once

#include <cstdint>

struct whal_dev;
extern void (*whal_reset_observer)(whal_dev *whal, uint32_t cause);
