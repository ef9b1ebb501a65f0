#include "RunProgram.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
// The C library's header (2.36) declares its functions without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

extern char** environ;

namespace {

constexpr std::chrono::minutes RunLimit{1};

bool LeftOut(const std::string& name, const std::vector<std::string>& unset) {
    for (const std::string& u : unset)
        if (u.ends_with('*') ? name.starts_with(u.substr(0, u.size() - 1)) : name == u)
            return true;
    return false;
}

// The test's environment less the variables left out and those set, then those set.
std::vector<std::string> EnvironmentOf(const TRunSetup& setup) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool keep = !LeftOut(name, setup.Unset);
        for (const auto& [set, value] : setup.Set)
            keep = keep && set != name;
        if (keep)
            env.push_back(entry);
    }
    for (const auto& [name, value] : setup.Set)
        env.push_back(name + "=" + value);
    return env;
}

// The file that a name without a slash stands for on PATH, as a shell finds it.
std::string ProgramFile(const std::string& program) {
    if (program.find('/') != std::string::npos)
        return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        const std::string file = (dir.empty() ? "." : dir) + "/" + program;
        if (access(file.c_str(), X_OK) == 0)
            return file;
        start = end + 1;
    }
    return program;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Standard input as a file that holds the input, read from its start.
int InputFile(const std::string& input) {
    const int fd = memfd_create("input", MFD_CLOEXEC);
    EXPECT_GE(fd, 0) << "memfd_create: " << std::strerror(errno);
    for (std::size_t done = 0; fd >= 0 && done < input.size();) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        EXPECT_GT(n, 0) << "writing standard input: " << std::strerror(errno);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// Where a standard stream of the child goes: a pipe read back (ends[0] the reading end), or
// the file, emptied, with ends[0] left at -1.
void OpenOutput(const std::string& file, int ends[2]) {
    if (file.empty())
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
    else
        ends[1] = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

// Reads what the child writes to the pipes until it has closed them and has ended; past
// the run's limit, fails the test and kills the child's group. True when it was killed.
bool ReadUntilEnded(pid_t pid, int out, int err, TRun& run, const std::string& shown) {
    // The third entry becomes readable when the child ends, whether or not it writes to a
    // pipe (its output may go to files).
    const int ended = pid > 0 ? pidfd_open(pid, 0) : -1;
    EXPECT_TRUE(pid <= 0 || ended >= 0) << "pidfd_open: " << std::strerror(errno);
    pollfd readers[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {ended, POLLIN, 0}};
    std::string* texts[2] = {&run.Out, &run.Err};
    const auto deadline = std::chrono::steady_clock::now() + RunLimit;
    bool killed = false;
    while (!killed && (readers[0].fd >= 0 || readers[1].fd >= 0 || readers[2].fd >= 0)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const int ready = poll(readers, 3, int(std::max<long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            ADD_FAILURE() << shown << " still ran after a minute, and was killed";
            kill(-pid, SIGKILL);
            killed = true;
        }
        if (readers[2].fd >= 0 && readers[2].revents != 0) {
            close(readers[2].fd);
            readers[2].fd = -1;
        }
        for (int i = 0; i < 2; ++i) {
            if (readers[i].fd < 0 || readers[i].revents == 0)
                continue;
            char buffer[65536];
            const ssize_t n = read(readers[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                close(readers[i].fd);
                readers[i].fd = -1;
            }
        }
    }
    for (const pollfd& r : readers)
        if (r.fd >= 0)
            close(r.fd);
    return killed;
}

} // namespace

TRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                const TRunSetup& setup) {
    std::string shown = program;
    for (const std::string& a : args)
        shown += " " + a;

    // Everything the child needs is made before the fork: after it, in a process that may
    // have other threads, the child only redirects, limits and executes.
    const std::string file = ProgramFile(program);
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> envTexts = EnvironmentOf(setup);
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<char*> envp = Pointers(envTexts);
    const std::string execFailed = "cannot run " + file + "\n";
    const rlimit limit{setup.FileLimit, setup.FileLimit};

    const int input = InputFile(setup.Input);
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    OpenOutput(setup.OutputFile, out);
    EXPECT_GE(out[1], 0) << "standard output of " << shown << ": " << std::strerror(errno);
    OpenOutput(setup.ErrorFile, err);
    EXPECT_GE(err[1], 0) << "standard error of " << shown << ": " << std::strerror(errno);

    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, which a hang ends whole
        dup2(input, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (setup.FileLimit > 0) {
            signal(SIGXFSZ, SIG_DFL);
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execve(file.c_str(), argv.data(), envp.data());
        (void)!write(STDERR_FILENO, execFailed.data(), execFailed.size());
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
    if (pid > 0)
        setpgid(pid, pid); // as the child does, whichever runs first
    close(input);
    close(out[1]);
    close(err[1]);

    TRun run;
    const bool killed = ReadUntilEnded(pid, out[0], err[0], run, shown);
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        run.Status = WEXITSTATUS(status);
    } else {
        if (!killed)
            ADD_FAILURE() << shown << " was ended by signal " << WTERMSIG(status);
        run.Status = 128 + WTERMSIG(status);
    }
    return run;
}

TRun RunCommand(TTextCommand& command, const std::vector<std::string>& args) {
    TRun run;
    run.Status = command(args, run.Out, run.Err);
    return run;
}

TRun RunCommand(TWriterCommand& command, const std::vector<std::string>& args) {
    TRun run;
    run.Status = command(
        args,
        [&](const std::string& text) {
            run.Out += text;
            return true;
        },
        run.Err);
    return run;
}

TRun RunCommand(TInputCommand& command, const std::vector<std::string>& args,
                const std::string& input) {
    TRun run;
    std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
    EXPECT_NE(in, nullptr) << "fmemopen: " << std::strerror(errno);
    run.Status = command(
        args, in,
        [&](const std::string& text) {
            run.Out += text;
            return true;
        },
        run.Err);
    std::fclose(in);
    return run;
}
