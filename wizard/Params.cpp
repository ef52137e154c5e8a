// The parameters page: presets per package, the edition key, the update archives
// with their check marks, the installed-application test and the validation.
#include "wizard/SetupWizardDlg.h"

#include <filesystem>
#include <system_error>

#include "run/Detection.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

namespace {

#ifdef _WIN32
constexpr const char* DefaultDataFolder = "C:\\Daten";
#else
constexpr const char* DefaultDataFolder = "/srv/Daten";
#endif

// Why an installer could not put its files into `folder`, in the system's words; empty when
// it can: the folder is there and takes a new entry, or it can be made. Whatever the check
// makes it removes again.
std::string FolderWriteProblem(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path path = FilePath(folder);
    std::error_code ec;
    fs::path outermostMade; // the first folder of the path that is missing: made by the check
    for (fs::path part = path; part.has_relative_path(); part = part.parent_path()) {
        if (fs::symlink_status(part, ec).type() != fs::file_type::not_found) break;
        outermostMade = part;
    }
    ec.clear();
    fs::create_directories(path, ec);
    if (!ec) {
        const fs::path probe = path / ".tvinstall-probe";
        if (fs::create_directory(probe, ec)) fs::remove(probe);
    }
    if (!outermostMade.empty()) {
        std::error_code ignored;
        for (fs::path part = path; part.has_relative_path() && fs::remove(part, ignored);
             part = part.parent_path())
            if (part == outermostMade) break;
    }
    return ec ? ec.message() : std::string();
}

} // namespace

void TSetupWizardDlg::PrepareParamsPage(int type) {
    const PackageRow* package = FindPackage(type);
    FForm.pnlApp.Visible = package && package->ShowsApplicationPanel;
    FForm.gbFileList.Visible = package && package->ShowsUpdateList;
    if (!package) return;
    if (package->ProgramFolderName) {
        FDefaultFolder = package->ProgramFolderName;
        FForm.edtFolder.Text = IncludeTrailingPathDelimiter(FHost.ProgramFilesFolder()) + FDefaultFolder;
    } else {
        FillUpdateFileList(type);
        FDefaultFolder = DefaultDataFolder;
        FForm.edtFolder.Text = DefaultDataFolder;
    }
}

InstallRequest TSetupWizardDlg::PageRequest() const {
    const PackageRow* package = FindPackage(FInstallType);
    if (!package) throw Failure("Unbekanntes Paket");
    return RequestFromPage(*package);
}

InstallRequest TSetupWizardDlg::RequestFromPage(const PackageRow& package) const {
    InstallRequest request;
    request.Kind = package.Kind;
    request.Folder = FForm.edtFolder.Text;
    // Only the application's page asks (the radio buttons may still hold an earlier
    // package's choice): a single seat's databases follow its application's run alone.
    request.SingleSeat = package.ShowsApplicationPanel && FForm.rbSingle.Checked;
    request.Edition = FAppType;
    if (package.TakesServerPassword) request.ServerPassword = ServerPassword;
    if (package.Archives == ArchiveSource::ClientDatabases)
        request.Archives = FInstallIni->ReadString(package.ArchiveSection, FAppType, "");
    else if (package.Archives == ArchiveSource::CheckedUpdates)
        request.Archives = GetCheckedUpdateFiles();
    return request;
}

void TSetupWizardDlg::FillUpdateFileList(int type) {
    std::string descriptions = FInstallIni->ReadString("UpdFileDescr", FAppType, "");
    std::vector<CheckListEntry> entries;
    for (std::string& description : SplitTokens(descriptions, ';'))
        entries.push_back({std::move(description), type == pkDatabaseFiles}); // all, for the database files
    FForm.cbFileList.Items = std::move(entries);
}

bool TSetupWizardDlg::HasCheckedUpdateFile() const {
    for (const CheckListEntry& entry : FForm.cbFileList.Items)
        if (entry.Checked) return true;
    return false;
}

