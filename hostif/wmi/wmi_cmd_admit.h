/*
 * The WMI command admission hook: the class of a command id, the hook the
 * host interface asks before it lets a command through, and the completion
 * that the hook leaves in the command's context.
 */
#pragma once

#include <cstddef>
#include <cstdint>

/* Result of a refused admission: the class must wait. */
#define WMI_CMD_ADMIT_REFUSED 28

typedef void (*wmi_cmd_done_fn)(uint32_t cmd_class);

/* The two words of a command's context (owned by the caller) that the hook
 * writes when it admits the command. */
struct wmi_cmd_ctx {
    wmi_cmd_done_fn completion;
    uint32_t cmd_class;
};
static_assert(offsetof(wmi_cmd_ctx, cmd_class) == 4, "two words");

/* 1 for the listed control commands, 0 for every other id.  Pure. */
uint32_t wmi_cmd_classify(uint32_t cmd_id);
/* 0 admitted (class counted, ctx filled), 28 refused (nothing touched). */
int wmi_cmd_admit(uint32_t cmd_id, wmi_cmd_ctx *ctx);
/* The completion stored in an admitted command's context. */
void wmi_cmd_admit_done(uint32_t cmd_class);
