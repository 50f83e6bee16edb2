/*
 * Bus time-out monitor (AHB time-out blocks and NOC error loggers).
 */
#pragma once

/* Starts the monitor; the platform thread's start. */
void abt_init(void);
