// A local handle of the interrupt controller whose ISR registration and
// unregistration are a test's fakes, for tests that run a driver without
// the device framework's real controller behind it.
#pragma once

#include "core/dal/dal_device.h"
#include "core/dal/dal_interrupt.h"

namespace fake_intr_ctrl {

using register_isr_fn = DALResult (*)(uint32_t, DalDeviceHandle *, DALInterruptID, DALISR, DALISRCtx, uint32_t);
using unregister_fn = DALResult (*)(uint32_t, DalDeviceHandle *, DALInterruptID);

/* Storage of one handle; handle() fills it with the fakes each call. */
struct ctrl {
    DalSlotFn vtbl[DAL_LOCAL_VTBL_LEN] = {};
    DalDeviceHandle h{};

    DalDeviceHandle *handle(register_isr_fn reg, unregister_fn unreg)
    {
        vtbl[DALINTRCTRL_SLOT_REGISTER_ISR] = reinterpret_cast<DalSlotFn>(reg);
        vtbl[DALINTRCTRL_SLOT_UNREGISTER] = reinterpret_cast<DalSlotFn>(unreg);
        h.dwDalHandleId = DALDEVICE_LOCAL_HANDLE_ID;
        h.pVtbl = reinterpret_cast<const DalDevice *>(vtbl);
        h.dwVtblLen = DAL_LOCAL_VTBL_LEN;
        return &h;
    }
};

}  // namespace fake_intr_ctrl
