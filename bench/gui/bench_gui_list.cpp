// Opens and lists archives of 1,000 to 50,000 subfiles in a real main window
// and prints the time of each step, with the time per n log2 n so that the
// growth can be read off, and then the time of one click on a column title.
//
//   xvfb-run -a build/bench/gui/bench_gui_list [n ...]
#include "archive_builder.h"
#include "frame.h"

#include <wx/app.h>
#include <wx/config.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/stopwatch.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

}  // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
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

    std::printf("%8s %10s %10s %10s %10s %14s %10s\n", "n", "open ms", "list ms", "size ms", "total ms",
                "total/nlogn us", "sort ms");
    for (int n : sizes) {
        const std::string path = home.file("bench" + std::to_string(n) + ".vmarc");
        testsupport::WriteFile(path, Archive(n));

        auto *frame = new MyFrame(wxArrayString());
        frame->Show();
        wxStopWatch total;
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
        const long totalMs = total.Time();
        wxStopWatch size;
        frame->GetList()->AutoSizeColumns();
        const long sizeMs = size.Time();
        if (frame->GetList()->GetItemCount() != n) {
            std::fprintf(stderr, "listed %d of %d\n", frame->GetList()->GetItemCount(), n);
            return 1;
        }
        // A click on the "Date" title: the rows sorted again.
        wxListEvent click(wxEVT_LIST_COL_CLICK, ID_LIST);
        click.m_col = 3;
        click.SetEventObject(frame->GetList());
        wxStopWatch sort;
        frame->GetList()->GetEventHandler()->ProcessEvent(click);
        const long sortMs = sort.Time();
        std::printf("%8d %10ld %10ld %10ld %10ld %14.3f %10ld\n", n, openMs, listMs, sizeMs, totalMs,
                    1000.0 * totalMs / (n * std::log2(static_cast<double>(n))), sortMs);
        std::fflush(stdout);
        frame->CloseArchive();
        frame->Destroy();
        wxTheApp->ProcessIdle();
    }
    delete wxConfigBase::Set(nullptr);
    wxEntryCleanup();
    return 0;
}
