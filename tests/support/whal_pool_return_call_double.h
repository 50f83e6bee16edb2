// The WAL tests' return of a released pool buffer: a double of
// whal/rings/whal_pool_return_call.cpp (tests/wal/whal_pool_return_call_double.cpp,
// linked ahead of the WHAL's library) that, like the image's, gives the
// buffer to no pool and keeps each address it was handed.  Every test
// starts with none kept.
#pragma once

#include <vector>

/* The buffers handed back since the test started, oldest first. */
std::vector<void *> whal_pool_returns(void);
