/*
 * Registers two small classes under a common base, then asks the registry for them by name.
 * Registration is static and kept per base type, so it outlasts the calls that made it and is
 * shared by whatever uses ClassRegistry<Shape>.
 */
#include "platform/foundation/ClassRegistry.h"

#include <QtTest>

namespace {
struct Shape {
    // Virtual so that an object handled through a Shape pointer is destroyed as the class it
    // really is.
    virtual ~Shape() = default;
    virtual QString name() const = 0;
};
struct Circle : Shape {
    QString name() const override { return QStringLiteral("circle"); }
};
struct Square : Shape {
    QString name() const override { return QStringLiteral("square"); }
};
} // namespace

class ClassRegistryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void createsTheRegisteredClassByName();
};

void ClassRegistryTest::createsTheRegisteredClassByName() {
    ClassRegistry<Shape>::registerClass<Circle>(QStringLiteral("Circle"));
    ClassRegistry<Shape>::registerClass<Square>(QStringLiteral("Square"));
    QVERIFY(ClassRegistry<Shape>::contains(QStringLiteral("Circle")));
    QCOMPARE(ClassRegistry<Shape>::create(QStringLiteral("Square"))->name(),
             QStringLiteral("square"));
    const auto first = ClassRegistry<Shape>::create(QStringLiteral("Circle"));
    const auto second = ClassRegistry<Shape>::create(QStringLiteral("Circle"));
    QCOMPARE(first->name(), QStringLiteral("circle"));
    QVERIFY(first != second);                                           // a fresh object each time
    QVERIFY(!ClassRegistry<Shape>::contains(QStringLiteral("circle"))); // names are exact
    // An unknown name gives null instead of failing, so callers need to test the result before
    // using it.
    QCOMPARE(ClassRegistry<Shape>::create(QStringLiteral("Triangle")), nullptr);
}

QTEST_GUILESS_MAIN(ClassRegistryTest)
#include "ClassRegistryTest.moc"
