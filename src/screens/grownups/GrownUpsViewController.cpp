/*
 * Shows grown-ups the state of each content pack and lets them download, remove or check them all.
 * The table from packs() drives everything: statuses and removals are lists in its order, while
 * requests and check notes are kept by tag. Each action switches the action buttons off, asks for
 * every pack concerned, and gathers the answers; the last one writes the result, switches the
 * buttons on and refreshes the rows. Rows are read asynchronously, and read again on a timer for
 * as long as something is downloading. Callbacks hold the screen weakly, so late answers are
 * dropped.
 */
#include "screens/grownups/GrownUpsViewController.h"

#include "content/ContentLibrary.h"
#include "content/ResourceManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/packs/BundleResourceRequest.h"
#include "platform/packs/engine/OnDemandResourceErrors.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewControllerClass.h"
#include "screens/grownups/PackRowText.h"

#include <QLocale>

#include <chrono>
#include <utility>

namespace {
// Often enough for a row to follow its download.
constexpr std::chrono::milliseconds refreshInterval{250};

// Makes one sentence for the result line, beginning with the pack's name because the failures of
// several packs are joined into one text. Causes a family can act on have their own words; any
// other error speaks for itself.
QString fetchFailureText(const QString& packName, const Error& error) {
    switch (error.code()) {
    case OnDemandResourceErrors::OutOfSpace:
        return QStringLiteral("%1: there is not enough space on this computer.").arg(packName);
    case OnDemandResourceErrors::NetworkUnavailable:
    case OnDemandResourceErrors::TransferStalled:
        return QStringLiteral("%1: the content server could not be reached.").arg(packName);
    default:
        return QStringLiteral("%1: %2").arg(packName, error.localizedDescription());
    }
}
} // namespace

void GrownUpsViewController::registerClass() {
    // The names here, with their colons, must be the same as those the storyboard uses.
    ViewControllerClass::define<GrownUpsViewController>(QStringLiteral("GrownUpsViewController"))
        .outlet(QStringLiteral("storyPackLabel"), &GrownUpsViewController::storyPackLabel)
        .outlet(QStringLiteral("storyPackProgress"), &GrownUpsViewController::storyPackProgress)
        .outlet(QStringLiteral("songsPackLabel"), &GrownUpsViewController::songsPackLabel)
        .outlet(QStringLiteral("songsPackProgress"), &GrownUpsViewController::songsPackProgress)
        .outlet(QStringLiteral("actionResultLabel"), &GrownUpsViewController::actionResultLabel)
        .outlet(QStringLiteral("getEverythingButton"), &GrownUpsViewController::getEverythingButton)
        .outlet(QStringLiteral("removeDownloadedContentButton"),
                &GrownUpsViewController::removeDownloadedContentButton)
        .outlet(QStringLiteral("checkFilesButton"), &GrownUpsViewController::checkFilesButton)
        .outlet(QStringLiteral("aboutKelButton"), &GrownUpsViewController::aboutKelButton)
        .action(QStringLiteral("getEverythingPressed:"),
                &GrownUpsViewController::getEverythingPressed)
        .action(QStringLiteral("removeDownloadedContentPressed:"),
                &GrownUpsViewController::removeDownloadedContentPressed)
        .action(QStringLiteral("checkFilesPressed:"), &GrownUpsViewController::checkFilesPressed)
        .action(QStringLiteral("aboutKelPressed:"), &GrownUpsViewController::aboutKelPressed);
}

// The one list of packs, with pointers to the members that show each. It is static, so its entries
// never move: callbacks may keep references to them, and an index means the same pack in every
// list of answers. A pack added here gets its row and takes part in every action.
const std::vector<GrownUpsViewController::Pack>& GrownUpsViewController::packs() {
    static const std::vector<Pack> all = {
        {QStringLiteral("Video"), QStringLiteral("The story: chapters 2 to 4"),
         &GrownUpsViewController::storyPackLabel, &GrownUpsViewController::storyPackProgress},
        {QStringLiteral("Audio"), QStringLiteral("The songs"),
         &GrownUpsViewController::songsPackLabel, &GrownUpsViewController::songsPackProgress},
    };
    return all;
}

GrownUpsViewController::GrownUpsViewController() {
    // Single shot, so that showRows decides after each reading whether another is due. The polling
    // then ends by itself, and a slow reading is not overtaken by further ticks.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(refreshInterval);
    QObject::connect(&m_refreshTimer, &QTimer::timeout, &m_refreshTimer, [this] { refreshRows(); });
}

// Needs a shared owner, so it is of use only after construction.
std::weak_ptr<GrownUpsViewController> GrownUpsViewController::weakSelf() {
    return std::static_pointer_cast<GrownUpsViewController>(shared_from_this());
}

