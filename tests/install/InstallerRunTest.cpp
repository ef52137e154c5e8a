// What a run decides, as values: installer ends, command lines, the follow-up run.
#include "install/InstallerRun.h"

#include <gtest/gtest.h>

#include "util/Paths.h"

namespace tv {
namespace {

// JudgeInstallerEnd maps an exit code to a run state, a failure text and a log line: 0 succeeds, 2
// and 5 count as aborted, 4 fails, and any other code fails with the "unbekannten Code" text.
TEST(InstallerRun, AnInstallersEndBecomesTheRunsStateWithItsLogLine) {
    const struct {
        std::uint32_t Code;
        InstallStateValue State;
        // The failure text for code 4 ends with a period that its log line lacks.
        const char* Failure; // the text the failure page adds; empty for no failure
        const char* LogLine;
    } cases[] = {
        {0, isSucceeded, "",
         "Das Installationsprogramm endete mit Code 0: Setup was successfully run to completion"},
        {2, isAborted, "",
         "Das Installationsprogramm endete mit Code 2: The user clicked Cancel before the actual "
         "installation "
         "started"},
        {4, isFailed,
         "Das Installationsprogramm endete mit Code 4: A fatal error occurred during the actual "
         "installation.",
         "Das Installationsprogramm endete mit Code 4: A fatal error occurred during the actual "
         "installation"},
        {5, isAborted, "",
         "Das Installationsprogramm endete mit Code 5: The user clicked Cancel during the actual "
         "installation"},
        // A code no installer documents must never pass for a success or leave the window hidden.
        {7, isFailed, "Das Installationsprogramm endete mit dem unbekannten Code 7.",
         "Das Installationsprogramm endete mit Code 7: nicht dokumentiert"},
        {3221225477u, isFailed, "Das Installationsprogramm endete mit dem unbekannten Code 3221225477.",
         "Das Installationsprogramm endete mit Code 3221225477: nicht dokumentiert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        const InstallerEnd end = JudgeInstallerEnd(c.Code);
        EXPECT_EQ(end.State, c.State);
        EXPECT_EQ(end.Failure, c.Failure);
        EXPECT_EQ(end.LogLine, c.LogLine);
    }
}

// The setup path and the /DIR value are each quoted, so a blank inside either stays part of one
// argument.
TEST(InstallerRun, ProgramPathsAreQuotedSoThatBlanksCannotStartAnotherProgram) {
    InstallRequest request;
    request.Kind = pkCompanionApp;
    request.Folder = "/opt/Stockado 6";
    EXPECT_EQ(
        InstallerCommandLine("/tmp/Mein Ordner/st_setup.exe", *FindPackage(pkCompanionApp)->Setup, request),
        "\"/tmp/Mein Ordner/st_setup.exe\" /SILENT /ALLUSERS /DIR=\"/opt/Stockado 6\"");
    const std::string folder = std::string("Programme") + PathDelimiter + "Norvano 6";
    const std::string uninstaller = "\"" + folder + PathDelimiter + "unins000.exe\" /silent";
    EXPECT_EQ(UninstallCommandLine(folder), uninstaller);
    // A folder ending in the delimiter gives the same uninstaller line, without a doubled
    // delimiter.
    EXPECT_EQ(UninstallCommandLine(folder + PathDelimiter), uninstaller);
}

// Only pkApplication as a single seat with edition Solan or Tavik is followed by a database run;
// Brisa, a client, and every other package kind are not.
TEST(InstallerRun, OnlyASingleSeatOfAnEditionWithoutBundledDatabasesIsFollowedByADatabaseRun) {
    const struct {
        PackageKind Kind;
        bool SingleSeat;
        const char* Edition;
        bool Follows;
    } cases[] = {
        {pkApplication, true, "Solan", true},     {pkApplication, true, "Tavik", true},
        {pkApplication, true, "Brisa", false},    {pkApplication, false, "Solan", false},
        {pkDatabaseServer, true, "Solan", false}, {pkDatabaseFiles, true, "Solan", false},
        {pkCompanionApp, true, "Solan", false},
    };
    for (const auto& c : cases) {
        // The trace combines the numeric kind, the edition and the seat type so that a failing
        // case can be identified.
        SCOPED_TRACE(std::to_string(c.Kind) + " " + c.Edition + (c.SingleSeat ? " single" : " client"));
        InstallRequest request;
        request.Kind = c.Kind;
        request.SingleSeat = c.SingleSeat;
        request.Edition = c.Edition;
        EXPECT_EQ(SingleSeatDatabasesFollow(*FindPackage(c.Kind), request), c.Follows);
    }
    const std::string folder = std::string("Programme") + PathDelimiter + "Norvano 6";
    // The database folder is the program folder plus System and db, ending in a delimiter.
    EXPECT_EQ(SingleSeatDatabaseFolder(folder),
              folder + PathDelimiter + "System" + PathDelimiter + "db" + PathDelimiter);
}

// RequestLine names the package number, the quoted folder, "Einzelplatz" for a single seat, the
// edition and the archives, where they apply.
TEST(InstallerRun, LogLinesNameTheRequestAndEachChangedKey) {
    InstallRequest request;
    request.Kind = pkApplication;
    request.Folder = "/opt/Norvano 6";
    request.SingleSeat = true;
    request.Edition = "Solan";
    EXPECT_EQ(RequestLine(request),
              "Installation von Paket 1: Ordner \"/opt/Norvano 6\", Einzelplatz, Edition Solan");
    request = {};
    request.Kind = pkDataUpdate;
    request.Folder = "/srv/Daten";
    request.Edition = "Brisa";
    request.Archives = "a.zip;b.zip";
    EXPECT_EQ(RequestLine(request),
              "Installation von Paket 4: Ordner \"/srv/Daten\", Edition Brisa, Archive a.zip;b.zip");
    // The edition the drop-down still holds is no part of a package that has none, nor of a client.
    for (const int kind : {pkDatabaseServer, pkCompanionApp, pkApplication}) {
        // The edition is set for each kind, yet none of these lines may name it.
        request = {};
        request.Kind = static_cast<PackageKind>(kind);
        request.Folder = "/opt/x";
        request.Edition = "Brisa";
        EXPECT_EQ(RequestLine(request).find("Edition"), std::string::npos) << RequestLine(request);
    }
    // ConfChangeLine quotes both old and new values, so an empty old value shows as "".
    EXPECT_EQ(ConfChangeLine({"/fb/firebird.conf", "RemoteAuxPort", "", "3051"}),
              "Firebird-Konfiguration /fb/firebird.conf: RemoteAuxPort \"\" -> \"3051\"");
}

} // namespace
} // namespace tv
