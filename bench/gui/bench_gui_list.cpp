// The main window at 1,000 to 50,000 subfiles: opening (the library reads
// the archive), listing what was read, one click on a column title (the
// median of four columns), and Extract All into an empty folder, each in a
// real window, and the peak memory of the process so far (the sizes run
// in increasing order, so each row's peak is the window's at that size);
// beside them plovik-cli's list and extract of the same archive as whole
// processes, when its path is given; and the processor time (user and
// system) of the window's Extract All and of plovik-cli's extract.  Then
// the window's Add of 2,000 files and its commit beside plovik-cli create.
//
//   xvfb-run -a build/bench/gui/bench_gui_list [--cli PATH] [n ...]
#include "archive_builder.h"
#include "frame.h"
#include "prompts.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

std::string Archive(int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        testsupport::Header h;
        char fn[16];
        // Names out of order, so that the sort has work to do.
        std::snprintf(fn, sizeof fn, "F%07d", ((i * 7919) % n) % 10000000);
        h.fn = fn;
        h.ft = i % 3 ? "EXEC" : "DATA";
        h.day = 1 + i % 28;
        bytes += testsupport::Subfile(h, testsupport::AsisData({testsupport::Ebcdic("LINE " + std::to_string(i))}));
    }
    return bytes;
}

// Text like a C header's: lines of words from a small vocabulary.
std::string HeaderText(size_t bytes, unsigned seed) {
    static const char *const words[] = {"#define", "int", "const", "char", "struct", "typedef", "unsigned", "long",
                                        "return", "void", "static", "extern", "size_t", "*", "(", ");", "{", "}",
                                        "/*", "*/", "the", "of", "a", "buffer", "length", "flags", "0x10", "NULL"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < bytes) {
        const size_t n = 1 + rng() % 9;
        for (size_t i = 0; i < n; ++i)
            s += std::string(i ? " " : "") + words[rng() % (sizeof words / sizeof *words)];
        s += '\n';
    }
    return s;
}

// Extract All's folder question answered with the folder of the run, Add's
// file question with the files.
class Answers : public Prompts {
public:
    wxString folder;
    wxArrayString files;
    int Message(const wxString &text, const wxString &, long, wxWindow *) override {
        std::fprintf(stderr, "message: %s\n", static_cast<const char *>(text.utf8_str()));
        return wxOK;
    }
    bool File(wxWindow *, const wxString &, const wxString &, const wxString &, const wxString &, long,
              wxArrayString &paths) override {
        paths = files;
        return !files.empty();
    }
    bool Directory(wxWindow *, const wxString &, const wxString &, wxString &path) override {
        path = folder;
        return true;
    }
    int Choice(wxWindow *, const wxString &, const wxString &, const wxArrayString &) override { return -1; }
    bool DragFiles(wxWindow *, const wxArrayString &) override { return false; }
    // The folder is empty: nothing exists there.
    ExistingAnswer Existing(wxWindow *, const wxString &) override { return ExistingAnswer::Cancel; }
    FailedAnswer Failed(wxWindow *, const wxString &, const wxString &) override { return FailedAnswer::Cancel; }
};

// The process's peak resident memory so far, in MB (VmHWM), or -1.
long PeakMb() {
    std::FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
            break;
    std::fclose(f);
    return kb < 0 ? -1 : kb / 1024;
}

