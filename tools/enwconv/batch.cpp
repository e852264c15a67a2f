#include "batch.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "common.h"
#include "conversion.h"
#include "file_block.h"
#include "input_tree.h"
#include "output_file.h"
#include "writer.h"

namespace enwconv {

using namespace enwhost;

namespace fs = std::filesystem;

namespace {

// Outputs put in place together, with one sync of the file system for
// their data in place of a sync per file.
constexpr size_t GROUP_SIZE = 64;

// How an output's name is made from its input's: the input's extension
// replaced with the format's (cut.enw: cut.txt); the whole name kept
// before it, for documents whose names would clash (cut.enw.txt); last,
// with a mark made from the input's path as given, for documents of one
// name from different folders (cut.enw-1a2b3c4d.txt).
enum class Naming { Short, Full, Marked };

struct Job {
    std::string input, relative, output;
    Naming naming = Naming::Short;
    std::string renamedFrom;  // the short name, when a clash changed it
    bool takesName = true;    // converted, so its output takes part in naming
    bool fresh = false;       // its output's folder was made by this run: the name is free
    InputResult result;
    bool skipped = false;     // its output was there already (--skip-existing)
    bool written = false;
    std::unique_ptr<OutputFile> staged; // converted, waiting to be put in place
};

const char *status_of(const Job &j)
{
    if (j.skipped)
        return "skipped";
    if (j.result.failed || !j.written)
        return "failed";
    return j.result.warnings.empty() ? "converted" : "converted with warnings";
}

// A job that fails (or failed) to make its output: nothing is written.
void fail_job(Job &j, const std::string &cause)
{
    j.result.failed = true;
    j.result.errors.push_back(cause);
}

// The mark of a Marked name: the input's path as given, hashed.
std::string mark_of(const Job &j)
{
    constexpr uint32_t FNV_OFFSET = 2166136261u, FNV_PRIME = 16777619u; // FNV-1a, 32 bits
    uint32_t mark = FNV_OFFSET;
    for (unsigned char ch : j.input)
        mark = (mark ^ ch) * FNV_PRIME;
    char text[16];
    std::snprintf(text, sizeof text, "-%08x.", mark);
    return text;
}

// The output's name from `name`, the input's path under DIR, by the job's
// way of naming.
void apply_naming(const Options &o, const Job &j, fs::path &name)
{
    const std::string ext = o.format->extension;
    switch (j.naming) {
    case Naming::Short:
        name.replace_extension(ext);
        break;
    case Naming::Full:
        name += "." + ext;
        break;
    case Naming::Marked:
        name += mark_of(j) + ext;
        break;
    }
}

// The same for a file name alone (no slash in it, and neither "." nor
// ".."), by the same rule as a path's: its extension is from its last "."
// on, unless that is its first character.  Appended to `out`.
void append_named_file(const Options &o, const Job &j, std::string_view file, std::string &out)
{
    const char *const ext = o.format->extension;
    switch (j.naming) {
    case Naming::Short:
        if (const size_t dot = file.rfind('.'); dot != std::string_view::npos && dot != 0)
            file = file.substr(0, dot);
        out += file;
        if (ext[0] != '\0' && ext[0] != '.')
            out += '.';
        break;
    case Naming::Full:
        out += file;
        out += '.';
        break;
    case Naming::Marked:
        out += file;
        out += mark_of(j);
        break;
    }
    out += ext;
}

// A folder of outputs in its normal form, kept for the names after it: a
// batch lists its inputs folder by folder.
struct OutputFolder {
    bool known = false;
    std::string under; // the folder's path under DIR, as the input's
    std::string normal;
};

// The output's path: DIR joined with the input's path under it, named by
// the job's way of naming, in its normal form.  With `folder`, the normal
// form of the folder is taken from there when it is the one before, and
// the file name joined to it: the same path for every name but those that
// reach back into the folder ("." or ".."), an absolute path, or a folder
// that is the root, which are made whole.
std::string output_name(const Options &o, const Job &j, OutputFolder *folder = nullptr)
{
    const std::string_view relative(j.relative);
    const size_t slash = relative.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? relative : relative.substr(slash + 1);
    if (folder && !file.empty() && file != "." && file != ".." && relative[0] != '/') {
        const std::string_view under = slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash);
        if (!folder->known || folder->under != under) {
            folder->known = true;
            folder->under = under;
            folder->normal = (fs::path(o.outputDir) / folder->under).lexically_normal().string();
        }
        const std::string &dir = folder->normal;
        if (dir.empty() || dir.find_first_not_of('/') != std::string::npos) {
            std::string name;
            constexpr size_t MARK_AND_EXTENSION = 32; // room for what naming adds
            name.reserve(dir.size() + 1 + file.size() + MARK_AND_EXTENSION);
            if (!dir.empty() && dir != ".") {
                name = dir;
                if (dir.back() != '/')
                    name += '/';
            }
            append_named_file(o, j, file, name);
            return name;
        }
    }
    fs::path out = fs::path(o.outputDir) / j.relative;
    apply_naming(o, j, out);
    return out.lexically_normal().string();
}

// --- Planning: the jobs, their names, the folders they go to ---

// One job per entry of the inputs; entries that are not read fail at once
// with the reason.
std::vector<Job> collect(const Options &o)
{
    std::vector<InputEntry> entries = list_inputs(o.inputs, o.recursive, o.outputDir);
    std::vector<Job> jobs;
    jobs.reserve(entries.size());
    OutputFolder folder;
    for (InputEntry &e : entries) {
        Job &j = jobs.emplace_back();
        j.input = std::move(e.path);
        j.relative = std::move(e.relative);
        if (!e.problem.empty()) {
            fail_job(j, e.problem);
            j.takesName = false;
        } else {
            j.output = output_name(o, j, &folder);
        }
    }
    return jobs;
}

// The jobs among `candidates` whose outputs share a name, two or more to a
// name: the groups in the order of their names, each in input order.
std::vector<std::vector<size_t>> sharing_names(const std::vector<Job> &jobs, std::vector<size_t> candidates)
{
    const auto before = [&](size_t a, size_t b) {
        const int order = jobs[a].output.compare(jobs[b].output);
        return order < 0 || (order == 0 && a < b);
    };
    // A folder walked in name order gives its outputs in order, most often:
    // then one look at each pair says so, in place of a sort.
    if (!std::is_sorted(candidates.begin(), candidates.end(), before))
        std::sort(candidates.begin(), candidates.end(), before);
    std::vector<std::vector<size_t>> groups;
    for (size_t k = 0; k < candidates.size();) {
        size_t end = k + 1;
        while (end < candidates.size() && jobs[candidates[end]].output == jobs[candidates[k]].output)
            ++end;
        if (end - k > 1)
            groups.emplace_back(candidates.begin() + static_cast<long>(k), candidates.begin() + static_cast<long>(end));
        k = end;
    }
    return groups;
}

// Whether `j` will be converted, as the conversion will decide it: a file
// that the look at its start judges not a document is refused (but with
// --force).  Standard input, or anything but a regular file, is read
// once, so it is not looked at here.
bool will_convert(const Conversion &c, const Job &j)
{
    if (c.force || j.input == "-")
        return true;
    struct stat st;
    if (::stat(j.input.c_str(), &st) != 0)
        return false; // it fails when it is opened
    if (!S_ISREG(st.st_mode))
        return true; // a FIFO named on the command line: read by its conversion alone
    FileBlock block;
    std::string error;
    return open_input(j.input, block, error, true) &&
           identify_block(block.handle(), static_cast<uint64_t>(st.st_size), LOOK_SIZE).verdict != Verdict::NotDocument;
}

// Settles the names that clash: only inputs that will be converted take
// part, and when two or more of them would share a name, each takes the
// next way of naming until the names differ.  The names depend on the set
// of inputs, not on their order.  Those that clash still are refused by
// refuse_clashes().
void settle_names(const Options &o, const Conversion &c, std::vector<Job> &jobs)
{
    std::set<size_t> looked; // inputs identified here
    for (bool changed = true; changed;) {
        changed = false;
        std::vector<size_t> naming;
        for (size_t i = 0; i < jobs.size(); ++i)
            if (jobs[i].takesName)
                naming.push_back(i);
        for (std::vector<size_t> &group : sharing_names(jobs, std::move(naming))) {
            for (size_t i : group)
                if (looked.insert(i).second)
                    jobs[i].takesName = will_convert(c, jobs[i]);
            group.erase(std::remove_if(group.begin(), group.end(), [&](size_t i) { return !jobs[i].takesName; }),
                        group.end());
            if (group.size() < 2) {
                changed = true; // the names of those left out no longer count
                continue;
            }
            for (size_t i : group) {
                Job &j = jobs[i];
                if (j.naming == Naming::Marked)
                    continue;
                if (j.renamedFrom.empty())
                    j.renamedFrom = j.output;
                j.naming = j.naming == Naming::Short ? Naming::Full : Naming::Marked;
                j.output = output_name(o, j);
                changed = true;
            }
        }
    }
}

// Makes the folders the outputs go to.  An output in a folder this run
// made has a free name.  False with the cause when DIR itself cannot be
// made; a subfolder that cannot be made fails the jobs that go into it, and
// so does one that is a symbolic link, which is not followed (DIR itself
// may be one).
bool make_folders(const Options &o, std::vector<Job> &jobs, std::string &error)
{
    constexpr int MADE = 0, THERE = -1, LINK = -2; // else an errno value
    std::string top = fs::path(o.outputDir).lexically_normal().string();
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    std::map<std::string, int> made; // each folder, and what making it did
    auto make = [&](const fs::path &dir, auto &self) -> int {
        const std::string key = dir.string();
        auto known = made.find(key);
        if (known != made.end())
            return known->second;
        int result;
        struct stat st;
        if (::mkdir(key.c_str(), 0777) == 0) {
            result = MADE;
        } else if (errno == EEXIST) {
            const int got = key == top ? ::stat(key.c_str(), &st) : ::lstat(key.c_str(), &st);
            result = got != 0 ? errno : S_ISDIR(st.st_mode) ? THERE : S_ISLNK(st.st_mode) ? LINK : ENOTDIR;
        } else if (errno == ENOENT && dir.has_parent_path() && dir.parent_path() != dir) {
            const int parent = self(dir.parent_path(), self);
            result = parent > 0 || parent == LINK ? parent : ::mkdir(key.c_str(), 0777) == 0 ? MADE : errno;
        } else {
            result = errno;
        }
        made.emplace(key, result);
        return result;
    };
    if (const int e = make(top, make); e > 0) {
        error = std::strerror(e);
        return false;
    }
    // The outputs come folder by folder: the folder of the one before, up to
    // its last slash, is looked up once for all.
    bool looked = false;
    std::string lastFolder;
    fs::path dir;
    int e = 0;
    for (Job &j : jobs) {
        if (j.result.failed || !j.takesName)
            continue;
        const size_t slash = j.output.rfind('/');
        const size_t folderLength = slash == std::string::npos ? 0 : slash + 1;
        if (!looked || lastFolder.size() != folderLength || j.output.compare(0, folderLength, lastFolder) != 0) {
            looked = true;
            lastFolder.assign(j.output, 0, folderLength);
            dir = fs::path(j.output).parent_path();
            e = make(dir, make);
        }
        if (e == LINK)
            fail_job(j, dir.string() + ": a symbolic link in the output folder: not followed");
        else if (e > 0)
            fail_job(j, dir.string() + ": " + std::strerror(e));
        j.fresh = e == MADE;
    }
    return true;
}

// Refuses the inputs whose outputs would destroy what the batch reads or
// writes: an output that two of them would still share after
// settle_names(), or an output that is an input file (x.txt among the
// inputs of a batch into their own folder).  With --skip-existing an
// output that is there already is left alone, so it clashes with nothing.
void refuse_clashes(const Options &o, std::vector<Job> &jobs)
{
    std::vector<size_t> named; // the outputs that will be written
    std::unique_ptr<InputFiles> inputs; // made when an output may be one
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job &j = jobs[i];
        if (j.result.failed || !j.takesName)
            continue;
        struct stat st;
        if (!j.fresh && o.skipExisting && ::lstat(j.output.c_str(), &st) == 0)
            continue;
        named.push_back(i);
        if (j.fresh)
            continue;
        if (!inputs) {
            std::vector<std::string> names;
            for (const Job &k : jobs)
                names.push_back(k.input);
            inputs = std::make_unique<InputFiles>(names);
        }
        if (const std::string input = inputs->named_by(j.output); !input.empty())
            fail_job(j, j.output + ": " +
                            (input == j.input ? std::string("is this input") : "is the input " + shown_name(input)) +
                            ": its conversion would replace it");
    }
    for (const std::vector<size_t> &group : sharing_names(jobs, std::move(named)))
        for (size_t k = 0; k < group.size(); ++k)
            fail_job(jobs[group[k]], jobs[group[k]].output + ": also the output of " +
                                         shown_name(jobs[group[k == 0 ? 1 : 0]].input));
}

