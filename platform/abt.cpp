/*
 * Bus time-out monitor: watches the radio subsystem's AHB time-out blocks
 * and NOC error loggers and stops the image on a hung slave.
 *
 * The platform thread starts it once at its start.  This first form
 * configures no monitor (as when the configuration names none) and
 * returns; the bus-error handlers' own work completes it.
 */
#include "platform/abt.h"

void abt_init(void)
{
}
