/*
 * HTC: endpoints and credits.
 */
#pragma once

#include <cstdint>

#define HTC_EP_COUNT 16u

/* Sets the send credits of an endpoint; endpoints beyond the table are
 * ignored. */
void htc_ep_credit_update(uint32_t ep, uint32_t credits);
uint32_t htc_ep_credits_get(uint32_t ep);
