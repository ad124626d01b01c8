// main() of the GUI test programs: a wxApp whose event loop runs the tests.
#include "app.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/debug.h>

#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif
#include <vector>

namespace {

int g_result = 1;

// A failed wx assertion fails the current test instead of opening a dialog.
void FailOnAssert(const wxString &file, int line, const wxString &func, const wxString &cond, const wxString &msg) {
    ADD_FAILURE_AT(file.utf8_str(), line) << "wx assertion in " << func.utf8_str() << ": " << cond.utf8_str() << " "
                                          << msg.utf8_str();
}

}  // namespace

// The test application is a MyApp, so tests can reach what the real
// application does with documents (MacOpenFile, ServeOpenRequests).
class TestApp : public MyApp {
public:
    bool OnInit() override {
        wxSetAssertHandler(FailOnAssert);
        // Tests create and destroy frames freely; the loop ends when the
        // tests are done.
        SetExitOnFrameDelete(false);
        CallAfter([this] {
            g_result = RUN_ALL_TESTS();
            ExitMainLoop();
        });
        return true;
    }
    int OnRun() override {
        wxApp::OnRun();
        return g_result;
    }
};

wxIMPLEMENT_APP_NO_MAIN(TestApp);

int main(int argc, char **argv) {
    // Listing the tests needs no display.
    bool list = false;
    for (int i = 1; i < argc; ++i)
        list = list || std::strcmp(argv[i], "--gtest_list_tests") == 0;
#ifndef _WIN32
    // Without a display, run again under a virtual one.
    if (!list && !std::getenv("DISPLAY") && !std::getenv("PLOVIK_UNDER_XVFB")) {
        setenv("PLOVIK_UNDER_XVFB", "1", 1);
        std::vector<char *> args = {const_cast<char *>("xvfb-run"), const_cast<char *>("-a")};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
    }
#endif
    testing::InitGoogleTest(&argc, argv);
    if (list)
        return RUN_ALL_TESTS();
    return wxEntry(argc, argv);
}
