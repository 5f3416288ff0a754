/*
 * Runs one conversion per item in forked children and relays their messages. RunBatch keeps a
 * fixed set of Worker slots: each round fills free slots through Start, polls the pipes of the
 * running children, passes complete lines to Reporter, and calls Reap when a pipe reaches its end.
 * End of file on the pipe is the signal that a child is finished, so the parent must not keep the
 * write end open. Reporter shares one terminal line with the messages, clearing and redrawing it
 * around them.
 */
#include "apps/zqtex/batch_convert.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// A slot is free while pid is -1; Start fills it and Reap frees it, so RunBatch can reuse it for
// the next item.
struct Worker {
    pid_t pid = -1;
    const BatchItem* item = nullptr;
    int output = -1;  // read end of the child's standard error
    std::string text;
};

// Standard error, with the progress line kept last on a terminal.
class Reporter {
public:
    Reporter(size_t total) : total_(total), terminal_(isatty(STDERR_FILENO) != 0) {}

    // The text must end in a newline, or the redrawn progress line would run on from it.
    void Say(const std::string& text) {
        Clear();
        Write(text);
        Draw();
    }
    void Done() {
        ++done_;
        Clear();
        Draw();
    }
    void Finish() { Clear(); }

private:
    void Clear() {
        if (terminal_ && drawn_) {
            Write("\r\033[K");
            drawn_ = false;
        }
    }
    void Draw() {
        if (terminal_) {
            Write("zqtex: " + std::to_string(done_) + " of " + std::to_string(total_) + " files done");
            drawn_ = true;
        }
    }
    static void Write(const std::string& text) {
        size_t at = 0;
        while (at < text.size()) {
            const ssize_t count = write(STDERR_FILENO, text.data() + at, text.size() - at);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return;
            }
            // write may take only part of the text, so the rest goes out on the next pass.
            at += static_cast<size_t>(count);
        }
    }

    size_t total_;
    size_t done_ = 0;
    bool terminal_;
    bool drawn_ = false;
};

// Starts one child that converts `item` with its standard error into a pipe.
bool Start(const BatchItem& item, const std::function<int(const BatchItem&)>& convert, Worker* worker) {
    int ends[2];
    if (pipe(ends) != 0) {
        return false;
    }
    // Flushed before fork, since the child inherits a copy of unwritten buffers and would print
    // that text again.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    if (pid == 0) {
        close(ends[0]);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
        const int status = convert(item);
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips the exit handlers and static destructors inherited from the parent, hence
        // the explicit flushes above. Only the low 8 bits of status reach waitpid.
        _exit(status);
    }
    close(ends[1]);
    worker->pid = pid;
    worker->item = &item;
    worker->output = ends[0];
    worker->text.clear();
    return true;
}

// The child's exit status once its pipe is closed, and *ending the line that tells how a child
// that did not exit ended.
int Reap(Worker* worker, std::string* ending) {
    close(worker->output);
    worker->output = -1;
    int status = 0;
    while (waitpid(worker->pid, &status, 0) < 0 && errno == EINTR) {
    }
    worker->pid = -1;
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    *ending = "zqtex: '" + worker->item->input + "': the conversion ended on signal " +
              std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "\n";
    return 1;
}

}  // namespace

int RunBatch(const std::vector<BatchItem>& items, unsigned parallel,
             const std::function<int(const BatchItem&)>& convert) {
    Reporter reporter(items.size());
    // Never resized after this, so the Worker pointers in owners stay valid. A parallel of 0 still
    // gets one slot, because with none the loop could not advance.
    std::vector<Worker> workers(parallel == 0 ? 1 : parallel);
    size_t next = 0;
    size_t running = 0;
    size_t failed = 0;
    while (next < items.size() || running > 0) {
        for (Worker& worker : workers) {
            if (worker.pid < 0 && next < items.size()) {
                if (!Start(items[next], convert, &worker)) {
                    reporter.Say("zqtex: '" + items[next].input +
                                 "': cannot start a conversion: " + std::strerror(errno) + "\n");
                    ++failed;
                    reporter.Done();
                } else {
                    ++running;
                }
                ++next;
            }
        }
        std::vector<pollfd> waiting;
        std::vector<Worker*> owners;
        for (Worker& worker : workers) {
            if (worker.pid >= 0) {
                waiting.push_back({worker.output, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        // Every start in this round failed; next has advanced, so the loop still ends.
        if (waiting.empty()) {
            continue;
        }
        if (poll(waiting.data(), waiting.size(), -1) < 0) {
            continue;  // interrupted: look again
        }
        for (size_t i = 0; i < waiting.size(); ++i) {
            // Any event leads to a read, since a closed pipe may report POLLHUP without POLLIN.
            if (waiting[i].revents == 0) {
                continue;
            }
            Worker& worker = *owners[i];
            char chunk[4096];
            const ssize_t count = read(worker.output, chunk, sizeof(chunk));
            if (count > 0) {
                worker.text.append(chunk, static_cast<size_t>(count));
                // Whole lines only, so that two files' messages never mix within a line.
                const size_t end = worker.text.rfind('\n');
                if (end != std::string::npos) {
                    reporter.Say(worker.text.substr(0, end + 1));
                    worker.text.erase(0, end + 1);
                }
                continue;
            }
            if (count < 0 && errno == EINTR) {
                continue;
            }
            // A last line without a newline was held back until now; it gets one here.
            if (!worker.text.empty()) {
                reporter.Say(worker.text + "\n");
            }
            std::string ending;
            failed += Reap(&worker, &ending) != 0 ? 1 : 0;
            if (!ending.empty()) {
                reporter.Say(ending);
            }
            --running;
            reporter.Done();
        }
    }
    // Cleared first so that the failure count does not run on from the progress line.
    reporter.Finish();
    if (failed > 0) {
        std::fprintf(stderr, "zqtex: %zu of %zu files failed\n", failed, items.size());
        return 1;
    }
    return 0;
}