// Milliseconds of processor time (user and system) of this process, or of
// the processes it waited for (children).
long CpuMs(bool children = false) {
    rusage u{};
    getrusage(children ? RUSAGE_CHILDREN : RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000L + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000L;
}

// Milliseconds of a whole process; *cpu its processor time.
long Run(const std::string &command, long *cpu = nullptr) {
    const long cpuStart = CpuMs(true);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    if (cpu)
        *cpu = CpuMs(true) - cpuStart;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    std::string cli;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--cli" && i + 1 < argc)
            cli = argv[++i];
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty())
        sizes = {1000, 10000, 50000};

    testsupport::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    wxFileName::Mkdir(home.path() + "/config/plovik", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    testsupport::WriteFile(home.path() + "/config/plovik/plovik.conf", "[Settings]\nFirst Time=0\n");

    int wxArgc = 1;
    char *wxArgv[] = {argv[0], nullptr};
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(wxArgc, wxArgv)) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    Answers answers;
    SetPrompts(&answers);

    std::printf("%8s %9s %9s %9s %12s %8s | %11s %14s | %9s %9s\n", "subfiles", "open ms", "list ms", "sort ms",
                "extract ms", "peak MB", "cli list ms", "cli extract ms", "ext cpu", "cli cpu");
    for (int n : sizes) {
        const std::string path = home.file("bench" + std::to_string(n) + ".vmarc");
        testsupport::WriteFile(path, Archive(n));

        auto *frame = new MyFrame(wxArrayString());
        frame->Show();
        frame->SetArchivePath(path);
        wxStopWatch open;
        if (!frame->OpenArchive()) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
        const long openMs = open.Time();
        wxStopWatch list;
        frame->ReadArchive();  // fill, sort, size columns
        const long listMs = list.Time();
        if (frame->GetList()->GetItemCount() != n) {
            std::fprintf(stderr, "listed %d of %d\n", frame->GetList()->GetItemCount(), n);
            return 1;
        }
        // Clicks on the titles of Fn, Date, Uncompressed and Type.
        std::vector<long> sorts;
        for (int column : {0, 3, 7, 10}) {
            wxListEvent click(wxEVT_LIST_COL_CLICK, ID_LIST);
            click.m_col = column;
            click.SetEventObject(frame->GetList());
            wxStopWatch sort;
            frame->GetList()->GetEventHandler()->ProcessEvent(click);
            sorts.push_back(sort.Time());
        }
        std::sort(sorts.begin(), sorts.end());
        const long sortMs = (sorts[1] + sorts[2]) / 2;

        answers.folder = home.file("out" + std::to_string(n));
        wxFileName::Mkdir(answers.folder);
        wxCommandEvent all(wxEVT_BUTTON, ID_EXTALL);
        wxStopWatch extract;
        const long cpuStart = CpuMs();
        frame->GetEventHandler()->ProcessEvent(all);
        const long extractMs = extract.Time();
        const long extractCpu = CpuMs() - cpuStart;
        const long peakMb = PeakMb();
        frame->CloseArchive();
        frame->Destroy();
        wxTheApp->ProcessIdle();

        long cliList = -1, cliExtract = -1, cliCpu = -1;
        if (!cli.empty()) {
            cliList = Run(cli + " list '" + path + "' > /dev/null");
            const std::string out = home.file("cli" + std::to_string(n));
            wxFileName::Mkdir(out);
            cliExtract = Run(cli + " extract -q -C '" + out + "' '" + path + "'", &cliCpu);
        }
        std::printf("%8d %9ld %9ld %9ld %12ld %8ld | %11ld %14ld | %9ld %9ld\n", n, openMs, listMs, sortMs, extractMs,
                    peakMb, cliList, cliExtract, extractCpu, cliCpu);
        std::fflush(stdout);
    }
    // Add of 2,000 files of C-header-like text (about 40 MB) to a new
    // archive and its commit, beside plovik-cli create of the same files.
    if (!cli.empty()) {
        const std::string tree = home.file("tree");
        wxFileName::Mkdir(tree);
        std::string list;
        for (int i = 0; i < 2000; ++i) {
            const std::string file = tree + "/h" + std::to_string(i) + ".h";
            testsupport::WriteFile(file, HeaderText(4000 + (i * 7919) % 36000, unsigned(i)));
            answers.files.Add(file);
            list += " '" + file + "'";
        }
        auto *frame = new MyFrame(wxArrayString());
        frame->Show();
        frame->SetArchivePath(home.file("added.vmarc"));
        if (!frame->OpenArchive()) {
            std::fprintf(stderr, "open failed\n");
            return 1;
        }
        wxStopWatch add;
        const long cpuStart = CpuMs();
        wxCommandEvent click(wxEVT_BUTTON, ID_ADD);
        frame->GetEventHandler()->ProcessEvent(click);
        const plovik::Failure f = frame->GetSession().Commit();
        const long addMs = add.Time();
        const long addCpu = CpuMs() - cpuStart;
        if (f || frame->GetList()->GetItemCount() != 2000)
            std::fprintf(stderr, "add failed\n");
        frame->CloseArchive();
        frame->Destroy();
        wxTheApp->ProcessIdle();
        long cliCpu = -1;
        const long cliMs = Run(cli + " create -q '" + home.file("cli.vmarc") + "'" + list, &cliCpu);
        std::printf("\n%8s %9s %9s | %14s %9s\n", "files", "add ms", "add cpu", "cli create ms", "cli cpu");
        std::printf("%8d %9ld %9ld | %14ld %9ld\n", 2000, addMs, addCpu, cliMs, cliCpu);
    }
    SetPrompts(nullptr);
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return 0;
}
