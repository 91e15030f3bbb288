#pragma once

#include <QStringList>
#include <QUiLoader>

// Builds a scene's widget tree from its Designer file, making the view classes of
// ViewClassRegistry by name, and remembering any class it could not make.
class SceneLoader : public QUiLoader {
    Q_OBJECT

public:
    explicit SceneLoader(QObject* parent = nullptr);

    QWidget* createWidget(const QString& className, QWidget* parent = nullptr,
                          const QString& name = QString()) override;

    const QStringList& unknownClasses() const { return m_unknownClasses; }

private:
    QStringList m_unknownClasses;
};