void GrownUpsViewController::viewDidLoad() {
    // The bars stay hidden until a reading finds a download under way.
    for (const Pack& pack : packs()) {
        (this->*pack.label)->setText(pack.name);
        (this->*pack.progress)->setValueTextFormat(pack.name + QStringLiteral(" download %p %"));
        (this->*pack.progress)->setHidden(true);
    }
    refreshRows();
}

// Asks for every pack's status and calls `then` once, with all of them in the order of packs(),
// after the last has answered.
void GrownUpsViewController::readStatuses(
    std::function<void(const std::vector<PackStatus>&)> then) {
    // Sized beforehand, so each answer goes to its own place in whatever order they come. Both the
    // list and the counter are shared by the callbacks and live until the last of them is let go.
    auto statuses = std::make_shared<std::vector<PackStatus>>(packs().size());
    auto waiting = std::make_shared<std::size_t>(packs().size());
    for (std::size_t i = 0; i < packs().size(); ++i) {
        ContentLibrary::statusOf(packs()[i].tag, [statuses, waiting, i, then](const PackStatus& s) {
            (*statuses)[i] = s;
            // With two packs the counter goes from 2 to 1 to 0, and only the second answer passes.
            // It is a plain number, so the answers must come one at a time.
            if (--*waiting == 0)
                then(*statuses);
        });
    }
}

void GrownUpsViewController::refreshRows() {
    // One reading at a time; asked again meanwhile, it reads again once that one is in, so the
    // rows never end on what a reading saw before the last change.
    if (m_readingRows) {
        m_readAgain = true;
        return;
    }
    m_readingRows = true;
    readStatuses([weak = weakSelf()](const std::vector<PackStatus>& statuses) {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before reading again below, or that call would take this reading for one still
        // under way and only set the flag.
        self->m_readingRows = false;
        self->showRows(statuses);
        // The flag is taken down before the new reading starts. However many requests came in
        // meanwhile, they are met by one further reading.
        if (std::exchange(self->m_readAgain, false))
            self->refreshRows();
    });
}

// Writes the rows from one reading and decides whether to read again.
void GrownUpsViewController::showRows(const std::vector<PackStatus>& statuses) {
    // The screen's own requests count even before a status reports a fetch. A download begun
    // elsewhere counts through its status below, so its row is followed too.
    bool downloading = !m_requests.empty();
    for (std::size_t i = 0; i < packs().size(); ++i) {
        const Pack& pack = packs()[i];
        const PackStatus& status = statuses[i];
        // What the last check found stays behind the pack's text at every refresh, until the next
        // check or a removal clears it.
        const auto note = m_checkNotes.find(pack.tag);
        (this->*pack.label)
            ->setText(
                packRowText(pack.name, status, QLocale()) +
                (note != m_checkNotes.end() ? QStringLiteral("; ") + note->second : QString()));
        ProgressView& bar = *(this->*pack.progress);
        bar.setHidden(!status.isFetching());
        if (status.isFetching()) {
            bar.setProgress(static_cast<float>(*status.fetchFraction));
            downloading = true;
        }
    }
    // Once nothing is downloading the timer is not started again, and the rows rest until an
    // action refreshes them.
    if (downloading)
        m_refreshTimer.start();
}

void GrownUpsViewController::getEverythingPressed(Button*) {
    if (!m_requests.empty())
        return; // the button is disabled meanwhile; a press already queued finds it running
    // The failures of an earlier press must not show up in this one's result.
    m_fetchFailures.clear();
    setActionsEnabled(false);
    actionResultLabel->setText(QStringLiteral("Getting everything…"));
    for (const Pack& pack : packs()) {
        const std::weak_ptr<GrownUpsViewController> weak = weakSelf();
        // Held by tag until the fetch ends: the map's entries are the fetches still out. No
        // observer is passed, as the bars follow the statuses instead.
        m_requests[pack.tag] = ResourceManager::shared().requestResources(
            pack.tag, nullptr,
            [weak, &pack] {
                if (auto self = weak.lock())
                    self->fetchEnded(pack, std::nullopt);
            },
            [weak, &pack](const Error& error) {
                if (auto self = weak.lock())
                    self->fetchEnded(pack, error);
            });
    }
    // Starts the polling too: the requests just made keep showRows setting the timer.
    refreshRows();
}

