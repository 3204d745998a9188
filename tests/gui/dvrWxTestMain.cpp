// The main of the test binaries that make windows in their own process: the toolkit is started
// once, without a main loop of its own, around all the tests.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
        return 1;
    wxInitAllImageHandlers();
    int result = RUN_ALL_TESTS();
    wxEntryCleanup();
    return result;
}
