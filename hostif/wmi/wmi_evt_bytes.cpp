/*
 * An event sent from a payload the caller built (wmi_evt.h): the sender
 * the platform's reporters are given, so that they fill no WMI event
 * buffer themselves.
 */
#include "hostif/wmi/wmi_evt.h"

#include <cstring>

bool wmi_event_send_bytes(uint32_t cls, uint32_t event_id, const uint8_t *payload, uint32_t len)
{
    wmi_evt_buf *evt = wmi_event_alloc(cls, len);
    if (evt == nullptr)
        return false;
    memcpy(evt->payload, payload, len);
    wmi_event_send(evt, event_id, len);
    return true;
}
