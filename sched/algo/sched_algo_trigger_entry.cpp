/*
 * The entry through which every trigger of a TID reaches the scheduler
 * (see sched_algo_send_trigger in sched_algo_trigger.h): it hands the
 * trigger on.  It sits in a file of its own so that a test can link its
 * own entry ahead of the scheduler's library.
 */
#include "sched/sched_algo_trigger.h"

void sched_algo_send_trigger(wal_tid *tidq, const sched_trigger_msg *trig) { sched_algo_trigger_send(tidq, trig); }
