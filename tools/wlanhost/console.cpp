// What wlanhost prints (see console.h).
#include "tools/wlanhost/console.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace wlanhost {

double console::seconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0_).count();
}

std::string console::stamp() const
{
    char b[32];
    snprintf(b, sizeof b, "[%9.6f] ", seconds());
    return b;
}

/* Caller holds lock_.  One write per line, so that a line never mixes
 * with another process's output on the same terminal. */
void console::out(const std::string &line)
{
    if (broken_.load())
        return;
    std::string l = line + "\n";
    const char *p = l.data();
    size_t n = l.size();
    while (n > 0) {
        ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            broken_.store(true);
            return;
        }
        p += w;
        n -= (size_t)w;
    }
}

void console::note(const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).str("type", "note").str("text", line).text());
    else
        out(stamp() + line);
}

void console::message(const std::string &line, const std::vector<std::string> &details, json_obj j)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_) {
        json_obj o;
        o.real("t", seconds()).str("type", "message");
        o.merge(j).str("text", line);
        if (!details.empty())
            o.strs("detail", details);
        out(o.text());
        return;
    }
    if (quiet_)
        return;
    std::string s = stamp();
    out(s + line);
    for (const std::string &d : details)
        out(s + "   " + d);
}

void console::raw(const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    if (!json_)
        out(stamp() + line);
}

void console::image(bool err, const std::string &line)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj()
                .real("t", seconds())
                .str("type", "image")
                .str("stream", err ? "stderr" : "stdout")
                .str("text", line)
                .text());
    else
        out(stamp() + (err ? "image (stderr): " : "image: ") + line);
}

void console::record(const std::string &line, json_obj j)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).merge(j).text());
    else
        out(stamp() + line);
}

void console::failure(const std::string &line, json_obj j)
{
    std::lock_guard<std::mutex> g(lock_);
    if (json_)
        out(json_obj().real("t", seconds()).str("type", "failure").merge(j).text());
    std::string l = line + "\n";
    ssize_t w = ::write(2, l.data(), l.size());
    (void)w;
}

}  // namespace wlanhost
