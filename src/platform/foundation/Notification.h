#pragma once

#include <QString>
#include <QVariantMap>

#include <memory>

// One posted notification: its name, the object that sent it and optional extra values.
struct Notification {
    QString name;
    std::shared_ptr<const void> object;
    QVariantMap userInfo;
};
