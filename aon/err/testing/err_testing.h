/*
 * Test seam of the error path (aon/err/err.h): what the tests use to put
 * it back as the program's start leaves it.
 */
#pragma once

#include "aon/err/err.h"

/* Empties the callback table and forgets the error record, the fault
 * address and the exception mark (tests only: the program registers its
 * callbacks once, and an error path never ends). */
void err_reset_for_test(void);
