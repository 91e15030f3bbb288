#pragma once

#include "platform/foundation/Error.h"
#include "platform/packs/PackStatus.h"
#include "platform/packs/engine/PackCheckResult.h"
#include "platform/packs/engine/PackStore.h"
#include "platform/ui/Outlet.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewController.h"

#include <QLabel>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class BundleResourceRequest;
class Button;

// The grown-ups' corner, behind the parental gate: one row per content pack (its name, whether it
// is here, its version, size and date, or how far its download has got), and what a grown-up does
// with them. Get everything now fetches every pack through the resource manager, as the screens
// do, so that Kel needs no network afterwards; Remove downloaded content, once confirmed with the
// space it frees, removes the packs from the cache (Chapter 1 is part of the installation, not a
// pack); Check the files reads every installed file back against its manifest and fetches again
// only the damaged ones, each pack's row telling what was found; About Kel tells the version, the
// licence, the content server and the cache folder. The
// rows are read again while a download runs anywhere in Kel, and after each action.
//
// Main thread only. Callbacks hold the screen weakly: a closed corner is told nothing more, and its
// requests, let go, keep nothing on the disk.
class GrownUpsViewController : public ViewController {
public:
    static void registerClass();

    GrownUpsViewController();

    void viewDidLoad() override;

    void getEverythingPressed(Button* sender);
    void removeDownloadedContentPressed(Button* sender);
    void checkFilesPressed(Button* sender);
    void aboutKelPressed(Button* sender);

    Outlet<QLabel> storyPackLabel;
    Outlet<ProgressView> storyPackProgress;
    Outlet<QLabel> songsPackLabel;
    Outlet<ProgressView> songsPackProgress;
    Outlet<QLabel> actionResultLabel;
    Outlet<Button> getEverythingButton;
    Outlet<Button> removeDownloadedContentButton;
    Outlet<Button> checkFilesButton;
    Outlet<Button> aboutKelButton;

private:
    // A pack of the corner: its tag, its name for a person, and its row.
    struct Pack {
        QString tag;
        QString name;
        Outlet<QLabel> GrownUpsViewController::*label;
        Outlet<ProgressView> GrownUpsViewController::*progress;
    };
    static const std::vector<Pack>& packs();

    std::weak_ptr<GrownUpsViewController> weakSelf();
    // Reads how every pack stands, then calls `then` with all of them, in the packs' order.
    void readStatuses(std::function<void(const std::vector<PackStatus>&)> then);
    void refreshRows();
    void showRows(const std::vector<PackStatus>& statuses);
    void fetchEnded(const Pack& pack, const std::optional<Error>& error);
    void confirmRemoval(qint64 bytes);
    void removeEverything();
    void showRemoval(const std::vector<std::optional<PackStore::Removal>>& removals);
    void checkInstalledPacks(const std::vector<PackStatus>& statuses);
    void showCheck(const std::vector<PackCheckResult>& results);
    void setActionsEnabled(bool enabled);
    void presentAlert(const QString& title, const QString& message);

    // Get everything's requests, by tag, until each has ended.
    std::map<QString, std::shared_ptr<BundleResourceRequest>> m_requests;
    // The reasons the packs of the last Get everything could not be fetched.
    QStringList m_fetchFailures;
    // What the last check found in each pack, by tag, told after its row's state.
    std::map<QString, QString> m_checkNotes;
    // Reads the rows again while a download runs.
    QTimer m_refreshTimer;
    bool m_readingRows = false;
    bool m_readAgain = false;
};
