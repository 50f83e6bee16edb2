/*
 * The run of a UMAC recovery step the firmware asked for itself (see
 * umac_recovery.h): this image runs no step's reset sequence on its own
 * request, and the entry takes the step and does nothing more.  It sits in
 * a file of its own so that a test can link its own entry ahead of the
 * WAL's library.
 */
#include "wal/umac_recovery.h"

void umac_recovery_step_run(uint32_t step) { (void)step; }
