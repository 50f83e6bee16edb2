// A strict JSON checker for the tests of tools that print JSON: whether a
// text is exactly one JSON value (RFC 8259: objects, arrays, strings with
// their escapes, numbers, true, false, null), and the top-level string
// fields of an object for a test to look at.
#pragma once

#include <cctype>
#include <map>
#include <string>

namespace test_support {

class json_check {
public:
    /* True when s is one JSON value with nothing but blanks around it. */
    static bool valid(const std::string &s)
    {
        json_check c(s);
        c.ws();
        return c.value(0) && (c.ws(), c.at_ == s.size());
    }

    /* The top-level fields of an object whose values are strings or
     * numbers, as their JSON text without quotes (escapes left as they
     * are); empty when s is no valid object. */
    static std::map<std::string, std::string> fields(const std::string &s)
    {
        std::map<std::string, std::string> out;
        if (!valid(s))
            return out;
        json_check c(s);
        c.ws();
        if (!c.eat('{'))
            return out;
        for (c.ws(); !c.eat('}');) {
            size_t k = c.at_;
            c.string();
            std::string key = s.substr(k + 1, c.at_ - k - 2);
            c.ws();
            c.eat(':');
            c.ws();
            size_t v = c.at_;
            c.value(0);
            std::string val = s.substr(v, c.at_ - v);
            if (!val.empty() && val[0] == '"')
                val = val.substr(1, val.size() - 2);
            out[key] = val;
            c.ws();
            c.eat(',');
            c.ws();
        }
        return out;
    }

private:
    explicit json_check(const std::string &s) : s_(s) {}

    bool eat(char ch)
    {
        if (at_ < s_.size() && s_[at_] == ch) {
            at_++;
            return true;
        }
        return false;
    }
    void ws()
    {
        while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
            at_++;
    }
    bool literal(const char *w)
    {
        for (size_t i = 0; w[i]; i++)
            if (!eat(w[i]))
                return false;
        return true;
    }
    bool string()
    {
        if (!eat('"'))
            return false;
        while (at_ < s_.size()) {
            unsigned char c = (unsigned char)s_[at_++];
            if (c == '"')
                return true;
            if (c < 0x20)
                return false;
            if (c != '\\')
                continue;
            if (at_ >= s_.size())
                return false;
            char e = s_[at_++];
            if (e == 'u') {
                for (int i = 0; i < 4; i++)
                    if (at_ >= s_.size() || !isxdigit((unsigned char)s_[at_++]))
                        return false;
            } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                return false;
            }
        }
        return false;
    }
    bool digits()
    {
        size_t from = at_;
        while (at_ < s_.size() && isdigit((unsigned char)s_[at_]))
            at_++;
        return at_ > from;
    }
    bool number()
    {
        eat('-');
        if (eat('0')) {
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits())
            return false;
        if (eat('e') || eat('E')) {
            if (!eat('+'))
                eat('-');
            if (!digits())
                return false;
        }
        return true;
    }
    bool value(int depth)
    {
        if (depth > 64 || at_ >= s_.size())
            return false;
        char c = s_[at_];
        if (c == '{' || c == '[') {
            char close = c == '{' ? '}' : ']';
            at_++;
            ws();
            if (eat(close))
                return true;
            for (;;) {
                if (c == '{') {
                    if (!string())
                        return false;
                    ws();
                    if (!eat(':'))
                        return false;
                    ws();
                }
                if (!value(depth + 1))
                    return false;
                ws();
                if (eat(close))
                    return true;
                if (!eat(','))
                    return false;
                ws();
            }
        }
        if (c == '"')
            return string();
        if (c == 't')
            return literal("true");
        if (c == 'f')
            return literal("false");
        if (c == 'n')
            return literal("null");
        return number();
    }

    const std::string &s_;
    size_t at_ = 0;
};

}  // namespace test_support