// --- The report: one JSON line per input, in input order, each written
// once the input's output is in place (or it has failed), so that after
// an interruption every line stands for a finished input ---

std::string report_line(const Job &j)
{
    std::string warnings, errors, reasons;
    for (const std::string &r : j.result.reasons)
        reasons += (reasons.empty() ? "" : ",") + json_string(r);
    for (const std::string &w : j.result.warnings)
        warnings += (warnings.empty() ? "" : ",") + json_string(w);
    for (const std::string &e : j.result.errors)
        errors += (errors.empty() ? "" : ",") + json_string(e);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", j.result.seconds);
    // Names as JSON strings, with their bytes beside them when they are not
    // UTF-8; a name not given is null.
    auto name = [](const char *key, const std::string &value, bool given) {
        return given ? json_name_members(key, value) : json_string(key) + ":null";
    };
    return "{" + name("input", j.input, true) + "," + name("output", j.output, j.written || j.skipped) + "," +
           name("renamed_from", j.renamedFrom, !j.renamedFrom.empty()) +
           ",\"status\":" + json_string(status_of(j)) + ",\"verdict\":" +
           (j.result.identified ? json_string(verdict_name(j.result.verdict)) : "null") + ",\"warnings\":[" +
           warnings + "],\"errors\":[" + errors + "],\"reasons\":[" + reasons +
           "],\"bytes_read\":" + std::to_string(j.result.bytesRead) +
           ",\"paragraphs\":" + (j.result.paragraphs >= 0 ? std::to_string(j.result.paragraphs) : "null") +
           ",\"seconds\":" + seconds + "}\n";
}

