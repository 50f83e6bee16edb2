/*
 * HTC: the host-target communication layer over the copy engines.
 *
 * The "WLAN_HIF" thread init sets the endpoint credits once, on its own
 * thread, before the thread enters its loop; from then on only that thread
 * touches them.  An endpoint beyond the table is ignored rather than
 * written past.
 *
 * This first form keeps the credits; the HTC layer's own work completes
 * this module.
 */
#include "hostif/htc/htc.h"

namespace {
uint32_t g_htc_ep_credits[HTC_EP_COUNT];
}

void htc_ep_credit_update(uint32_t ep, uint32_t credits)
{
    if (ep >= HTC_EP_COUNT)
        return;
    g_htc_ep_credits[ep] = credits;
}

uint32_t htc_ep_credits_get(uint32_t ep)
{
    return ep < HTC_EP_COUNT ? g_htc_ep_credits[ep] : 0;
}
