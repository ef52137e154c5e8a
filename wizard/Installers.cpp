// The installer packages: each row's installer fetched and started with its command line
// for the run's request (the application's update instead when it is installed), and
// the database server's configuration tool.
#include "wizard/SetupWizardDlg.h"

#include "run/Layout.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

void TSetupWizardDlg::RunInstaller(const Installer& installer) {
    SetInstallState(isRunning);
    // Had first (downloaded online, verified where it lies offline); it starts at the end.
    RunPlan plan = PlanRun({installer.FileName}, "");
    plan.AreArchives = false;
    plan.CopyFromPackageFolder = false;
    plan.Files.front().ServerAddress = InstallerAddress(installer);
    plan.Files.front().Program = true;
    plan.Texts.Missing = [text = GetMsg("msgExeFileFailed")](const std::string& path) {
        return FormatText(text, {path});
    };
    FInstaller = &installer;
    FEngineStep = EngineStep::AcquireInstaller;
    FEngine.Start(std::move(plan));
}

void TSetupWizardDlg::StartInstaller(const Installer& installer, const std::string& path) {
    InstallProc.CommandLine = InstallerCommandLine(path, installer, FRequest);
    FLog.CommandLine("Installationsprogramm", InstallProc.CommandLine);
    FForm.Visible = false;
    InstallProc.Run();
}

void TSetupWizardDlg::RunPackageInstaller(const PackageRow& package) {
    // An installed application is updated, not installed again.
    RunInstaller(UpdatesInstalled(package.Kind) ? *package.Update : *package.Setup);
}

void TSetupWizardDlg::FBConfigBtnClick() {
    std::string path = FHost.ProgramFolder() + "Kelvaro" + PathDelimiter + "Kelvaro.exe";
    if (!FileExists(path)) return;
    RunApp.CommandLine = QuotedPath(path);
    RunApp.Run();
}

} // namespace tv