class Report {
public:
    explicit Report(const std::vector<Job> &jobs) : jobs_(jobs), done_(jobs.size(), false) {}
    ~Report()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // Checks `path` as the report's name and opens it (emptied).  False
    // with the cause for an input, an output, or a name that cannot be
    // written.  Nothing is opened when `path` is empty.
    bool open(const std::string &path, std::string &error)
    {
        path_ = path;
        if (path.empty())
            return true;
        if (path == "-") { // standard output
            path_ = "standard output";
            fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
            if (fd_ < 0)
                error = std::strerror(errno);
            return fd_ >= 0;
        }
        struct stat st;
        const bool exists = ::stat(path.c_str(), &st) == 0;
        // Names compared with every link followed, the report's (which may
        // lead to an output not made yet) and those of the outputs' folders.
        std::string target = path;
        if (!follow_links(target, error))
            return false;
        std::error_code ec;
        const fs::path report = fs::weakly_canonical(target, ec);
        std::map<std::string, fs::path> folders;
        auto resolved = [&](const std::string &output) {
            const fs::path name(output);
            auto known = folders.find(name.parent_path().string());
            if (known == folders.end()) {
                std::error_code failed;
                known = folders.emplace(name.parent_path().string(), fs::weakly_canonical(name.parent_path(), failed))
                            .first;
            }
            return known->second / name.filename();
        };
        for (const Job &j : jobs_) {
            struct stat out;
            if (j.takesName && (resolved(j.output) == report ||
                                (exists && ::stat(j.output.c_str(), &out) == 0 && out.st_dev == st.st_dev &&
                                 out.st_ino == st.st_ino))) {
                error = "is the output of " + shown_name(j.input) + ": the report would replace it";
                return false;
            }
        }
        if (exists) {
            std::vector<std::string> names;
            for (const Job &j : jobs_)
                names.push_back(j.input);
            if (const std::string input = InputFiles(names).named_by(path); !input.empty()) {
                error = "is the input " + shown_name(input) + ": the report would replace it";
                return false;
            }
        }
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd_ < 0) {
            error = std::strerror(errno);
            return false;
        }
        return true;
    }

    // Job `index` is finished: its line, and those of the finished jobs
    // after it, are written once every job before it is.
    void finished(size_t index)
    {
        std::lock_guard<std::mutex> hold(lock_);
        done_[index] = true;
        std::string lines;
        for (; next_ < done_.size() && done_[next_]; ++next_)
            if (fd_ >= 0)
                lines += report_line(jobs_[next_]);
        if (!lines.empty() && error_ == 0)
            error_ = write_whole(fd_, lines);
    }

    // False with the cause when a line could not be written.
    bool close(std::string &error)
    {
        if (fd_ < 0)
            return true;
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && error_ == 0)
            error_ = errno;
        if (error_ != 0)
            error = std::string("cannot write: ") + std::strerror(error_);
        return error_ == 0;
    }

    const std::string &path() const { return path_; }

