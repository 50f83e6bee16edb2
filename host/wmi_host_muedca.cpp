/*
 * The MU EDCA parameters event (see wmi_host_muedca.h).
 */
#include "host/wmi_host_muedca.h"

#include "host/wmi_host_tlv.h"

using namespace host::wmi_decode;

namespace host {

bool wmi_muedca_params_decode(const uint8_t *p, size_t n, wmi_muedca_params &out, std::string *why)
{
    out = wmi_muedca_params{};
    tlv_reader r(p, 0, n);
    tlv_at f;
    if (!r.need(WMI_HOST_TAG_MUEDCA_PARAMS, 68, f, "mu edca parameters", why))
        return false;
    out.pdev_id_plus1 = rd32(p + f.val);
    for (size_t ac = 0; ac < 4; ac++) {
        out.aifsn[ac] = rd32(p + f.val + 4 + 4 * ac);
        out.ecwmin[ac] = rd32(p + f.val + 20 + 4 * ac);
        out.ecwmax[ac] = rd32(p + f.val + 36 + 4 * ac);
        out.timer[ac] = rd32(p + f.val + 52 + 4 * ac);
    }
    return r.rest_ok(why);
}

std::string wmi_muedca_event_detail(const wmi_event &e)
{
    if (e.id != WMI_HOST_EVT_MUEDCA_PARAMS)
        return "";
    wmi_muedca_params m;
    std::string why;
    if (!wmi_muedca_params_decode(e.payload.data(), e.payload.size(), m, &why))
        return "mu edca: malformed: " + why;
    auto four = [](const char *name, const std::array<uint32_t, 4> &v) {
        return fmt(" %s %u %u %u %u", name, v[0], v[1], v[2], v[3]);
    };
    return fmt("mu edca pdev %u:", m.pdev_id_plus1) + four("aifsn", m.aifsn) + four("ecwmin", m.ecwmin) +
           four("ecwmax", m.ecwmax) + four("timer", m.timer);
}

}  // namespace host
