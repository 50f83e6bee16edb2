/* Test seams of the debug trace ports (vdss_trace.h). */
#pragma once

#include <cstdint>

/* Forgets every mapping, block and state (a fresh chip window follows). */
void vdss_trace_reset(void);
/* The answer of the trace-allowed query the next initialisation takes
 * (1 in this image). */
void vdss_trace_allowed_set(uint32_t allowed);
/* The whole 4 KB pages of the registered block with this id (the pages
 * after its first 4 KB boundary), -1 for an unknown id. */
int32_t vdss_etr_mem_pages(uint32_t id);