private:
    const std::vector<Job> &jobs_;
    std::mutex lock_;
    std::vector<bool> done_;
    size_t next_ = 0; // the first job whose line is not written
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

// --- Converting ---

// Reads a document without writing anything: a skipped input's verdict and
// warnings.
class Discard : public DocumentListener {
public:
    bool wants_layout() const override { return false; }
    bool wants_tab_positions() const override { return false; }
};

// One input into its own file, written as -o writes one but for the sync
// and the rename, which commit_group() does for several outputs at once.
void run_job(const Options &o, const Conversion &c, Job &j)
{
    if (j.result.failed)
        return; // refused in planning
    const DocumentInfo info{base_name(j.input), 0, 1};
    struct stat st;
    if (!j.fresh && o.skipExisting && ::lstat(j.output.c_str(), &st) == 0) {
        Discard nothing;
        j.result = convert_one(c, j.input, &nothing, nullptr, info);
        j.skipped = !j.result.failed;
        return;
    }
    auto file = std::make_unique<OutputFile>();
    std::string error;
    if (!file->open(j.output, error, j.fresh ? OutputFile::Name::Free : OutputFile::Name::Made))
        return fail_job(j, j.output + ": " + error);
    Writer out(OutputFile::write_to, file.get());
    OutputListeners to = make_listeners(o, c, out);
    if (to.generator)
        to.generator->begin_output(OutputInfo{1});
    j.result = convert_one(c, j.input, to.generator.get(), to.trace.get(), info);
    if (to.generator)
        to.generator->end_output();
    if (!out.flush())
        return fail_job(j, j.output + ": " + (out.write_errno() ? file->failed_step() + ": " : "") + out.error());
    if (j.result.status(o.strict) == ConversionStatus::Failed)
        return; // the old output, if any, stays as it was
    if (!file->stage(error))
        return fail_job(j, j.output + ": " + error);
    j.staged = std::move(file);
}

