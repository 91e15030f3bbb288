#pragma once

#include <QFrame>

class Button;
class QBoxLayout;
class QLabel;
class QVBoxLayout;
class TextField;

// The card an alert shows: title, message, text fields, then one button per action. Exposed to
// assistive technology as a dialog named by its title and described by its message. Enter (unless
// a button has the focus, which Enter then presses) and Escape are reported as intents. Its type
// and lengths grow with the widget it is shown in (the window's cover), as a scene's do.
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
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrangeButtons();
    void followWindowSize();
    void applyScale(qreal scale);

    QVBoxLayout* m_layout;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_fields;
    QBoxLayout* m_buttons;
    int m_buttonCount = 0;
    qreal m_scale = 0; // none applied yet
};
