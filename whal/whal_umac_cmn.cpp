/*
 * UMAC common state of the WHAL.  The recovery that sets the global state
 * word does not run in this image, so the word stays 0; callers read it
 * on their own threads without a lock.
 */
#include "whal/whal_umac_cmn.h"

uint32_t whal_get_global_state_word(void) { return 0; }