// Both outcomes of a fetch come here, once for each pack.
void GrownUpsViewController::fetchEnded(const Pack& pack, const std::optional<Error>& error) {
    // The corner needs no file of the pack: let go, the pack stays removable.
    m_requests.erase(pack.tag);
    if (error)
        m_fetchFailures << fetchFailureText(pack.name, *error);
    // Other packs are still on their way. If the story ends first, the songs' entry remains and
    // the result waits for it, but the story's failure, if any, is already noted.
    if (!m_requests.empty())
        return;
    setActionsEnabled(true);
    actionResultLabel->setText(
        m_fetchFailures.isEmpty()
            ? QStringLiteral("Everything is on this computer: Kel needs no network now.")
            : QStringLiteral("Not everything could be downloaded. ") +
                  m_fetchFailures.join(QLatin1Char(' ')));
    // A last reading, for the timer may have shown the rows as they were before the end.
    refreshRows();
}

void GrownUpsViewController::removeDownloadedContentPressed(Button*) {
    // The sizes are read at the press, since the rows may be older than what is on the disk now.
    readStatuses([weak = weakSelf()](const std::vector<PackStatus>& statuses) {
        qint64 bytes = 0;
        for (const PackStatus& status : statuses)
            bytes += status.bytesOnDisk;
        if (auto self = weak.lock())
            self->confirmRemoval(bytes);
    });
}

void GrownUpsViewController::confirmRemoval(qint64 bytes) {
    // Without anything to free there is no question to ask.
    if (bytes == 0) {
        presentAlert(QStringLiteral("Nothing to remove"),
                     QStringLiteral("Nothing has been downloaded to this computer."));
        return;
    }
    auto alert = AlertController::alertControllerWithTitle(
        QStringLiteral("Remove downloaded content?"),
        QStringLiteral("This frees %1 on this computer. The story's chapters 2 to 4 and the "
                       "songs are downloaded again when their screens are next opened; Chapter 1 "
                       "stays, it is part of Kel.")
            .arg(byteCountText(bytes, QLocale())),
        AlertController::Style::Alert);
    // Only this button removes anything; Cancel has no handler, and the action buttons are
    // switched off only once the removal begins.
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Remove"),
                                                  AlertAction::Style::Default, [weak = weakSelf()] {
                                                      if (auto self = weak.lock())
                                                          self->removeEverything();
                                                  }));
    alert->addAction(AlertAction::actionWithTitle(QStringLiteral("Cancel"),
                                                  AlertAction::Style::Cancel, nullptr));
    presentViewController(alert, true, nullptr);
}

void GrownUpsViewController::removeEverything() {
    // The notes speak of files that are about to go.
    m_checkNotes.clear();
    setActionsEnabled(false);
    actionResultLabel->setText(QStringLiteral("Removing…"));
    // One place for each pack, in the order of packs(). An answer without a value means that the
    // pack was not removed because it is being downloaded, and showRemoval names it so.
    auto removals =
        std::make_shared<std::vector<std::optional<PackStore::Removal>>>(packs().size());
    auto waiting = std::make_shared<std::size_t>(packs().size());
    for (std::size_t i = 0; i < packs().size(); ++i) {
        ContentLibrary::remove(packs()[i].tag,
                               [weak = weakSelf(), removals, waiting,
                                i](const std::optional<PackStore::Removal>& removal) {
                                   (*removals)[i] = removal;
                                   // Counted down before the screen is looked for, so that only
                                   // the last answer reports.
                                   if (--*waiting != 0)
                                       return;
                                   if (auto self = weak.lock())
                                       self->showRemoval(*removals);
                               });
    }
}

void GrownUpsViewController::showRemoval(
    const std::vector<std::optional<PackStore::Removal>>& removals) {
    // Bytes already freed are kept apart from those of files still in use, which go later. With
    // 300 MB freed and 50 MB held, the text gives both numbers; with nothing held, the second
    // sentence is left out.
    qint64 freed = 0;
    qint64 held = 0;
    QStringList busy;
    for (std::size_t i = 0; i < removals.size(); ++i) {
        if (!removals[i]) {
            // The list has the order of packs(), so the index finds the name.
            busy << packs()[i].name;
            continue;
        }
        freed += removals[i]->bytesFreed;
        held += removals[i]->bytesHeld;
    }
    QString text = QStringLiteral("Removed: %1 freed.").arg(byteCountText(freed, QLocale()));
    if (held > 0)
        text += QStringLiteral(" %1 more go once the screen using them closes.")
                    .arg(byteCountText(held, QLocale()));
    if (!busy.isEmpty())
        text += QStringLiteral(" Being downloaded now, so not removed: %1.")
                    .arg(busy.join(QStringLiteral(", ")));
    actionResultLabel->setText(text);
    setActionsEnabled(true);
    refreshRows();
}

void GrownUpsViewController::checkFilesPressed(Button*) {
    setActionsEnabled(false);
    actionResultLabel->setText(QStringLiteral("Checking the files…"));
    // Which packs are installed has to be known first, as only those are checked.
    readStatuses([weak = weakSelf()](const std::vector<PackStatus>& statuses) {
        if (auto self = weak.lock())
            self->checkInstalledPacks(statuses);
    });
}

