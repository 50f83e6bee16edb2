/*
 * Device framework internals shared by its attach side (dal_device.cpp) and
 * its driver side (dal_driver.cpp).  Nothing outside core/dal includes it.
 */
#pragma once

#include "core/dal/dal_device.h"

/* The framework lock; both do nothing before the first registration. */
void dal_fw_lock(void);
void dal_fw_unlock(void);

/* True when the handle's device context counts exactly one client: the
 * first after an attach, the last before a detach.  Local handles only. */
bool dal_is_first_or_last_client(DalDeviceHandle *h);

/* After a successful local attach, with the lock held: the first client's
 * Init.  A failed Init detaches the handle, clears *handle and is
 * returned. */
DALResult dal_first_client_init(DalDeviceHandle **handle);
