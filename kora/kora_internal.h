/*
 * Hooks between the stand-in's own files (not for image code).
 */
#pragma once

#include <cstdint>

namespace kora_internal {

/* Runs first on every new stand-in thread, before the entry: per-thread
 * set-up of the exception path (alternate signal stack). */
void thread_started(void);

/* Runs the destructors of the calling thread's thread-local keys now
 * (kora_tls.cpp): a stand-in thread ends its keys before its end mark. */
void tls_thread_end(void);

/* The calling thread's own record, read without a lock (safe in a signal
 * handler): its kora id and name, or 0 and nullptr on a thread that has
 * none yet. */
int32_t self_id_nolock(void);
const char *self_name_nolock(void);

/* The physical address of vaddr in a fixed mapping of a memory region
 * that has one (kora_region_map.cpp), and the bytes of the mapping from
 * there on; false when vaddr lies in no such mapping. */
bool fixed_map_translate(uint32_t vaddr, uint32_t *paddr, uint32_t *size);

}  // namespace kora_internal
