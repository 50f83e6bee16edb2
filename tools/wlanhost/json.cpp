// One-line JSON objects for wlanhost --json (see json.h).
#include "tools/wlanhost/json.h"

#include <cstdio>

namespace wlanhost {

std::string json_string(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                char b[8];
                snprintf(b, sizeof b, "\\u%04x", c);
                out += b;
            } else {
                out.push_back((char)c);
            }
        }
    }
    return out + "\"";
}

json_obj &json_obj::real(const char *key, double v)
{
    char b[32];
    snprintf(b, sizeof b, "%.6f", v);
    return raw(key, b);
}

json_obj &json_obj::strs(const char *key, const std::vector<std::string> &v)
{
    std::string a = "[";
    for (size_t i = 0; i < v.size(); i++)
        a += (i ? "," : "") + json_string(v[i]);
    return raw(key, a + "]");
}

json_obj &json_obj::raw(const char *key, const std::string &json)
{
    if (!body_.empty())
        body_ += ",";
    body_ += json_string(key) + ":" + json;
    return *this;
}

}  // namespace wlanhost