// The file systems that outputs go to, one folder on each: synced once a
// group is staged (for the data) and once at the end (for the renames).
class FileSystems {
public:
    void add(const std::string &dir)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!seenDirs_.insert(dir).second)
            return;
        struct stat st;
        if (::stat(dir.c_str(), &st) == 0 && seenDevices_.insert(st.st_dev).second)
            dirs_.push_back(dir);
    }
    // The first that fails, with its cause; empty when all are synced.
    std::string sync(std::string &error)
    {
        std::vector<std::string> dirs;
        {
            std::lock_guard<std::mutex> hold(lock_);
            dirs = dirs_;
        }
        for (const std::string &d : dirs)
            if (!OutputFile::sync_file_system(d, error))
                return d;
        return std::string();
    }

private:
    std::mutex lock_;
    std::set<std::string> seenDirs_;
    std::set<dev_t> seenDevices_;
    std::vector<std::string> dirs_;
};

// Puts the outputs `group` staged in place: their data made durable with
// one sync of each file system they are on, in place of a sync per file,
// then each put at its name.  The renames are made durable by the next
// group's sync, and by one at the end of the batch.
void commit_group(const std::vector<Job *> &group, FileSystems &fileSystems)
{
    for (Job *j : group)
        fileSystems.add(j->staged->directory());
    std::string error;
    const std::string failed = fileSystems.sync(error);
    for (Job *j : group) {
        std::string why = failed.empty() ? std::string() : failed + ": " + error;
        if (failed.empty() && j->staged->put_in_place(why))
            j->written = true;
        else
            fail_job(*j, j->output + ": " + why);
        j->staged.reset(); // an output not put in place is discarded
    }
}

