#include "screens/music/MusicViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/ProgressView.h"
#include "platform/ui/ViewControllerClass.h"

#include <QLabel>

void MusicViewController::registerClass() {
    ViewControllerClass::define<MusicViewController>(QStringLiteral("MusicViewController"))
        .outlet(QStringLiteral("track1Button"), &MusicViewController::track1Button)
        .outlet(QStringLiteral("track2Button"), &MusicViewController::track2Button)
        .outlet(QStringLiteral("track3Button"), &MusicViewController::track3Button)
        .outlet(QStringLiteral("track4Button"), &MusicViewController::track4Button)
        .outlet(QStringLiteral("track5Button"), &MusicViewController::track5Button)
        .outlet(QStringLiteral("track6Button"), &MusicViewController::track6Button)
        .outlet(QStringLiteral("track7Button"), &MusicViewController::track7Button)
        .outlet(QStringLiteral("track8Button"), &MusicViewController::track8Button)
        .outlet(QStringLiteral("backButton"), &MusicViewController::backButton)
        .outlet(QStringLiteral("stopButton"), &MusicViewController::stopButton)
        .outlet(QStringLiteral("trackTitleLabel"), &MusicViewController::trackTitleLabel)
        .outlet(QStringLiteral("trackPositionLabel"), &MusicViewController::trackPositionLabel)
        .outlet(QStringLiteral("progressView"), &MusicViewController::progressView)
        .action(QStringLiteral("trackSelected:"), &MusicViewController::trackSelected)
        .action(QStringLiteral("stopMusic:"), &MusicViewController::stopMusic);
}

void MusicViewController::trackSelected(Button*) {}

void MusicViewController::stopMusic(Button*) {}