std::string TSetupWizardDlg::GetCheckedUpdateFiles() const {
    std::string result;
    std::string archives = FInstallIni->ReadString("UpdFileList", FAppType, "");
    const auto& entries = FForm.cbFileList.Items;
    std::vector<std::string> names = SplitTokens(archives, ';');
    for (size_t i = 0; i < names.size(); ++i) {
        // An archive without a line in the check list could never have been checked.
        if (i >= entries.size() || !entries[i].Checked) continue;
        if (!result.empty()) result += ';';
        result += names[i];
    }
    return result;
}

void TSetupWizardDlg::MarkAllBtnClick(int senderTag) {
    for (CheckListEntry& entry : FForm.cbFileList.Items)
        entry.Checked = senderTag == 1;
}

void TSetupWizardDlg::cbAppVersChange() {
    UpdateAppType();
    if (const PackageRow* package = FindPackage(InstallType()); package && package->ShowsUpdateList)
        FillUpdateFileList(InstallType());
}

void TSetupWizardDlg::edtFolderRightButtonClick() {
    if (!FHost.BrowseForFolder(FFolderDlgTitle, FFolderDlgDirectory)) return;
    const PackageRow* package = FindPackage(InstallType());
    if (!package) return;
    // A program goes into its own folder below the one picked; data go into the one picked.
    FForm.edtFolder.Text = package->ProgramFolderName
                               ? IncludeTrailingPathDelimiter(FFolderDlgDirectory) + FDefaultFolder
                               : FFolderDlgDirectory;
}

bool TSetupWizardDlg::IsAppInstalled() {
    return ApplicationInstalled(FHost);
}

bool TSetupWizardDlg::ValidateParams() {
    const std::string folder = FForm.edtFolder.Text;
    std::string message;
    bool result = true;
    const PackageRow* package = FindPackage(InstallType());
    switch (package ? package->Check : FolderCheck::None) {
    case FolderCheck::OfferToCreate:
        message = FormatText(GetMsg("InstallFolderNotExists"), {folder});
        if (DirectoryExists(folder)) return true;
        if (FHost.MessageDlg(FormatText("%s %s", {message, GetMsg("ConfirmCreateFolder")}),
                             MsgDlgType::Confirmation, mbYesNo) == mrYes) {
            message = FormatText(GetMsg("FolderCannotCreate"), {folder});
            // An empty name is no folder: it is reported like any folder that cannot be made.
            std::error_code ec;
            if (!folder.empty()) std::filesystem::create_directories(FilePath(folder), ec);
            result = !ec && DirectoryExists(folder);
            FFolderRefusedBySystem = ec.operator bool();
            if (ec) message += " Grund: " + ec.message(); // the system's
        } else {
            result = false;
        }
        break;
    case FolderCheck::MustExistWithACheckedArchive:
        if (!DirectoryExists(folder)) {
            message = FormatText(GetMsg("InstallFolderNotExists"), {folder});
            result = false;
        }
        if (!HasCheckedUpdateFile()) {
            message = GetMsg("msgNoFileSelected");
            result = false;
        }
        break;
    case FolderCheck::MustBeWritable: {
        // An update of the installed application goes where that stands.
        if (UpdatesInstalled(package->Kind)) break;
        const std::string problem =
            folder.empty() ? std::string("kein Ordner angegeben") : FolderWriteProblem(folder);
        result = problem.empty();
        FFolderRefusedBySystem = !result;
        message = FormatText(DirectoryExists(folder)
                                 ? std::string("In den Ordner %s kann nicht geschrieben werden.")
                                 : GetMsg("FolderCannotCreate"),
                             {folder}) +
                  " Grund: " + problem;
        break;
    }
    case FolderCheck::None:
        break;
    }
    if (!result) FHost.MessageDlg(message, MsgDlgType::Information, mbOK);
    return result;
}

} // namespace tv
