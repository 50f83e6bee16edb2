/*
 * WMI: command reception and dispatch, event buffers and sending, and the
 * WLAN WMI service.  One header for the layers that register command
 * tables or send events; the pieces live in wmi_dispatch, wmi_evt and
 * wmi_svc.
 */
#pragma once

#include "hostif/wmi/wmi_dispatch.h"
#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_svc.h"