// The progress bar: one line on standard error, redrawn in place by one
// thread, and ended with a newline (also when a signal ends the run).
class Progress {
public:
    Progress(bool shown, size_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
    // These are called with the batch's lock held.
    void done(uint64_t bytes)
    {
        ++files_;
        bytes_ += bytes;
    }
    // Takes the bar off the line, for a message.
    void clear()
    {
        if (!drawn_)
            return;
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
        drawn_ = false;
        note_open_line(false);
    }
    // Draws the bar when something changed since it was drawn.
    // At most every REDRAW_AFTER seconds, but for the last state (`last`).
    void draw(bool last = false)
    {
        constexpr double SHOW_AFTER = 1.0;    // seconds: a short batch shows no bar
        constexpr double REDRAW_AFTER = 0.1;  // seconds between two states drawn
        constexpr int BAR = 24;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (!shown_ || elapsed < SHOW_AFTER || total_ == 0 || (drawn_ && files_ == drawnFiles_) ||
            (drawn_ && !last && elapsed - drawnAt_ < REDRAW_AFTER))
            return;
        drawnAt_ = elapsed;
        const double share = static_cast<double>(files_) / static_cast<double>(total_);
        const int filled = static_cast<int>(share * BAR);
        const double rate = elapsed > 0 ? static_cast<double>(files_) / elapsed : 0;
        const double left = rate > 0 ? static_cast<double>(total_ - files_) / rate : 0;
        char line[160];
        int n = std::snprintf(line, sizeof line, "\r[%.*s%.*s] %zu/%zu files, %.1f MB, %.0f files/s, %.0f s left",
                              filled, "########################", BAR - filled, "------------------------",
                              files_, total_, static_cast<double>(bytes_) / 1e6, rate, left);
        width_ = n > 0 ? static_cast<size_t>(n) : 0;
        std::fputs(line, stderr);
        std::fflush(stderr);
        drawn_ = shownOnce_ = true;
        drawnFiles_ = files_;
        note_open_line(true);
    }
    // The last state drawn, if it is not on the line yet, and the line
    // ended.
    void end()
    {
        if (!shownOnce_)
            return;
        draw(true);
        std::fputc('\n', stderr);
        note_open_line(false);
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    size_t total_, files_ = 0, drawnFiles_ = 0;
    uint64_t bytes_ = 0;
    Clock::time_point start_;
    bool drawn_ = false;    // on the line now
    bool shownOnce_ = false; // drawn at all
    double drawnAt_ = 0;     // seconds from the start, when last drawn
    size_t width_ = 0;
};

// Staged outputs keep their descriptors open while there are enough: the
// limit is raised as far as the system lets the process, and what the
// workers do not need (an input, an output and a spool or zip file each,
// and some to spare) is left to the staged outputs.
void limit_descriptors(unsigned workers)
{
    constexpr rlim_t PER_WORKER = 4, SPARE = 32;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return OutputFile::limit_open_staged(0);
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t needed = PER_WORKER * workers + SPARE;
    const rlim_t left = limit.rlim_cur > needed ? limit.rlim_cur - needed : 0;
    OutputFile::limit_open_staged(static_cast<int>(std::min<rlim_t>(left, INT32_MAX)));
}

// Converts the jobs on o.jobs threads, putting the outputs in place in
// groups and telling the report as each input is finished.
void convert_all(const Options &o, const Conversion &c, std::vector<Job> &jobs, Report &report,
                 FileSystems &fileSystems)
{
    std::mutex lock;
    std::condition_variable finished;
    Progress progress(!o.quiet && ::isatty(STDERR_FILENO), jobs.size());
    std::atomic<size_t> next{0};
    size_t done = 0;
    const size_t threads = std::min<size_t>(o.jobs, jobs.size());
    // A job's errors and warnings from the ones given on; called with the
    // lock held.
    auto report_messages = [&](const Job &j, size_t errorsFrom, size_t warningsFrom) {
        if (errorsFrom < j.result.errors.size() || warningsFrom < j.result.warnings.size())
            progress.clear();
        complain_of(j.input, j.result, errorsFrom, warningsFrom);
    };
    // Staged outputs wait in `staged` until GROUP_SIZE of them are there; the
    // worker that stages the last takes them all and puts them in place
    // while the others go on converting.
    std::vector<Job *> staged;
    auto put_in_place = [&](const std::vector<Job *> &group) {
        std::vector<size_t> before;
        for (const Job *j : group)
            before.push_back(j->result.errors.size());
        commit_group(group, fileSystems);
        {
            std::lock_guard<std::mutex> hold(lock);
            for (size_t k = 0; k < group.size(); ++k)
                report_messages(*group[k], before[k], group[k]->result.warnings.size());
        }
        for (const Job *j : group)
            report.finished(static_cast<size_t>(j - jobs.data()));
    };
    // A full group goes to a thread of its own, so that the worker that
    // filled it goes on converting while the group's sync waits for the
    // disk.  One such thread at a time: while it is busy a worker puts its
    // group in place itself, as every worker did before, so the syncs
    // still overlap.  (A thread for each group, as many at once as there
    // are workers, made the syncs contend at -j 12.)
    std::mutex committing;
    std::condition_variable committed;
    bool commitBusy = false;
    std::thread committer;
    auto hand_over = [&](const std::vector<Job *> &group) {
        {
            std::lock_guard<std::mutex> hold(committing);
            if (threads > 1 && !commitBusy) {
                if (committer.joinable())
                    committer.join(); // done: it cleared commitBusy under the lock
                // The thread takes a copy (64 pointers at most), so that the
                // group is still here to put in place if it cannot start.
                try {
                    committer = std::thread([&, group] {
                        put_in_place(group);
                        std::lock_guard<std::mutex> done(committing);
                        commitBusy = false;
                        committed.notify_all();
                    });
                    commitBusy = true;
                    return;
                } catch (const std::system_error &) {
                }
            }
        }
        put_in_place(group);
    };
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            Job &j = jobs[i];
            run_job(o, c, j);
            std::vector<Job *> full;
            const bool staging = j.staged != nullptr; // once staged, the job is another thread's to put in place
            {
                std::lock_guard<std::mutex> hold(lock);
                report_messages(j, 0, 0);
                if (staging) {
                    staged.push_back(&j);
                    if (staged.size() >= GROUP_SIZE)
                        full.swap(staged);
                }
                progress.done(j.result.bytesRead);
                ++done;
                if (threads <= 1)
                    progress.draw();
                // The drawing thread wakes by itself to draw; woken for
                // each job, it would cost a switch of threads per file.
                if (done == jobs.size())
                    finished.notify_one();
            }
            if (!staging)
                report.finished(i);
            if (!full.empty())
                hand_over(full);
        }
    };
    // With one job at a time this thread converts; with more, N workers do
    // and this thread draws the progress bar.
    std::vector<std::thread> pool;
    if (threads > 1) {
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(worker);
        std::unique_lock<std::mutex> hold(lock);
        while (done < jobs.size()) {
            finished.wait_for(hold, std::chrono::milliseconds(200));
            progress.draw();
        }
    } else {
        worker();
    }
    for (std::thread &t : pool)
        t.join();
    {
        std::unique_lock<std::mutex> hold(committing);
        committed.wait(hold, [&] { return !commitBusy; });
    }
    if (committer.joinable())
        committer.join();
    if (!staged.empty())
        put_in_place(staged);
    std::lock_guard<std::mutex> hold(lock);
    progress.end();
}

} // namespace

