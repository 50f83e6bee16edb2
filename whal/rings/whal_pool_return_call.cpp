/*
 * The return of a released pool buffer to its hardware buffer pool (see
 * whal_wbm.h): the pools' refill is the receive set-up's, and this entry
 * takes the buffer and does nothing more.  It sits in a file of its own so
 * that a test can link its own entry ahead of the WHAL's library.
 */
#include "whal/whal_wbm.h"

void whal_pool_buffer_return(void *vaddr) { (void)vaddr; }
