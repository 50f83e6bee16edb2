/*
 * Test seams of whal_ast: the resets that put its state back as an image
 * start leaves it, for the tests, fuzz targets and benchmarks that
 * run it many times in one process.
 */
#pragma once

#include "whal/whal_ast.h"

void whal_ast_cmd_reset(void);