int run_batch(const Options &o, const Conversion &c)
{
    // Set up: DIR, the jobs and their names, the report; an error here is
    // one message and the usage status, before anything is converted.
    struct stat st;
    if (::stat(o.outputDir.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        complain(o.outputDir, "--output-dir names a folder: this is not one");
        return EXIT_USAGE;
    }
    std::vector<Job> jobs = collect(o);
    settle_names(o, c, jobs);
    std::string error;
    if (!make_folders(o, jobs, error)) {
        complain(o.outputDir, "--output-dir: " + error);
        return EXIT_USAGE;
    }
    Report report(jobs);
    if (!report.open(o.report, error)) {
        complain(o.report, "--report: " + error);
        return EXIT_USAGE;
    }
    refuse_clashes(o, jobs);
    for (const Job &j : jobs)
        if (!j.renamedFrom.empty() && !j.result.failed)
            complain(shown_name(j.input), "written as " + j.output + ": " + j.renamedFrom +
                                              " would be another document's output too");

    limit_descriptors(o.jobs);
    FileSystems fileSystems;
    convert_all(o, c, jobs, report, fileSystems);

    bool failed = false, warned = false;
    for (const Job &j : jobs) {
        failed = failed || (!j.skipped && !j.written) ||
                 (j.skipped && j.result.status(o.strict) == ConversionStatus::Failed);
        warned = warned || !j.result.warnings.empty();
    }
    // The renames made durable.
    const std::string notSynced = fileSystems.sync(error);
    if (!notSynced.empty()) {
        complain(notSynced, error);
        failed = true;
    }
    if (!report.close(error)) {
        complain(report.path(), error);
        failed = true;
    }
    // Strict is in `failed` already: an input it fails is not written.
    return exit_status(enwhost::status_of(failed, warned, false));
}

} // namespace enwconv