void GrownUpsViewController::checkInstalledPacks(const std::vector<PackStatus>& statuses) {
    // Positions in packs(), since a status is matched to its pack by its place in the list.
    std::vector<std::size_t> installed;
    for (std::size_t i = 0; i < statuses.size(); ++i) {
        if (statuses[i].installedVersion)
            installed.push_back(i);
    }
    if (installed.empty()) {
        // The press switched the buttons off, and with no check to follow nothing else would
        // switch them on again.
        setActionsEnabled(true);
        actionResultLabel->setText(QStringLiteral("Nothing has been downloaded to check."));
        return;
    }
    // Cleared only now that a new check really starts; with nothing installed, the older notes are
    // left as they are.
    m_checkNotes.clear();
    auto results = std::make_shared<std::vector<PackCheckResult>>();
    // Counts the installed packs, not all of them: with only the songs installed, the first answer
    // is also the last.
    auto waiting = std::make_shared<std::size_t>(installed.size());
    for (const std::size_t i : installed) {
        ResourceManager::shared().checkResources(
            packs()[i].tag, {},
            [weak = weakSelf(), results, waiting](const PackCheckResult& result) {
                // Kept in the order of arrival. Unlike the removals they need no fixed place,
                // because each result carries its pack's tag.
                results->push_back(result);
                if (--*waiting != 0)
                    return;
                if (auto self = weak.lock())
                    self->showCheck(*results);
            });
    }
}

// Adds up the results for the result line and writes a note for each pack that had damaged files.
void GrownUpsViewController::showCheck(const std::vector<PackCheckResult>& results) {
    qsizetype checked = 0;
    qsizetype damaged = 0;
    qsizetype repaired = 0;
    for (const PackCheckResult& result : results) {
        checked += result.checked.size();
        damaged += result.damaged.size();
        repaired += result.repaired.size();
        // What is left after taking the repaired names out: with a and b damaged and a repaired, b
        // remains and is promised for the next opening of its screen.
        QStringList unrepaired = result.damaged;
        for (const QString& name : result.repaired)
            unrepaired.removeAll(name);
        QStringList notes;
        if (!result.repaired.isEmpty())
            notes << QStringLiteral("damaged and fetched again: %1")
                         .arg(result.repaired.join(QStringLiteral(", ")));
        if (!unrepaired.isEmpty())
            notes << QStringLiteral("damaged, fetched again when its screen next opens: %1")
                         .arg(unrepaired.join(QStringLiteral(", ")));
        // A pack whose files were all whole gets no entry, so its row shows no note.
        if (!notes.isEmpty())
            m_checkNotes[result.tag] = notes.join(QStringLiteral("; "));
    }
    QString text = QStringLiteral("Checked %1 files: ").arg(checked);
    // Three damaged files, two of them repaired, read as "3 damaged, 2 of them fetched again."
    if (damaged == 0)
        text += QStringLiteral("every one is whole.");
    else
        text += QStringLiteral("%1 damaged, %2 of them fetched again.").arg(damaged).arg(repaired);
    actionResultLabel->setText(text);
    setActionsEnabled(true);
    // The notes appear only when the rows are written again.
    refreshRows();
}

void GrownUpsViewController::aboutKelPressed(Button*) {
    const Bundle& bundle = Bundle::mainBundle();
    // The four values are put in by a single arg() call, so a percent sign in the folder's path is
    // not taken for a place to fill.
    presentAlert(
        QStringLiteral("About Kel"),
        QStringLiteral("Version %1\n%2\nContent server: %3\nContent on this computer: %4")
            .arg(bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString(),
                 bundle.objectForInfoDictionaryKey(QStringLiteral("NSHumanReadableCopyright"))
                     .toString(),
                 ContentLibrary::contentServer().toDisplayString(), ContentLibrary::folder()));
}

// The three actions go on and off together, so that one cannot start while another is at work. The
// button about Kel is left out, since it changes nothing.
void GrownUpsViewController::setActionsEnabled(bool enabled) {
    getEverythingButton->setEnabled(enabled);
    removeDownloadedContentButton->setEnabled(enabled);
    checkFilesButton->setEnabled(enabled);
}

void GrownUpsViewController::presentAlert(const QString& title, const QString& message) {
    auto alert =
        AlertController::alertControllerWithTitle(title, message, AlertController::Style::Alert);
    alert->addAction(
        AlertAction::actionWithTitle(QStringLiteral("OK"), AlertAction::Style::Default, nullptr));
    presentViewController(alert, true, nullptr);
}
