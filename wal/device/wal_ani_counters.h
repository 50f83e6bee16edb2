/*
 * Hands the ANI loop the MAC counters of a WHAL device (null detaches).
 */
#pragma once

struct whal_dev;
void wal_ani_counters_attach(const whal_dev *whal);
