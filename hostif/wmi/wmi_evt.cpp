/*
 * WMI event buffers and sending: least working form.
 */
#include "hostif/wmi/wmi.h"

wmi_evt_buf *wmi_event_alloc(uint32_t cls, uint32_t size)
{
    (void)cls, (void)size;
    return nullptr;
}
