#include "host/image_proc.h"
#include "hostlink/hostlink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

extern char **environ;

namespace host {

using clock = std::chrono::steady_clock;

std::unique_ptr<image_proc> image_proc::start(const std::string &path,
                                              const std::vector<std::string> &args,
                                              const std::map<std::string, std::string> &env)
{
    std::unique_ptr<image_proc> p(new image_proc);
    char tmpl[] = "/tmp/kora_exit_XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0)
        return nullptr;
    close(fd);
    unlink(tmpl);
    p->record_path_ = tmpl;

    std::map<std::string, std::string> vars;
    for (char **e = environ; *e; e++) {
        const char *eq = strchr(*e, '=');
        if (eq)
            vars[std::string(*e, (size_t)(eq - *e))] = eq + 1;
    }
    vars["KORA_EXIT_RECORD"] = p->record_path_;
    /* A link name of its own (from the exit record's unique file name), so
     * that parallel images never meet; the caller's env may name another. */
    vars["WLANFW_LINK"] = "wlanfw" + p->record_path_.substr(p->record_path_.rfind('_'));
    for (auto &[k, v] : env)
        vars[k] = v;
    p->link_ = vars["WLANFW_LINK"];
    std::vector<std::string> envs;
    for (auto &[k, v] : vars)
        envs.push_back(k + "=" + v);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))
        return nullptr;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);

    std::vector<char *> argv{const_cast<char *>(path.c_str())};
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (auto &e : envs)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    int rc = posix_spawn(&p->pid_, path.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    p->out_fd_ = out[0];
    p->err_fd_ = err[0];
    if (rc != 0)
        return nullptr;
    return p;
}

image_proc::~image_proc()
{
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (out_fd_ >= 0)
        close(out_fd_);
    if (err_fd_ >= 0)
        close(err_fd_);
    unlink(record_path_.c_str());
    /* An image killed outright cannot remove its link files itself. */
    hostlink::remove_files(link_);
}

/* Reads what is there within timeout; false when both pipes are closed. */
bool image_proc::pump(std::chrono::milliseconds timeout)
{
    pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    int n = poll(fds, 2, (int)timeout.count());
    if (n <= 0)
        return n == 0;
    bool open = false;
    for (int i = 0; i < 2; i++) {
        if (fds[i].fd < 0)
            continue;
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            char buf[4096];
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0) {
                (i == 0 ? out_ : err_).append(buf, (size_t)r);
                open = true;
            } else {
                close(fds[i].fd);
                (i == 0 ? out_fd_ : err_fd_) = -1;
            }
        } else {
            open = true;
        }
    }
    return open || out_fd_ >= 0 || err_fd_ >= 0;
}

std::optional<std::string> image_proc::wait_for_line(bool err, const std::string &text,
                                                     std::chrono::milliseconds timeout)
{
    auto deadline = clock::now() + timeout;
    size_t scanned = 0;
    for (;;) {
        const std::string &s = err ? err_ : out_;
        size_t pos;
        while ((pos = s.find('\n', scanned)) != std::string::npos) {
            std::string line = s.substr(scanned, pos - scanned);
            scanned = pos + 1;
            if (line.find(text) != std::string::npos)
                return line;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || (out_fd_ < 0 && err_fd_ < 0))
            return std::nullopt;
        if (!pump(std::min(left, std::chrono::milliseconds(100))) && out_fd_ < 0 && err_fd_ < 0)
            return std::nullopt;
    }
}

std::vector<std::string> image_proc::err_lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(err_);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

bool image_proc::kill(int sig) { return pid_ > 0 && !exited_ && ::kill(pid_, sig) == 0; }

std::optional<int> image_proc::wait_exit(std::chrono::milliseconds timeout)
{
    auto deadline = clock::now() + timeout;
    while (!exited_) {
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            exited_ = true;
            status_ = st;
            break;
        }
        if (clock::now() >= deadline)
            return std::nullopt;
        pump(std::chrono::milliseconds(20));
    }
    while (out_fd_ >= 0 || err_fd_ >= 0)
        if (!pump(std::chrono::milliseconds(200)))
            break;
    if (WIFEXITED(status_))
        return WEXITSTATUS(status_);
    return 128 + WTERMSIG(status_);
}

}  // namespace host
