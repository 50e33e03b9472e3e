/*
 * Tests the console text and the return value CCommandLine::OnTarnwellMessage gives for each
 * status message, by capturing standard output around each call. A second test checks that a
 * console stop event marks the run as cancelled and that later messages print no more than the
 * cancel notice.
 */
#include <gtest/gtest.h>

#include "CommandLine.h"

namespace {

struct Case {
    eStatusMessage message;
    std::vector<std::string> parameters;
    std::string output;
    // Most messages answer true, so only a case expecting false needs to set this.
    bool answer = true;
};

}  // namespace

TEST(StatusOutput, EachMessagePrintsItsConsoleLine) {
    // One object handles every case in order, so the cases run as one sequence on the same console
    // state.
    CCommandLine line;
    const Case cases[] = {
        {CheckingInternetConnection, {}, ""},
        {Download_Init_Size, {"4096"}, ""},
        {SetSystemName,
         {"Veyra - Desk\nLine two"},
         "\nSystem:       Veyra - Desk\n              Line two\n\nLoading main catalog. This may "
         "take some time, please "
         "wait...\n\n"},
        {DownloadingXmlCatalogFinished, {}, "Finished!\n"},
        {Download_File_Init, {"1", "2048", "pkg.zip"}, "\nDownloading file 1 of 1 (pkg.zip)\n"},
        {Download_File_Progress,
         {"1.000000", "3", "1024", "1024", "4096"},
         "\r      1.00 kB ( 50 % )   "},
        {Download_File_Progress,
         {"1.000000", "3", "4096", "4096", "4096"},
         "\r      4.00 kB ( 100 % )   "},
        {Download_File_Progress, {"1.000000", "3"}, "\r      0.00 kB ( 0 % )   "},
        {Download_File_Init, {"2", "0"}, "\nDownloading file 0 of 0 ()\n"},
        {Download_File_Progress, {"1.000000", "3", "3145728", "0", "0"}, "\r      3.00 MB"},
        {Download_Finished, {}, "\nDownload finished.\n"},
        {Dependencies_PrePackageFound, {"9999999"}, "Installing package dependency...."},
        {Dependencies_Finished, {}, "Success.\n"},
        {Dependencies_Failed, {}, "Failed.\n"},
        {DriverInstallationInit,
         {"1001010", "2", "5"},
         "Installing driver 2 of 5 (Package ID: 1001010, )..."},
        {SoftwareInstallationInit,
         {"2001", "1", "1"},
         "Installing application 1 of 1 (Package ID: 2001, )..."},
        {HotfixInstallationInit,
         {"KB1", "1", "3"},
         "Installing windows update 1 of 3 (Package ID: KB1, )..."},
        {DriverInstallationFailed, {}, "Failed.\n"},
        {HotfixInstallationFinished, {}, "Success.\n"},
        {PreparingExtractionFailed, {}, ""},
        {Update_Installation_Finished, {"done"}, "", false},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        bool answer = line.OnTarnwellMessage(c.message, c.parameters);
        // On a mismatch the message's name shows which case failed.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << StatusMessageName(c.message);
        EXPECT_EQ(answer, c.answer) << StatusMessageName(c.message);
    }
}

// After an accepted stop event, DownloadingXmlCatalogFinished still answers true but its
// "Finished!" line never appears; the whole captured output is only the cancel notice.
TEST(StatusOutput, ACancelledRunPrintsNothingMoreAndTheHandlerOnlySetsFlags) {
    CCommandLine line;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(line.CtrlHandler(0));
    EXPECT_FALSE(line.CtrlHandler(3)) << "not a console event the handler takes";
    EXPECT_TRUE(line.OnTarnwellMessage(DownloadingXmlCatalogFinished, {}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCanceling action...");
    EXPECT_TRUE(CTarnwell::Instance().IsCancel());
    // CTarnwell::Instance() is shared by the whole test process, so the cancel is cleared to keep
    // later tests from starting cancelled.
    CTarnwell::Instance().ResetCancel();
}
