// The records of database runs as the controller reads them (run/RunRecords): a single
// seat's missing databases, and the folder they go to beside its application.
#include "wizard/SetupWizardDlg.h"

#include "host/Registry.h"
#include "run/Detection.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace tv {

// Throws when no package is chosen or the chosen package has no record names; the reference points
// into the package row itself.
const RecordNames& TSetupWizardDlg::RecordOfRunNames() const {
    const PackageRow* chosen = ChosenPackage();
    if (!chosen || !chosen->Record) throw Failure("Dieser Lauf hat keinen Vermerk");
    return *chosen->Record;
}

std::string TSetupWizardDlg::MissingSingleSeatDatabases(const std::string& edition) const {
    // A record of another edition, or one listing no files, counts as an incomplete install;
    // otherwise each file that RunRecords::Missing reports is named, comma-separated, and an empty
    // result means nothing is missing.
    const RunRecord record = FRecords.ReadOrNone(SingleSeatRecordNames());
    if (!SameText(record.Edition, edition) || record.Files.empty())
        return FormatText(
            "Die Datenbanken der Einzelplatzversion (Edition %s) sind nicht vollständig installiert.",
            {edition});
    std::string missing;
    for (const std::string& file : RunRecords::Missing(record))
        missing += (missing.empty() ? "" : ", ") + file;
    if (missing.empty()) return "";
    return FormatText("Es fehlen Datenbanken der Einzelplatzversion (Edition %s) in %s: %s.",
                      {edition, record.Folder, missing});
}

std::string TSetupWizardDlg::SingleSeatCompletionLine(const std::string& edition) {
    return FormatText("Nachholen mit: tvinstall /PACKAGE=1 /TYPE=SINGLE /EDITION=%s /VERYSILENT", {edition});
}

// Where an application is installed, a record of the requested edition that names a folder is
// taken first, then a folder beside the installed application; otherwise, or when neither is
// found, the requested folder is the base.
std::string TSetupWizardDlg::SingleSeatTarget() const {
    if (FAppInstalled) {
        const RunRecord record = FRecords.ReadOrNone(SingleSeatRecordNames());
        if (SameText(record.Edition, FRequest.Edition) && !record.Folder.empty())
            return IncludeTrailingPathDelimiter(record.Folder);
        if (const std::string folder = InstalledApplicationFolder(FHost); !folder.empty())
            return SingleSeatDatabaseFolder(folder);
    }
    return SingleSeatDatabaseFolder(FRequest.Folder);
}

} // namespace tv
