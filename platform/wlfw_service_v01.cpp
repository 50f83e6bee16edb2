/*
 * Firmware service "wlfw" interface version 1: the codec's tables.
 *
 * This first form is an object without messages; the service's interface
 * tables complete it.
 */
#include "platform/wlfw_service_v01.h"

namespace {
const zeph_idl_type_table k_wlfw_types = {0, 0, 1, {}, nullptr, nullptr, nullptr, nullptr};
const zeph_idl_service_object k_wlfw_svc = {6, 1, WLFW_SERVICE_ID_V01, 6188, 0, 0, 0, 0,
                                            nullptr, nullptr, nullptr, &k_wlfw_types, 1, nullptr};
}

const zeph_idl_service_object *wlfw_get_service_object_v01(void)
{
    return &k_wlfw_svc;
}
