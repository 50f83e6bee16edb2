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
