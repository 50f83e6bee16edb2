/*
 * Hooks between the stand-in's own files (not for image code).
 */
#pragma once

namespace kora_internal {

/* Runs first on every new stand-in thread, before the entry: per-thread
 * set-up of the exception path (alternate signal stack). */
void thread_started(void);

}  // namespace kora_internal
