/*
 * MAC receive configuration.
 *
 * Keeps the filter word and the filter type per MAC (word 0 of
 * the MAC's receive record is what the WAL reads back before each change);
 * the filter bits are not mapped to registers.  Called on the
 * pdev's owning thread.
 */
#include "whal/whal_recv.h"

#include "whal/whal_dev.h"

namespace {

struct whal_recv_rec {
    uint32_t filter;
    uint32_t filter_type;
    uint32_t frame_type;
};

whal_recv_rec g_recv[WHAL_MAX_MACS];

whal_recv_rec *recv_of(whal_dev *whal)
{
    if (whal == nullptr || whal->mac_id >= WHAL_MAX_MACS)
        return nullptr;
    return &g_recv[whal->mac_id];
}

}  // namespace

void whal_recv_update_rx_filter(whal_dev *whal, uint32_t filter)
{
    if (whal_recv_rec *r = recv_of(whal))
        r->filter = filter;
}

uint32_t whal_recv_get_rx_filter(whal_dev *whal)
{
    whal_recv_rec *r = recv_of(whal);
    return r != nullptr ? r->filter : 0;
}

void whal_recv_set_filter_type(whal_dev *whal, uint32_t filter_type, uint32_t frame_type)
{
    if (whal_recv_rec *r = recv_of(whal)) {
        r->filter_type = filter_type;
        r->frame_type = frame_type;
    }
}

void whal_recv_get_filter_type(whal_dev *whal, uint32_t *filter_type, uint32_t *frame_type)
{
    whal_recv_rec *r = recv_of(whal);
    *filter_type = r != nullptr ? r->filter_type : 0;
    *frame_type = r != nullptr ? r->frame_type : 0;
}
