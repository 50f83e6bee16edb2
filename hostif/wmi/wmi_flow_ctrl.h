/*
 * WMI command flow control of the host interface: whether a command class
 * may proceed, the per-class in-flight counters, and the record of refused
 * commands.
 */
#pragma once

#include <cstdint>

#define WMI_CMD_CLASSES 2u
#define WMI_FLOW_CTRL_REFUSED_RING 30u

/* In-flight commands per class (0, 1): raised atomically by the admission
 * hook, lowered by wmi_flow_ctrl_cmd_done. */
extern uint32_t wmi_cmd_inflight[WMI_CMD_CLASSES];

/* 0: a command of the class may proceed now; non-zero: it must wait.  A
 * class other than 0 or 1 must wait. */
uint32_t wmi_flow_ctrl_check(uint32_t cmd_class);
/* Counts a refused command and keeps it in the ring of the last 30
 * refused ids (a repeat of the newest id only counts up, to 255). */
void wmi_flow_ctrl_note_refused(uint32_t cmd_id);
/* Lowers the class's in-flight counter by 1 unless it is 0; other classes
 * are ignored. */
void wmi_flow_ctrl_cmd_done(uint32_t cmd_class);

/* Holds or lets go a class (the host interface's decision; tests). */
void wmi_flow_ctrl_hold(uint32_t cmd_class, uint32_t hold);

struct wmi_flow_ctrl_refused {
    uint32_t cmd_id;
    uint8_t repeat;       /* saturates at 255 */
};
struct wmi_flow_ctrl_state {
    uint32_t refused_total;
    uint32_t ring_idx;    /* next slot to fill */
    wmi_flow_ctrl_refused ring[WMI_FLOW_CTRL_REFUSED_RING];
};
/* A copy of the refusal record. */
void wmi_flow_ctrl_state_get(wmi_flow_ctrl_state *out);
