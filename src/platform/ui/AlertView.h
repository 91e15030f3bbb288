#pragma once

#include <QFrame>

class Button;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class TextField;

// The card an alert shows: title, message, text fields, then one button per action. Exposed to
// assistive technology as a dialog named by its title and described by its message. Enter (unless
// a button has the focus, which Enter then presses) and Escape are reported as intents.
class AlertView : public QFrame {
    Q_OBJECT

public:
    AlertView(const QString& title, const QString& message, QWidget* parent = nullptr);

    void addTextField(TextField* field);
    Button* addActionButton(const QString& title, bool isCancel);

Q_SIGNALS:
    void defaultKeyPressed();
    void cancelKeyPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrangeButtons();

    QVBoxLayout* m_fields;
    QBoxLayout* m_buttons;
    int m_buttonCount = 0;
};
