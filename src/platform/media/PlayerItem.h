#pragma once

#include <QUrl>

// The media a player plays; the object its end-of-play notification comes from.
class PlayerItem {
public:
    explicit PlayerItem(QUrl url)
        : m_url(std::move(url)) {}

    const QUrl& url() const { return m_url; }

private:
    QUrl m_url;
};
