#pragma once

#include <QLineEdit>

// A one-line text entry: its `text` is what was typed, empty when nothing was. The placeholder is
// also its accessible name unless it has been given one.
class TextField : public QLineEdit {
    Q_OBJECT

public:
    explicit TextField(QWidget* parent = nullptr);

    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString& placeholder);
};
