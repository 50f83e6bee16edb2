/*
 * Protection-domain exit handling: the crash dump the platform takes when
 * the domain goes down, and the trace snapshot block it saves the tracer
 * state into.
 *
 * platform_init creates both once, on the platform thread.  This first
 * form creates neither (the exit handler then has nothing to dump into);
 * the exit handling's own work completes it.
 */
#include "platform/platform_pd_exit.h"

void plat_pd_exit_ctx_create(void)
{
}

void plat_trace_snapshot_create(void)
{
}
