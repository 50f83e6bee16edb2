/*
 * Offload manager: registration of the WMI event interception hook.
 *
 * Called from the WMI service set-up; nothing here may fail other than by
 * its result.  Locking rule: none (set-up only).
 */
#include "wlan/offldmgr.h"

namespace {
uint32_t g_wmi_hook_name;
}

int offldmgr_register_wmi_hook(uint32_t name, wmi_send_hook_fn hook)
{
    wmi_svc_ctx *c = wmi_svc_ctx_get();
    if (c == nullptr)
        return -1;
    c->send_hook = hook;
    c->send_hook_arg = nullptr;
    g_wmi_hook_name = hook != nullptr ? name : 0;
    return 0;
}

uint32_t offldmgr_wmi_hook_name(void)
{
    return g_wmi_hook_name;
}

/* This form only marks the manager initialised: its receive lists and the
 * handlers of messages 1 and 87 come with the non-data receive dispatch. */
static uint32_t g_offldmgr_init;

void offldmgr_init(wlan_ctx *dev)
{
    (void)dev;
    g_offldmgr_init = 1;
}

uint32_t offldmgr_is_init(void)
{
    return g_offldmgr_init;
}
