// The files a run writes (outputs.h). Reads RunSettings (the paths); makes,
// renames and removes the outputs' new files.
//
// The state is the run's own and lives at file scope, because the signal
// handler and the exit handler must reach it: one slot per kind of output,
// and, for the signal handler, the new files' names in fixed buffers that
// are written before each file is made (a signal handler may call unlink,
// and nothing that allocates).
#include "driver/outputs.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/status.h"

namespace {

// Longest name of a new file the handlers can hold.
constexpr std::size_t kNameRoom = PATH_MAX + 64;
// Links followed before a path counts as a loop.
constexpr int kMostLinks = 40;

struct Slot {
    const char* what = nullptr;  // as messages name the file: "Output File"
    std::string given;           // the path as the statement gave it
    std::string target;          // the file the rename replaces, links followed
    std::string unfinished;      // its new file; empty when written directly
    int owner = -1;              // the new file open, holding its lock while the run lives (-1 none)
    bool direct = false;         // /dev/null: written where it stands
    bool prepared = false;
    bool started = false;
};

Slot g_slot[kOutputKinds];
bool g_settled = true;
// The new files' names for the signal handler; an empty name is none.
char g_unfinished[kOutputKinds][kNameRoom];

const int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

// The thread that runs the phases and settles the outputs.
pthread_t g_main_thread;

// Remove every new file, then let the signal end the program as it would
// have without this handler. A signal taken by another thread (the sums'
// second thread; the BLAS workers that the separation check's solver may
// start, with OPENBLAS_NUM_THREADS set, though they are started holding
// these signals, solver.h) is passed on to the main thread, so that it
// waits while the main thread holds signals for its renames.
extern "C" void outputs_on_signal(int signal_number)
{
    if (!pthread_equal(pthread_self(), g_main_thread)) {
        pthread_kill(g_main_thread, signal_number);
        return;
    }
    for (int k = 0; k < kOutputKinds; ++k)
        if (g_unfinished[k][0] != '\0') unlink(g_unfinished[k]);
    std::signal(signal_number, SIG_DFL);
    raise(signal_number);
}

void outputs_settle_stop(bool keep_report);

// A toolkit stop ends the program inside the toolkit: its record is kept
// as a driver stop's is.
extern "C" void outputs_at_exit()
{
    if (!g_settled) outputs_settle_stop(true);
}

void outputs_install_handlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_main_thread = pthread_self();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = outputs_on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    for (int s : kSignals) {
        struct sigaction old;
        // A signal the caller ignores (nohup) stays ignored.
        if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
    std::atexit(outputs_at_exit);
}

// The folder part and the name part of a path.
std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
std::string name_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once its links are followed: the path itself when
// it is no link (or names nothing), else the target of the last link (which
// may name nothing yet: a dangling link).
std::string follow_links(const std::string& path)
{
    std::string at = path;
    for (int hop = 0; hop < kMostLinks; ++hop) {
        struct stat status;
        if (lstat(at.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return at;
        std::string link(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(at.c_str(), &link[0], link.size());
        if (length < 0) return at;
        link.resize(static_cast<std::size_t>(length));
        at = !link.empty() && link[0] == '/' ? link : folder_of(at) + "/" + link;
    }
    return at;
}

// What a path names, for telling whether two paths name the same file: the
// device and inode of an existing file; for a file still to be made, those
// of the folder it goes into, and its name there.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;    // empty for an existing file
    bool known = false;  // false when neither the file nor its folder exists
};

FileIdentity identity_of(const std::string& path)
{
    struct stat status;
    if (stat(path.c_str(), &status) == 0) return {status.st_dev, status.st_ino, "", true};
    if (stat(folder_of(path).c_str(), &status) == 0) return {status.st_dev, status.st_ino, name_of(path), true};
    return {0, 0, path, false};
}

bool same_file(const FileIdentity& a, const FileIdentity& b)
{
    if (!a.known || !b.known) return !a.known && !b.known && a.name == b.name;
    return a.device == b.device && a.inode == b.inode && a.name == b.name;
}

bool is_dev_null(const struct stat& status)
{
    struct stat null_status;
    return S_ISCHR(status.st_mode) && stat("/dev/null", &null_status) == 0 && status.st_rdev == null_status.st_rdev;
}

struct Named {
    const char* what;
    std::string path;
    FileIdentity id;
    bool present;
    bool null_device;
};

// The files of a run: the inputs, then the outputs in OutputKind order.
enum FileIndex {
    kFileProgram,
    kFileData,
    kFilePredictData,
    kFileFirstOutput,
    kFiles = kFileFirstOutput + kOutputKinds
};

// Each file the run writes against every file it reads (the data file, the
// program file, the prediction data file) and every output before it.
DriverStatus outputs_check_pairs(const Named files[kFiles])
{
    for (int k = kFileFirstOutput; k < kFiles; ++k) {
        int against[kFiles];
        int n = 0;
        against[n++] = kFileData;
        against[n++] = kFileProgram;
        against[n++] = kFilePredictData;
        for (int j = kFileFirstOutput; j < k; ++j) against[n++] = j;
        const Named& a = files[k];
        for (int i = 0; i < n; ++i) {
            const Named& b = files[against[i]];
            if (!a.present || !b.present || (a.null_device && b.null_device)) continue;
            if (!same_file(a.id, b.id)) continue;
            if (a.path == b.path)
                return driver_fail("The %s would overwrite the %s: both are %s\n", a.what, b.what, a.path.c_str());
            return driver_fail("The %s would overwrite the %s: %s and %s are the same file\n", a.what, b.what,
                               a.path.c_str(), b.path.c_str());
        }
    }
    return {};
}

// A folder's advisory lock (flock), taken by a run while it sweeps and
// makes its new files there and while it renames them into place: runs
// that write into the same folders take their locks in one order (by
// device and inode), so that the renames of two runs never interleave and
// no two runs wait for each other. A folder that cannot be opened is not
// locked (the run goes on as it would without the lock).
struct FolderLock {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
};

FolderLock folder_open(const std::string& folder)
{
    FolderLock lock;
    lock.fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat status;
    if (lock.fd >= 0 && fstat(lock.fd, &status) == 0) {
        lock.device = status.st_dev;
        lock.inode = status.st_ino;
    }
    return lock;
}

// Lock the folders (each once, in the order of device and inode).
void folders_lock(std::vector<FolderLock>* locks)
{
    std::sort(locks->begin(), locks->end(), [](const FolderLock& a, const FolderLock& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    });
    std::vector<FolderLock> once;
    for (const FolderLock& lock : *locks) {
        if (lock.fd < 0) continue;
        if (!once.empty() && once.back().device == lock.device && once.back().inode == lock.inode) {
            close(lock.fd);
            continue;
        }
        while (flock(lock.fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        once.push_back(lock);
    }
    *locks = once;
}

// Release the folders (closing a folder releases its lock).
void folders_unlock(std::vector<FolderLock>* locks)
{
    for (const FolderLock& lock : *locks) close(lock.fd);
    locks->clear();
}

// Remove the unfinished files of earlier runs for the target name in its
// folder (the folder locked): only those whose lock can be taken, which
// proves that no live run owns them (a run holds the lock of its new file
// from before the folder is unlocked until the file is renamed or removed).
void outputs_sweep(const std::string& folder, const std::string& name)
{
    const std::string prefix = "." + name + ".logit-unfinished-";
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr) return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(entries))
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) found.push_back(entry->d_name);
    closedir(entries);
    for (const std::string& file : found) {
        const std::string path = folder + "/" + file;
        const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            unlink(path.c_str());
        close(fd);
    }
}

// Check one output and make its new file in the target's folder, with the
// permission bits of the file it replaces. The folder is locked while the
// unfinished files of earlier runs are swept and the new file is made and
// locked.
DriverStatus outputs_make(OutputKind kind)
{
    Slot& slot = g_slot[kind];
    const char* what = slot.what;
    const char* given = slot.given.c_str();
    struct stat status;
    const bool exists = stat(slot.target.c_str(), &status) == 0;
    if (exists && S_ISDIR(status.st_mode)) return driver_fail("Can't create %s: %s: it is a directory\n", what, given);
    if (exists && is_dev_null(status)) {
        slot.direct = true;
        slot.prepared = true;
        return {};
    }
    if (exists && !S_ISREG(status.st_mode))
        return driver_fail("Can't create %s: %s: it is not a regular file\n", what, given);
    const std::string folder = folder_of(slot.target);
    std::vector<FolderLock> locks = {folder_open(folder)};
    folders_lock(&locks);
    outputs_sweep(folder, name_of(slot.target));
    const std::string base = folder + "/." + name_of(slot.target) + ".logit-unfinished-" +
                             std::to_string(static_cast<long>(getpid()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        if (name.size() >= kNameRoom) break;
        // The name is known to the signal handler before the file exists.
        std::memcpy(g_unfinished[kind], name.c_str(), name.size() + 1);
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            g_unfinished[kind][0] = '\0';
            if (errno == EEXIST) continue;
            break;
        }
        if (exists) fchmod(fd, status.st_mode & 07777);
        // Owned while the run lives: the lock goes with the process.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        folders_unlock(&locks);
        slot.owner = fd;
        slot.unfinished = name;
        slot.prepared = true;
        return {};
    }
    folders_unlock(&locks);
    return driver_fail("Can't create %s: %s\n", what, given);
}

// Remove the new file of one output.
void outputs_drop(OutputKind kind)
{
    Slot& slot = g_slot[kind];
    if (!slot.unfinished.empty()) unlink(slot.unfinished.c_str());
    if (slot.owner >= 0) close(slot.owner);
    g_unfinished[kind][0] = '\0';
    slot = Slot{};
}

// Its data to the disk, then the new file over the old one (and the folder's
// entry to the disk); false when any step fails. The caller holds the
// folder's lock.
bool outputs_rename(OutputKind kind)
{
    Slot& slot = g_slot[kind];
    if (slot.direct || slot.unfinished.empty()) return true;
    if (slot.owner < 0 || fsync(slot.owner) != 0) return false;
    if (std::rename(slot.unfinished.c_str(), slot.target.c_str()) != 0) return false;
    g_unfinished[kind][0] = '\0';
    close(slot.owner);
    slot.owner = -1;
    const int folder = open(folder_of(slot.target).c_str(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    slot.unfinished.clear();
    return true;
}

// Lock the folders of the new files of the kinds marked in wanted.
std::vector<FolderLock> outputs_lock_folders(const bool wanted[kOutputKinds])
{
    std::vector<FolderLock> locks;
    for (int k = 0; k < kOutputKinds; ++k)
        if (wanted[k] && !g_slot[k].direct && !g_slot[k].unfinished.empty())
            locks.push_back(folder_open(folder_of(g_slot[k].target)));
    folders_lock(&locks);
    return locks;
}

void outputs_settle_stop(bool keep_report)
{
    g_settled = true;
    if (keep_report && g_slot[kOutputReport].started) {
        const bool report[kOutputKinds] = {true, false, false, false};
        std::vector<FolderLock> locks = outputs_lock_folders(report);
        if (outputs_rename(kOutputReport)) g_slot[kOutputReport] = Slot{};
        folders_unlock(&locks);
    }
    for (int k = 0; k < kOutputKinds; ++k) outputs_drop(static_cast<OutputKind>(k));
}

}  // namespace

DriverStatus outputs_prepare(const RunSettings* s, const char* program_path)
{
    const std::string* paths[kOutputKinds] = {&s->output_file, &s->save_file, &s->plot_file, &s->predict_file,
                                              &s->diag_file};
    const char* whats[kOutputKinds] = {"Output File", "Save File", "Plot File", "Prediction File", "Diagnostics File"};
    const bool wanted[kOutputKinds] = {true, true, s->plot != 0, s->predict != 0, s->diag != 0};
    Named files[kFiles] = {{"Program File", program_path, identity_of(program_path), true, false},
                           {"Data File", s->data_file, identity_of(s->data_file), true, false},
                           {"Prediction Data File", s->predict_data, identity_of(s->predict_data), s->predict != 0,
                            false}};
    for (int k = 0; k < kOutputKinds; ++k) {
        Slot& slot = g_slot[k];
        slot = Slot{};
        slot.what = whats[k];
        slot.given = *paths[k];
        slot.target = wanted[k] ? follow_links(slot.given) : "";
        struct stat status;
        // A loop of links (or a chain longer than the system follows) names
        // no file: its rename would replace the last link with a file.
        if (wanted[k] && (stat(slot.target.c_str(), &status) != 0 && errno == ELOOP))
            return driver_fail("Can't create %s: %s: its symbolic links form a loop\n", whats[k], slot.given.c_str());
        const bool null_device = wanted[k] && stat(slot.target.c_str(), &status) == 0 && is_dev_null(status);
        files[kFileFirstOutput + k] = {whats[k], slot.given, identity_of(slot.target), wanted[k], null_device};
    }
    DriverStatus status = outputs_check_pairs(files);
    if (!status.ok) return status;
    outputs_install_handlers();
    g_settled = false;
    for (int k = 0; k < kOutputKinds && status.ok; ++k)
        if (wanted[k]) status = outputs_make(static_cast<OutputKind>(k));
    if (!status.ok) outputs_settle_stop(false);
    return status;
}

std::string output_path(OutputKind kind, const RunSettings* s)
{
    const Slot& slot = g_slot[kind];
    if (slot.prepared) return slot.direct ? slot.target : slot.unfinished;
    const std::string* paths[kOutputKinds] = {&s->output_file, &s->save_file, &s->plot_file, &s->predict_file,
                                              &s->diag_file};
    return *paths[kind];
}

void output_started(OutputKind kind)
{
    g_slot[kind].started = true;
}

void output_dropped(OutputKind kind)
{
    outputs_drop(kind);
}

namespace {

// Rename every new file into place: a completed run.
// Every folder is locked first, so that the renames of another run into
// the same folders come wholly before or wholly after these.
DriverStatus outputs_settle_completed()
{
    g_settled = true;
    const bool every[kOutputKinds] = {true, true, true, true};
    std::vector<FolderLock> locks = outputs_lock_folders(every);
    for (int k = 0; k < kOutputKinds; ++k) {
        if (outputs_rename(static_cast<OutputKind>(k))) continue;
        DriverStatus failed = driver_fail("Can't write %s: %s\n", g_slot[k].what, g_slot[k].given.c_str());
        failed.write_failed = true;
        for (int j = 0; j < kOutputKinds; ++j) outputs_drop(static_cast<OutputKind>(j));
        folders_unlock(&locks);
        return failed;
    }
    folders_unlock(&locks);
    for (int k = 0; k < kOutputKinds; ++k) g_slot[k] = Slot{};
    return {};
}

}  // namespace

DriverStatus outputs_settle(const DriverStatus& status)
{
    if (g_settled) return status;
    // The renames of one run are not split by a signal: it is held until
    // every output is settled, and then ends the program.
    sigset_t held, before;
    sigemptyset(&held);
    for (int s : kSignals) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &before);
    DriverStatus settled = status;
    if (status.ok) settled = outputs_settle_completed();
    else outputs_settle_stop(!status.write_failed);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return settled;
}
