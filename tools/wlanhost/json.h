/*
 * One JSON object on one line, built field by field: what wlanhost --json
 * prints for each message, event, step and the summary.  Strings are
 * escaped whole (quotes, backslashes, control characters, and bytes that
 * are not ASCII as \u00XX), so any text of the image prints as valid JSON.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wlanhost {

std::string json_string(const std::string &s);

class json_obj {
public:
    json_obj &str(const char *key, const std::string &v) { return raw(key, json_string(v)); }
    json_obj &num(const char *key, uint64_t v) { return raw(key, std::to_string(v)); }
    json_obj &snum(const char *key, int64_t v) { return raw(key, std::to_string(v)); }
    json_obj &real(const char *key, double v);
    json_obj &boolean(const char *key, bool v) { return raw(key, v ? "true" : "false"); }
    json_obj &strs(const char *key, const std::vector<std::string> &v);
    /* A value that is already JSON (an object or an array). */
    json_obj &raw(const char *key, const std::string &json);
    /* Appends the other object's fields. */
    json_obj &merge(const json_obj &o)
    {
        if (!o.body_.empty())
            body_ += (body_.empty() ? "" : ",") + o.body_;
        return *this;
    }
    bool empty() const { return body_.empty(); }
    std::string text() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

}  // namespace wlanhost
