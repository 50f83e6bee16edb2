/*
 * What the files of the OS abstraction share among themselves and with no
 * one else.
 */
#pragma once

/* Part of osal_init(): sets up timer groups A and B, once. */
void osal_timer_groups_init(void);
