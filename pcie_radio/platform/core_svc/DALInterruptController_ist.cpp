/*
 * The interrupt service thread's step before a Kora registration in the
 * PCIe-radio image: none.  The thread goes straight from the controller's
 * lock to the interrupt's registration or handling, with no call to Kora
 * that depends on the protection domain's id.
 */
#include "core/dal/dal_interrupt.h"

void intc_ist_before_register(void *) {}
