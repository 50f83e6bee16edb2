/*
 * The reorder engine's cache command for an address-search entry (see
 * whal_ast.h): no command ring carries it in this image, so it does
 * nothing.  It sits in a file of its own so that a test can link its own
 * entry ahead of the MAC layer's library.
 */
#include "whal/whal_ast.h"

void whal_reo_ast_cache_cmd(uint16_t index, uint32_t op) { (void)index, (void)op; }
