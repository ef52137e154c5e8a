// A wizard created as the program creates it, on a scripted host and a queue loop, in
// a machine folder of its own: the program folder (with "install.ini" beside the
// program unless a test wants an online start) and a temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "host/QueueEventLoop.h"
#include "support/Await.h"
#include "support/Files.h"
#include "support/ScriptedHost.h"
#include "util/Paths.h"
#include "wizard/SetupWizardDlg.h"
#include "wizard/TextTable.h"

namespace tv {

// The program's queue loop, which also lets a test watch the window after each posted
// event, as a window reflects it.
class WatchedEventLoop : public QueueEventLoop {
public:
    void Post(std::function<void()> fn) override {
        QueueEventLoop::Post([this, fn = std::move(fn)] {
            fn();
            if (AfterEachEvent) AfterEachEvent();
        });
    }
    std::function<void()> AfterEachEvent;
};

class WizardFixture : public testing::Test {
protected:
    WizardFixture() {
        FMachine = testbed::NewTempFolder("tv-machine");
        std::filesystem::create_directories(FMachine / "program");
        std::filesystem::create_directories(FMachine / "temp");
        FHost.ProgramDir = (FMachine / "program").string() + PathDelimiter;
        FHost.Temp = (FMachine / "temp").string();
    }
    ~WizardFixture() override {
        FDlg.reset();
        std::error_code ec;
        std::filesystem::remove_all(FMachine, ec);
    }

    // Creates the wizard; call again after changing the host, the template or the manifest.
    void Create() {
        std::error_code ec; // a folder of that name that a test made stays
        std::filesystem::remove(IniBesideProgram(), ec);
        if (FStartOffline) std::ofstream(IniBesideProgram(), std::ios::binary) << FManifestBytes;
        FDlg.reset();
        FDlg = std::make_unique<TSetupWizardDlg>(FHost, FLoop);
        FDlg->SourceFolder = FSourceFolder;
        FDlg->Source().TrustedKeys = FTrustedKeys;
        if (!FTemplate.empty()) FDlg->SetTextTemplate(FTemplate);
        FDlg->Dispatch([&] { FDlg->FormCreate(); });
        AwaitServer();
    }
    void SetUp() override { Create(); }

    TSetupWizardDlg& Dlg() { return *FDlg; }
    Form& F() { return FDlg->GetForm(); }
    // What the window does with a click: through the dispatch point; a click that asked the
    // server (the Online button) has its answer on return, as the program waits at its start.
    template <class Handler> void Click(Handler handler) {
        FDlg->Dispatch([&] { handler(*FDlg); });
        AwaitServer();
    }
    // Processes the wizard's messages until the server has answered the start's request.
    void AwaitServer() {
        Pump([this] { return !Dlg().Connecting(); }, "the server's answer");
    }
    // The user presses Cancel and answers Yes once a download or a copy of the run has
    // brought more than `bytes`: the click reaches the wizard as the window delivers it, and
    // the transfer goes on only once the wizard has taken it.
    void CancelDuringTransferAfter(std::int64_t bytes) {
        FHost.BoxAnswers = {mrYes};
        auto pressed = std::make_shared<bool>(false);
        Dlg().Engine().OnTransferStep = [this, bytes, pressed](const std::string&,
                                                               const TransferProgress& step) {
            if (*pressed || step.Begins || step.Position * 1000LL <= bytes) return;
            *pressed = true;
            FromTheRun([this] { Dlg().Dispatch([this] { Dlg().CloseBtnClick(); }); });
        };
    }
    // Processes the wizard's messages until `happened` holds.
    void Pump(const std::function<bool()>& happened, const std::string& what) {
        testbed::Await(happened, what, [this] { FLoop.WaitAndProcess(20); });
    }
    // Processes the wizard's messages until the run has its outcome.
    void AwaitOutcome() {
        Pump([this] { return Dlg().InstallState() != isRunning; }, "the run's end");
    }
    // For a hook on the run's own thread: `request` reaches the wizard as the window delivers
    // a click, and the run goes on once the wizard has taken it.
    void FromTheRun(const std::function<void()>& request) {
        std::promise<void> taken;
        FLoop.Post([&] {
            request();
            taken.set_value();
        });
        taken.get_future().wait();
    }
    std::string IniBesideProgram() const { return (FMachine / "program" / "install.ini").string(); }

    ScriptedHost FHost;
    WatchedEventLoop FLoop;
    std::vector<std::string> FTemplate;
    bool FStartOffline = true;
    std::string FSourceFolder;             // /SOURCE; empty: the program's folder
    std::vector<std::string> FTrustedKeys; // as if built in
    std::string FManifestBytes;
    std::filesystem::path FMachine;
    std::unique_ptr<TSetupWizardDlg> FDlg;
};

} // namespace tv
