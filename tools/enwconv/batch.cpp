#include "batch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "common.h"
#include "output_file.h"
#include "writer.h"

namespace enwconv {

namespace fs = std::filesystem;

namespace {

// Outputs put in place together, with one sync of the file system for
// their data and one for their renames.
constexpr size_t GROUP_SIZE = 64;

struct Job {
    std::string input, output;
    InputResult result;
    bool skipped = false;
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

// The output's name: the input's path under DIR, its extension the format's.
std::string output_name(const std::string &dir, const fs::path &relative, const char *extension)
{
    fs::path out = fs::path(dir) / relative;
    out.replace_extension(extension);
    return out.string();
}

// The inputs, folders walked in name order with -r.  False with the
// reason when an input is a folder without -r or cannot be walked.
void collect(const Options &o, std::vector<Job> &jobs, std::vector<std::string> &problems)
{
    for (const std::string &name : o.inputs) {
        std::error_code ec;
        if (name != "-" && fs::is_directory(name, ec)) {
            if (!o.recursive) {
                problems.push_back(name + ": is a directory (-r converts the files under it)");
                continue;
            }
            std::vector<fs::path> files;
            for (fs::recursive_directory_iterator it(name, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec))
                    files.push_back(it->path());
            if (ec)
                problems.push_back(name + ": " + ec.message());
            std::sort(files.begin(), files.end());
            for (const fs::path &f : files) {
                Job j;
                j.input = f.string();
                j.output = output_name(o.outputDir, f.lexically_relative(name), o.format->extension);
                jobs.push_back(std::move(j));
            }
            continue;
        }
        Job j;
        j.input = name;
        j.output = output_name(o.outputDir, name == "-" ? fs::path("standard-input") : fs::path(name).filename(),
                               o.format->extension);
        jobs.push_back(std::move(j));
    }
}

// Refuses the inputs whose outputs would destroy what the batch reads or
// writes: an output named like an earlier input's (two inputs of one name
// from different folders, or x.enw beside x.doc), or an output that is an
// input file.  Such an input is not converted.  With --skip-existing an
// output that is there already is left alone, so it clashes with nothing.
void refuse_clashes(const Options &o, std::vector<Job> &jobs)
{
    std::vector<std::string> names;
    for (const Job &j : jobs)
        names.push_back(j.input);
    const InputFiles inputs(names);
    std::map<std::string, size_t> first; // an output's name, the job that writes it
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job &j = jobs[i];
        struct stat st;
        if (o.skipExisting && ::lstat(j.output.c_str(), &st) == 0)
            continue;
        std::string clash;
        auto named = first.emplace(fs::path(j.output).lexically_normal().string(), i);
        if (!named.second)
            clash = "also the output of " + shown_name(jobs[named.first->second].input);
        else if (const std::string input = inputs.named_by(j.output); !input.empty())
            clash = (input == j.input ? std::string("is this input") : "is the input " + shown_name(input)) +
                    ": its conversion would replace it";
        if (!clash.empty()) {
            j.result.failed = true;
            j.result.errors.push_back(j.output + ": " + clash);
        }
    }
}

// One input into its own file, written as -o writes one but for the sync
// and the rename, which commit_group() does for several outputs at once.
void run_job(const Options &o, const Conversion &c, Job &j)
{
    if (j.result.failed)
        return; // refused by refuse_clashes()
    struct stat st;
    if (o.skipExisting && ::lstat(j.output.c_str(), &st) == 0) {
        j.skipped = true;
        return;
    }
    std::error_code ec;
    fs::create_directories(fs::path(j.output).parent_path(), ec);
    if (ec) {
        j.result.failed = true;
        j.result.errors.push_back(j.output + ": " + ec.message());
        return;
    }
    auto file = std::make_unique<OutputFile>();
    std::string error;
    if (!file->open(j.output, error)) {
        j.result.failed = true;
        j.result.errors.push_back(j.output + ": " + error);
        return;
    }
    Writer out(OutputFile::write_to, file.get());
    OutputListeners to = make_listeners(o, c, out);
    if (to.generator)
        to.generator->begin_output(OutputInfo{1});
    j.result = convert_one(c, j.input, to.generator.get(), to.trace.get(), DocumentInfo{base_name(j.input), 0, 1});
    if (to.generator)
        to.generator->end_output();
    if (!out.flush()) {
        j.result.errors.push_back(j.output + ": " + (out.write_errno() ? file->failed_step() + ": " : "") +
                                  out.error());
        j.result.failed = true;
        return;
    }
    if (j.result.failed || (o.strict && !j.result.warnings.empty()))
        return; // the old output, if any, stays as it was
    if (!file->stage(error)) {
        j.result.errors.push_back(j.output + ": " + error);
        j.result.failed = true;
        return;
    }
    j.staged = std::move(file);
}

// Puts the outputs `group` staged in place: their data made durable with
// one sync of each file system they are on, in place of a sync per file,
// then each renamed over its name, then the renames made durable with one
// more sync of those file systems, in place of a sync per directory.
void commit_group(const std::vector<Job *> &group)
{
    // One directory on each file system the outputs are on.
    std::vector<std::string> fileSystems;
    std::set<dev_t> seen;
    for (Job *j : group) {
        struct stat st;
        const std::string dir = j->staged->directory();
        if (::stat(dir.c_str(), &st) == 0 && seen.insert(st.st_dev).second)
            fileSystems.push_back(dir);
    }
    auto sync_all = [&](std::string &error) {
        for (const std::string &d : fileSystems)
            if (!OutputFile::sync_file_system(d, error))
                return false;
        return true;
    };
    std::string error;
    const bool synced = sync_all(error);
    for (Job *j : group) {
        std::string why = error;
        if (synced && j->staged->put_in_place(why)) {
            j->written = true;
        } else {
            j->result.errors.push_back(j->output + ": " + why);
            j->result.failed = true;
        }
        j->staged.reset(); // an output not put in place is discarded
    }
    if (synced && !sync_all(error)) {
        // The outputs are in place, whole; only their durability is in doubt.
        for (Job *j : group)
            if (j->written)
                j->result.warnings.push_back(j->output + ": " + error);
    }
}

std::string report_line(const Job &j)
{
    std::string warnings, errors;
    for (const std::string &w : j.result.warnings)
        warnings += (warnings.empty() ? "" : ",") + json_string(w);
    for (const std::string &e : j.result.errors)
        errors += (errors.empty() ? "" : ",") + json_string(e);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", j.result.seconds);
    return "{\"input\":" + json_string(j.input) + ",\"output\":" + (j.written || j.skipped ? json_string(j.output) : "null") +
           ",\"status\":" + json_string(status_of(j)) + ",\"verdict\":" +
           (j.result.identified ? json_string(verdict_name(j.result.verdict)) : "null") + ",\"warnings\":[" +
           warnings + "],\"errors\":[" + errors + "],\"bytes_read\":" + std::to_string(j.result.bytesRead) +
           ",\"paragraphs\":" + (j.result.paragraphs >= 0 ? std::to_string(j.result.paragraphs) : "null") +
           ",\"seconds\":" + seconds + "}\n";
}

// The progress bar: one line on standard error, redrawn in place.
class Progress {
public:
    Progress(bool shown, size_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
    // Called with the lock held.
    void done(uint64_t bytes)
    {
        ++files_;
        bytes_ += bytes;
    }
    void clear()
    {
        if (drawn_) {
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
            drawn_ = false;
        }
    }
    void draw()
    {
        constexpr double SHOW_AFTER = 1.0; // seconds: a short batch shows no bar
        constexpr int BAR = 24;
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        if (!shown_ || elapsed < SHOW_AFTER || total_ == 0)
            return;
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
        drawn_ = true;
    }

private:
    using Clock = std::chrono::steady_clock;
    bool shown_;
    size_t total_, files_ = 0;
    uint64_t bytes_ = 0;
    Clock::time_point start_;
    bool drawn_ = false;
    size_t width_ = 0;
};

} // namespace

int run_batch(const Options &o, const Conversion &c)
{
    std::vector<Job> jobs;
    std::vector<std::string> problems;
    collect(o, jobs, problems);
    refuse_clashes(o, jobs);
    for (const std::string &p : problems)
        std::fprintf(stderr, "%s: %s\n", PROGRAM, p.c_str());

    std::mutex lock;
    std::condition_variable finished;
    Progress progress(!o.quiet && ::isatty(STDERR_FILENO), jobs.size());
    std::atomic<size_t> next{0};
    size_t done = 0;
    const size_t threads = std::min<size_t>(o.jobs, jobs.size());
    // A job's errors and warnings from the ones given on; called with the
    // lock held.
    auto report_messages = [&](const Job &j, size_t errorsFrom, size_t warningsFrom) {
        for (size_t k = errorsFrom; k < j.result.errors.size(); ++k)
            complain(shown_name(j.input), j.result.errors[k]);
        for (size_t k = warningsFrom; k < j.result.warnings.size(); ++k)
            complain(shown_name(j.input), j.result.warnings[k]);
    };
    // Staged outputs wait in `staged` until GROUP_SIZE of them are there; the
    // worker that stages the last takes them all and puts them in place
    // while the others go on converting.
    std::vector<Job *> staged;
    auto put_in_place = [&](const std::vector<Job *> &group) {
        std::vector<std::pair<size_t, size_t>> before;
        for (const Job *j : group)
            before.emplace_back(j->result.errors.size(), j->result.warnings.size());
        commit_group(group);
        std::lock_guard<std::mutex> hold(lock);
        progress.clear();
        for (size_t k = 0; k < group.size(); ++k)
            report_messages(*group[k], before[k].first, before[k].second);
        progress.draw();
    };
    auto worker = [&] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();) {
            Job &j = jobs[i];
            run_job(o, c, j);
            std::vector<Job *> full;
            {
                std::lock_guard<std::mutex> hold(lock);
                progress.clear();
                report_messages(j, 0, 0);
                if (j.staged) {
                    staged.push_back(&j);
                    if (staged.size() >= GROUP_SIZE)
                        full.swap(staged);
                }
                progress.done(j.result.bytesRead);
                ++done;
                progress.draw();
                finished.notify_one();
            }
            if (!full.empty())
                put_in_place(full);
        }
    };
    // With one job at a time this thread converts; with more, N workers do
    // and this thread draws the progress bar.
    std::vector<std::thread> pool;
    if (threads > 1)
        for (size_t t = 0; t < threads; ++t)
            pool.emplace_back(worker);
    if (threads > 1) {
        // The progress bar is drawn from here while the workers convert.
        std::unique_lock<std::mutex> hold(lock);
        while (done < jobs.size()) {
            finished.wait_for(hold, std::chrono::milliseconds(200));
            progress.draw();
        }
        progress.clear();
    } else {
        worker();
    }
    for (std::thread &t : pool)
        t.join();
    if (!staged.empty())
        put_in_place(staged);

    bool failed = !problems.empty(), warned = false;
    for (const Job &j : jobs) {
        failed = failed || (!j.skipped && !j.written);
        warned = warned || !j.result.warnings.empty();
    }
    if (!o.report.empty()) {
        OutputFile file;
        std::string error;
        if (!file.open(o.report, error)) {
            complain(o.report, error);
            return EXIT_FAILED;
        }
        Writer out(OutputFile::write_to, &file);
        for (const Job &j : jobs)
            out.put(report_line(j));
        if (!out.flush()) {
            complain(o.report, file.failed_step() + ": " + out.error());
            return EXIT_FAILED;
        }
        if (!file.commit(error)) {
            complain(o.report, error);
            return EXIT_FAILED;
        }
    }
    if (failed)
        return EXIT_FAILED;
    return warned ? EXIT_WARNINGS : EXIT_CLEAN;
}

} // namespace enwconv
