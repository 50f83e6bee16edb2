/*
 * The timer service object of the PCIe-radio image's common OS layer: a
 * module that runs a timer service registers its object; the host-memory
 * set-up starts it once the memory it needs is in place.
 */
#pragma once

struct cmnos_timer_svc {
    void (*start)(void);
};

/* Registers the object (null: none). */
void cmnos_timer_svc_register(const cmnos_timer_svc *svc);
/* Calls the registered object's start operation; without one, nothing. */
void cmnos_timer_svc_start(void);
